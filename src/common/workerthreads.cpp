#include "common/workerthreads.h"

#include <QList>
#include <QPointer>
#include <QThread>

namespace orvo {

namespace {
// Only touched from the GUI thread.
QList<QPointer<QThread>> &workerThreads() {
  static QList<QPointer<QThread>> threads;
  return threads;
}
}  // namespace

void trackWorkerThread(QThread *thread) {
  auto &threads = workerThreads();
  threads.removeAll(nullptr);
  threads.append(thread);
}

void waitForWorkerThreads() {
  for (const QPointer<QThread> &thread : workerThreads())
    if (thread) thread->wait();
  workerThreads().clear();
}

}  // namespace orvo
