// CMoskCAModel, transition potential: the remaining gap, the neighbourhood
// counts, the inertia coefficients and the overall probabilities with the
// per-cell decisions of the cell-keyed draws.
#include "landuse_ca/moskcamodel.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "landuse_ca/moskrandom.h"

#include "landuse_ca/moskengine.h"

using namespace moskengine;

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
