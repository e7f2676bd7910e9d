#include "common/filepaths.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cstdio>

namespace orvo {

QString resolvedFilePath(const QString &path) {
  if (path.isEmpty()) return QString();
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return folder + QLatin1Char('/') + info.fileName();
  return QDir::cleanPath(info.absoluteFilePath());
}

bool sameFile(const QString &a, const QString &b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return resolvedFilePath(a) == resolvedFilePath(b);
}

bool isOneOf(const QString &path, const QStringList &others) {
  const QString resolved = resolvedFilePath(path);
  if (resolved.isEmpty()) return false;
  for (const QString &other : others)
    if (!other.isEmpty() && resolvedFilePath(other) == resolved) return true;
  return false;
}

QStringList shapefileFiles(const QString &path) {
  const QFileInfo shape(path);
  QStringList files;
  for (const char *part : {".shp", ".shx", ".dbf", ".prj", ".cpg"})
    files << shape.path() + QLatin1Char('/') + shape.completeBaseName() + QLatin1String(part);
  return files;
}

QString reserveTemporarySibling(const QString &path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  QString pattern = info.absolutePath() + QStringLiteral("/.") + info.completeBaseName() +
                    QStringLiteral(".XXXXXX");
  if (!suffix.isEmpty()) pattern += QLatin1Char('.') + suffix;
  QTemporaryFile file(pattern);
  file.setAutoRemove(false);
  if (!file.open()) return QString();
  const QString name = file.fileName();
  file.close();
  return name;
}

bool replaceFile(const QString &from, const QString &to) {
  // rename(2) replaces the target in one step, on the same file system.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace orvo
