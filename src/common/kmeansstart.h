#pragma once
// The start of ALGLIB's k-means clusterizer (clusterizerrunkmeans with its
// default settings), reproduced so that faster forms of the iteration begin
// from the very centres the library would draw: its random source, a combined
// multiplicative generator seeded (325355, 1), and its "fast greedy" seeding.
// The seeding samples points in the order they were given, one draw per point,
// so it walks the points in that order; the draws of a pass are taken on
// several threads, each starting where its share of the draws begins, and
// the distances that feed them are measured on several threads too.
//
// Points come as runs: a run is one point given `copies` times in a row (a
// weighted point, or one value). Distances are squared Euclidean distances
// summed over the coordinates as the library sums them.

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <thread>
#include <vector>

#include "common/parallellines.h"

namespace orvo::kmeans {

// The library's "largest real": a distance at or above it never wins.
constexpr double kMaxReal = 1e300;

// The clusterizer's random source, draw for draw, with a jump ahead.
class LibraryRandom {
 public:
  // The seed clusterizerrunkmeans uses unless told otherwise.
  static LibraryRandom clusterizerDefault() { return LibraryRandom(325355, 1); }
  LibraryRandom(qint64 seed1, qint64 seed2)
      : s1(seed1 % (kM1 - 1) + 1), s2(seed2 % (kM2 - 1) + 1) {}

  // The most numbers uniformI draws from: the source's count of distinct
  // values. Above it the library's rejection loop would never end.
  static constexpr qint64 kMaxDrawRange = 2147483562;

  // A number in (0, 1).
  double uniformR() { return double(next() + 1) / double(kMax + 2); }
  // A number in [0, n), 0 < n <= kMaxDrawRange; throws std::out_of_range
  // for any other n.
  qint64 uniformI(qint64 n) {
    if (n < 1 || n > kMaxDrawRange)
      throw std::out_of_range("a k-means start draws from at most 2147483562 points");
    const qint64 count = kMax + 1;
    const qint64 limit = count - count % n;
    qint64 r;
    do r = next();
    while (r >= limit);
    return r % n;
  }
  // Moves on by `draws` calls of next().
  void skip(quint64 draws) {
    s1 = mulMod(powMod(40014, draws, kM1), s1, kM1);
    s2 = mulMod(powMod(40692, draws, kM2), s2, kM2);
  }
  bool operator==(const LibraryRandom &o) const { return s1 == o.s1 && s2 == o.s2; }

