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

QString inputAmongOutputs(const QStringList &inputs, const QStringList &outputs) {
  // Only an existing file can be replaced: a missing input is reported by
  // whoever opens it.
  for (const QString &input : inputs)
    if (!input.isEmpty() && QFileInfo::exists(input) && isOneOf(input, outputs)) return input;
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
    if (!input.isEmpty()) read.insert(resolvedFilePath(input));
  QVector<QString> resolved;
  QHash<QString, int> uses;
  for (const QString &output : outputs) {
    resolved << resolvedFilePath(output);
    ++uses[resolved.back()];
  }
  QVector<bool> colliding(outputs.size(), false);
  for (int i = 0; i < outputs.size(); ++i)
    colliding[i] = uses.value(resolved[i]) > 1 || read.contains(resolved[i]);
  return colliding;
}

QString repeatedOutput(const QStringList &outputs) {
  QSet<QString> seen;
  for (const QString &output : outputs) {
    const QString resolved = resolvedFilePath(output);
    if (seen.contains(resolved)) return output;
    seen.insert(resolved);
  }
  return QString();
}

QStringList outputSideFiles(const QString &path) {
  return {path + QStringLiteral(".aux.xml"), path + QStringLiteral(".ovr"),
          path + QStringLiteral(".msk")};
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
