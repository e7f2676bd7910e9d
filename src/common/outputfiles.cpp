#include "common/outputfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>

#include "common/filepaths.h"
#include "common/prompt.h"

namespace orvo {

namespace {

// The fileKey of each non-empty path.
QSet<QString> fileKeys(const QStringList &paths) {
  QSet<QString> keys;
  for (const QString &path : paths)
    if (!path.isEmpty()) keys.insert(fileKey(path));
  return keys;
}

// The files writing path replaces or removes: path and its side files.
QStringList writtenFiles(const QString &path) {
  if (path.isEmpty()) return {};
  return QStringList{path} + outputSideFiles(path);
}

// Removes each of files that is there (a symbolic link itself, not its
// target); false at the first that stays, with its path in *failed.
bool removeEach(const QStringList &files, QString *failed) {
  for (const QString &file : files) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) continue;
    if (!QFile::remove(file)) {
      if (failed) *failed = file;
      return false;
    }
  }
  return true;
}

}  // namespace

QString inputAmongOutputs(const QStringList &inputs, const QStringList &outputs) {
  QSet<QString> written;
  for (const QString &output : outputs) written += fileKeys(writtenFiles(output));
  // Only an existing file can be replaced: a missing input is reported by
  // whoever opens it.
  for (const QString &input : inputs) {
    if (input.isEmpty() || !QFileInfo::exists(input)) continue;
    for (const QString &file : QStringList{input} + inputSideFiles(input))
      if (written.contains(fileKey(file))) return file;
  }
  return QString();
}

QString inputReplacedMessage(const QStringList &inputs, const QStringList &outputs) {
  const QString input = inputAmongOutputs(inputs, outputs);
  if (input.isEmpty()) return QString();
  return QStringLiteral("The output would replace the input %1; choose another output path!")
      .arg(input);
}

QString inputInOutputDirMessage(const QStringList &inputs, const QStringList &outputs,
                                const QString &outputDir) {
  const QString input = inputAmongOutputs(inputs, outputs);
  if (input.isEmpty()) return QString();
  return QStringLiteral("The input %1 is a file the simulation writes into %2; choose another "
                        "output directory!")
      .arg(input, outputDir);
}

bool refuseInputAsOutput(QWidget *parent, const QString &path, const QStringList &inputs) {
  const QString clash = inputReplacedMessage(inputs, {path});
  if (clash.isEmpty()) return false;
  prompt().critical(parent, QStringLiteral("error"), clash, QMessageBox::Ok);
  return true;
}

QVector<bool> collidingOutputs(const QStringList &outputs, const QStringList &inputs) {
  QSet<QString> read;
  for (const QString &input : inputs)
    if (!input.isEmpty()) read += fileKeys(QStringList{input} + inputSideFiles(input));
  QVector<QString> keys;
  QHash<QString, int> uses;
  for (const QString &output : outputs) {
    keys << fileKey(output);
    ++uses[keys.back()];
  }
  QVector<bool> colliding(outputs.size(), false);
  for (int i = 0; i < outputs.size(); ++i)
    colliding[i] = uses.value(keys[i]) > 1 || fileKeys(writtenFiles(outputs[i])).intersects(read);
  return colliding;
}

QString repeatedOutput(const QStringList &outputs) {
  QSet<QString> seen;
  for (const QString &output : outputs) {
    const QString key = fileKey(output);
    if (seen.contains(key)) return output;
    seen.insert(key);
  }
  return QString();
}

QStringList outputSideFiles(const QString &path) {
  // GDAL looks for each in lower case, then in upper case.
  QStringList files;
  for (const char *side : {".aux.xml", ".ovr", ".msk"}) {
    const QString lower = QLatin1String(side);
    files << path + lower << path + lower.toUpper();
  }
  return files;
}

