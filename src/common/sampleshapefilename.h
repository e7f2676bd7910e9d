#pragma once
// Names of the scratch shapefiles that the digitising windows keep under
// "../tmp": one file per image or density raster, stamped with the time it
// was made.

#include <QDateTime>
#include <QString>

namespace orvo {

// "<dir>/%1_sample.shp" with %1 the stamp "yyyy-MM-dd hh:mm:ss" of when,
// and every "-", " " and ":" of the whole path replaced by "_".
QString sampleShapefileName(const QDateTime &when, const QString &dir = QStringLiteral("../tmp"));

// sampleShapefileName(when, dir), unless that file exists or was handed out
// earlier in this process; then "_2", "_3", ... is put before "_sample.shp",
// so two files made within one second never share a name.
QString uniqueSampleShapefileName(const QDateTime &when = QDateTime::currentDateTime(),
                             const QString &dir = QStringLiteral("../tmp"));

}  // namespace orvo
