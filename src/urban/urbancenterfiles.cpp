/*
 * Writes the two files behind the urban-centre windows: a point shapefile through GDAL/OGR and a
 * comma-joined UTF-8 text table through a Qt text stream. Neither function shows a message; any
 * failing step ends the call with false, and the caller decides what to tell the user.
 */
#include "urban/urbancenterfiles.h"

#include <QFile>
#include <QTextStream>

#include <cpl_conv.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"

namespace orvo::urban {

QString centerNumberText(double value) { return QStringLiteral("%1").arg(value); }

bool writeCenterShapefile(const QString &path, const QVector<QPointF> &points) {
  orvo::setupGdal();
  // Forces SHAPE_ENCODING to empty for this call even when it is already set, and the setter
  // restores the earlier value when it leaves scope.
  const CPLConfigOptionSetter shapeEncoding("SHAPE_ENCODING", "", false);
  if (path.isEmpty()) return false;
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!driver) return false;
  const QByteArray p = orvo::localPath(path);
  // A vector dataset is created with zero size, zero bands and an unknown data type; the smart
  // pointer closes it on every return path.
  orvo::GdalDatasetPtr ds(driver->Create(p.constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return false;
  OGRLayer *layer = ds->CreateLayer("samplePoints", nullptr, wkbPoint, nullptr);
  if (!layer) return false;
  OGRFieldDefn field("sampleId", OFTString);
  field.SetWidth(32);
  if (layer->CreateField(&field, TRUE) != OGRERR_NONE) return false;
  // A failing point ends the loop with false, and the points already added stay in the file.
  for (const QPointF &point : points) {
    OGRFeature feature(layer->GetLayerDefn());
    OGRPoint geometry(point.x(), point.y());
    if (feature.SetGeometry(&geometry) != OGRERR_NONE) return false;
    if (layer->CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return layer->SyncToDisk() == OGRERR_NONE;
}

bool writeCenterCsv(const QString &path, const QVector<QStringList> &rows) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Text | QIODevice::Truncate)) return false;
  QTextStream out(&file);
  out.setCodec("UTF-8");
  out.setGenerateByteOrderMark(false);
  for (const QStringList &row : rows) out << row.join(QLatin1Char(',')) << '\n';
  out.flush();
  // Success needs both a clean stream status and a flushed file; close still runs, and the final
  // error() check catches a failure it raises.
  const bool written = out.status() == QTextStream::Ok && file.flush();
  file.close();
  return written && file.error() == QFileDevice::NoError;
}

}  // namespace orvo::urban
