#include "landuse_ca/moskcamodel.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <limits>

#include <cpl_error.h>
#ifdef __linux__
#include <sys/mman.h>
#endif

#include "common/gdalutil.h"
#include "landuse_ca/moskrandom.h"

namespace {

// Reference codes at or above this value are no codes.
constexpr int kReferenceCodeLimit = 15;
// Current codes at or above this value never change and are not counted.
constexpr int kActiveCodeLimit = 100;
// Codes up to this value (inclusive) take part in the accuracy counts.
constexpr int kScoredCodeLimit = 100;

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
template <typename T>
void transposeBlocked(const T *src, T *dst, std::int64_t rows, std::int64_t cols) {
  constexpr std::int64_t kBlock = 64;
  for (std::int64_t r0 = 0; r0 < rows; r0 += kBlock) {
    const std::int64_t r1 = std::min(rows, r0 + kBlock);
    for (std::int64_t c0 = 0; c0 < cols; c0 += kBlock) {
      const std::int64_t c1 = std::min(cols, c0 + kBlock);
      for (std::int64_t c = c0; c < c1; ++c)
        for (std::int64_t r = r0; r < r1; ++r) dst[c * rows + r] = src[r * cols + c];
    }
  }
}

QString pathText(const QByteArray &path) { return QFile::decodeName(path); }

}  // namespace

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
  std::fill(counts.data(), counts.data() + counts.size(), std::uint16_t(0));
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

CMoskCAModel::CMoskCAModel() : random(std::make_shared<CMoskFastRandom>()) { typeOfCode.fill(-1); }

CMoskCAModel::~CMoskCAModel() = default;

void CMoskCAModel::setRandomSource(std::shared_ptr<CMoskRandom> source) {
  random = source ? std::move(source) : std::make_shared<CMoskFastRandom>();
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

bool CMoskCAModel::readCodes(const QByteArray &path, MoskCodeGrid &codes, int *width, int *height,
                             double *geoTransform, bool *hasGeoTransform) {
  auto ds = openLocal(path);
  if (!ds) {
    out << "File: " << path.toStdString() << "不能打开！\n";
    return fail(QStringLiteral("Cannot open the raster %1").arg(pathText(path)));
  }
  double gt[6] = {0, 1, 0, 0, 0, 1};
  const bool gtOk = ds->GetGeoTransform(gt) == CE_None;
  if (geoTransform) std::copy(gt, gt + 6, geoTransform);
  if (hasGeoTransform) *hasGeoTransform = gtOk;
  GDALRasterBand *band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
  if (!band) return fail(QStringLiteral("The raster %1 has no band").arg(pathText(path)));
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  const size_t cells = size_t(std::int64_t(w) * h);
  rowScratch.resize(cells);
  if (w > 0 && h > 0 &&
      band->RasterIO(GF_Read, 0, 0, w, h, rowScratch.data(), w, h, GDT_Byte, 0, 0) != CE_None)
    return fail(QStringLiteral("Cannot read the raster %1").arg(pathText(path)));
  codes.resize(cells);
  transposeBlocked(rowScratch.data(), codes.data(), h, w);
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
                    .arg(pathText(strReferenceFile))
                    .arg(refWidth)
                    .arg(refHeight)
                    .arg(nWidth)
                    .arg(nHeight));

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

  transposeBlocked(rowScratch.data(), mConstraint.data(), h, w);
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
  if (vIterationQuota.size() > 1) vIterationQuota[1] = int(vIterationQuota[1] * 1.2);
}

