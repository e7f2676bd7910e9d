#pragma once
// ALGLIB's k-means clusterizer (clusterizerrunkmeans: Euclidean distance, its
// default seed and "fast greedy" start, a number of restarts, no iteration
// limit) on the pixel vectors of an image, computed as the library computes
// it, sum for sum in the same order, so that every pixel gets the library's
// cluster. Unlike the library it can be stopped: it asks cancelled() between
// the passes of the start and, every few milliseconds, while the restarts
// iterate. It reads the pixels as floats where they lie instead of a copy in
// doubles, and runs the restarts side by side once their seeds are drawn (the
// seeds come from one random source, in turn).

#include <QtGlobal>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvo::classify {

struct PixelKMeansResult {
  // The library's termination type: 1 clustered; -3 a cluster stays empty
  // (fewer distinct points than k, k below 1). -1 for what the clusters
  // cannot hold here: k above 255, or no restart. 0 when cancelled.
  int terminationType = 0;
  bool cancelled = false;
  // The cluster of every point, for termination type 1.
  std::vector<std::uint8_t> clusters;
};

// Told on a restart's own thread as each pass of its Lloyd iteration begins,
// just before the pass looks at stop: the restart and the pass (both from 0)
// and the stop itself, which turns true once cancelled() has said yes. Lets
// a test hold a restart inside the iteration until a stop has reached it.
using LloydPassHook =
    std::function<void(int restart, int pass, const std::atomic<bool> &stop)>;

// points holds the points one after another, dims coordinates each. Points
// that are not finite are the caller's to refuse (the library cannot cluster
// them either).
PixelKMeansResult pixelKMeans(const std::vector<float> &points, int dims, int k, int restarts,
                              const std::function<bool()> &cancelled = {},
                              const LloydPassHook &onPass = {});

}  // namespace orvo::classify
