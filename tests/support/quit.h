#pragma once
// Tests of a run that the program quitting ends: QCoreApplication::exit ends
// every local event loop, and every new one returns at once until an exec()
// of the application has run.

#include <QCoreApplication>
#include <QTimer>

namespace orvo::test {

// Lets the local loops of the next case run again after a quit.
inline void endQuit() {
  QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
  QCoreApplication::exec();
}

// Asks the program to quit once the event loop in hand next runs.
inline void quitSoon() {
  QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
}

}  // namespace orvo::test
