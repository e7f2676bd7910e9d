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

}  // namespace

QString inputAmongOutputs(const QStringList &inputs, const QStringList &outputs) {
  const QSet<QString> written = fileKeys(outputs);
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
    colliding[i] = uses.value(keys[i]) > 1 || read.contains(keys[i]);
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
  return {path + QStringLiteral(".aux.xml"), path + QStringLiteral(".ovr"),
          path + QStringLiteral(".msk")};
}

QStringList inputSideFiles(const QString &path) {
  QStringList files = outputSideFiles(path);
  // GDAL derives a world file's extension from the raster's: its first and
  // last letters and "w", or the whole extension and "w"; ".wld" is read for
  // any of them. Each is looked for in lower case, then in upper case.
  const QString extension = QFileInfo(path).suffix();
  static const QStringList kWorldFileFormats{"png", "jpg", "jpeg", "bmp", "tif", "tiff"};
  if (!kWorldFileFormats.contains(extension.toLower())) return files;
  const QString base = path.left(path.size() - extension.size());
  const QString derived = QString(extension.front()) + extension.back() + QLatin1Char('w');
  for (const QString &world :
       {derived, extension + QLatin1Char('w'), QStringLiteral("wld")}) {
    files << base + world.toLower();
    files << base + world.toUpper();
  }
  return files;
}

bool removeOutputFile(const QString &path, QString *failed) {
  for (const QString &file : QStringList{path} + outputSideFiles(path)) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink()) continue;
    if (!QFile::remove(file)) {
      if (failed) *failed = file;
      return false;
    }
  }
  return true;
}

bool removeOutputFiles(const QStringList &paths, QString *failed) {
  for (const QString &path : paths)
    if (!removeOutputFile(path, failed)) return false;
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
