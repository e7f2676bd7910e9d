#pragma once
// What a window says when a file the user chose in a save dialog could not
// be written: which file, and why, as far as the file system tells.

#include <QString>

class QWidget;

namespace orvo {

// Why nothing could be written at path, as a clause for a message:
//   "it is a folder"                      (a folder has the file's name)
//   "<folder> is a file, not a folder"    (the nearest existing folder on the
//                                          way to path is a file)
//   "its folder <folder> does not exist"
//   "the file is read-only"
//   "its folder <folder> cannot be written"
//   "writing it failed"                   (none of these: a full disk, say)
// Folders are given as absolute paths. The first that holds is given.
QString whyNotWritten(const QString &path);

// Whether a file can be written at path, found out before writing it: no
// folder stands under its name and a file can be created in its folder (one
// is created and removed).
bool canBeWritten(const QString &path);

// "<what> <path> could not be written: <whyNotWritten(path)>!", what being
// the file's kind with its article ("The project file").
QString notWrittenMessage(const QString &what, const QString &path);

// The box of a failed save: notWrittenMessage in a critical box titled
// "error" over parent, with an OK button.
void reportNotWritten(QWidget *parent, const QString &what, const QString &path);

}  // namespace orvo
