/*
 * Decides once whether engine diagnostics go to standard output, keeping the answer in an atomic
 * that all threads share.
 */
#include "common/console.h"

#include <QCoreApplication>
#include <atomic>

namespace orvo {

namespace {
// -1 undecided, 0 off, 1 on
std::atomic<int> consoleState{-1};
}  // namespace

bool consoleRequested(const QStringList &arguments, const QByteArray &environmentValue) {
  return environmentValue == "1" || arguments.contains(QStringLiteral("--console"));
}

bool consoleEnabled() {
  int state = consoleState.load();
  if (state < 0) {
    const QStringList arguments =
        QCoreApplication::instance() ? QCoreApplication::arguments() : QStringList();
    state = consoleRequested(arguments, qgetenv("ORVO_CONSOLE")) ? 1 : 0;
    int undecided = -1;
    // When another thread stored its decision first, its value is kept, so every caller sees one
    // answer.
    if (!consoleState.compare_exchange_strong(undecided, state)) state = undecided;
  }
  return state == 1;
}

// Overrides the stored state at any time, even after the first decision.
void setConsoleEnabled(bool enabled) { consoleState = enabled ? 1 : 0; }

std::FILE *consoleOutput() { return consoleEnabled() ? stdout : nullptr; }

}  // namespace orvo
