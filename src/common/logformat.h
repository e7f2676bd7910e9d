#pragma once
// The log-line formats shown in the windows' log views.

#include <QDateTime>
#include <QString>

namespace orvo {

// Time stamps: window logs use "yyyy-MM-dd hh:mm:ss"; input checks, parameter
// readers and the density workers use "yyyy-MM-dd-hh:mm:ss".
inline const char *const kLogStamp = "yyyy-MM-dd hh:mm:ss";
inline const char *const kCheckStamp = "yyyy-MM-dd-hh:mm:ss";

QString stamp(const char *format, const QDateTime &when = QDateTime::currentDateTime());

// "%1 >> %2." with the given stamp.
QString stampedLine(const QString &message, const char *format = kLogStamp,
                    const QDateTime &when = QDateTime::currentDateTime());

// Wrappers: colour + line + "</font> " (one blank after the closing tag).
inline const char *const kRed = "#FF0000";
inline const char *const kOrange = "#FF9C24";
QString wrapColour(const QString &line, const char *colour);

// What a window's outputLog(QString, bool) appends: the stamped line with the
// "yyyy-MM-dd hh:mm:ss" stamp, in red when ok is false.
QString outputLogLine(const QString &message, bool ok,
                      const QDateTime &when = QDateTime::currentDateTime());

// Input-check lines: "yyyy-MM-dd-hh:mm:ss" stamp, error red, warning orange.
QString checkErrorLine(const QString &message, const QDateTime &when = QDateTime::currentDateTime());
QString checkWarningLine(const QString &message,
                         const QDateTime &when = QDateTime::currentDateTime());

// The prefix "%1 >> " that the density workers put before their texts.
QString workerPrefix(const QDateTime &when = QDateTime::currentDateTime());

}  // namespace orvo
