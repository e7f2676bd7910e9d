#include "common/filepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <cstdio>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace orvo {

QString resolvedFilePath(const QString &path) {
  if (path.isEmpty()) return QString();
  const QFileInfo info(path);
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  if (!folder.isEmpty()) return folder + QLatin1Char('/') + info.fileName();
  return QDir::cleanPath(info.absoluteFilePath());
}

QString fileKey(const QString &path) {
  if (path.isEmpty()) return QString();
#ifdef Q_OS_UNIX
  // stat follows symbolic links: a link is keyed as the file it points at.
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) == 0)
    return QStringLiteral("inode:%1:%2")
        .arg(quint64(st.st_dev))
        .arg(quint64(st.st_ino));
#endif
  // A resolved path is absolute, so it never equals an inode key.
  return resolvedFilePath(path);
}

bool sameFile(const QString &a, const QString &b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  return fileKey(a) == fileKey(b);
}

bool isOneOf(const QString &path, const QStringList &others) {
  const QString key = fileKey(path);
  if (key.isEmpty()) return false;
  for (const QString &other : others)
    if (!other.isEmpty() && fileKey(other) == key) return true;
  return false;
}

QStringList shapefileFiles(const QString &path) {
  const QFileInfo shape(path);
  QStringList files;
  for (const char *part : {".shp", ".shx", ".dbf", ".prj", ".cpg", ".qix", ".sbn", ".sbx"})
    files << shape.path() + QLatin1Char('/') + shape.completeBaseName() + QLatin1String(part);
  return files;
}

QString reserveTemporarySibling(const QString &path) {
  const QFileInfo info(path);
  const QString suffix = info.suffix();
  // ".<name>.XXXXXX.<suffix>" is 9 bytes longer than the name: a name near
  // the file system's limit gets ".XXXXXX.<suffix>" instead.
  const QString ending = suffix.isEmpty() ? QString() : QLatin1Char('.') + suffix;
  const int kNameMax = 255;
  QString prefix = QStringLiteral(".") + info.completeBaseName() + QLatin1Char('.');
  if (QFile::encodeName(prefix + QStringLiteral("XXXXXX") + ending).size() > kNameMax)
    prefix = QStringLiteral(".");
  const QString stem = info.absolutePath() + QLatin1Char('/') + prefix;
  static const char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    QString name = stem;
    for (int i = 0; i < 6; ++i)
      name += QLatin1Char(kLetters[QRandomGenerator::global()->bounded(int(sizeof kLetters) - 1)]);
    name += ending;
    // Created only when no file has the name, with the permissions a new
    // file gets (the result is renamed from it and keeps them).
    QFile file(name);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return name;
    if (file.exists() || QFileInfo(name).isSymLink()) continue;  // taken: another name
    return QString();
  }
  return QString();
}

bool replaceFile(const QString &from, const QString &to) {
  // rename(2) replaces the target in one step, on the same file system.
  return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

}  // namespace orvo
