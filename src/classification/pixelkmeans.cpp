#include "classification/pixelkmeans.h"

#include <algorithm>
#include <atomic>

#include "common/kmeansstart.h"

namespace orvo::classify {

namespace {

using kmeans::kMaxReal;

// A cluster number that no cluster has: the label of every point before the
// first assignment.
constexpr std::uint8_t kNoCluster = 255;

struct Points {
  const float *xy;
  int dims;
  qint64 count;
  const float *at(qint64 i) const { return xy + i * dims; }
};

// The library's squared distance of a point to a centre, coordinate after
// coordinate.
template <typename Centre>
inline double distance2(const float *x, const Centre *c, int dims) {
  double v = 0.0;
  for (int d = 0; d < dims; ++d) {
    const double t = double(x[d]) - double(c[d]);
    v = v + t * t;
  }
  return v;
}

// The points as the start walks them: a point is its own run, and the seeds
// are points, named by their index.
struct PointSource {
  const Points &p;

  qint64 runs() const { return p.count; }
  qint64 point(qint64 r) const { return r; }
  qint64 copies(qint64) const { return 1; }
  qint64 runOfPoint(qint64 i) const { return i; }
  double distance2(qint64 a, qint64 b) const {
    return classify::distance2(p.at(a), p.at(b), p.dims);
  }
  void prepareSamples(std::vector<qint64> &) const {}
  double nearest2(qint64 a, const std::vector<qint64> &samples) const {
    double best = kMaxReal;
    for (const qint64 s : samples) {
      const double d = distance2(a, s);
      best = d < best ? d : best;
    }
    return best;
  }
};

// The library's assignment of one point: the first centre at the least
// distance, and that distance.
inline int nearestCentre(const float *x, const std::vector<double> &centres, int k, int dims,
                         double *distance) {
  double best = kMaxReal;
  int found = 0;
  for (int c = 0; c < k; ++c) {
    const double d = distance2(x, centres.data() + size_t(c) * size_t(dims), dims);
    if (d < best) {
      best = d;
      found = c;
    }
  }
  *distance = best;
  return found;
}

// Assigns every point to its nearest centre and adds the points of each
// centre up in the points' order; true when some point changed its cluster.
bool assignAndSum(const Points &p, const std::vector<double> &centres, int k,
                  std::vector<std::uint8_t> &clusters, std::vector<double> &sums,
                  std::vector<qint64> &counts) {
  const int dims = p.dims;
  std::fill(sums.begin(), sums.end(), 0.0);
  std::fill(counts.begin(), counts.end(), 0);
  bool changed = false;
  for (qint64 i = 0; i < p.count; ++i) {
    const float *x = p.at(i);
    double d2;
    const int c = nearestCentre(x, centres, k, dims, &d2);
    double *sum = sums.data() + size_t(c) * size_t(dims);
    for (int d = 0; d < dims; ++d) sum[d] += double(x[d]);
    ++counts[size_t(c)];
    if (clusters[size_t(i)] != c) {
      clusters[size_t(i)] = std::uint8_t(c);
      changed = true;
    }
  }
  return changed;
}

// The sum, point by point, of each point's squared distance to the centre of
// its cluster.
double energy(const Points &p, const std::vector<double> &centres,
              const std::vector<std::uint8_t> &clusters) {
  const int dims = p.dims;
  double e = 0.0;
  for (qint64 i = 0; i < p.count; ++i)
    e = e + distance2(p.at(i), centres.data() + size_t(clusters[size_t(i)]) * size_t(dims), dims);
  return e;
}

// Centres without points get, the first such at a time, the point farthest
// from its nearest centre (the first of equals); false when every point lies
// on a centre.
bool refillEmptyCentres(const Points &p, std::vector<double> &centres, int k) {
  const int dims = p.dims;
  std::vector<int> nearest(size_t(p.count));
  std::vector<double> d2(size_t(p.count));
  for (qint64 i = 0; i < p.count; ++i)
    nearest[size_t(i)] = nearestCentre(p.at(i), centres, k, dims, &d2[size_t(i)]);
  for (int round = 0; round <= 2 * k; ++round) {
    std::vector<char> used(size_t(k), 0);
    for (const int c : nearest) used[size_t(c)] = 1;
    const auto empty = std::find(used.begin(), used.end(), 0);
    if (empty == used.end()) return true;
    const int fix = int(empty - used.begin());
    qint64 farthest = 0;
    for (qint64 i = 0; i < p.count; ++i)
      if (d2[size_t(i)] > d2[size_t(farthest)]) farthest = i;
    if (d2[size_t(farthest)] == 0.0) break;
    double *centre = centres.data() + size_t(fix) * size_t(dims);
    const float *x = p.at(farthest);
    for (int d = 0; d < dims; ++d) centre[d] = double(x[d]);
    for (qint64 i = 0; i < p.count; ++i) {
      const double v = distance2(p.at(i), centre, dims);
      if (v < d2[size_t(i)]) {
        d2[size_t(i)] = v;
        nearest[size_t(i)] = fix;
      }
    }
  }
  return false;
}

struct Restart {
  std::vector<std::uint8_t> clusters;
  double energy = 0.0;
  bool degenerate = false;
  bool cancelled = false;
};

// One restart's Lloyd iteration, as the library runs it: assign, move every
// centre to the mean of its points (refilling empty ones and assigning
// again), and stop once an assignment changed nothing or the energy of the
// new centres did not fall. The clusters are those of the last assignment.
Restart lloyd(const Points &p, std::vector<double> centres, int k,
              const std::atomic<bool> &stop, int restart, const LloydPassHook &onPass) {
  const int dims = p.dims;
  Restart r;
  r.clusters.assign(size_t(p.count), kNoCluster);
  std::vector<double> sums(centres.size());
  std::vector<qint64> counts(static_cast<size_t>(k));
  double previous = kMaxReal;
  for (int pass = 0;; ++pass) {
    if (onPass) onPass(restart, pass, stop);
    if (stop.load(std::memory_order_relaxed)) {
      r.cancelled = true;
      return r;
    }
    const bool changed = assignAndSum(p, centres, k, r.clusters, sums, counts);
    bool empty = false;
    for (int c = 0; c < k; ++c) {
      double *centre = centres.data() + size_t(c) * size_t(dims);
      const double *sum = sums.data() + size_t(c) * size_t(dims);
      if (counts[size_t(c)] != 0) {
        const double v = 1.0 / double(counts[size_t(c)]);
        for (int d = 0; d < dims; ++d) centre[d] = sum[d] * v;
      } else {
        std::fill(centre, centre + dims, 0.0);
        empty = true;
      }
    }
    if (empty) {
      if (!refillEmptyCentres(p, centres, k)) {
        r.degenerate = true;
        return r;
      }
      continue;
    }
    r.energy = energy(p, centres, r.clusters);
    if (!changed || r.energy >= previous) break;
    previous = r.energy;
  }
  return r;
}

}  // namespace

PixelKMeansResult pixelKMeans(const std::vector<float> &points, int dims, int k, int restarts,
                              const std::function<bool()> &cancelled,
                              const LloydPassHook &onPass) {
  PixelKMeansResult result;
  const Points p{points.data(), dims, dims > 0 ? qint64(points.size()) / dims : 0};
  if (p.count == 0) {
    result.terminationType = 1;
    return result;
  }
  if (k > 255 || restarts < 1) {
    result.terminationType = -1;
    return result;
  }
  if (k < 1 || p.count < k) {  // fewer points than clusters: some stay empty
    result.terminationType = -3;
    return result;
  }
  auto stopAsked = [&]() { return cancelled && cancelled(); };
  const PointSource source{p};
  kmeans::LibraryRandom random = kmeans::LibraryRandom::clusterizerDefault();
  std::vector<std::vector<qint64>> seeds(static_cast<size_t>(restarts));
  std::vector<double> scratch;
  for (auto &seed : seeds)
    if (!kmeans::fastGreedySeeds<qint64>(source, p.count, k, random, seed, stopAsked, &scratch)) {
      result.cancelled = true;
      return result;
    }
  scratch = {};

  std::vector<Restart> results(static_cast<size_t>(restarts));
  kmeans::runRestarts(restarts, cancelled, [&](int r, const std::atomic<bool> &stop) {
    std::vector<double> centres;
    centres.reserve(size_t(k) * size_t(dims));
    for (const qint64 s : seeds[size_t(r)])
      for (int d = 0; d < dims; ++d) centres.push_back(double(p.at(s)[d]));
    results[size_t(r)] = lloyd(p, std::move(centres), k, stop, r, onPass);
  });
  const kmeans::RestartChoice choice = kmeans::chooseRestart(results);
  result.cancelled = choice.cancelled;
  result.terminationType = choice.terminationType;
  if (choice.chosen >= 0) result.clusters = std::move(results[size_t(choice.chosen)].clusters);
  return result;
}

}  // namespace orvo::classify
