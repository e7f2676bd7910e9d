// CMoskCAModel, loading: reading the rasters, the land-use codes, the
// constraint, the per-type gaps and quotas, and the check before the first
// iteration.
#include "landuse_ca/moskcamodel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <sys/stat.h>

#include "landuse_ca/moskengine.h"

using namespace moskengine;

// Opens the raster read-only. On failure it prints the path, records the error through fail and
// returns null. gt starts as the identity {0, 1, 0, 0, 0, 1} and is copied out whether or not the
// dataset supplied one; *hasGeoTransform tells which.
orvo::GdalDatasetPtr CMoskCAModel::openRaster(const QByteArray &path, double *geoTransform,
                                              bool *hasGeoTransform) {
  auto ds = openLocal(path);
  if (!ds) {
    out << "File: " << path.toStdString() << "不能打开！\n";
    fail(QStringLiteral("Cannot open the raster %1").arg(pathText(path)));
    return nullptr;
  }
  double gt[6] = {0, 1, 0, 0, 0, 1};
  const bool gtOk = ds->GetGeoTransform(gt) == CE_None;
  if (geoTransform) std::copy(gt, gt + 6, geoTransform);
  if (hasGeoTransform) *hasGeoTransform = gtOk;
  return ds;
}

// Reads band 1 as Byte (RasterIO converts other types) in row-major order, index = row * width +
// column, into rows resized to width * height. An empty raster skips the read and succeeds. width
// and height are written only on success.
bool CMoskCAModel::readRows(const QByteArray &path, MoskBuffer<std::uint8_t> &rows, int *width,
                            int *height, double *geoTransform, bool *hasGeoTransform) {
  auto ds = openRaster(path, geoTransform, hasGeoTransform);
  if (!ds) return false;
  GDALRasterBand *band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
  if (!band) return fail(QStringLiteral("The raster %1 has no band").arg(pathText(path)));
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  rows.resize(size_t(std::int64_t(w) * h));
  if (w > 0 && h > 0 &&
      band->RasterIO(GF_Read, 0, 0, w, h, rows.data(), w, h, GDT_Byte, 0, 0) != CE_None)
    return fail(QStringLiteral("Cannot read the raster %1").arg(pathText(path)));
  *width = w;
  *height = h;
  return true;
}

// A stamp with a negative size never matches, not even itself, so a path that could not be stat'ed
// is always reread.
bool CMoskCAModel::FileStamp::sameFile(const FileStamp &o) const {
  return size >= 0 && path == o.path && size == o.size && modified == o.modified &&
         changed == o.changed && inode == o.inode && device == o.device;
}

// Times are stored in nanoseconds. An empty path, a failed stat or a non-regular file leaves every
// field except path at its default.
CMoskCAModel::FileStamp CMoskCAModel::stampOf(const QByteArray &path) {
  FileStamp stamp;
  stamp.path = path;
  struct stat info {};
  if (path.isEmpty() || ::stat(path.constData(), &info) != 0 || !S_ISREG(info.st_mode)) return stamp;
  stamp.size = std::int64_t(info.st_size);
  stamp.modified = std::int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
  stamp.changed = std::int64_t(info.st_ctim.tv_sec) * 1000000000 + info.st_ctim.tv_nsec;
  stamp.inode = std::int64_t(info.st_ino);
  stamp.device = std::int64_t(info.st_dev);
  return stamp;
}

// When the stamp is unchanged, rows is not touched and must still hold the pixels of the earlier
// read, and the remembered size is returned. kept is cleared before a reread, so a failed read
// leaves no stamp that could later match stale rows.
bool CMoskCAModel::readRowsKept(const QByteArray &path, MoskBuffer<std::uint8_t> &rows, FileStamp &kept,
                                int *width, int *height, double *geoTransform, bool *hasGeoTransform) {
  FileStamp now = stampOf(path);
  if (now.sameFile(kept)) {
    // only the georeferencing is read
    if ((geoTransform || hasGeoTransform) && !openRaster(path, geoTransform, hasGeoTransform))
      return false;
    *width = kept.width;
    *height = kept.height;
    return true;
  }
  kept = FileStamp();
  if (!readRows(path, rows, width, height, geoTransform, hasGeoTransform)) return false;
  now.width = *width;
  now.height = *height;
  kept = now;
  return true;
}

