#include "density_ca/weightedkmeans.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <thread>

#include "common/kmeansstart.h"

namespace orvo::density {

namespace {

using kmeans::kMaxReal;

struct Point {
  double x, y;
};

// The library's squared distance of two points.
inline double distance2(double ax, double ay, double bx, double by) {
  double v = 0.0;
  const double dx = ax - bx, dy = ay - by;
  v = v + dx * dx;
  v = v + dy * dy;
  return v;
}

// The runs as the start walks them.
struct RunSource {
  const PointRuns &p;

  qint64 runs() const { return p.runs(); }
  Point point(qint64 r) const { return {p.x[size_t(r)], p.y[size_t(r)]}; }
  qint64 copies(qint64 r) const { return p.copies[size_t(r)]; }
  // Asked once or twice per restart: a walk, not a table of the runs.
  qint64 runOfPoint(qint64 i) const {
    qint64 r = 0;
    for (qint64 before = 0; before + qint64(p.copies[size_t(r)]) <= i; ++r)
      before += p.copies[size_t(r)];
    return r;
  }
  double distance2(const Point &a, const Point &b) const {
    return density::distance2(a.x, a.y, b.x, b.y);
  }
  void prepareSamples(std::vector<Point> &) const {}
  double nearest2(const Point &a, const std::vector<Point> &samples) const {
    double best = kMaxReal;
    for (const Point &s : samples) {
      const double d = density::distance2(a.x, a.y, s.x, s.y);
      best = d < best ? d : best;
    }
    return best;
  }
};

// The library's assignment: the first centre at the least distance, and
// that distance.
void assign(const PointRuns &p, const std::vector<double> &cx, const std::vector<double> &cy,
            std::vector<int> &cluster, std::vector<double> &d2) {
  const size_t k = cx.size();
  for (size_t r = 0; r < p.x.size(); ++r) {
    double best = kMaxReal;
    int found = -1;
    for (size_t c = 0; c < k; ++c) {
      const double d = distance2(p.x[r], p.y[r], cx[c], cy[c]);
      if (d < best) {
        best = d;
        found = int(c);
      }
    }
    cluster[r] = found;
    d2[r] = best;
  }
}

// Centres without points get, the first such at a time, the point farthest
// from its nearest centre (the first of equals); false when every point lies
// on a centre.
bool refillEmptyCentres(const PointRuns &p, std::vector<double> &cx, std::vector<double> &cy) {
  const size_t runs = p.x.size();
  const int k = int(cx.size());
  std::vector<int> nearest(runs);
  std::vector<double> d2(runs);
  assign(p, cx, cy, nearest, d2);
  for (int round = 0; round <= 2 * k; ++round) {
    std::vector<char> used(size_t(k), 0);
    for (int c : nearest) used[size_t(c)] = 1;
    const auto empty = std::find(used.begin(), used.end(), 0);
    if (empty == used.end()) return true;
    const size_t fix = size_t(empty - used.begin());
    size_t farthest = 0;
    for (size_t r = 0; r < runs; ++r)
      if (d2[r] > d2[farthest]) farthest = r;
    if (d2[farthest] == 0.0) break;
    cx[fix] = p.x[farthest];
    cy[fix] = p.y[farthest];
    for (size_t r = 0; r < runs; ++r) {
      const double v = distance2(p.x[r], p.y[r], cx[fix], cy[fix]);
      if (v < d2[r]) {
        d2[r] = v;
        nearest[r] = int(fix);
      }
    }
  }
  return false;
}

struct Restart {
  std::vector<double> cx, cy;
  double energy = 0.0;
  bool degenerate = false;
  bool cancelled = false;
};

// The library's assignment to the centres (cx, cy) and the running sums of
// each centre's points, in the points' order. With energy, the same walk also
// adds up, point by point, the squared distance of each point to the centre
// of its label before the assignment (the energy of that assignment against
// these centres): the sums and the energy are chains of additions that do
// not wait for each other, so walking them together costs about one. True
// when some run changed its label.
template <typename Label>
bool assignAndSum(const PointRuns &p, const std::vector<double> &cx, const std::vector<double> &cy,
                  std::vector<Label> &cluster, std::vector<double> &sx, std::vector<double> &sy,
                  std::vector<qint64> &counts, double *energy) {
  const size_t runs = p.x.size(), k = cx.size();
  std::fill(sx.begin(), sx.end(), 0.0);
  std::fill(sy.begin(), sy.end(), 0.0);
  std::fill(counts.begin(), counts.end(), 0);
  bool changed = false;
  double e = 0.0;
  for (size_t i = 0; i < runs; ++i) {
    const double x = p.x[i], y = p.y[i];
    double best = kMaxReal;
    size_t found = 0;
    for (size_t c = 0; c < k; ++c) {
      const double d = distance2(x, y, cx[c], cy[c]);
      if (d < best) {
        best = d;
        found = c;
      }
    }
    const Label before = cluster[i];
    const quint32 copies = p.copies[i];
    double ax = sx[found], ay = sy[found];
    if (energy) {
      const double v = distance2(x, y, cx[size_t(before)], cy[size_t(before)]);
      for (quint32 m = copies; m > 0; --m) {
        e = e + v;
        ax += x;
        ay += y;
      }
    } else {
      for (quint32 m = copies; m > 0; --m) {
        ax += x;
        ay += y;
      }
    }
    sx[found] = ax;
    sy[found] = ay;
    counts[found] += copies;
    if (before != Label(found)) {
      cluster[i] = Label(found);
      changed = true;
    }
  }
  if (energy) *energy = e;
  return changed;
}

// One restart's Lloyd iteration, sum for sum the library's: the copies of a
// run are added one after another where it adds them. Label holds every
// centre number and one more, the "no centre yet" of the first pass. The
// walk that measures an iteration's energy also makes the next iteration's
// assignment and sums, which are dropped when the iteration is the last.
template <typename Label>
Restart lloyd(const PointRuns &p, std::vector<double> cx, std::vector<double> cy,
              const std::atomic<bool> &stop) {
  const size_t runs = p.x.size(), k = cx.size();
  Restart r;
  std::vector<Label> cluster(runs, Label(-1));
  std::vector<double> sx(k), sy(k);
  std::vector<qint64> counts(k);
  double energy = kMaxReal, e = kMaxReal;
  bool changed = false, summed = false;
  for (;;) {
    if (stop.load(std::memory_order_relaxed)) {
      r.cancelled = true;
      return r;
    }
    if (!summed) changed = assignAndSum(p, cx, cy, cluster, sx, sy, counts, nullptr);
    bool empty = false;
    for (size_t c = 0; c < k; ++c) {
      if (counts[c] != 0) {
        const double v = 1.0 / double(counts[c]);
        cx[c] = sx[c] * v;
        cy[c] = sy[c] * v;
      } else {
        cx[c] = cy[c] = 0.0;
        empty = true;
      }
    }
    if (empty) {
      if (!refillEmptyCentres(p, cx, cy)) {
        r.degenerate = true;
        return r;
      }
      summed = false;
      continue;
    }
    const bool changedNext = assignAndSum(p, cx, cy, cluster, sx, sy, counts, &e);
    if (!changed || e >= energy) break;
    energy = e;
    changed = changedNext;
    summed = true;
  }
  r.cx = std::move(cx);
  r.cy = std::move(cy);
  r.energy = e;
  return r;
}

}  // namespace

qint64 PointRuns::points() const {
  qint64 n = 0;
  for (quint32 c : copies) n += c;
  return n;
}

WeightedKMeansResult weightedKMeans(const PointRuns &points, int k, int restarts,
                                    const std::function<bool()> &cancelled) {
  WeightedKMeansResult result;
  const qint64 n = points.points();
  if (n == 0) {
    result.terminationType = 1;
    return result;
  }
  if (n < k || k < 1 || restarts < 1) {
    result.terminationType = -1;
    return result;
  }
  {
    const auto [minX, maxX] = std::minmax_element(points.x.begin(), points.x.end());
    const auto [minY, maxY] = std::minmax_element(points.y.begin(), points.y.end());
    const double spanX = *maxX - *minX, spanY = *maxY - *minY;
    if (!std::isfinite(spanX) || !std::isfinite(spanY) || !(spanX * spanX + spanY * spanY < kMaxReal))
      throw std::domain_error("the points are not finite, or too far apart to be clustered");
  }
  auto stopAsked = [&]() { return cancelled && cancelled(); };
  const RunSource source{points};
  kmeans::LibraryRandom random = kmeans::LibraryRandom::clusterizerDefault();
  std::vector<std::vector<Point>> seeds(static_cast<size_t>(restarts));
  std::vector<double> scratch;
  for (auto &seed : seeds)
    if (!kmeans::fastGreedySeeds<Point>(source, n, k, random, seed, stopAsked, &scratch)) {
      result.cancelled = true;
      return result;
    }

  std::vector<Restart> results(static_cast<size_t>(restarts));
  kmeans::runRestarts(restarts, cancelled, [&](int r, const std::atomic<bool> &stop) {
    std::vector<double> cx, cy;
    for (const Point &s : seeds[size_t(r)]) {
      cx.push_back(s.x);
      cy.push_back(s.y);
    }
    results[size_t(r)] = k < 255 ? lloyd<quint8>(points, std::move(cx), std::move(cy), stop)
                                 : lloyd<qint32>(points, std::move(cx), std::move(cy), stop);
  });
  const kmeans::RestartChoice choice = kmeans::chooseRestart(results);
  result.cancelled = choice.cancelled;
  result.terminationType = choice.terminationType;
  if (choice.chosen >= 0) {
    result.x = results[size_t(choice.chosen)].cx;
    result.y = results[size_t(choice.chosen)].cy;
  }
  return result;
}

}  // namespace orvo::density
