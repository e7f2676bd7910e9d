#pragma once
// Running a worker thread from a window: the window waits in a local event
// loop, so its log lines and results keep arriving while the worker runs.

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>
#include <QWidget>

namespace orvo {

// Disables window, starts worker and runs a local loop that ends on
// finishedSignal or on QThread::finished (a worker that ends without its
// signal never leaves the window waiting; neither does the application
// quitting). Then waits for the thread, delivers the calls queued for window
// (log lines, results), deletes the worker and enables window again.
// Returns false when the loop ended before the worker did (the application
// is quitting): the worker is then asked to stop
// (QThread::requestInterruption, which every long-running worker checks at
// its next step) before it is waited for, and the caller should start nothing
// more. With disableWindow false the window stays usable during the run.
template <typename Worker, typename Signal>
bool runWorkerAndWait(Worker *worker, QWidget *window, Signal finishedSignal,
                      bool disableWindow = true) {
  QEventLoop loop;
  bool ended = false;
  QObject::connect(worker, finishedSignal, &loop, [&] {
    ended = true;
    loop.quit();
  });
  QObject::connect(worker, &QThread::finished, &loop, [&] {
    ended = true;
    loop.quit();
  });
  if (window && disableWindow) window->setEnabled(false);
  worker->start(QThread::InheritPriority);
  loop.exec();
  if (!ended) worker->requestInterruption();
  worker->wait();
  if (window) QCoreApplication::sendPostedEvents(window, QEvent::MetaCall);
  delete worker;
  if (window && disableWindow) window->setEnabled(true);
  return ended;
}

}  // namespace orvo