// Reads into the shared rowScratch and transposes it to column-major order, so pixel (row y,
// column x) lands at codes[x * height + y]. For example, a 3-wide, 2-high raster with rows {a b c}
// and {d e f} becomes {a d b e c f}.
bool CMoskCAModel::readCodes(const QByteArray &path, MoskCodeGrid &codes, int *width, int *height,
                             double *geoTransform, bool *hasGeoTransform) {
  int w = 0, h = 0;
  if (!readRows(path, rowScratch, &w, &h, geoTransform, hasGeoTransform)) return false;
  codes.resize(rowScratch.size());
  transposeBlocked(rowScratch.data(), codes.data(), h, w, nThreads);
  *width = w;
  *height = h;
  return true;
}

// Clears vTypeCodes and the gap and quota lists, then reads the start and reference rasters, which
// must be the same size, and records the cells that changed. It derives the cell area and copies
// the start codes into the current and next grids. The start raster's size becomes nWidth and
// nHeight.
bool CMoskCAModel::loadLandUseData() {
  vTypeCodes.clear();
  vIterationQuota.clear();
  vPreviousGap.clear();
  vCurrentGap.clear();
  vChangedCells.clear();
  strCurrentFile = strLandUseFile;
  nDeclineExponent = 1;
  pGainCount.fill(0);
  pGapCount.fill(0);

  double gt[6];
  bool hasGt = false;
  if (!readCodes(strLandUseFile, mStartLandUse, &nWidth, &nHeight, gt, &hasGt)) return false;
  if (!hasGt) out << "获取仿射变换参数失败";
  keepInitialLandUse();

  int refWidth = 0, refHeight = 0;
  bool refHasGt = false;
  if (!readCodes(strReferenceFile, mReferenceLandUse, &refWidth, &refHeight, nullptr, &refHasGt))
    return false;
  if (!refHasGt) out << "获取仿射变换参数失败";
  if (refWidth != nWidth || refHeight != nHeight)
    return fail(QStringLiteral("The reference raster %1 is %2 x %3 cells, the start raster %4 x %5")
                    .arg(pathText(strReferenceFile), QString::number(refWidth),
                         QString::number(refHeight), QString::number(nWidth),
                         QString::number(nHeight)));

  // Observed gains between start and reference.
  for (int x = 0; x < nWidth; ++x) {
    for (int y = 0; y < nHeight; ++y) {
      const std::int64_t c = std::int64_t(x) * nHeight + y;
      const int s = mStartLandUse[size_t(c)];
      const int r = mReferenceLandUse[size_t(c)];
      // A cell counts as a gain of its reference code r when r is below 15, the start code is
      // below 100 and the two differ. For example, start 3 and reference 5 adds one to
      // pGainCount[5] and records (x, y, 5).
      if (r < kReferenceCodeLimit && s < kActiveCodeLimit && s != r) {
        ++pGainCount[size_t(r)];
        vChangedCells.push_back({x, y, r});
      }
    }
  }
  out << "类别发生转化的有效元胞数： " << (long long)vChangedCells.size() << "\n";

  // Moving one column and one row shifts x by gt[1] + gt[2] and y by gt[4] + gt[5]. With gt =
  // {500000, 30, 0, 4000000, 0, -30} this gives dx 30, dy 30 and area 900. The identity transform
  // gives 1.
  const double dx = std::fabs((gt[0] + gt[1] + gt[2]) - gt[0]);
  const double dy = std::fabs((gt[3] + gt[4] + gt[5]) - gt[3]);
  const double area = dx * dy;
  // The area is truncated, so 0.25 becomes 0. A NaN, infinite or too large area also gives 0.
  nCellArea = std::isfinite(area) && area < 2147483647.0 ? int(area) : 0;
  out << "每个元胞面积 " << nCellArea << "\n";

  if (!strValidationFile.isEmpty()) {
    int vw = 0, vh = 0;
    if (!readCodes(strValidationFile, mValidationLandUse, &vw, &vh)) return false;
    if (vw != nWidth || vh != nHeight)
      return fail(QStringLiteral("The validation raster %1 differs in size from the start raster")
                      .arg(pathText(strValidationFile)));
  }
  mNextLandUse = mStartLandUse;
  mCurrentLandUse = mStartLandUse;
  return true;
}

