#include "common/savefailure.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "common/filepaths.h"
#include "common/prompt.h"

namespace orvo {

QString whyNotWritten(const QString &path) {
  const QFileInfo file(path);
  if (file.isDir()) return QStringLiteral("it is a folder");
  const QString folder = QDir::cleanPath(file.absolutePath());
  // The nearest part of the folder's path that exists: the folder itself, or
  // the first ancestor that stands where a folder is missing.
  QString existing = folder;
  while (!QFileInfo::exists(existing)) {
    const QString up = QFileInfo(existing).absolutePath();
    if (up == existing) break;
    existing = up;
  }
  const QFileInfo nearest(existing);
  if (nearest.exists() && !nearest.isDir())
    return QStringLiteral("%1 is a file, not a folder").arg(existing);
  if (existing != folder) return QStringLiteral("its folder %1 does not exist").arg(folder);
  if (file.exists() && !file.isWritable()) return QStringLiteral("the file is read-only");
  // Permissions do not bar root; a read-only mount or an immutable folder
  // does, which only a try shows.
  if (!nearest.isWritable() || !canBeWritten(path))
    return QStringLiteral("its folder %1 cannot be written").arg(folder);
  return QStringLiteral("writing it failed");
}

bool canBeWritten(const QString &path) {
  if (QFileInfo(path).isDir()) return false;
  const QString probe = reserveTemporarySibling(path);
  if (probe.isEmpty()) return false;
  QFile::remove(probe);
  return true;
}

QString notWrittenMessage(const QString &what, const QString &path) {
  return QStringLiteral("%1 %2 could not be written: %3!").arg(what, path, whyNotWritten(path));
}

void reportNotWritten(QWidget *parent, const QString &what, const QString &path) {
  prompt().critical(parent, QStringLiteral("error"), notWrittenMessage(what, path),
                    QMessageBox::Ok);
}

}  // namespace orvo
