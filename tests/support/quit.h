#pragma once
// Tests of a run that the program quitting ends: QCoreApplication::exit ends
// every local event loop, and every new one returns at once until an exec()
// of the application has run.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QObject>
#include <QString>
#include <QThread>
#include <QTimer>
#include <functional>
#include <memory>

#include "support/patience.h"

namespace orvo::test {

// Lets the local loops of the next case run again after a quit.
inline void endQuit() {
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// Asks the program to quit once the event loop in hand next runs (from any
// thread: the quit is posted to the application's thread).
inline void quitSoon() {
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

// Asks the program to quit, then holds the calling thread until stopped()
// says that the stop the quit brings has reached it. False when it had not
// within the patience.
inline bool quitAndHoldUntil(const std::function<bool()> &stopped) {
  quitSoon();
  QDeadlineTimer patience(kPatienceMs);
  while (!stopped()) {
    if (patience.hasExpired()) return false;
    QThread::msleep(1);
  }
  return true;
}

// In a worker's own thread: asks the program to quit, then holds the worker
// until the quit has asked it to stop (QThread::requestInterruption). What
// the worker does after this returns is what it does after a stop request
// at this point of its run. False when no request came within the patience.
inline bool quitAndHoldUntilAsked() {
  QThread *worker = QThread::currentThread();
  return quitAndHoldUntil([worker] { return worker->isInterruptionRequested(); });
}

// Quits the program from worker's own thread at the first line of its
// sig_log(QString, bool) that matches, and holds the worker there until it
// is asked to stop. That line goes to *held once the request came. Connect
// before the line can come; held must outlive the worker's run.
template <typename Worker, typename Match>
void quitAtLine(Worker *worker, Match matches, QString *held) {
  auto seen = std::make_shared<bool>(false);  // touched in the worker's thread only
  QObject::connect(
      worker, &Worker::sig_log, worker,
      [seen, matches, held](const QString &line, bool) {
        if (*seen || !matches(line)) return;
        *seen = true;
        if (quitAndHoldUntilAsked()) *held = line;
      },
      Qt::DirectConnection);
}

}  // namespace orvo::test