bool CMoskCAModel::checkRunState() {
  const int types = typeCount();
  const std::int64_t cells = cellCount();
  if (types == 0) return fail(QStringLiteral("No land-use codes are given"));
  for (int code : vTypeCodes)
    if (code < 0 || code > 255)
      return fail(QStringLiteral("The land-use code %1 is not a byte value").arg(code));
  if (nNeighborSize < 3 || nNeighborSize > kMaxNeighborSize)
    return fail(QStringLiteral("The neighbourhood size %1 lies outside 3 .. %2")
                    .arg(nNeighborSize)
                    .arg(kMaxNeighborSize));
  if (nIterations < 1) return fail(QStringLiteral("The iteration count must be at least 1"));
  auto sizeOk = [&](size_t n, const char *what) {
    if (n == size_t(types)) return true;
    fail(QStringLiteral("%1 has %2 entries for %3 land-use codes")
             .arg(QLatin1String(what))
             .arg(n)
             .arg(types));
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
                    .arg(mPg.rows())
                    .arg(cells));
  if (mPg.cols() != types)
    return fail(QStringLiteral("The growth-probability raster has %1 bands for %2 land-use codes")
                    .arg(mPg.cols())
                    .arg(types));
  if (std::int64_t(mConstraint.size()) != cells)
    return fail(QStringLiteral("The constraint grid does not match the land-use rasters"));
  return true;
}

bool CMoskCAModel::countRemainingGap() {
  pGapCount.fill(0);
  MoskCodeGrid &latest = latestScratch, &reference = referenceScratch;
  int w = 0, h = 0, rw = 0, rh = 0;
  if (!readCodes(strCurrentFile, latest, &w, &h)) return false;
  if (!readCodes(strReferenceFile, reference, &rw, &rh)) return false;
  if (w != rw || h != rh)
    return fail(QStringLiteral("The rasters %1 and %2 differ in size")
                    .arg(pathText(strCurrentFile), pathText(strReferenceFile)));
  const size_t n = latest.size();
  for (size_t c = 0; c < n; ++c) {
    const int s = latest[c];
    const int r = reference[c];
    if (r < kReferenceCodeLimit && s < kActiveCodeLimit && s != r) ++pGapCount[size_t(r)];
  }
  return true;
}

bool CMoskCAModel::calculateNeighborhood() {
  out << "-------邻域计算中：-------" << "\n";
  rebuildTypeLookup();
  auto ds = openLocal(strCurrentFile);
  if (!ds) {
    out << "File: " << strCurrentFile.toStdString() << "不能打开！\n";
    return fail(QStringLiteral("Cannot open the raster %1").arg(pathText(strCurrentFile)));
  }
  double gt[6] = {0, 1, 0, 0, 0, 1};
  if (ds->GetGeoTransform(gt) != CE_None) out << "获取仿射变换参数失败";
  out << "仿射变换参数:" << "\n";
  for (double g : gt) out << g << "\n";
  ds.reset();

  MoskCodeGrid &codes = latestScratch;
  int W = 0, H = 0;
  if (!readCodes(strCurrentFile, codes, &W, &H)) return false;
  if (nNeighborSize < 1 || nNeighborSize > kMaxNeighborSize)
    return fail(QStringLiteral("The neighbourhood size %1 lies outside 1 .. %2")
                    .arg(nNeighborSize)
                    .arg(kMaxNeighborSize));
  if (vNeighborWeights.size() < vTypeCodes.size())
    return fail(QStringLiteral("The neighbourhood weights do not cover every land-use code"));

  const int n = nNeighborSize;
  const int r = (n - 1) / 2;
  const int lo = -r, hi = n - 1 - r;  // window offsets around the centre
  const int T = typeCount();
  const std::int64_t cells = std::int64_t(W) * H;
  mNeighbor.reset(cells, T, n, vNeighborWeights);

  // Counts of a window column: entry y * T + t is the number of cells of type
  // t in rows y + lo .. y + hi of one raster column.
  std::vector<std::uint16_t> added(size_t(H) * size_t(T)), removed(added.size());
  std::vector<std::uint32_t> window(added.size(), 0);
  std::vector<std::uint32_t> running(static_cast<size_t>(T));
  auto columnCounts = [&](int x, std::vector<std::uint16_t> &dst) {
    const std::uint8_t *col = codes.data() + size_t(x) * size_t(H);
    std::fill(running.begin(), running.end(), 0);
    for (int y = 0; y <= std::min(hi, H - 1); ++y) {
      const int t = typeOfCode[col[y]];
      if (t >= 0 && t < T) ++running[size_t(t)];
    }
    for (int y = 0; y < H; ++y) {
      std::uint16_t *d = &dst[size_t(y) * size_t(T)];
      for (int t = 0; t < T; ++t) d[t] = std::uint16_t(running[size_t(t)]);
      const int in = y + 1 + hi, outRow = y + lo;
      if (in < H) {
        const int t = typeOfCode[col[in]];
        if (t >= 0 && t < T) ++running[size_t(t)];
      }
      if (outRow >= 0) {
        const int t = typeOfCode[col[outRow]];
        if (t >= 0 && t < T) --running[size_t(t)];
      }
    }
  };
  for (int x = 0; x <= std::min(hi, W - 1); ++x) {
    columnCounts(x, added);
    for (size_t i = 0; i < window.size(); ++i) window[i] += added[i];
  }
  for (int x = 0; x < W; ++x) {
    if (x > 0) {
      const int in = x + hi, outCol = x - 1 + lo;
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
      std::uint16_t *dst = mNeighbor.cellCounts(std::int64_t(x) * H + y);
      const std::uint32_t *src = &window[size_t(y) * size_t(T)];
      for (int t = 0; t < T; ++t) dst[t] = std::uint16_t(src[t]);
      const int centre = typeOfCode[col[y]];  // the centre is not its own neighbour
      if (centre >= 0 && centre < T) --dst[centre];
    }
  }

  for (std::int64_t c = 0; c < cells; c += 800) {
    for (int t = 0; t < T; ++t) out << mNeighbor.value(c, t) << " ";
    out << "\n";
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
        // both products, then a select: the branch is unpredictable
        const double seedOp = P * K * seed[size_t(t)] * C * r[t];
        const double neighborOp = N * P * K * C * r[t];
        op[t] = (N == 0.0) & (P > r[t]) ? seedOp : neighborOp;
      }
    }
  }
  return true;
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

}  // namespace

