#pragma once
// The "..." pickers of the tool windows: an open-file dialog over the window
// with no start directory (a cancel is no error and shows nothing); and the
// output-directory question.

#include <QString>

class QWidget;

namespace orvo {

// The chosen path, or an empty one when the dialog was cancelled.
QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter);

// The save dialog of every project and parameter file export ("Select
// Project Save Path", filter "xml(*.xml)", no start directory). A name
// without an extension gets ".xml", as a dropped project file needs it; when
// that file exists already, the question "<path> already exists. Do you want
// to replace it?" (Yes and No) decides. Empty when cancelled or declined.
QString pickProjectSaveFile(QWidget *parent);

// Asks for the directory that receives a window's outputs ("Select a
// directory to store the output file", starting at "./"). An empty answer
// shows the information box "The directory does not contain any files!"
// (Yes and No, default Yes, no parent) and gives an empty text.
QString pickOutputDirectory(QWidget *parent);

}  // namespace orvo
