#pragma once
// k-means of one-dimensional values computed on the values sorted once.
//
// In one dimension every cluster is an interval of values, so a Lloyd
// iteration only has to place k - 1 class boundaries (by binary search over
// the distinct values) and take the interval means from prefix sums: O(k log n)
// per iteration instead of O(k n). The run follows ALGLIB's clusterizer
// (Euclidean distance, its default seed and "fast greedy" start, `restarts`
// restarts, no iteration limit, ties to the lower cluster number, empty
// clusters refilled by the farthest point) so it gives the library's clusters:
//   - the means come from exact prefix sums, the library's from a running sum
//     in the values' order; they differ in the last bits only, by less than a
//     bound known from each cluster's size and values. Where a value lies
//     within that bound of the midpoint between two centres (or two centres
//     within it of each other), the next assignment is made with the
//     library's means, summed in the values' order as the library sums them;
//   - the library stops a restart when an iteration changes nothing or when
//     its energy (a running sum of 15 million squares, say) did not decrease.
//     Near the end an iteration moves a few values and lowers the energy by
//     less than the rounding of that sum and of the centres, so the library
//     may stop there. While the decrease is above the largest such rounding
//     the outcome is known; below it the iteration takes the library's means
//     and energies from sums in the values' order, so it stops where the
//     library stops.
// The restart with the lowest energy is kept (the first of equals).

#include <cstddef>
#include <functional>
#include <vector>

namespace orvo {

enum class SortedKMeansStatus {
  Clustered,
  Cancelled,
  BadClassCount,   // k outside 1..255, or no restart
  TooManyValues,   // more than kSortedKMeansMaxValues values
  NotFinite,       // a value is NaN or infinite
  TooFewDistinct,  // fewer distinct values than k
  TooLarge,        // squared distances or sums of the values leave the double range
  TooClose,        // distinct values whose squared distances vanish: a cluster left
                   // empty cannot be refilled
};

// The most values a run takes: the library's draw of a start point among more
// never ends.
constexpr size_t kSortedKMeansMaxValues = 2147483562;

// Clusters values (in their order) into k clusters: clusterOf[i] is the
// cluster of values[i], centres[c] the mean of cluster c. An empty set gives no
// clusters; a run that does not cluster leaves both empty and says why.
// cancelled() is asked between passes and iterations (from more than one
// thread).
SortedKMeansStatus sortedKMeans(const std::vector<double> &values, int k, int restarts,
                                std::vector<unsigned char> &clusterOf,
                                std::vector<double> &centres,
                                const std::function<bool()> &cancelled = {});
// The same for values held as floats (half the memory).
SortedKMeansStatus sortedKMeans(const std::vector<float> &values, int k, int restarts,
                                std::vector<unsigned char> &clusterOf,
                                std::vector<double> &centres,
                                const std::function<bool()> &cancelled = {});

}  // namespace orvo