QStringList inputSideFiles(const QString &path) {
  QStringList files = outputSideFiles(path);
  const QString extension = QFileInfo(path).suffix();
  const QString base = path.left(path.size() - extension.size());
  // A shapefile is read with all its parts; GDAL looks for each in lower
  // case, then in upper case.
  if (extension.compare(QLatin1String("shp"), Qt::CaseInsensitive) == 0) {
    for (const QString &part : shapefileFiles(path)) {
      const QString suffix = QFileInfo(part).suffix();
      files << base + suffix << base + suffix.toUpper();
    }
    return files;
  }
  // GDAL derives a world file's extension from the raster's: its first and
  // last letters and "w", or the whole extension and "w"; ".wld" is read for
  // any of them. Each is looked for in lower case, then in upper case.
  static const QStringList kWorldFileFormats{"png", "jpg", "jpeg", "bmp", "tif", "tiff"};
  if (!kWorldFileFormats.contains(extension.toLower())) return files;
  const QString derived = QString(extension.front()) + extension.back() + QLatin1Char('w');
  for (const QString &world :
       {derived, extension + QLatin1Char('w'), QStringLiteral("wld")}) {
    files << base + world.toLower();
    files << base + world.toUpper();
  }
  return files;
}

bool removeOutputFile(const QString &path, QString *failed) {
  return removeEach(writtenFiles(path), failed);
}

bool removeOutputFiles(const QStringList &paths, QString *failed) {
  for (const QString &path : paths)
    if (!removeOutputFile(path, failed)) return false;
  return true;
}

bool publishOutput(const QString &temporary, const QString &path) {
  // The earlier file's side files describe another raster. They are moved
  // aside first, and back when the file cannot be replaced, so that they go
  // only with the file they describe; then the new file's own side files take
  // their names.
  QStringList earlier, setAside;
  auto fail = [&]() {
    for (int i = 0; i < setAside.size(); ++i) replaceFile(setAside[i], earlier[i]);
    removeOutputFile(temporary);
    return false;
  };
  if (path.isEmpty()) return fail();
  for (const QString &side : outputSideFiles(path)) {
    const QFileInfo info(side);
    if (!info.exists() && !info.isSymLink()) continue;
    const QString aside = reserveTemporarySibling(side);
    if (aside.isEmpty()) return fail();
    if (!replaceFile(side, aside)) {
      QFile::remove(aside);
      return fail();
    }
    earlier << side;
    setAside << aside;
  }
  if (!replaceFile(temporary, path)) return fail();
  for (const QString &aside : setAside) QFile::remove(aside);
  const QStringList written = outputSideFiles(temporary);
  const QStringList names = outputSideFiles(path);
  for (int i = 0; i < written.size(); ++i)
    if (QFileInfo::exists(written[i]) && !replaceFile(written[i], names[i]))
      QFile::remove(written[i]);
  return true;
}

namespace {

QMutex claimsLock;
QSet<QString> &claimedFolders() {
  static QSet<QString> folders;
  return folders;
}

// The folder's path with links, "." and ".." resolved, and no trailing
// separator.
QString folderKey(const QString &folder) {
  if (folder.isEmpty()) return QString();
  const QString canonical = QFileInfo(folder).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(folder).absoluteFilePath()) : canonical;
}

}  // namespace

OutputFolderClaim::OutputFolderClaim(const QString &folder) {
  const QString key = folderKey(folder);
  if (key.isEmpty()) return;
  QMutexLocker lock(&claimsLock);
  if (claimedFolders().contains(key)) return;
  claimedFolders().insert(key);
  resolved = key;
}

OutputFolderClaim::~OutputFolderClaim() {
  if (resolved.isEmpty()) return;
  QMutexLocker lock(&claimsLock);
  claimedFolders().remove(resolved);
}

QString OutputFolderClaim::refusal(const QString &folder) {
  return QStringLiteral("The folder %1 is being written by another window; choose another "
                        "output directory!")
      .arg(folder);
}

}  // namespace orvo
