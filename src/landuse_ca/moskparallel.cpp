#include "landuse_ca/moskparallel.h"

#include <algorithm>
#include <limits>

#include "common/parallellines.h"

int moskThreadCount(int threads) {
  return orvo::lineThreadCount(threads, std::numeric_limits<qint64>::max());
}

void moskParallelBlocks(std::int64_t count, std::int64_t blockSize, int threads,
                        const std::function<void(std::int64_t, std::int64_t, std::int64_t)> &body) {
  if (count <= 0) return;
  blockSize = std::max<std::int64_t>(1, blockSize);
  // Chunks of blockSize lines start at multiples of blockSize, so a chunk's
  // first line names its block.
  const std::int64_t blocks = moskBlockCount(count, blockSize);
  const int workers = int(std::min<std::int64_t>(moskThreadCount(threads), blocks));
  orvo::forEachLineChunk(
      count, workers,
      [&] {
        return [&](qint64 first, qint64 last) { body(first / blockSize, first, last); };
      },
      blockSize);
}
