// CMoskCAModel, allocation: the visit of the cells in a random order that
// settles the per-type quotas.
#include "landuse_ca/moskcamodel.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "landuse_ca/moskrandom.h"

#include "landuse_ca/moskengine.h"

using namespace moskengine;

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
