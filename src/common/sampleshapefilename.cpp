/*
 * Turns a time into a scratch shapefile path; the unique variant counts up past names on disk or
 * handed out earlier, remembered under a mutex.
 */
#include "common/sampleshapefilename.h"

#include <QFileInfo>
#include <QMutex>
#include <QSet>

namespace orvo {

QString sampleShapefileName(const QDateTime &when, const QString &dir) {
  QString name = QStringLiteral("%1/%2_sample.shp")
                     .arg(dir, when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
  name.replace('-', '_').replace(' ', '_').replace(':', '_');
  return name;
}

QString uniqueSampleShapefileName(const QDateTime &when, const QString &dir) {
  static QMutex mutex;
  static QSet<QString> handedOut;
  QMutexLocker lock(&mutex);
  const QString base = sampleShapefileName(when, dir);
  QString name = base;
  // Drops "_sample.shp", so ".../X_sample.shp" gives stem ".../X", and the loop tries
  // ".../X_2_sample.shp" next.
  const QString stem = base.left(base.size() - int(qstrlen("_sample.shp")));
  for (int n = 2; QFileInfo::exists(name) || handedOut.contains(QFileInfo(name).absoluteFilePath());
       ++n)
    name = QStringLiteral("%1_%2_sample.shp").arg(stem, QString::number(n));
  // Stored as an absolute path, so relative and absolute spellings of one file are caught as the
  // same name.
  handedOut.insert(QFileInfo(name).absoluteFilePath());
  return name;
}

}  // namespace orvo