// Only the first load fills mInitialLandUse; later loads keep it.
void CMoskCAModel::keepInitialLandUse() {
  if (nInitialKept != 0) return;
  mInitialLandUse = mStartLandUse;
  nInitialKept = 1;
}

// Every cell starts at 1, and stays 1 without a constraint file. The grid is sized from mPg's row
// count, so the growth probabilities must be loaded first. The file must have exactly that many
// cells and, once land use is loaded, the same width and height. Cells take the raster's byte
// values, in column-major order.
bool CMoskCAModel::loadConstraintData() {
  mConstraint.assign(size_t(mPg.rows()), 1);
  if (strConstraintFile.isEmpty()) return true;

  auto ds = openLocal(strConstraintFile);
  if (!ds) {
    out << "File: " << strConstraintFile.toStdString() << "不能打开！\n";
    return fail(QStringLiteral("Cannot open the constraint raster %1").arg(pathText(strConstraintFile)));
  }
  GDALRasterBand *band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
  if (!band)
    return fail(QStringLiteral("The constraint raster %1 has no band").arg(pathText(strConstraintFile)));
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  if (std::int64_t(w) * h != mPg.rows() || (nWidth > 0 && (w != nWidth || h != nHeight)))
    return fail(QStringLiteral("The constraint raster %1 differs in size from the land-use rasters")
                    .arg(pathText(strConstraintFile)));
  rowScratch.resize(size_t(std::int64_t(w) * h));
  if (rowScratch.size() > 0 &&
      band->RasterIO(GF_Read, 0, 0, w, h, rowScratch.data(), w, h, GDT_Byte, 0, 0) != CE_None)
    return fail(QStringLiteral("Cannot read the constraint raster %1").arg(pathText(strConstraintFile)));
  nWidth = w;
  nHeight = h;

  // The no-data value counts only when the band declares one; truncated to an
  // integer, it matches a cell only when it is a byte value.
  int noData = -1;
  long long nd = 0;
  // For example, a declared no-data of 255 turns every 255 cell into 0, while a no-data of -9999
  // or 300 is ignored.
  if (orvo::hasNoData(band) && orvo::toInt64Checked(orvo::noDataValue(band), &nd) && nd >= 0 &&
      nd <= 255)
    noData = int(nd);

  transposeBlocked(rowScratch.data(), mConstraint.data(), h, w, nThreads);
  if (noData >= 0)
    for (auto &v : mConstraint)
      if (v == noData) v = 0;
  return true;
}

// Sorts the codes and rebuilds the lookup, then lists in sorted code order either the current gap
// per code or, for the initial quota, the observed gain per code. From here on, lists indexed by
// type follow this sorted order.
void CMoskCAModel::collectTypeGaps(bool current) {
  std::sort(vTypeCodes.begin(), vTypeCodes.end());
  rebuildTypeLookup();
  std::vector<int> &target = current ? vCurrentGap : vIterationQuota;
  const auto &counter = current ? pGapCount : pGainCount;
  target.clear();
  for (int code : vTypeCodes) target.push_back(counterEntry(counter, code));
}

