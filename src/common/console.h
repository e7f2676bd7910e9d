#pragma once
// The switch of the engines' console diagnostics. They go to standard output
// only when the program runs with "--console" or with ORVO_CONSOLE=1; otherwise
// they are discarded, and engines do not even format them.

#include <QByteArray>
#include <QStringList>
#include <cstdio>

namespace orvo {

// True when the arguments hold "--console" or the ORVO_CONSOLE value is "1".
bool consoleRequested(const QStringList &arguments, const QByteArray &environmentValue);

// Whether diagnostics go to standard output. Decided on first use from the
// application's arguments and ORVO_CONSOLE, unless set before.
bool consoleEnabled();
void setConsoleEnabled(bool enabled);

// Standard output when diagnostics are enabled, else null (discard).
std::FILE *consoleOutput();

}  // namespace orvo
