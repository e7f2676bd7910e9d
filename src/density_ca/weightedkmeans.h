#pragma once
// ALGLIB's k-means clusterizer (clusterizerrunkmeans: Euclidean distance, its
// default seed and "fast greedy" start, a number of restarts, no iteration
// limit) on two-dimensional points that come in runs: run i is the point
// (x[i], y[i]) given copies[i] times in a row, as a weighted cell is. It
// computes what the library computes on the copies written out, sum for sum
// in the same order, so the centres are the library's to the last bit, but
// it measures each run's distances once instead of once per copy, keeps no
// copy of the points, and runs the restarts side by side once their seeds
// are drawn (the seeds come from one random source, in turn).

#include <QtGlobal>
#include <functional>
#include <vector>

#include "common/uninitializedbuffer.h"

namespace orvo::density {

struct PointRuns {
  // Left unwritten by resize(), for loaders that fill them on several threads.
  UninitializedVector<double> x, y;
  UninitializedVector<quint32> copies;  // at least 1 each
  qint64 runs() const { return qint64(x.size()); }
  qint64 points() const;  // copies counted
};

struct WeightedKMeansResult {
  // The library's termination type: 1 clustered; -1 fewer points than k or
  // k below 1; -3 fewer distinct points than k. 0 when cancelled.
  int terminationType = 0;
  bool cancelled = false;
  std::vector<double> x, y;  // centre c is (x[c], y[c])
};

// cancelled() is asked between the passes of the start and between
// iterations (from the restarts' threads too). Throws std::domain_error for
// points that are not finite or so far apart that their squared distances
// leave the floating-point range (the library cannot cluster them either).
WeightedKMeansResult weightedKMeans(const PointRuns &points, int k, int restarts,
                                    const std::function<bool()> &cancelled = {});

}  // namespace orvo::density
