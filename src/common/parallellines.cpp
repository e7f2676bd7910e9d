/*
 * Works out a loop's thread count: the request, or the machine's count when it is 0 or less, kept
 * between 1 and lines.
 */
#include "common/parallellines.h"

#include <QThread>

namespace orvo {

int lineThreadCount(int threads, qint64 lines) {
  const int n = threads > 0 ? threads : QThread::idealThreadCount();
  return int(std::clamp<qint64>(n, 1, std::max<qint64>(1, lines)));
}

}  // namespace orvo
