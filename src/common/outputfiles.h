#pragma once
// The files a run writes: which of its inputs they would replace, and the
// removal of what an earlier run left under their names (with the side files
// GDAL keeps beside a raster, whose statistics would otherwise describe the
// earlier raster).
//
// Paths are compared as fileKey compares them: after resolving symbolic
// links, "." and "..", and for files that exist by device and inode, so that
// "d/../a.tif", a symbolic link to a.tif and a hard link of a.tif are all
// a.tif. An input counts with its side files (inputSideFiles): an output
// written there would change what GDAL reads for the input. An output counts
// with its own side files (outputSideFiles): writing it removes the earlier
// ones.

#include <QString>
#include <QStringList>
#include <QVector>

class QWidget;

namespace orvo {

// The first of inputs (empty entries and files that do not exist skipped)
// that is one of outputs or of their side files, or one of whose side files
// is: the input as given, or the side file's path; empty when none is.
QString inputAmongOutputs(const QStringList &inputs, const QStringList &outputs);

// The refusal line when one of outputs would replace one of inputs (as
// inputAmongOutputs finds it): "The output would replace the input <input>;
// choose another output path!". Empty when none would.
QString inputReplacedMessage(const QStringList &inputs, const QStringList &outputs);

// The refusal line of a run that writes outputs into outputDir when one of
// inputs is among them: "The input <input> is a file the simulation writes
// into <outputDir>; choose another output directory!". Empty when none is.
QString inputInOutputDirMessage(const QStringList &inputs, const QStringList &outputs,
                                const QString &outputDir);

// For a path a save dialog returned: when it is one of inputs, shows
// inputReplacedMessage in a critical box "error" over parent and returns true
// (the caller writes nothing); false, without a box, otherwise.
bool refuseInputAsOutput(QWidget *parent, const QString &path, const QStringList &inputs);

// For each of outputs: true when it or one of its side files is one of
// inputs or of their side files (empty entries skipped), or when it is the
// same file as another entry of outputs.
QVector<bool> collidingOutputs(const QStringList &outputs, const QStringList &inputs);

// The first entry of outputs that is the same file as an earlier entry;
// empty when they are all distinct.
QString repeatedOutput(const QStringList &outputs);

// The side files GDAL reads beside a raster at path: "<path>.aux.xml"
// (statistics, histograms, colour tables), "<path>.ovr" (overviews) and
// "<path>.msk" (mask), each also with its extension in upper case.
QStringList outputSideFiles(const QString &path);

// The files GDAL reads beside an input at path, whether they exist or not:
// outputSideFiles; for a shapefile (".shp") every part of it (shapefileFiles,
// each also with its extension in upper case); for PNG, JPEG, BMP and TIFF
// names the world files GDAL looks for, with the extension replaced ("a.png"
// gives "a.pgw", "a.pngw" and "a.wld", each also in upper case).
QStringList inputSideFiles(const QString &path);

// Removes the file at path (a symbolic link itself, not its target) and its
// side files. True when none of them is left; otherwise false with the path
// that stayed in *failed.
bool removeOutputFile(const QString &path, QString *failed = nullptr);

// removeOutputFile for each of paths in order; false at the first that stays,
// with its path in *failed.
bool removeOutputFiles(const QStringList &paths, QString *failed = nullptr);

// Gives a complete result written under temporary (a name from
// reserveTemporarySibling(path)) the name path: temporary replaces the file
// at path in one step (a symbolic link there is replaced itself, a hard
// link's other names keep the earlier file), the earlier file's side files
// go with it, and the side files GDAL wrote beside temporary take the names
// of path's. So path always holds the earlier file with its side files or
// the complete new one, and nothing but path and its side files is removed.
// False, with temporary and its side files removed and the file at path and
// its side files kept, when the move fails.
bool publishOutput(const QString &temporary, const QString &path);

// A folder a window's run writes into, held from construction to
// destruction so that no other window's run writes into the same folder
// meanwhile (compared after resolving links, "." and ".."). The windows run
// in the GUI thread; the registry is guarded all the same.
class OutputFolderClaim {
 public:
  // Claims folder unless another claim holds it; an empty folder is never
  // claimed.
  explicit OutputFolderClaim(const QString &folder);
  ~OutputFolderClaim();
  OutputFolderClaim(const OutputFolderClaim &) = delete;
  OutputFolderClaim &operator=(const OutputFolderClaim &) = delete;

  bool held() const { return !resolved.isEmpty(); }

  // The refusal line for a folder another window's run holds:
  // "The folder <folder> is being written by another window; choose another
  // output directory!".
  static QString refusal(const QString &folder);

 private:
  QString resolved;  // empty when not held
};

}  // namespace orvo
