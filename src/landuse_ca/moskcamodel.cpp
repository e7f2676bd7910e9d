#include "landuse_ca/moskcamodel.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <limits>

#include <cpl_error.h>
#include <sys/stat.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "common/gdalutil.h"
#include "landuse_ca/moskparallel.h"
#include "landuse_ca/moskrandom.h"

namespace {

// Reference codes at or above this value are no codes.
constexpr int kReferenceCodeLimit = 15;
// Current codes at or above this value never change and are not counted.
constexpr int kActiveCodeLimit = 100;
// Codes up to this value (inclusive) take part in the accuracy counts.
constexpr int kScoredCodeLimit = 100;
// Cells per block of the passes over all cells.
constexpr std::int64_t kCellBlock = std::int64_t(1) << 15;

orvo::GdalDatasetPtr openLocal(const QByteArray &path, bool update = false) {
  orvo::setupGdal();
  if (path.isEmpty()) return nullptr;
  const unsigned flags = GDAL_OF_RASTER | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
  return orvo::GdalDatasetPtr(
      GDALDataset::FromHandle(GDALOpenEx(path.constData(), flags, nullptr, nullptr, nullptr)));
}

// Blocked transpose of a row-major rows x cols array: dst[c * rows + r] =
// src[r * cols + c]. Row-major rasters (rows = height) become the engine's
// column-major grids, and the engine's grids (rows = width) become rasters.
// Bands of source columns go to different threads.
template <typename T>
void transposeBlocked(const T *src, T *dst, std::int64_t rows, std::int64_t cols, int threads) {
  constexpr std::int64_t kBlock = 64;
  moskParallelBlocks(cols, 4 * kBlock, threads, [&](std::int64_t, std::int64_t first, std::int64_t last) {
    for (std::int64_t r0 = 0; r0 < rows; r0 += kBlock) {
      const std::int64_t r1 = std::min(rows, r0 + kBlock);
      for (std::int64_t c0 = first; c0 < last; c0 += kBlock) {
        const std::int64_t c1 = std::min(last, c0 + kBlock);
        for (std::int64_t c = c0; c < c1; ++c)
          for (std::int64_t r = r0; r < r1; ++r) dst[c * rows + r] = src[r * cols + c];
      }
    }
  });
}

QString pathText(const QByteArray &path) { return QFile::decodeName(path); }

// pick ? a : b without a branch (the choice is unpredictable per cell).
inline double selectBits(bool pick, double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  const std::uint64_t mask = std::uint64_t(0) - std::uint64_t(pick);
  const std::uint64_t z = (x & mask) | (y & ~mask);
  double r;
  std::memcpy(&r, &z, sizeof r);
  return r;
}

}  // namespace

