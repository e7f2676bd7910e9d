#pragma once
// Line-parallel loops over a raster: the lines are cut into chunks that the
// threads claim in turn, and every thread keeps its own state (model copy,
// buffers) for all the chunks it handles. Each line is written by exactly one
// thread, so a result does not depend on the thread count.

#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace orvo {

// threads when above 0, else the machine's thread count; at least 1 and at
// most lines.
int lineThreadCount(int threads, qint64 lines);

// Runs the lines [0, lines) on lineThreadCount(threads, lines) threads, the
// calling thread being one of them. makeWorker() is called once in each
// thread and returns a callable taking (first, last): it handles the lines
// first <= line < last. Chunks are claimed in ascending order, chunkLines
// lines each (0: a size that gives every thread several chunks). The first
// exception thrown by makeWorker or a worker is rethrown once every thread has
// ended; the chunks not yet claimed by then are skipped.
template <typename MakeWorker>
void forEachLineChunk(qint64 lines, int threads, MakeWorker makeWorker, qint64 chunkLines = 0) {
  if (lines <= 0) return;
  const int n = lineThreadCount(threads, lines);
  if (chunkLines <= 0) chunkLines = std::max<qint64>(1, std::min<qint64>(64, lines / (qint64(n) * 8)));
  std::atomic<qint64> next{0};
  std::atomic<bool> stop{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  auto work = [&]() {
    try {
      auto worker = makeWorker();
      while (!stop.load(std::memory_order_relaxed)) {
        const qint64 first = next.fetch_add(chunkLines);
        if (first >= lines) break;
        worker(first, std::min(lines, first + chunkLines));
      }
    } catch (...) {
      stop = true;
      std::lock_guard<std::mutex> lock(failureMutex);
      if (!failure) failure = std::current_exception();
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(size_t(n - 1));
  for (int t = 1; t < n; ++t) pool.emplace_back(work);
  work();
  for (std::thread &t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace orvo
