#pragma once
// The "..." picker of the tool windows: an open-file dialog over the window
// with no start directory; a cancelled dialog shows the critical box "error" /
// "The Layer is Invalid!" over the window.

#include <QString>

class QWidget;

namespace orvo {

// The chosen path, or an empty one after the box of a cancelled dialog.
QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter);

}  // namespace orvo
