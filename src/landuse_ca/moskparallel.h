#pragma once
// Parallel loops of the land-use CA engine over orvo::forEachLineChunk. A
// pass cuts its range into blocks and hands them to a few threads; blocks
// whose results depend only on their own cells give the same run on any
// number of threads.

#include <cstdint>
#include <functional>

// The number of threads a pass uses: `threads` when positive, else one per
// core.
int moskThreadCount(int threads);

// Calls body(block, first, last) for every block [first, last) of [0, count)
// cut into pieces of blockSize cells (the last one shorter), on up to
// `threads` threads (0: one per core). Returns when every block is done; the
// first exception a body throws is rethrown then.
void moskParallelBlocks(std::int64_t count, std::int64_t blockSize, int threads,
                        const std::function<void(std::int64_t block, std::int64_t first,
                                                 std::int64_t last)> &body);

// The number of blocks moskParallelBlocks cuts [0, count) into.
inline std::int64_t moskBlockCount(std::int64_t count, std::int64_t blockSize) {
  return count <= 0 ? 0 : (count + blockSize - 1) / blockSize;
}
