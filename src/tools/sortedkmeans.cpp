#include "tools/sortedkmeans.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

#include "common/kmeansstart.h"
#include "common/parallellines.h"

namespace orvo {

namespace {

using kmeans::kMaxReal;

static_assert(kSortedKMeansMaxValues == size_t(kmeans::LibraryRandom::kMaxDrawRange));

// The unit roundoff of doubles.
constexpr double kUnit = 0x1p-53;

// Sum and error of a + b (both exact together).
inline void twoSum(double a, double b, double &s, double &e) {
  s = a + b;
  const double bb = s - a;
  e = (a - (s - bb)) + (b - bb);
}

// Product and error of a * b, without a fused multiply-add.
inline void twoProduct(double a, double b, double &p, double &e) {
  p = a * b;
  constexpr double kSplit = 134217729.0;  // 2^27 + 1
  double t = kSplit * a;
  const double ah = t - (t - a), al = a - ah;
  t = kSplit * b;
  const double bh = t - (t - b), bl = b - bh;
  e = ((ah * bh - p) + ah * bl + al * bh) + al * bl;
}

// Order-preserving unsigned keys of finite floats and doubles (-0 before +0),
// and back.
template <typename Key, typename Float>
inline Key sortKey(Float v) {
  static_assert(sizeof(Key) == sizeof(Float));
  constexpr Key top = Key(1) << (8 * sizeof(Key) - 1);
  Key b;
  std::memcpy(&b, &v, sizeof b);
  return (b & top) ? ~b : b | top;
}
template <typename Float, typename Key>
inline Float fromKey(Key k) {
  constexpr Key top = Key(1) << (8 * sizeof(Key) - 1);
  const Key b = (k & top) ? k & ~top : ~k;
  Float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
template <typename Float, typename Key>
inline Float fromBits(Key b) {
  Float v;
  std::memcpy(&v, &b, sizeof v);
  return v;
}
template <typename Key, typename Float>
inline Key toBits(Float v) {
  Key b;
  std::memcpy(&b, &v, sizeof b);
  return b;
}

// Least-significant-digit radix sort of keys, 11 bits a pass, with other as
// the second buffer (of the same size); a pass in which every key has the
// same digit is skipped.
template <typename Key>
void radixSort(std::vector<Key> &keys, std::vector<Key> &other) {
  constexpr int kBits = 11, kPasses = (8 * int(sizeof(Key)) + kBits - 1) / kBits;
  constexpr size_t kBuckets = size_t(1) << kBits;
  const size_t n = keys.size();
  std::vector<size_t> counts(kBuckets * kPasses, 0);
  for (Key k : keys)
    for (int p = 0; p < kPasses; ++p) ++counts[size_t(p) * kBuckets + ((k >> (p * kBits)) & (kBuckets - 1))];
  for (int p = 0; p < kPasses; ++p) {
    size_t *c = counts.data() + size_t(p) * kBuckets;
    if (std::any_of(c, c + kBuckets, [n](size_t v) { return v == n; })) continue;
    size_t offset = 0;
    for (size_t b = 0; b < kBuckets; ++b) {
      const size_t here = c[b];
      c[b] = offset;
      offset += here;
    }
    for (Key k : keys) other[c[(k >> (p * kBits)) & (kBuckets - 1)]++] = k;
    keys.swap(other);
  }
}

// The distinct values ascending, with prefix counts and exact prefix sums.
// When every value is a float (a Float32 raster's) the values are sorted and
// kept as floats. Fresh memory is the dear part of a run over many values:
// the buffers of the sort are kept for the values and the counts.
struct SortedValues {
  std::vector<uint32_t> narrow;  // the distinct values as floats, or
  std::vector<uint64_t> wide;    // as doubles (first size() entries)
  std::vector<quint32> below;    // values less than value(i); below[size()] = n
  std::vector<double> hi;        // sum of the values less than value(i): high part
  std::vector<float> lo;         // and low part (well below the high part's last bit)
  size_t distinct = 0;

  size_t size() const { return distinct; }
  double value(size_t i) const {
    return narrow.empty() ? fromBits<double>(wide[i]) : double(fromBits<float>(narrow[i]));
  }
  quint32 count(size_t a, size_t b) const { return below[b] - below[a]; }
  double sum(size_t a, size_t b) const {
    double s, e;
    twoSum(hi[b], -hi[a], s, e);
    return s + (e + (double(lo[b]) - double(lo[a])));
  }
};

// Sorts the keys of values, moves the distinct values (as bits) to the front
// of keys and their counts to the front of counts; returns how many there are.
template <typename Key, typename Float, typename T>
size_t sortDistinct(const std::vector<T> &values, std::vector<Key> &keys,
                    std::vector<Key> &other, std::vector<quint32> &counts) {
  const size_t n = values.size();
  keys.resize(n);
  other.resize(n);
  for (size_t i = 0; i < n; ++i) keys[i] = sortKey<Key>(Float(values[i]));
  radixSort(keys, other);
  size_t distinct = 0;
  for (size_t i = 0; i < n;) {
    const Float v = fromKey<Float>(keys[i]);
    size_t j = i + 1;
    while (j < n && fromKey<Float>(keys[j]) == v) ++j;  // -0 and +0 are one value
    keys[distinct] = toBits<Key>(v);
    counts[distinct++] = quint32(j - i);
    i = j;
  }
  return distinct;
}

template <typename T>
SortedValues sortValues(const std::vector<T> &values) {
  SortedValues s;
  const size_t n = values.size();
  const bool floats = std::is_same_v<T, float> ||
                      std::all_of(values.begin(), values.end(),
                                  [](T v) { return double(float(v)) == double(v); });
  if (floats) {
    // The sort's second buffer ends up holding the counts.
    std::vector<uint32_t> keys, other;
    keys.reserve(n + 1);
    other.reserve(n + 1);
    std::vector<quint32> &counts = other;
    s.distinct = sortDistinct<uint32_t, float>(values, keys, other, counts);
    s.narrow = std::move(keys);
    s.below = std::move(other);
  } else {
    std::vector<uint64_t> keys, other;
    s.below.resize(n + 1);
    s.distinct = sortDistinct<uint64_t, double>(values, keys, other, s.below);
    s.wide = std::move(keys);
  }
  const size_t distinct = s.distinct;
  s.below.resize(distinct + 1);
  s.hi.resize(distinct + 1);
  s.lo.resize(distinct + 1);
  quint32 below = 0;
  double hi = 0.0, lo = 0.0;
  for (size_t i = 0; i < distinct; ++i) {
    const quint32 count = s.below[i];
    s.below[i] = below;
    s.hi[i] = hi;
    s.lo[i] = float(lo);
    below += count;
    double p, pe, t, te;
    twoProduct(double(count), s.value(i), p, pe);
    twoSum(hi, p, t, te);
    lo += te + pe;
    hi = t + lo;
    lo -= hi - t;
  }
  s.below[distinct] = below;
  s.hi[distinct] = hi;
  s.lo[distinct] = float(lo);
  return s;
}

// Distance of a value to a centre as the library computes it.
inline double distance2(double x, double c) {
  const double d = x - c;
  return d * d;
}

// The library's assignment: the first centre at the least distance.
inline int nearestCentre(double x, const std::vector<double> &centres) {
  double best = kMaxReal;
  int found = -1;
  for (size_t j = 0; j < centres.size(); ++j) {
    const double d = distance2(x, centres[j]);
    if (d < best) {
      best = d;
      found = int(j);
    }
  }
  return found;
}

// Distinct values [start, next segment's start) belong to one cluster.
struct Segment {
  size_t start;
  int cluster;
  bool operator==(const Segment &o) const { return start == o.start && cluster == o.cluster; }
};
using Assignment = std::vector<Segment>;

size_t segmentEnd(const Assignment &a, size_t i, size_t size) {
  return i + 1 < a.size() ? a[i + 1].start : size;
}

// The assignment of every value to its nearest centre. Along ascending values
// the nearest centre, taken in ascending order of centre values, never goes
// back, so each boundary is found by binary search. Of centres with equal
// values only the lowest numbered can win.
Assignment assignValues(const SortedValues &s, const std::vector<double> &centres) {
  const int k = int(centres.size());
  std::vector<int> order(static_cast<size_t>(k));
  for (int j = 0; j < k; ++j) order[size_t(j)] = j;
  std::sort(order.begin(), order.end(), [&](int a, int b) {
    return centres[size_t(a)] < centres[size_t(b)] ||
           (centres[size_t(a)] == centres[size_t(b)] && a < b);
  });
  std::vector<int> rank(size_t(k), 0), winners;
  for (int j = 0; j < k; ++j) {
    const int c = order[size_t(j)];
    if (j > 0 && centres[size_t(c)] == centres[size_t(order[size_t(j) - 1])]) {
      rank[size_t(c)] = rank[size_t(order[size_t(j) - 1])];
      continue;
    }
    rank[size_t(c)] = int(winners.size());
    winners.push_back(c);
  }
  Assignment a;
  size_t from = 0;
  const size_t n = s.size();
  for (size_t j = 0; j < winners.size() && from < n; ++j) {
    size_t lo = from, hi = n;  // first value whose nearest centre ranks after j
    while (lo < hi) {
      const size_t mid = lo + (hi - lo) / 2;
      const int c = nearestCentre(s.value(mid), centres);
      if (c >= 0 && size_t(rank[size_t(c)]) > j)
        hi = mid;
      else
        lo = mid + 1;
    }
    if (lo > from) a.push_back({from, winners[j]});
    from = lo;
  }
  return a;
}

// Values in their order, as the library walks them: its means and energies.
template <typename T>
class InOrder {
 public:
  InOrder(const std::vector<T> &values, const SortedValues &s) : values(values), s(s) {}
  const std::vector<T> &valuesInOrder() const { return values; }

  // Means of the clusters of a, each summed in the values' order.
  void means(const Assignment &a, std::vector<double> &centres) const {
    Lookup find(a, s);
    std::vector<double> sums(centres.size(), 0.0);
    for (double x : values) sums[size_t(find(x))] += x;
    divide(a, sums, centres);
  }
  // Sum of the squared distances to the centres, in the values' order.
  double energy(const Assignment &a, const std::vector<double> &centres) const {
    Lookup find(a, s);
    double e = 0.0;
    for (double x : values) add(e, x, centres[size_t(find(x))]);
    return e;
  }
  // energy(a, centresA) and means(b, centresB) in one walk.
  double energyAndMeans(const Assignment &a, const std::vector<double> &centresA,
                        const Assignment &b, std::vector<double> &centresB) const {
    Lookup findA(a, s), findB(b, s);
    std::vector<double> sums(centresB.size(), 0.0);
    double e = 0.0;
    for (double x : values) {
      add(e, x, centresA[size_t(findA(x))]);
      sums[size_t(findB(x))] += x;
    }
    divide(b, sums, centresB);
    return e;
  }

 private:
  static void add(double &e, double x, double centre) {
    double v = 0.0;
    v = v + distance2(x, centre);
    e = e + v;
  }
  // Centres of the clusters of a, from their sums; others become 0.
  void divide(const Assignment &a, const std::vector<double> &sums,
              std::vector<double> &centres) const {
    std::fill(centres.begin(), centres.end(), 0.0);
    for (size_t i = 0; i < a.size(); ++i) {
      const double count = double(s.count(a[i].start, segmentEnd(a, i, s.size())));
      centres[size_t(a[i].cluster)] = sums[size_t(a[i].cluster)] * (1.0 / count);
    }
  }
  // Cluster of a value by the first values of the segments.
  struct Lookup {
    Lookup(const Assignment &a, const SortedValues &s) {
      for (const Segment &g : a) {
        starts.push_back(s.value(g.start));
        clusters.push_back(g.cluster);
      }
    }
    int operator()(double x) const {
      size_t j = 0;
      if (starts.size() <= 16) {
        for (size_t q = 1; q < starts.size(); ++q) j += x >= starts[q] ? 1 : 0;
      } else {
        j = size_t(std::upper_bound(starts.begin(), starts.end(), x) - starts.begin()) - 1;
      }
      return clusters[j];
    }
    std::vector<double> starts;
    std::vector<int> clusters;
  };
  const std::vector<T> &values;
  const SortedValues &s;
};

// Sum of squared distances of the clusters of a to centres, compensated.
double energyOf(const SortedValues &s, const Assignment &a, const std::vector<double> &centres) {
  double sum = 0.0, carry = 0.0;
  for (size_t i = 0; i < a.size(); ++i) {
    const double c = centres[size_t(a[i].cluster)];
    for (size_t p = a[i].start, end = segmentEnd(a, i, s.size()); p < end; ++p) {
      const double term = distance2(s.value(p), c) * double(s.count(p, p + 1));
      const double t = sum + term;
      carry += std::fabs(sum) >= std::fabs(term) ? (sum - t) + term : (term - t) + sum;
      sum = t;
    }
  }
  return sum + carry;
}

// Centres without values are replaced, the first such at a time, by the
// value farthest from its nearest centre (the first in the values' order),
// as the library does. False when no value is left at a distance above 0.
template <typename T>
bool refillEmptyCentres(const std::vector<T> &values, const SortedValues &s,
                        std::vector<double> &centres) {
  const size_t n = s.size();
  const int k = int(centres.size());
  std::vector<int> nearest(n);
  std::vector<double> d2(n);
  const Assignment a = assignValues(s, centres);
  for (size_t i = 0; i < a.size(); ++i)
    for (size_t p = a[i].start, end = segmentEnd(a, i, n); p < end; ++p) {
      nearest[p] = a[i].cluster;
      d2[p] = distance2(s.value(p), centres[size_t(a[i].cluster)]);
    }
  for (int round = 0; round <= 2 * k; ++round) {
    std::vector<char> used(size_t(k), 0);
    for (int c : nearest) used[size_t(c)] = 1;
    const auto empty = std::find(used.begin(), used.end(), 0);
    if (empty == used.end()) return true;
    const int fix = int(empty - used.begin());
    const double farthest = *std::max_element(d2.begin(), d2.end());
    if (farthest == 0.0) break;
    std::vector<double> candidates;
    for (size_t p = 0; p < n; ++p)
      if (d2[p] == farthest) candidates.push_back(s.value(p));
    double chosen = candidates.front();
    if (candidates.size() > 1)
      for (double x : values)
        if (std::binary_search(candidates.begin(), candidates.end(), x)) {
          chosen = x;
          break;
        }
    centres[size_t(fix)] = chosen;
    for (size_t p = 0; p < n; ++p) {
      const double v = 0.0 + distance2(s.value(p), chosen);
      if (v < d2[p]) {
        d2[p] = v;
        nearest[p] = fix;
      }
    }
  }
  return false;
}

struct Restart {
  Assignment assignment;
  std::vector<double> centres;
  double energy = 0.0;        // exact enough to order restarts
  double slack = 0.0;         // how far the library's energy may lie off beyond its sum's rounding
  double libraryEnergy = -1;  // the library's own, when it was taken
  bool degenerate = false;
  bool cancelled = false;
};

// Energy change from (before, centresBefore) to (after, centresAfter), where
// after was assigned by centresBefore and centresAfter are its means.
double energyChange(const SortedValues &s, const Assignment &before, const Assignment &after,
                    const std::vector<double> &centresBefore,
                    const std::vector<double> &centresAfter, const std::vector<quint32> &counts) {
  double change = 0.0;
  const size_t n = s.size();
  size_t i = 0, j = 0, pos = 0;
  while (pos < n) {
    const size_t endI = segmentEnd(before, i, n), endJ = segmentEnd(after, j, n);
    const size_t end = std::min(endI, endJ);
    const int from = before[i].cluster, to = after[j].cluster;
    if (from != to) {  // these values moved: (x - c_to)^2 - (x - c_from)^2
      const double cf = centresBefore[size_t(from)], ct = centresBefore[size_t(to)];
      change += (cf - ct) * (2.0 * s.sum(pos, end) - double(s.count(pos, end)) * (cf + ct));
    }
    pos = end;
    if (endI == end) ++i;
    if (endJ == end) ++j;
  }
  for (size_t c = 0; c < counts.size(); ++c) {
    const double d = centresBefore[c] - centresAfter[c];
    change -= double(counts[c]) * d * d;
  }
  return change;
}

std::vector<quint32> clusterCounts(const SortedValues &s, const Assignment &a, int k) {
  std::vector<quint32> counts(size_t(k), 0);
  for (size_t i = 0; i < a.size(); ++i)
    counts[size_t(a[i].cluster)] = s.count(a[i].start, segmentEnd(a, i, s.size()));
  return counts;
}

bool hasEmpty(const std::vector<quint32> &counts) {
  return std::find(counts.begin(), counts.end(), 0u) != counts.end();
}

// The rounding of a running sum of n positive terms stays below
// (n + 2) * 2^-53 of the total; twice that covers two energies compared.
double roundingShare(size_t n) { return 2.0 * (double(n) + 2.0) * std::ldexp(1.0, -53); }

// How far the library's mean of each cluster of a may lie from centres, the
// means from our prefix sums. The library adds the m values of a cluster one
// after the other (an error below (m - 1)u / (1 - (m - 1)u) times their
// absolute sum, at most m times the larger end of the cluster's interval) and
// multiplies by the rounded 1/m; ours err by a few units of the mean and a
// trace of the absolute sum of all values (totalAbs), from the low parts of
// the prefix sums.
std::vector<double> meanBounds(const SortedValues &s, const Assignment &a,
                               const std::vector<double> &centres, double totalAbs) {
  std::vector<double> bound(centres.size(), 0.0);
  for (size_t i = 0; i < a.size(); ++i) {
    const size_t start = a[i].start, end = segmentEnd(a, i, s.size());
    const double m = double(s.count(start, end));
    const double largest = std::max(std::fabs(s.value(start)), std::fabs(s.value(end - 1)));
    const double running = (m - 1.0) * kUnit / (1.0 - (m - 1.0) * kUnit);
    const int c = a[i].cluster;
    bound[size_t(c)] = running * largest * (1.0 + 8.0 * kUnit) +
                       8.0 * kUnit * std::fabs(centres[size_t(c)]) + 0x1p-70 * totalAbs / m;
  }
  return bound;
}

// How far the library's energy of a may lie from ours beyond the rounding of
// its sum: its centres are off the means by up to bound, which adds up to
// count times bound squared per cluster.
double centreSlack(const std::vector<quint32> &counts, const std::vector<double> &bound) {
  double slack = 0.0;
  for (size_t c = 0; c < counts.size(); ++c) slack += double(counts[c]) * bound[c] * bound[c];
  return slack * (1.0 + 8.0 * kUnit);
}

// The first distinct value not below x.
size_t firstNotBelow(const SortedValues &s, double x) {
  size_t lo = 0, hi = s.size();
  while (lo < hi) {
    const size_t mid = lo + (hi - lo) / 2;
    if (s.value(mid) < x)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

// True when centres off these by up to bound (the library's) could assign a
// value to another cluster than these do: a distinct value lies within the
// bounds, and the rounding of the distances, of the midpoint of two
// neighbouring centres, or two centres lie so close that even their order is
// uncertain. Elsewhere the nearest centre of every value is known.
bool assignmentUncertain(const SortedValues &s, const std::vector<double> &centres,
                         const std::vector<double> &bound) {
  std::vector<size_t> order(centres.size());
  for (size_t c = 0; c < order.size(); ++c) order[c] = c;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return centres[a] < centres[b]; });
  for (size_t j = 1; j < order.size(); ++j) {
    const double low = centres[order[j - 1]], high = centres[order[j]];
    const double slack = bound[order[j - 1]] + bound[order[j]] +
                         4.0 * kUnit * (std::fabs(low) + std::fabs(high));
    if (!(high - low > 2.0 * slack)) return true;
    const double mid = low + 0.5 * (high - low);
    const size_t i = firstNotBelow(s, mid - slack);
    if (i < s.size() && s.value(i) <= mid + slack) return true;
  }
  return false;
}

// The end of a restart with the library's means and energies, from a settled
// iteration (assignment and means of an iteration that had no empty cluster,
// after which the library went on): the iteration goes on as the library's,
// one walk over the values per iteration.
template <typename T>
void libraryTail(const InOrder<T> &inOrder, const SortedValues &s, Assignment a,
                 std::vector<double> centres, double totalAbs, const std::atomic<bool> &stop,
                 Restart &r) {
  const int k = int(centres.size());
  inOrder.means(a, centres);
  double previous = 0.0;
  bool changed = true;
  bool havePrevious = false;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) {
      r.cancelled = true;
      return;
    }
    Assignment next = assignValues(s, centres);
    std::vector<double> nextCentres(centres.size());
    const double e = inOrder.energyAndMeans(a, centres, next, nextCentres);
    if (havePrevious && (!changed || e >= previous)) {
      r.libraryEnergy = e;
      break;
    }
    havePrevious = true;
    previous = e;
    changed = !(next == a);
    a = std::move(next);
    centres = std::move(nextCentres);
    // An iteration that empties a cluster refills it and is not compared.
    while (hasEmpty(clusterCounts(s, a, k))) {
      if (!refillEmptyCentres(inOrder.valuesInOrder(), s, centres)) {
        r.degenerate = true;
        return;
      }
      next = assignValues(s, centres);
      changed = !(next == a);
      a = std::move(next);
      inOrder.means(a, centres);
    }
  }
  r.assignment = std::move(a);
  r.centres = std::move(centres);
  r.energy = energyOf(s, r.assignment, r.centres);
  r.slack = centreSlack(clusterCounts(s, r.assignment, k),
                        meanBounds(s, r.assignment, r.centres, totalAbs));
}

template <typename T>
Restart lloyd(const std::vector<T> &values, const SortedValues &s, std::vector<double> centres,
              double totalAbs, const std::atomic<bool> &stop) {
  const size_t n = s.size();
  const int k = int(centres.size());
  const double share = roundingShare(values.size());
  const InOrder<T> inOrder(values, s);
  Restart r;
  Assignment current, settled;  // settled: the last iteration without an empty cluster
  std::vector<double> settledCentres;
  bool first = true, haveSettled = false, refilledSince = false;
  double settledEnergy = 0.0, settledSlack = 0.0;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) {
      r.cancelled = true;
      return r;
    }
    Assignment next = assignValues(s, centres);
    const bool changed = first || !(next == current);
    first = false;
    current = std::move(next);
    const std::vector<double> used = centres;
    const std::vector<quint32> counts = clusterCounts(s, current, k);
    std::fill(centres.begin(), centres.end(), 0.0);
    for (size_t i = 0; i < current.size(); ++i) {
      const int c = current[i].cluster;
      centres[size_t(c)] =
          s.sum(current[i].start, segmentEnd(current, i, n)) * (1.0 / double(counts[size_t(c)]));
    }
    if (hasEmpty(counts)) {
      // The library refills from its own means (empty clusters at 0).
      inOrder.means(current, centres);
      if (!refillEmptyCentres(values, s, centres)) {
        r.degenerate = true;
        return r;
      }
      refilledSince = true;
      continue;
    }
    if (!changed) break;
    const std::vector<double> bound = meanBounds(s, current, centres, totalAbs);
    const double slack = centreSlack(counts, bound);
    double energy;
    if (haveSettled) {
      double change;
      if (refilledSince) {
        energy = energyOf(s, current, centres);
        change = energy - energyOf(s, settled, settledCentres);
      } else {
        change = energyChange(s, settled, current, used, centres, counts);
        energy = settledEnergy + change;
      }
      // A decrease below the rounding of the library's energies (each at
      // most the larger of the two, its centres off the means by up to
      // their bounds): whether it stops here is known only from its own
      // sums.
      if (-change <= share * std::max(settledEnergy, energy) + 2.0 * (settledSlack + slack)) {
        libraryTail(inOrder, s, std::move(settled), std::move(settledCentres), totalAbs, stop, r);
        return r;
      }
    } else {
      energy = energyOf(s, current, centres);
    }
    settledEnergy = energy;
    settledSlack = slack;
    haveSettled = true;
    settled = current;
    settledCentres = centres;
    refilledSince = false;
    // Where the library's means could place a value in another cluster,
    // the next assignment is made with them.
    if (assignmentUncertain(s, centres, bound)) inOrder.means(current, centres);
  }
  r.assignment = std::move(current);
  r.centres = std::move(centres);
  r.energy = energyOf(s, r.assignment, r.centres);
  r.slack = centreSlack(clusterCounts(s, r.assignment, k),
                        meanBounds(s, r.assignment, r.centres, totalAbs));
  return r;
}

