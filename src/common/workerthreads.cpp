#include "common/workerthreads.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QSet>
#include <QThread>

namespace orvo {

namespace {
// Only touched from the GUI thread.
QList<QPointer<QThread>> &workerThreads() {
  static QList<QPointer<QThread>> threads;
  return threads;
}

// Threads inside an AbandonableSection, and those given up on; any thread.
struct Sections {
  QMutex mutex;
  QSet<QThread *> inside;
  QSet<QThread *> abandoned;
};
Sections &sections() {
  static Sections s;
  return s;
}

// Gives up on thread when it is inside a section; true then.
bool abandonIfInside(QThread *thread) {
  Sections &s = sections();
  QMutexLocker lock(&s.mutex);
  if (!s.inside.contains(thread)) return false;
  s.abandoned.insert(thread);
  return true;
}
}  // namespace

void trackWorkerThread(QThread *thread) {
  auto &threads = workerThreads();
  threads.removeAll(nullptr);
  threads.append(thread);
}

void waitForWorkerThreads() {
  for (const QPointer<QThread> &thread : workerThreads())
    if (thread) thread->requestInterruption();
  for (const QPointer<QThread> &thread : workerThreads()) {
    if (!thread) continue;
    while (!thread->wait(20))
      if (abandonIfInside(thread)) break;
  }
  workerThreads().clear();
}

AbandonableSection::AbandonableSection() {
  Sections &s = sections();
  QMutexLocker lock(&s.mutex);
  s.inside.insert(QThread::currentThread());
}

AbandonableSection::~AbandonableSection() {
  Sections &s = sections();
  bool parked = false;
  {
    QMutexLocker lock(&s.mutex);
    s.inside.remove(QThread::currentThread());
    parked = s.abandoned.contains(QThread::currentThread());
  }
  // The program went on to shut down without this thread.
  while (parked) QThread::sleep(3600);
}

}  // namespace orvo