void *moskAllocate(std::size_t bytes) {
  constexpr std::size_t kHuge = std::size_t(2) << 20;
  if (bytes >= 2 * kHuge) {
    void *p = std::aligned_alloc(kHuge, (bytes + kHuge - 1) / kHuge * kHuge);
    if (!p) throw std::bad_alloc();
    moskAdviseHugePages(p, bytes);
    return p;
  }
  void *p = std::malloc(bytes ? bytes : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void moskRelease(void *block) noexcept { std::free(block); }

void moskAdviseHugePages(void *data, std::size_t bytes) {
#ifdef __linux__
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (!data || bytes < 4 * kHuge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void *>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// ---------------------------------------------------------------------------
// MoskNeighborGrid

void MoskNeighborGrid::reset(std::int64_t cells, int types, int windowSize,
                             const std::vector<double> &weights) {
  nRows = cells;
  nCols = types;
  counts.resize(size_t(cells) * size_t(types));
  // Every count a window can hold, divided by the full window less its centre
  // and then weighted, in that order.
  const int maxCount = windowSize * windowSize - 1;
  tableStride = size_t(maxCount) + 1;
  table.assign(tableStride * size_t(types), 0.0);
  const double divisor = double(maxCount);
  for (int t = 0; t < types; ++t)
    for (int k = 0; k <= maxCount; ++k)
      table[size_t(t) * tableStride + size_t(k)] = double(k) / divisor * weights[size_t(t)];
}

void MoskNeighborGrid::clear() {
  nRows = 0;
  nCols = 0;
  tableStride = 0;
  counts.release();
  table = {};
}

// ---------------------------------------------------------------------------
// CMoskCAModel

CMoskCAModel::CMoskCAModel() : random(std::make_shared<CMoskCounterRandom>()) { typeOfCode.fill(-1); }

CMoskCAModel::~CMoskCAModel() = default;

void CMoskCAModel::setRandomSource(std::shared_ptr<CMoskRandom> source) {
  random = source ? std::move(source) : std::make_shared<CMoskCounterRandom>();
}

bool CMoskCAModel::fail(const QString &why) {
  error = why;
  out.flush();
  return false;
}

int CMoskCAModel::counterEntry(const std::array<int, kCounterCodes> &counter, int code) {
  return code >= 0 && code < kCounterCodes ? counter[size_t(code)] : 0;
}

void CMoskCAModel::rebuildTypeLookup() {
  typeOfCode.fill(-1);
  for (int i = int(vTypeCodes.size()) - 1; i >= 0; --i) {
    const int code = vTypeCodes[size_t(i)];
    if (code >= 0 && code < 256 && i <= std::numeric_limits<std::int16_t>::max())
      typeOfCode[size_t(code)] = std::int16_t(i);
  }
}

int CMoskCAModel::typeIndexOf(int code) const {
  const auto it = std::find(vTypeCodes.begin(), vTypeCodes.end(), code);
  return it == vTypeCodes.end() ? -1 : int(it - vTypeCodes.begin());
}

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

bool CMoskCAModel::FileStamp::sameFile(const FileStamp &o) const {
  return size >= 0 && path == o.path && size == o.size && modified == o.modified &&
         changed == o.changed && inode == o.inode && device == o.device;
}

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
      if (r < kReferenceCodeLimit && s < kActiveCodeLimit && s != r) {
        ++pGainCount[size_t(r)];
        vChangedCells.push_back({x, y, r});
      }
    }
  }
  out << "类别发生转化的有效元胞数： " << (long long)vChangedCells.size() << "\n";

  const double dx = std::fabs((gt[0] + gt[1] + gt[2]) - gt[0]);
  const double dy = std::fabs((gt[3] + gt[4] + gt[5]) - gt[3]);
  const double area = dx * dy;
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

void CMoskCAModel::keepInitialLandUse() {
  if (nInitialKept != 0) return;
  mInitialLandUse = mStartLandUse;
  nInitialKept = 1;
}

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
  if (orvo::hasNoData(band) && orvo::toInt64Checked(orvo::noDataValue(band), &nd) && nd >= 0 &&
      nd <= 255)
    noData = int(nd);

  transposeBlocked(rowScratch.data(), mConstraint.data(), h, w, nThreads);
  if (noData >= 0)
    for (auto &v : mConstraint)
      if (v == noData) v = 0;
  return true;
}

void CMoskCAModel::collectTypeGaps(bool current) {
  std::sort(vTypeCodes.begin(), vTypeCodes.end());
  rebuildTypeLookup();
  std::vector<int> &target = current ? vCurrentGap : vIterationQuota;
  const auto &counter = current ? pGapCount : pGainCount;
  target.clear();
  for (int code : vTypeCodes) target.push_back(counterEntry(counter, code));
}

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

bool CMoskCAModel::countRemainingGap() {
  pGapCount.fill(0);
  // Gaps pair the two maps cell by cell, so they are counted in raster order.
  int w = 0, h = 0, rw = 0, rh = 0;
  if (!readRowsKept(strCurrentFile, latestRows, latestStamp, &w, &h)) return false;
  if (!readRowsKept(strReferenceFile, referenceRows, referenceStamp, &rw, &rh)) return false;
  if (w != rw || h != rh)
    return fail(QStringLiteral("The rasters %1 and %2 differ in size")
                    .arg(pathText(strCurrentFile), pathText(strReferenceFile)));
  const std::int64_t n = std::int64_t(w) * h;
  const std::int64_t blocks = moskBlockCount(n, 8 * kCellBlock);
  std::vector<std::array<std::int64_t, kReferenceCodeLimit>> partial(static_cast<size_t>(blocks));
  const std::uint8_t *latest = latestRows.data(), *reference = referenceRows.data();
  moskParallelBlocks(n, 8 * kCellBlock, nThreads, [&](std::int64_t b, std::int64_t first, std::int64_t last) {
    std::array<std::int64_t, kReferenceCodeLimit> counts{};
    for (std::int64_t c = first; c < last; ++c) {
      const int s = latest[c];
      const int r = reference[c];
      if (r < kReferenceCodeLimit && s < kActiveCodeLimit && s != r) ++counts[size_t(r)];
    }
    partial[size_t(b)] = counts;
  });
  for (const auto &counts : partial)
    for (int r = 0; r < kReferenceCodeLimit; ++r) pGapCount[size_t(r)] += int(counts[size_t(r)]);
  return true;
}

bool CMoskCAModel::calculateNeighborhood() {
  out << "-------邻域计算中：-------" << "\n";
  rebuildTypeLookup();
  MoskCodeGrid &codes = latestScratch;
  int W = 0, H = 0;
  double gt[6] = {0, 1, 0, 0, 0, 1};
  bool hasGt = false;
  if (!readRowsKept(strCurrentFile, latestRows, latestStamp, &W, &H, gt, &hasGt)) return false;
  codes.resize(size_t(std::int64_t(W) * H));
  transposeBlocked(latestRows.data(), codes.data(), H, W, nThreads);
  if (!hasGt) out << "获取仿射变换参数失败";
  out << "仿射变换参数:" << "\n";
  for (double g : gt) out << g << "\n";
  if (nNeighborSize < 1 || nNeighborSize > kMaxNeighborSize)
    return fail(QStringLiteral("The neighbourhood size %1 lies outside 1 .. %2")
                    .arg(QString::number(nNeighborSize), QString::number(kMaxNeighborSize)));
  if (vNeighborWeights.size() < vTypeCodes.size())
    return fail(QStringLiteral("The neighbourhood weights do not cover every land-use code"));

  const int n = nNeighborSize;
  const int r = (n - 1) / 2;
  const int lo = -r, hi = n - 1 - r;  // window offsets around the centre
  const int T = typeCount();
  const std::int64_t cells = std::int64_t(W) * H;
  mNeighbor.reset(cells, T, n, vNeighborWeights);
  const std::int16_t *typeOf = typeOfCode.data();

  // Bands of columns go to different threads; the counts are exact, so the
  // cut does not change them. In a band, the window slides column by column:
  // entry y * T + t of `window` is the number of cells of type t in rows
  // y + lo .. y + hi of the window's columns.
  const int threads = moskThreadCount(nThreads);
  const std::int64_t bandWidth = std::max<std::int64_t>(32, (W + 4 * threads - 1) / (4 * threads));
  moskParallelBlocks(W, bandWidth, nThreads, [&](std::int64_t, std::int64_t x0, std::int64_t x1) {
    std::vector<std::uint16_t> added(size_t(H) * size_t(T)), removed(added.size());
    std::vector<std::uint32_t> window(added.size(), 0);
    std::vector<std::uint32_t> running(static_cast<size_t>(T));
    // Counts of one raster column over every window of rows.
    auto columnCounts = [&](std::int64_t x, std::vector<std::uint16_t> &dst) {
      const std::uint8_t *col = codes.data() + size_t(x) * size_t(H);
      std::fill(running.begin(), running.end(), 0);
      for (int y = 0; y <= std::min(hi, H - 1); ++y) {
        const int t = typeOf[col[y]];
        if (t >= 0 && t < T) ++running[size_t(t)];
      }
      for (int y = 0; y < H; ++y) {
        std::uint16_t *d = &dst[size_t(y) * size_t(T)];
        for (int t = 0; t < T; ++t) d[t] = std::uint16_t(running[size_t(t)]);
        const int in = y + 1 + hi, outRow = y + lo;
        if (in < H) {
          const int t = typeOf[col[in]];
          if (t >= 0 && t < T) ++running[size_t(t)];
        }
        if (outRow >= 0) {
          const int t = typeOf[col[outRow]];
          if (t >= 0 && t < T) --running[size_t(t)];
        }
      }
    };
    for (std::int64_t x = std::max<std::int64_t>(0, x0 + lo); x <= std::min<std::int64_t>(x0 + hi, W - 1); ++x) {
      columnCounts(x, added);
      for (size_t i = 0; i < window.size(); ++i) window[i] += added[i];
    }
    for (std::int64_t x = x0; x < x1; ++x) {
      if (x > x0) {
        const std::int64_t in = x + hi, outCol = x - 1 + lo;
        if (outCol >= 0) {
          columnCounts(outCol, removed);
          for (size_t i = 0; i < window.size(); ++i) window[i] -= removed[i];
        }
        if (in < W) {
          columnCounts(in, added);
          for (size_t i = 0; i < window.size(); ++i) window[i] += added[i];
        }
      }
      const std::uint8_t *col = codes.data() + size_t(x) * size_t(H);
      for (int y = 0; y < H; ++y) {
        std::uint16_t *dst = mNeighbor.cellCounts(x * H + y);
        const std::uint32_t *src = &window[size_t(y) * size_t(T)];
        for (int t = 0; t < T; ++t) dst[t] = std::uint16_t(src[t]);
        const int centre = typeOf[col[y]];  // the centre is not its own neighbour
        if (centre >= 0 && centre < T) --dst[centre];
      }
    }
  });

  if (out.enabled()) {
    for (std::int64_t c = 0; c < cells; c += 800) {
      for (int t = 0; t < T; ++t) out << mNeighbor.value(c, t) << " ";
      out << "\n";
    }
  }
  return true;
}

void CMoskCAModel::calculateDk(int /*iteration*/) {
  out << "-------Dk计算中：-------" << "\n";
  const size_t types = vTypeCodes.size();
  for (size_t i = 0; i < types; ++i)
    out << "各类地类距理想情况待发展数量  " << vPreviousGap[i] << " " << vCurrentGap[i] << "\n";
  mDk.resize(1, Eigen::Index(types));
  long long previousSum = 0, currentSum = 0;
  for (size_t i = 0; i < types; ++i) {
    const int P = vPreviousGap[i];
    const int G = vCurrentGap[i];
    const double D = vDkValues[i];
    double k = D;  // also the value for gaps no case covers
    if (std::llabs(G) <= std::llabs(P))
      k = D;
    else if (P < 0 && G < P)
      k = D * (double(P) / double(G));
    else if (P > 0 && G > P)
      k = D * (double(G) / double(P));
    mDk(0, Eigen::Index(i)) = k;
    previousSum += P;
    currentSum += G;
  }
  if (previousSum - currentSum < nStepSize) ++nDeclineExponent;
  for (size_t i = 0; i < types; ++i) {
    vDkValues[i] = mDk(0, Eigen::Index(i));
    out << "Dk" << (long long)i << " : " << vDkValues[i] << "  ";
  }
  out << "\n";
}

bool CMoskCAModel::calculateOP() {
  out << "-------OP计算中：-------" << "\n";
  const std::int64_t cells = mPg.rows();
  const int B = int(mPg.cols());
  if (mNeighbor.rows() != cells || mNeighbor.cols() < B || mDk.cols() < B ||
      std::int64_t(vSeedWeights.size()) < B || std::int64_t(mConstraint.size()) != cells)
    return fail(QStringLiteral("The growth-probability, neighbourhood and constraint grids do not match"));
  ++drawRound;
  decisionsReady = false;
  if (!random->cellDraws()) {
    calculateOPInOrder();
    return true;
  }
  // Cell-keyed draws: the overall probability of a cell goes straight into
  // its allocation decision, and no grid of it is kept.
  if (std::int64_t(mCurrentLandUse.size()) != cells || typeCount() != B ||
      mTransition.rows() != B || mTransition.cols() != B || B > kMaxTypes)
    return fail(QStringLiteral("The allocation grids do not match the land-use codes"));
  mOP = MoskOpGrid();
  decideCells(false, std::pow(dPatchGenerate, nDeclineExponent));
  return true;
}

void CMoskCAModel::calculateOPInOrder() {
  const std::int64_t cells = mPg.rows();
  const int B = int(mPg.cols());
  if (mOP.rows() != cells || mOP.cols() != B) {
    mOP.resize(cells, B);
    moskAdviseHugePages(mOP.data(), size_t(mOP.size()) * sizeof(double));
  }
  std::vector<double> dk(static_cast<size_t>(B)), seed(static_cast<size_t>(B));
  for (int t = 0; t < B; ++t) {
    dk[size_t(t)] = mDk(0, t);
    seed[size_t(t)] = vSeedWeights[size_t(t)];
  }
  CMoskRandom &rng = *random;
  // The draws of a block of cells are taken in one call, in the same order
  // as one draw per cell and type.
  constexpr std::int64_t kBlockCells = 512;
  std::vector<double> draws(size_t(kBlockCells) * size_t(B));
  for (std::int64_t c0 = 0; c0 < cells; c0 += kBlockCells) {
    const std::int64_t c1 = std::min(cells, c0 + kBlockCells);
    rng.unitDraws(draws.data(), size_t(c1 - c0) * size_t(B));
    const double *r = draws.data();
    for (std::int64_t c = c0; c < c1; ++c, r += B) {
      const float *pg = &mPg(c, 0);
      const std::uint16_t *counts = mNeighbor.cellCounts(c);
      double *op = &mOP(c, 0);
      const double C = double(mConstraint[size_t(c)]);
      for (int t = 0; t < B; ++t) {
        const double N = mNeighbor.typeValues(t)[counts[t]];
        const double P = double(pg[t]);
        const double K = dk[size_t(t)];
        const double seedOp = P * K * seed[size_t(t)] * C * r[t];
        const double neighborOp = N * P * K * C * r[t];
        op[t] = selectBits((N == 0.0) & (P > r[t]), seedOp, neighborOp);
      }
    }
  }
}

// Decides for every cell, with the cell-keyed draws of the current round, the
// type it changes into when its visit comes and the type's quota allows: the
// eligibility, roulette, transition and threshold rules of the visit, which
// depend on nothing another cell does. The overall probabilities are read
// from mOP (fromGrid) or computed here as calculateOP defines them; decline is
// the threshold base dPatchGenerate ^ nDeclineExponent.
void CMoskCAModel::decideCells(bool fromGrid, double decline) {
  const std::int64_t cells = std::int64_t(mCurrentLandUse.size());
  const int T = typeCount();
  const std::uint64_t key = random->cellDraws()->roundKey(drawRound);

  std::vector<double> dk(static_cast<size_t>(T)), seed(static_cast<size_t>(T));
  std::vector<const double *> neighborValues(static_cast<size_t>(T));
  if (!fromGrid)
    for (int t = 0; t < T; ++t) {
      dk[size_t(t)] = mDk(0, t);
      seed[size_t(t)] = vSeedWeights[size_t(t)];
      neighborValues[size_t(t)] = mNeighbor.typeValues(t);
    }
  std::vector<std::uint8_t> allowed(size_t(T) * size_t(T));
  for (int j = 0; j < T; ++j)
    for (int k = 0; k < T; ++k) allowed[size_t(j) * size_t(T) + size_t(k)] = mTransition(j, k) == 1.0;
  const int *codes = vTypeCodes.data();
  const std::int16_t *typeOf = typeOfCode.data();
  // z lies in [0, 2], so decline * z lies between 0 and decline * 2: a growth
  // probability outside that range passes or fails without drawing z.
  const bool boundsHold = decline >= 0.0;
  const double highest = decline * 2.0;

  wantedType.resize(size_t(cells));
  const std::int64_t blocks = moskBlockCount(cells, kCellBlock);
  wantedCounts.assign(size_t(blocks) * size_t(T), 0);
  moskParallelBlocks(cells, kCellBlock, nThreads, [&](std::int64_t b, std::int64_t first, std::int64_t last) {
    // Counted apart from the neighbouring blocks' counts (no shared cache
    // line between threads) and stored once at the end.
    std::int64_t counts[kMaxTypes] = {};
    double local[kMaxTypes];
    for (std::int64_t c = first; c < last; ++c) {
      std::uint8_t wanted = 0;
      const int cur = mCurrentLandUse[size_t(c)];
      if (cur < kActiveCodeLimit) {
        const double *op = local;
        if (fromGrid) {
          op = &mOP(c, 0);
        } else {
          const float *pg = &mPg(c, 0);
          const std::uint16_t *n = mNeighbor.cellCounts(c);
          const double C = double(mConstraint[size_t(c)]);
          for (int t = 0; t < T; ++t) {
            const double r = CMoskCellDraws::unit(key, c, t);
            const double N = neighborValues[size_t(t)][n[t]];
            const double P = double(pg[t]);
            const double K = dk[size_t(t)];
            const double seedOp = P * K * seed[size_t(t)] * C * r;
            const double neighborOp = N * P * K * C * r;
            local[t] = selectBits((N == 0.0) & (P > r), seedOp, neighborOp);
          }
        }
        bool eligible = true;
        double sum = 0.0;
        for (int t = 0; t < T; ++t) {
          eligible &= op[t] >= 0.0;  // false for a negative value or not a number
          sum += op[t];
        }
        if (eligible && !(sum <= 0.0)) {
          // The first type whose interval holds u, else the last positive
          // one; the same as stopping at the first hit.
          const double u = CMoskCellDraws::roulette(key, c, sum);
          int k = -1, lastPositive = -1;
          double start = 0.0;
          for (int t = 0; t < T; ++t) {
            const bool positive = op[t] > 0.0;
            k = (k < 0) & positive & (u < start + op[t]) ? t : k;
            lastPositive = positive ? t : lastPositive;
            start += op[t];
          }
          if (k < 0) k = lastPositive;  // rounding left u at or past the last sum
          const int j = typeOf[cur];
          if (k >= 0 && j >= 0 && allowed[size_t(j) * size_t(T) + size_t(k)] && codes[k] != cur) {
            const double P = double(mPg(c, k));
            bool passes;
            if (boundsHold && P <= 0.0)
              passes = false;
            else if (boundsHold && P > highest)
              passes = true;
            else
              passes = P > decline * CMoskCellDraws::thresholdDeviate(key, c);
            if (passes) {
              wanted = std::uint8_t(k + 1);
              ++counts[k];
            }
          }
        }
      }
      wantedType[size_t(c)] = wanted;
    }
    std::copy(counts, counts + T, &wantedCounts[size_t(b) * size_t(T)]);
  });
  decisionsReady = true;
  decisionRound = drawRound;
  decisionDecline = decline;
}

namespace {

// The visiting order: for j = 0 .. n - 1, swap entry j with entry
// (draw mod (n - j)) + j. Draws are taken a block ahead so the entries they
// point at can be fetched while earlier swaps run; the draws and swaps keep
// their order.
template <typename Index>
void shuffleOrder(Index *order, std::int64_t n, CMoskRandom &rng) {
  for (std::int64_t i = 0; i < n; ++i) order[i] = Index(i);
  constexpr std::int64_t kAhead = 64;
  std::int64_t targets[kAhead];
  for (std::int64_t j0 = 0; j0 < n; j0 += kAhead) {
    const std::int64_t m = std::min(kAhead, n - j0);
    for (std::int64_t i = 0; i < m; ++i) {
      const std::int64_t j = j0 + i;
      const std::int64_t d = rng.shuffleDraw();
      targets[i] = d % (n - j) + j;
      __builtin_prefetch(&order[targets[i]], 1);
    }
    for (std::int64_t i = 0; i < m; ++i) std::swap(order[j0 + i], order[targets[i]]);
  }
}

// A cell in the cell-keyed visiting order.
struct KeyedCell {
  std::uint64_t key;
  std::int64_t cell;
  bool operator<(const KeyedCell &o) const { return key != o.key ? key < o.key : cell < o.cell; }
};

}  // namespace

bool CMoskCAModel::allocateLandUse() {
  rebuildTypeLookup();
  const bool ok = random->cellDraws() ? allocateByKeys() : (allocateInOrder(), true);
  if (!ok) return false;
  decisionsReady = false;
  mCurrentLandUse = mNextLandUse;
  vPreviousGap = vCurrentGap;
  return true;
}

void CMoskCAModel::allocateInOrder() {
  const std::int64_t cells = mOP.rows();
  const int T = int(mOP.cols());
  CMoskRandom &rng = *random;
  std::vector<int> remaining = vIterationQuota;
  const double decline = std::pow(dPatchGenerate, nDeclineExponent);

  auto visit = [&](std::int64_t c) {
    const double *op = &mOP(c, 0);
    const int cur = mCurrentLandUse[size_t(c)];
    if (cur >= kActiveCodeLimit) return;
    double sum = 0.0;
    for (int t = 0; t < T; ++t) {
      if (!(op[t] >= 0.0)) return;  // negative or not a number
      sum += op[t];
    }
    if (sum <= 0.0) return;

    const double u = rng.rouletteDraw(sum);
    int k = -1, lastPositive = -1;
    double start = 0.0;
    for (int t = 0; t < T; ++t) {
      if (op[t] > 0.0) {
        if (u < start + op[t]) {
          k = t;
          break;
        }
        lastPositive = t;
      }
      start += op[t];
    }
    if (k < 0) k = lastPositive;  // rounding left u at or past the last sum

    const int j = typeOfCode[size_t(cur)];
    const double threshold = decline * rng.thresholdDeviate();
    int candidate = vTypeCodes[size_t(k)];
    if (!(j >= 0 && mTransition(j, k) == 1.0 && double(mPg(c, k)) > threshold)) candidate = cur;
    if (candidate != cur && remaining[size_t(k)] > 0) {
      out << "[" << (long long)c << "] " << cur << " ——> " << candidate << "\n";
      mNextLandUse[size_t(c)] = std::uint8_t(candidate);
      --remaining[size_t(k)];
    }
  };

  // Cells are visited in random order; fetching the next cells' data ahead
  // keeps the memory system busy while the current cell is decided.
  constexpr std::int64_t kAhead = 24;
  auto run = [&](const auto *order) {
    for (std::int64_t i = 0; i < cells; ++i) {
      if (i + kAhead < cells) {
        const std::int64_t a = std::int64_t(order[i + kAhead]);
        const double *opRow = &mOP(a, 0);
        __builtin_prefetch(opRow);
        __builtin_prefetch(opRow + T - 1);
        __builtin_prefetch(&mPg(a, 0));
        __builtin_prefetch(&mPg(a, T - 1));
        __builtin_prefetch(&mCurrentLandUse[size_t(a)]);
        __builtin_prefetch(&mNextLandUse[size_t(a)], 1);
      }
      visit(std::int64_t(order[i]));
    }
  };
  if (cells <= std::int64_t(std::numeric_limits<std::uint32_t>::max())) {
    orderScratch.resize(size_t(cells));
    shuffleOrder(orderScratch.data(), cells, rng);
    run(orderScratch.data());
  } else {
    MoskBuffer<std::uint64_t> order;
    order.resize(size_t(cells));
    shuffleOrder(order.data(), cells, rng);
    run(order.data());
  }
}

// The visit with cell-keyed draws. Cells are visited by ascending visiting
// key. A cell changes only into the type decided for it (decideCells), and
// only while that type's quota lasts, so the visit comes down to this: a type
// whose quota covers every cell that wants it takes them all; otherwise the
// cells with the smallest keys, as many as the quota.
bool CMoskCAModel::allocateByKeys() {
  const std::int64_t cells = std::int64_t(mCurrentLandUse.size());
  const int T = typeCount();
  if (mPg.rows() != cells || mPg.cols() != T || mNextLandUse.size() != mCurrentLandUse.size() ||
      std::int64_t(vIterationQuota.size()) != T || mTransition.rows() != T ||
      mTransition.cols() != T || T > kMaxTypes)
    return fail(QStringLiteral("The allocation grids do not match the land-use codes"));
  const double decline = std::pow(dPatchGenerate, nDeclineExponent);
  if (mOP.rows() == cells && mOP.cols() == T) {
    decideCells(true, decline);  // overall probabilities given in mOP
  } else if (!decisionsReady || decisionRound != drawRound ||
             std::memcmp(&decisionDecline, &decline, sizeof decline) != 0 ||
             std::int64_t(wantedType.size()) != cells) {
    return fail(QStringLiteral("The overall probability of this iteration has not been computed"));
  }
  const std::uint64_t key = random->cellDraws()->roundKey(drawRound);

  // Per type: how many cells want it, and how their visit is settled.
  enum Mode : std::uint8_t { None, All, Smallest };
  std::vector<std::int64_t> wanting(static_cast<size_t>(T), 0);
  const std::int64_t blocks = moskBlockCount(cells, kCellBlock);
  for (std::int64_t b = 0; b < blocks; ++b)
    for (int t = 0; t < T; ++t) wanting[size_t(t)] += wantedCounts[size_t(b) * size_t(T) + size_t(t)];
  std::vector<Mode> mode(static_cast<size_t>(T), None);
  // Smallest: only keys up to the type's limit are gathered; the limit leaves
  // room for many standard deviations above the quota's expected key range.
  std::vector<std::uint64_t> limit(static_cast<size_t>(T), std::numeric_limits<std::uint64_t>::max());
  for (int t = 0; t < T; ++t) {
    const std::int64_t q = vIterationQuota[size_t(t)], n = wanting[size_t(t)];
    if (q <= 0 || n == 0) continue;
    mode[size_t(t)] = q >= n ? All : Smallest;
    if (mode[size_t(t)] == Smallest) {
      const double share = (double(q) + 6.0 * std::sqrt(double(q)) + 32.0) / double(n);
      if (share < 0.99) limit[size_t(t)] = std::uint64_t(share * 18446744073709551616.0);
    }
  }
  const bool console = out.enabled();
  const int *codes = vTypeCodes.data();

  // Cells of an All type change at once; the others are gathered with their
  // keys (All cells too when the console needs the visiting order).
  std::vector<std::vector<KeyedCell>> gathered(static_cast<size_t>(blocks));
  moskParallelBlocks(cells, kCellBlock, nThreads, [&](std::int64_t b, std::int64_t first, std::int64_t last) {
    std::vector<KeyedCell> &list = gathered[size_t(b)];
    for (std::int64_t c = first; c < last; ++c) {
      const int w = wantedType[size_t(c)];
      if (w == 0) continue;
      const int k = w - 1;
      const Mode m = mode[size_t(k)];
      if (m == All) {
        mNextLandUse[size_t(c)] = std::uint8_t(codes[k]);
        if (console) list.push_back({CMoskCellDraws::visitKey(key, c), c});
      } else if (m == Smallest) {
        const std::uint64_t v = CMoskCellDraws::visitKey(key, c);
        if (v <= limit[size_t(k)]) list.push_back({v, c});
      }
    }
  });
  std::vector<KeyedCell> changed;
  std::vector<std::vector<KeyedCell>> candidates(static_cast<size_t>(T));
  for (auto &list : gathered) {
    for (const KeyedCell &e : list) {
      const int k = wantedType[size_t(e.cell)] - 1;
      (mode[size_t(k)] == All ? changed : candidates[size_t(k)]).push_back(e);
    }
    list = {};
  }
  for (int t = 0; t < T; ++t) {
    if (mode[size_t(t)] != Smallest) continue;
    std::vector<KeyedCell> &list = candidates[size_t(t)];
    const std::int64_t q = vIterationQuota[size_t(t)];
    if (std::int64_t(list.size()) < q) {
      // The limit fell short (almost never): gather every cell of the type.
      list.clear();
      for (std::int64_t c = 0; c < cells; ++c)
        if (wantedType[size_t(c)] == t + 1) list.push_back({CMoskCellDraws::visitKey(key, c), c});
    }
    std::nth_element(list.begin(), list.begin() + q, list.end());
    for (std::int64_t i = 0; i < q; ++i) {
      mNextLandUse[size_t(list[size_t(i)].cell)] = std::uint8_t(codes[t]);
      if (console) changed.push_back(list[size_t(i)]);
    }
  }
  if (console) {
    std::sort(changed.begin(), changed.end());
    for (const KeyedCell &e : changed)
      out << "[" << (long long)e.cell << "] " << int(mCurrentLandUse[size_t(e.cell)]) << " ——> "
          << int(mNextLandUse[size_t(e.cell)]) << "\n";
  }
  return true;
}

void CMoskCAModel::scoreAgainst(const MoskCodeGrid &reference) {
  const std::int64_t cells = std::int64_t(mNextLandUse.size());
  const int T = typeCount();
  // Per block: A, B, C, D, right, wrong, then per type the simulated and the
  // observed counts; summed in block order.
  const size_t width = 6 + 2 * size_t(T);
  const std::int64_t blocks = moskBlockCount(cells, 8 * kCellBlock);
  std::vector<std::int64_t> partial(size_t(blocks) * width, 0);
  const std::int16_t *typeOf = typeOfCode.data();
  moskParallelBlocks(cells, 8 * kCellBlock, nThreads, [&](std::int64_t b, std::int64_t first, std::int64_t last) {
    std::vector<std::int64_t> local(width, 0);  // away from other blocks' lines
    std::int64_t *p = local.data();
    std::int64_t *simulated = p + 6, *observed = p + 6 + T;
    for (std::int64_t c = first; c < last; ++c) {
      const int S = mNextLandUse[size_t(c)], I = mInitialLandUse[size_t(c)], R = reference[size_t(c)];
      if (S > kScoredCodeLimit || I > kScoredCodeLimit || R > kScoredCodeLimit) continue;
      if (R != I) {
        if (S == I)
          ++p[0];
        else if (S == R)
          ++p[1];
        else
          ++p[2];
      } else if (S != I) {
        ++p[3];
      }
      if (S == R)
        ++p[4];
      else
        ++p[5];
      const int ts = typeOf[S], tr = typeOf[R];
      if (ts >= 0 && ts < T) ++simulated[ts];
      if (tr >= 0 && tr < T) ++observed[tr];
    }
    std::copy(local.begin(), local.end(), partial.begin() + std::ptrdiff_t(size_t(b) * width));
  });
  std::vector<std::int64_t> total(width, 0);
  for (std::int64_t b = 0; b < blocks; ++b)
    for (size_t i = 0; i < width; ++i) total[i] += partial[size_t(b) * width + i];
  const std::int64_t A = total[0], B = total[1], C = total[2], D = total[3], right = total[4],
                     wrong = total[5];
  const std::int64_t *simulated = &total[6], *observed = &total[6 + size_t(T)];

  const double fom = double(B) / double(A + B + C + D);
  const double pa = double(B) / double(A + B + C);
  const double ua = double(B) / double(B + C + D);
  out << "A: " << A << "B: " << B << "C: " << C << "D: " << D << "\n";
  out << "FoM " << fom << "\n" << "PA " << pa << "\n" << "UA " << ua << "\n";
  if (&reference == &mReferenceLandUse) {
    vFoMSeries.push_back(fom);
    vPASeries.push_back(pa);
    vUASeries.push_back(ua);
  }

  const double oa = double(right) / double(right + wrong);
  out << "各类别用地统计" << "\n";
  std::int64_t nc = 0;
  double expected = 0.0;
  for (int t = 0; t < T; ++t) {
    out << simulated[t] << "  " << observed[t] << "\n";
    nc += simulated[t];
    expected += double(simulated[t]) * double(observed[t]);
  }
  const double pe = expected / double(nc) / double(nc);
  const double kappa = (oa - pe) / (1 - pe);
  out << "N " << nc << " Right " << right << "  Sum " << expected << "\n";
  out << "Kappa : " << kappa << "\n";
}

bool CMoskCAModel::evaluateAndSave(int iteration) {
  out << "-------精度：-------" << "\n";
  rebuildTypeLookup();
  if (mInitialLandUse.size() != mNextLandUse.size() ||
      mReferenceLandUse.size() != mNextLandUse.size())
    return fail(QStringLiteral("The land-use grids differ in size"));
  scoreAgainst(mReferenceLandUse);
  if (!strValidationFile.isEmpty() && mValidationLandUse.size() == mNextLandUse.size()) {
    out << "///////////////////Validation//////////////////" << "\n";
    scoreAgainst(mValidationLandUse);
  }
  return writeIterationRaster(iteration);
}

bool CMoskCAModel::writeIterationRaster(int iteration) {
  out << "-------CA计算中：-------" << "\n";
  if (strOutputDir.isEmpty()) return fail(QStringLiteral("No output directory is set"));
  const QByteArray path = strOutputDir + "/" + QByteArray::number(iteration) + ".tif";
  strCurrentFile = path;

  auto tpl = openLocal(strLandUseFile);
  if (!tpl || tpl->GetRasterCount() < 1) {
    out << "File: " << strLandUseFile.toStdString() << "不能打开！\n";
    return fail(QStringLiteral("Cannot open the raster %1").arg(pathText(strLandUseFile)));
  }
  const int W = tpl->GetRasterXSize(), H = tpl->GetRasterYSize();
  if (std::int64_t(W) * H != std::int64_t(mNextLandUse.size()))
    return fail(QStringLiteral("The start raster %1 changed size during the run").arg(pathText(strLandUseFile)));
  GDALRasterBand *tplBand = tpl->GetRasterBand(1);
  const int bands = tpl->GetRasterCount();
  const GDALDataType type = tplBand->GetRasterDataType();
  const bool hasNoData = orvo::hasNoData(tplBand);
  const double noData = orvo::noDataValue(tplBand);
  const std::string projection = tpl->GetProjectionRef() ? tpl->GetProjectionRef() : "";
  double gt[6];
  const bool hasGt = tpl->GetGeoTransform(gt) == CE_None;
  tpl.reset();

  // The rows written stay in memory with the file's stamp: the next
  // iteration reads them from there while the file is unchanged.
  latestStamp = FileStamp();
  latestRows.resize(mNextLandUse.size());
  std::uint8_t *rows = latestRows.data();
  transposeBlocked(mNextLandUse.data(), rows, std::int64_t(W), std::int64_t(H), nThreads);

  orvo::setupGdal();
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!driver) return fail(QStringLiteral("The GeoTIFF driver is missing"));
  CPLErrorReset();
  orvo::GdalDatasetPtr ds(driver->Create(path.constData(), W, H, bands, type, nullptr));
  if (!ds) return fail(QStringLiteral("Cannot create the raster %1").arg(pathText(path)));
  bool ok = true;
  if (!projection.empty()) ok = ds->SetProjection(projection.c_str()) == CE_None && ok;
  if (hasNoData) ok = ds->GetRasterBand(1)->SetNoDataValue(noData) == CE_None && ok;
  if (hasGt) ok = ds->SetGeoTransform(gt) == CE_None && ok;
  ok = ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, W, H, rows, W, H, GDT_Byte, 0, 0) ==
           CE_None &&
       ok;
  ds->FlushCache();
  ds.reset();
  if (!ok || CPLGetLastErrorType() == CE_Failure || CPLGetLastErrorType() == CE_Fatal)
    return fail(QStringLiteral("Cannot write the raster %1").arg(pathText(path)));
  latestStamp = stampOf(path);
  latestStamp.width = W;
  latestStamp.height = H;

  if (iteration == nIterations) {
    out << "刷新模拟用地tiff" << "\n";
    const QString copy = pathText(strOutputDir + "/LanduseResult" + ".tif");
    if (QFile::exists(copy) && !QFile::remove(copy))
      return fail(QStringLiteral("Cannot replace %1").arg(copy));
    if (!QFile::copy(pathText(path), copy))
      return fail(QStringLiteral("Cannot copy %1 to %2").arg(pathText(path), copy));
  }
  out.flush();
  return true;
}
