/*
 * Builds the lines the log views show: stampedLine puts a formatted time stamp before the message,
 * and wrapColour wraps a line in an HTML font tag. The other helpers choose the stamp format and
 * colour for window logs, input checks and worker prefixes.
 */
#include "common/logformat.h"

namespace orvo {

QString stamp(const char *format, const QDateTime &when) {
  return when.toString(QString::fromLatin1(format));
}

QString stampedLine(const QString &message, const char *format, const QDateTime &when) {
  return QStringLiteral("%1 >> %2.").arg(stamp(format, when), message);
}

QString wrapColour(const QString &line, const char *colour) {
  return QStringLiteral("<font color=\"%1\">").arg(QLatin1String(colour)) + line +
         QStringLiteral("</font> ");
}

QString outputLogLine(const QString &message, bool ok, const QDateTime &when) {
  const QString line = stampedLine(message, kLogStamp, when);
  // Only a failed line is coloured; with ok true the line stays plain, with no font tag and no
  // trailing blank.
  return ok ? line : wrapColour(line, kRed);
}

QString checkErrorLine(const QString &message, const QDateTime &when) {
  return wrapColour(stampedLine(message, kCheckStamp, when), kRed);
}

QString checkWarningLine(const QString &message, const QDateTime &when) {
  return wrapColour(stampedLine(message, kCheckStamp, when), kOrange);
}

QString workerPrefix(const QDateTime &when) {
  return QStringLiteral("%1 >> ").arg(stamp(kCheckStamp, when));
}

}  // namespace orvo