 private:
  static constexpr qint64 kM1 = 2147483563, kM2 = 2147483399, kMax = kM1 - 2;
  static_assert(kMaxDrawRange == kMax + 1);
  static qint64 mulMod(qint64 a, qint64 b, qint64 m) { return qint64((__int128(a) * b) % m); }
  static qint64 powMod(qint64 a, quint64 e, qint64 m) {
    qint64 r = 1;
    for (; e; e >>= 1, a = mulMod(a, a, m))
      if (e & 1) r = mulMod(r, a, m);
    return r;
  }
  qint64 next() {
    s1 = 40014 * s1 % kM1;
    s2 = 40692 * s2 % kM2;
    qint64 r = s1 - s2;
    if (r < 1) r += kM1 - 1;
    return r - 1;
  }
  qint64 s1, s2;
};

// Source concept of fastGreedySeeds (Point is copyable):
//   qint64 runs() const;                 runs in the order given
//   Point point(qint64 run) const;
//   qint64 copies(qint64 run) const;     at least 1
//   qint64 runOfPoint(qint64 i) const;   run holding the i-th point counted with copies
//   double distance2(const Point &, const Point &) const;
//   double nearest2(const Point &, const std::vector<Point> &samples) const;
//                                        least distance2 to the samples, kMaxReal if none
//                                        is below it (samples as prepared below)
//   void prepareSamples(std::vector<Point> &samples) const;   e.g. sorts them
//
// Draws the k seed centres of one restart from random (which moves on as the
// library's does). Returns false, leaving centres empty, when cancelled() asks
// to stop between passes.
//
// scratch, when given, holds the distances of a window of windowRuns runs
// and is kept for the next call (the seeds of every restart measure as many
// runs).
template <typename Point, typename Source>
bool fastGreedySeeds(const Source &src, qint64 points, int k, LibraryRandom &random,
                     std::vector<Point> &centres, const std::function<bool()> &cancelled = {},
                     std::vector<double> *scratch = nullptr, qint64 windowRuns = 1 << 21) {
  centres.clear();
  const int sampleSize = 2 * k;
  const double sampleScale = 0.5 * k;
  const qint64 runs = src.runs();
  std::vector<Point> sample;
  sample.push_back(src.point(src.runOfPoint(random.uniformI(points))));
  const int threads = lineThreadCount(0, std::max<qint64>(1, runs / 65536));
  // The draws of a pass are cut into more shares than threads, so that a
  // thread held up on a busy machine leaves its shares to the others.
  const int shares = int(std::min<qint64>(runs, threads == 1 ? 1 : qint64(threads) * 8));
  std::vector<qint64> first(size_t(shares) + 1);
  for (int t = 0; t <= shares; ++t) first[size_t(t)] = runs * t / shares;
  // The distances of a window of runs; when it holds every run the draws
  // read them from it instead of measuring them again.
  std::vector<double> ownWindow;
  std::vector<double> &window = scratch ? *scratch : ownWindow;
  window.resize(size_t(std::max<qint64>(1, std::min<qint64>(runs, windowRuns))));
  const bool whole = qint64(window.size()) >= runs;
  while (int(sample.size()) < sampleSize) {
    if (cancelled && cancelled()) return false;
    std::vector<Point> prepared = sample;
    src.prepareSamples(prepared);
    // The sum of the distances to the nearest sample, in the points' order,
    // and the draws each share will take (one per point at a distance above
    // 0): the distances of a window are measured on every thread, then added
    // up in order.
    double sum = 0.0;
    std::vector<quint64> draws(size_t(shares), 0);
    int share = 0;
    for (qint64 from = 0; from < runs; from += qint64(window.size())) {
      const qint64 to = std::min(runs, from + qint64(window.size()));
      forEachLineChunk(to - from, threads, [&] {
        return [&](qint64 a, qint64 b) {
          for (qint64 i = a; i < b; ++i)
            window[size_t(i)] = src.nearest2(src.point(from + i), prepared);
        };
      });
      for (qint64 r = from; r < to; ++r) {
        while (r >= first[size_t(share) + 1]) ++share;
        const double d = window[size_t(r - from)];
        const qint64 copies = src.copies(r);
        for (qint64 c = copies; c > 0; --c) sum = sum + d;
        if (d != 0.0) draws[size_t(share)] += quint64(copies);
      }
    }
    if (sum == 0.0) {
      while (int(sample.size()) < sampleSize)
        sample.push_back(src.point(src.runOfPoint(random.uniformI(points))));
      break;
    }
    // The draws, in order, until the sample is full.
    const size_t need = size_t(sampleSize) - sample.size();
    // Points taken by each share: its run and the draws used up to and with it.
    std::vector<std::vector<std::pair<qint64, quint64>>> taken{size_t(shares)};
    std::vector<quint64> before(size_t(shares), 0);
    for (int t = 1; t < shares; ++t) before[size_t(t)] = before[size_t(t) - 1] + draws[size_t(t) - 1];
    forEachLineChunk(
        shares, threads,
        [&] {
          return [&](qint64 firstShare, qint64 lastShare) {
            for (qint64 t = firstShare; t < lastShare; ++t) {
              LibraryRandom own = random;
              own.skip(before[size_t(t)]);
              quint64 used = before[size_t(t)];
              auto &mine = taken[size_t(t)];
              for (qint64 r = first[size_t(t)]; r < first[size_t(t) + 1] && mine.size() < need;
                   ++r) {
                const double d = whole ? window[size_t(r)] : src.nearest2(src.point(r), prepared);
                if (d == 0.0) continue;
                const double p = sampleScale * d / sum;
                for (qint64 c = src.copies(r); c > 0 && mine.size() < need; --c) {
                  ++used;
                  if (own.uniformR() <= p) mine.emplace_back(r, used);
                }
              }
            }
          };
        },
        1);
    quint64 used = before.back() + draws.back();
    for (const auto &mine : taken)
      for (const auto &[run, drawn] : mine) {
        if (int(sample.size()) == sampleSize) break;
        sample.push_back(src.point(run));
        if (int(sample.size()) == sampleSize) used = drawn;
      }
    random.skip(used);
  }
  // Greedy choice among the sampled points: each next centre is the sample
  // farthest from the centres so far (the first such).
  const int all = int(sample.size());
  std::vector<double> nearest(size_t(all), kMaxReal);
  centres.push_back(sample[size_t(random.uniformI(all))]);
  for (int c = 0; c + 1 < k; ++c) {
    for (int i = 0; i < all; ++i) {
      const double v = src.distance2(sample[size_t(i)], centres[size_t(c)]);
      if (v < nearest[size_t(i)]) nearest[size_t(i)] = v;
    }
    int farthest = 0;
    for (int i = 0; i < all; ++i)
      if (nearest[size_t(i)] > nearest[size_t(farthest)]) farthest = i;
    centres.push_back(sample[size_t(farthest)]);
  }
  return true;
}

// Runs job(r, stop) for every restart r in [0, restarts), each on a thread of
// its own (the restarts are independent once their seeds are drawn), while
// the calling thread asks cancelled() every few milliseconds; stop turns
// true once it says yes, and the jobs are to end at their next check.
template <typename Job>
void runRestarts(int restarts, const std::function<bool()> &cancelled, Job job) {
  std::atomic<bool> stop{false};
  std::atomic<int> done{0};
  std::vector<std::thread> pool;
  for (int r = 0; r < restarts; ++r)
    pool.emplace_back([&, r] {
      job(r, stop);
      ++done;
    });
  while (done.load() < restarts) {
    if (!stop && cancelled && cancelled()) stop = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  for (std::thread &t : pool) t.join();
}

// How restarts run to their end come out, as the library decides: cancelled
// when one was; termination type -3 when one left a cluster empty for good
// (the library ends there); otherwise 1 and the first restart of the least
// energy. Restart has the members cancelled, degenerate and energy.
struct RestartChoice {
  bool cancelled = false;
  int terminationType = 0;
  int chosen = -1;  // index into the restarts
};
template <typename Restart>
RestartChoice chooseRestart(const std::vector<Restart> &results) {
  RestartChoice choice;
  for (const Restart &r : results)
    if (r.cancelled) {
      choice.cancelled = true;
      return choice;
    }
  double best = kMaxReal;
  for (size_t i = 0; i < results.size(); ++i) {
    if (results[i].degenerate) {
      choice.terminationType = -3;
      return choice;
    }
    if (results[i].energy < best) {
      best = results[i].energy;
      choice.chosen = int(i);
    }
  }
  choice.terminationType = 1;
  return choice;
}

}  // namespace orvo::kmeans