// The 1-D points of the start: one run per value.
template <typename T>
struct ValueRuns {
  const std::vector<T> &values;
  qint64 runs() const { return qint64(values.size()); }
  double point(qint64 r) const { return double(values[size_t(r)]); }
  qint64 copies(qint64) const { return 1; }
  qint64 runOfPoint(qint64 i) const { return i; }
  double distance2(double a, double b) const {
    double v = 0.0;
    const double d = a - b;
    v = v + d * d;
    return v;
  }
  void prepareSamples(std::vector<double> &samples) const {
    std::sort(samples.begin(), samples.end());
    samples.erase(std::unique(samples.begin(), samples.end()), samples.end());
  }
  double nearest2(double x, const std::vector<double> &sorted) const {
    double best = kMaxReal;
    if (sorted.size() <= 32) {
      for (double c : sorted) {
        const double d = orvo::distance2(x, c);
        best = d < best ? d : best;
      }
      return best;
    }
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), x);
    if (it != sorted.end()) best = std::min(best, orvo::distance2(x, *it));
    if (it != sorted.begin()) best = std::min(best, orvo::distance2(x, *(it - 1)));
    return best;
  }
};

template <typename T>
SortedKMeansStatus sortedKMeansOf(const std::vector<T> &values, int k, int restarts,
                                  std::vector<unsigned char> &clusterOf,
                                  std::vector<double> &centres,
                                  const std::function<bool()> &cancelled) {
  clusterOf.clear();
  centres.clear();
  if (k < 1 || k > 255 || restarts < 1) return SortedKMeansStatus::BadClassCount;
  if (values.empty()) return SortedKMeansStatus::Clustered;
  if (values.size() > kSortedKMeansMaxValues) return SortedKMeansStatus::TooManyValues;
  // Values that are not finite (anywhere), or so large that squared
  // distances, energies or sums leave the floating-point range, cannot be
  // clustered.
  double low = double(values.front()), high = low, check = 0.0;
  for (const T v : values) {
    const double x = double(v);
    low = x < low ? x : low;
    high = x > high ? x : high;
    check += x - x;  // NaN from the first value that is not finite on
  }
  if (check != 0.0) return SortedKMeansStatus::NotFinite;
  const double n = double(values.size());
  const double span = high - low, largest = std::max(std::fabs(low), std::fabs(high));
  if (!(span * span * n < kMaxReal) || !(largest * n < kMaxReal))
    return SortedKMeansStatus::TooLarge;
  const double totalAbs = largest * n;
  auto stopAsked = [&]() { return cancelled && cancelled(); };
  const SortedValues s = sortValues(values);
  if (s.size() < size_t(k)) return SortedKMeansStatus::TooFewDistinct;

  // The seeds of every restart, drawn in turn from the one random source.
  kmeans::LibraryRandom random = kmeans::LibraryRandom::clusterizerDefault();
  const ValueRuns<T> runs{values};
  std::vector<std::vector<double>> seeds(static_cast<size_t>(restarts));
  for (auto &seed : seeds)
    if (!kmeans::fastGreedySeeds<double>(runs, qint64(values.size()), k, random, seed, stopAsked))
      return SortedKMeansStatus::Cancelled;

  // The restarts are independent from here on.
  std::vector<Restart> results(static_cast<size_t>(restarts));
  kmeans::runRestarts(restarts, cancelled, [&](int r, const std::atomic<bool> &stop) {
    results[size_t(r)] = lloyd(values, s, seeds[size_t(r)], totalAbs, stop);
  });
  for (const Restart &r : results)
    if (r.cancelled) return SortedKMeansStatus::Cancelled;
  // A cluster left empty with every value at distance 0 from its centre.
  for (const Restart &r : results)
    if (r.degenerate) return SortedKMeansStatus::TooClose;

  // The first restart of least energy; energies closer than the library's
  // rounding (of its sums and its centres) are compared as the library
  // computes them.
  const InOrder inOrder(values, s);
  const double share = roundingShare(values.size());
  auto libraryEnergy = [&](Restart &r) {
    if (r.libraryEnergy < 0) {
      std::vector<double> c = r.centres;
      inOrder.means(r.assignment, c);
      r.libraryEnergy = inOrder.energy(r.assignment, c);
    }
    return r.libraryEnergy;
  };
  size_t best = 0;
  for (size_t r = 1; r < results.size(); ++r) {
    Restart &a = results[best], &b = results[r];
    if (b.assignment == a.assignment) continue;
    if (std::fabs(b.energy - a.energy) <=
        share * std::max(a.energy, b.energy) + 2.0 * (a.slack + b.slack)) {
      if (libraryEnergy(b) < libraryEnergy(a)) best = r;
    } else if (b.energy < a.energy) {
      best = r;
    }
  }

  const Restart &chosen = results[best];
  std::vector<double> starts;
  std::vector<unsigned char> clusters;
  for (const Segment &g : chosen.assignment) {
    starts.push_back(s.value(g.start));
    clusters.push_back(static_cast<unsigned char>(g.cluster));
  }
  clusterOf.resize(values.size());
  forEachLineChunk(qint64(values.size()), 0, [&]() {
    return [&](qint64 first, qint64 last) {
      for (qint64 i = first; i < last; ++i) {
        const double x = double(values[size_t(i)]);
        const size_t j =
            size_t(std::upper_bound(starts.begin(), starts.end(), x) - starts.begin()) - 1;
        clusterOf[size_t(i)] = clusters[j];
      }
    };
  }, 65536);
  centres = chosen.centres;
  return SortedKMeansStatus::Clustered;
}

}  // namespace

SortedKMeansStatus sortedKMeans(const std::vector<double> &values, int k, int restarts,
                                std::vector<unsigned char> &clusterOf,
                                std::vector<double> &centres,
                                const std::function<bool()> &cancelled) {
  return sortedKMeansOf(values, k, restarts, clusterOf, centres, cancelled);
}

SortedKMeansStatus sortedKMeans(const std::vector<float> &values, int k, int restarts,
                                std::vector<unsigned char> &clusterOf,
                                std::vector<double> &centres,
                                const std::function<bool()> &cancelled) {
  return sortedKMeansOf(values, k, restarts, clusterOf, centres, cancelled);
}

}  // namespace orvo
