#pragma once
// The "..." pickers of the tool windows: an open-file dialog over the window
// with no start directory, whose cancel shows the critical box "error" / "The
// Layer is Invalid!" over the window; and the output-directory question.

#include <QString>

class QWidget;

namespace orvo {

// The chosen path, or an empty one after the box of a cancelled dialog.
QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter);

// Asks for the directory that receives a window's outputs ("Select a
// directory to store the output file", starting at "./"). An empty answer
// shows the information box "The directory does not contain any files!"
// (Yes and No, default Yes, no parent) and gives an empty text.
QString pickOutputDirectory(QWidget *parent);

}  // namespace orvo
