/*
 * Reads a vector file through GDAL/OGR for the symbology window. readVectorTable takes the field
 * names from layer 0's first feature, then reads the layer again from the start, keeping one text
 * row per feature that has a geometry. vectorPropertyLines opens the file a second time to
 * describe it. collectClasses works only on rows that were already read. Each feature is held in a
 * FeaturePtr, so it is destroyed when its loop step ends.
 */
#include "symbology/vectorlayertable.h"

#include <QSet>
#include <memory>

#include <ogrsf_frmts.h>

#include "common/gdalutil.h"

namespace orvo::symbology {

namespace {

// Features returned by GetNextFeature are freed with OGR's own destroy call, not with delete.
struct FeatureDeleter {
  void operator()(OGRFeature *f) const { OGRFeature::DestroyFeature(f); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, FeatureDeleter>;

// Six significant digits in the shorter of fixed or exponent form: 116.391234 gives "116.391",
// 0.0000123 gives "1.23e-05".
QString general(double v) { return QString::number(v, 'g', 6); }

}  // namespace

bool readVectorTable(const QString &path, VectorTable *table) {
  *table = VectorTable();
  GdalDatasetPtr ds = openVector(path);
  if (!ds || ds->GetLayerCount() < 1) return false;
  OGRLayer *layer = ds->GetLayer(0);

  // GetNextFeature goes on from the layer's current position, so each pass starts with a reset.
  layer->ResetReading();
  // With no features there are no names, fields stays 0, and no rows are read.
  if (FeaturePtr first{layer->GetNextFeature()}) {
    for (int i = 0; i < first->GetFieldCount(); ++i)
      table->fieldNames.append(QString::fromLocal8Bit(first->GetFieldDefnRef(i)->GetNameRef()));
  }

  const int fields = table->fieldNames.size();
  // The first feature is read again here, so it also becomes a row when it has a geometry.
  layer->ResetReading();
  while (FeaturePtr feature{layer->GetNextFeature()}) {
    // Row positions count only features with a geometry.
    if (!feature->GetGeometryRef()) continue;
    QVector<QString> row;
    row.reserve(fields);
    for (int i = 0; i < fields; ++i)
      row.append(QString::fromLocal8Bit(feature->GetFieldAsString(i)));
    table->rows.append(row);
  }
  return true;
}

QStringList vectorPropertyLines(const QString &path, const QVector<QString> &fieldNames) {
  QStringList lines;
  // Only geometry, extent and counts are read here, in the encoding asked for
  // this description.
  GdalDatasetPtr ds = openVector(path, false, "GB2312");
  if (!ds || ds->GetLayerCount() < 1) return lines;
  OGRLayer *layer = ds->GetLayer(0);

  OGREnvelope extent;
  // A layer without an extent (no feature) is described as ((0, 0);(0, 0)).
  if (layer->GetExtent(&extent, TRUE) != OGRERR_NONE) extent.MinX = extent.MinY = extent.MaxX = extent.MaxY = 0.0;
  // Counts every feature, including those without geometry that readVectorTable skips, so this can
  // exceed the number of rows.
  const GIntBig count = layer->GetFeatureCount(TRUE);
  const int geometry = static_cast<int>(layer->GetGeomType());

  const QString colon = QString(QChar(0xFF1A));
  lines << QStringLiteral("Name%1%2").arg(colon, path.section(QLatin1Char('/'), -1))
        << QStringLiteral("Path%1%2").arg(colon, path)
        << QStringLiteral("Storage%1ESRI Shapefile").arg(colon)
        << QStringLiteral("Geometry%1%2").arg(colon, QString::number(geometry))
        << QStringLiteral("CRS%1EPSG:4326 - WGS 84 - Geographic").arg(colon)
        << QStringLiteral("Extent%1((%2, %3);(%4, %5))")
               .arg(colon, general(extent.MinX), general(extent.MinY), general(extent.MaxX),
                    general(extent.MaxY))
        << QStringLiteral("Feature count%1%2").arg(colon, QString::number(count));

  // Names {ID, NAME} give "Field:ID", then "     ID" and "     NAME".
  if (!fieldNames.isEmpty()) lines << QStringLiteral("Field:%1").arg(fieldNames.first());
  for (const QString &name : fieldNames) lines << QStringLiteral("     %1").arg(name);
  return lines;
}

VectorClasses collectClasses(const QVector<QVector<QString>> &rows, int valueField,
                             int labelField) {
  VectorClasses classes;
  QSet<QString> seen;
  for (const QVector<QString> &row : rows) {
    // QVector::value gives an empty text for an index outside the row, so short rows and a field
    // of -1 all fall into the empty-text class.
    const QString value = row.value(valueField);
    if (seen.contains(value)) continue;
    seen.insert(value);
    classes.values.append(value);
    // The label comes from the first row with this value; labels in later rows with the same value
    // are ignored.
    classes.labels.append(row.value(labelField));
  }
  return classes;
}

}  // namespace orvo::symbology
