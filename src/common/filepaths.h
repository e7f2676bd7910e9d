#pragma once
// Comparing file paths that may name the same file through different spellings
// ("./a.tif", "d/../a.tif", a symbolic link, a hard link), including outputs
// that do not exist yet, and the temporary name an output is written under
// before it replaces its final name.

#include <QString>
#include <QStringList>

namespace orvo {

// The path with symbolic links, "." and ".." resolved: the canonical path of
// an existing file; for one that does not exist, the canonical path of its
// folder joined with its file name; the cleaned absolute path when the folder
// does not exist either. Empty for an empty path.
QString resolvedFilePath(const QString &path);

// What tells one file from another: for a file that exists, the device and
// inode it is stored under (every hard link of it gives the same key);
// otherwise resolvedFilePath. Two paths name the same file exactly when their
// keys are equal. Empty for an empty path.
QString fileKey(const QString &path);

// True when both paths name the same file (equal fileKey; never for an empty
// path).
bool sameFile(const QString &a, const QString &b);

// True when path names the same file as one of others.
bool isOneOf(const QString &path, const QStringList &others);

// The files of the shapefile at path: its ".shp", ".shx", ".dbf", ".prj",
// ".cpg", ".qix", ".sbn" and ".sbx" siblings.
QStringList shapefileFiles(const QString &path);

// A name in the folder of path that no file has yet, ending like path
// ("<dir>/.<name>.XXXXXX.<suffix>", or "<dir>/.XXXXXX.<suffix>" when that
// would be longer than a file name may be), created empty, with the
// permissions of a new file, so nobody else takes it. Empty when the folder
// cannot be written. The caller writes the output there, then moves it onto
// path (publishOutput), or removes it (removeOutputFile).
QString reserveTemporarySibling(const QString &path);

// Moves the file at from over to (removing a file at to first). False, with
// both files left as they were, when the move cannot be made.
bool replaceFile(const QString &from, const QString &to);

}  // namespace orvo