// Keeps the totals in vPreviousGap, then splits each quota over the iterations by integer
// division. For example, 1000 cells over 3 iterations gives 333 and drops the remainder. The
// second type's share is then scaled by 1.2, so 333 becomes trunc(399.6) = 399.
void CMoskCAModel::limitIterationChanges() {
  out << "限制每次迭代数量：" << "\n";
  vPreviousGap = vIterationQuota;
  for (int &q : vIterationQuota) {
    q = nIterations > 0 ? q / nIterations : 0;
    out << q << " ";
  }
  // In 64 bits: 1.2 times a quota above 1.79e9 does not fit an int, and then
  // saturates instead of turning negative.
  if (vIterationQuota.size() > 1) {
    const double scaled = std::trunc(double(vIterationQuota[1]) * 1.2);
    const std::int64_t wide = scaled >= 2147483647.0    ? std::int64_t(2147483647)
                              : scaled <= -2147483648.0 ? std::int64_t(-2147483647 - 1)
                                                        : std::int64_t(scaled);
    vIterationQuota[1] = int(wide);
  }
}

// Checks the settings before the first iteration: a type count from 1 to kMaxTypes, codes in
// 0..255, the neighbourhood size, at least one iteration, one entry per type in each list, a types
// x types transition matrix, and growth-probability and constraint grids with one row per cell.
bool CMoskCAModel::checkRunState() {
  const int types = typeCount();
  const std::int64_t cells = cellCount();
  if (types == 0) return fail(QStringLiteral("No land-use codes are given"));
  if (types > kMaxTypes)
    return fail(QStringLiteral("A run takes at most %1 land-use codes, not %2")
                    .arg(QString::number(kMaxTypes), QString::number(types)));
  for (int code : vTypeCodes)
    if (code < 0 || code > 255)
      return fail(QStringLiteral("The land-use code %1 is not a byte value").arg(code));
  if (nNeighborSize < 3 || nNeighborSize > kMaxNeighborSize)
    return fail(QStringLiteral("The neighbourhood size %1 lies outside 3 .. %2")
                    .arg(QString::number(nNeighborSize), QString::number(kMaxNeighborSize)));
  if (nIterations < 1) return fail(QStringLiteral("The iteration count must be at least 1"));
  auto sizeOk = [&](size_t n, const char *what) {
    if (n == size_t(types)) return true;
    fail(QStringLiteral("%1 has %2 entries for %3 land-use codes")
             .arg(QLatin1String(what), QString::number(n), QString::number(types)));
    return false;
  };
  if (!sizeOk(vNeighborWeights.size(), "The neighbourhood weight list") ||
      !sizeOk(vDkValues.size(), "The Dk weight list") ||
      !sizeOk(vSeedWeights.size(), "The seed weight list") ||
      !sizeOk(vIterationQuota.size(), "The land demand"))
    return false;
  if (mTransition.rows() != types || mTransition.cols() != types)
    return fail(QStringLiteral("The transition matrix does not match the land-use codes"));
  if (mPg.rows() != cells)
    return fail(QStringLiteral("The growth-probability raster has %1 cells, the land-use rasters %2")
                    .arg(QString::number(mPg.rows()), QString::number(cells)));
  if (mPg.cols() != types)
    return fail(QStringLiteral("The growth-probability raster has %1 bands for %2 land-use codes")
                    .arg(QString::number(mPg.cols()), QString::number(types)));
  if (std::int64_t(mConstraint.size()) != cells)
    return fail(QStringLiteral("The constraint grid does not match the land-use rasters"));
  // The land demand (the quota list before limitIterationChanges) can ask for
  // at most every cell of the map.
  for (int t = 0; t < types; ++t)
    if (vIterationQuota[size_t(t)] > cells)
      return fail(QStringLiteral("The land demand of %1 cells for the code %2 exceeds the %3 cells of the map")
                      .arg(QString::number(vIterationQuota[size_t(t)]),
                           QString::number(vTypeCodes[size_t(t)]), QString::number(cells)));
  return true;
}