bool CMoskCAModel::allocateLandUse() {
  rebuildTypeLookup();
  const std::int64_t cells = mOP.rows();
  const int T = int(mOP.cols());
  if (mPg.rows() != cells || mPg.cols() != T || std::int64_t(mCurrentLandUse.size()) != cells ||
      mNextLandUse.size() != mCurrentLandUse.size() || typeCount() != T ||
      std::int64_t(vIterationQuota.size()) != T || mTransition.rows() != T ||
      mTransition.cols() != T)
    return fail(QStringLiteral("The allocation grids do not match the land-use codes"));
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

  mCurrentLandUse = mNextLandUse;
  vPreviousGap = vCurrentGap;
  return true;
}

void CMoskCAModel::scoreAgainst(const MoskCodeGrid &reference) {
  const size_t cells = mNextLandUse.size();
  const int T = typeCount();
  std::int64_t A = 0, B = 0, C = 0, D = 0, right = 0, wrong = 0;
  std::vector<std::int64_t> simulated(static_cast<size_t>(T), 0), observed(static_cast<size_t>(T), 0);
  for (size_t c = 0; c < cells; ++c) {
    const int S = mNextLandUse[c], I = mInitialLandUse[c], R = reference[c];
    if (S > kScoredCodeLimit || I > kScoredCodeLimit || R > kScoredCodeLimit) continue;
    if (R != I) {
      if (S == I)
        ++A;
      else if (S == R)
        ++B;
      else
        ++C;
    } else if (S != I) {
      ++D;
    }
    if (S == R)
      ++right;
    else
      ++wrong;
    const int ts = typeOfCode[size_t(S)], tr = typeOfCode[size_t(R)];
    if (ts >= 0 && ts < T) ++simulated[size_t(ts)];
    if (tr >= 0 && tr < T) ++observed[size_t(tr)];
  }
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
    out << simulated[size_t(t)] << "  " << observed[size_t(t)] << "\n";
    nc += simulated[size_t(t)];
    expected += double(simulated[size_t(t)]) * double(observed[size_t(t)]);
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

  rowScratch.resize(mNextLandUse.size());
  std::uint8_t *rows = rowScratch.data();
  transposeBlocked(mNextLandUse.data(), rows, std::int64_t(W), std::int64_t(H));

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
