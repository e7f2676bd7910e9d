#include "landuse_ca/moskparallel.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

int moskThreadCount(int threads) {
  if (threads > 0) return threads;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? int(cores) : 1;
}

void moskParallelBlocks(std::int64_t count, std::int64_t blockSize, int threads,
                        const std::function<void(std::int64_t, std::int64_t, std::int64_t)> &body) {
  if (count <= 0) return;
  blockSize = std::max<std::int64_t>(1, blockSize);
  const std::int64_t blocks = moskBlockCount(count, blockSize);
  const int workers = int(std::min<std::int64_t>(moskThreadCount(threads), blocks));
  if (workers <= 1) {
    for (std::int64_t b = 0; b < blocks; ++b)
      body(b, b * blockSize, std::min(count, (b + 1) * blockSize));
    return;
  }
  std::atomic<std::int64_t> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto work = [&] {
    try {
      for (;;) {
        if (stop.load(std::memory_order_relaxed)) return;
        const std::int64_t b = next.fetch_add(1, std::memory_order_relaxed);
        if (b >= blocks) return;
        body(b, b * blockSize, std::min(count, (b + 1) * blockSize));
      }
    } catch (...) {
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
      stop = true;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(size_t(workers - 1));
  for (int t = 1; t < workers; ++t) pool.emplace_back(work);
  work();
  for (std::thread &t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}
