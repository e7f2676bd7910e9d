/*
 * Keeps the classification samples in a shapefile through OGR; every method but create works on
 * the dataset's first layer. create makes the file, tagLast stamps a category number on the newest
 * feature, deleteCategory and empty delete features and then REPACK, and check, read, distinctIds
 * and records read it back. Each method opens its own dataset from filePath, so nothing is kept
 * between calls. Category numbers are stored as decimal text, so filters compare strings and
 * renumbering parses and rewrites that text.
 */
#include "classification/classifysamplefile.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QTextCodec>

#include <cpl_conv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "classification/classifyutil.h"
#include "common/gdalutil.h"

namespace {

// The field name that create makes and that every filter, read and renumbering finds by name.
const char *const kField = "sampleId";

// Features from GetNextFeature and GetFeature belong to the caller and are released with
// DestroyFeature.
struct OgrFeatureDeleter {
  void operator()(OGRFeature *f) const { OGRFeature::DestroyFeature(f); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, OgrFeatureDeleter>;

// OGR hands back raw bytes. They are decoded with the locale's codec, or with fromLocal8Bit when
// Qt has none.
QString decodeLocal(const char *text) {
  QTextCodec *codec = QTextCodec::codecForLocale();
  return codec ? codec->toUnicode(text) : QString::fromLocal8Bit(text);
}

// Opens the file with the window-side settings (no recoding).
orvo::GdalDatasetPtr openSamples(const QString &path, bool update, const char *encoding = "") {
  return orvo::openVector(path, update, encoding);
}

// A null geometry gives false. wkbFlatten drops the Z and M flags, so a 3D polygon passes, but a
// multipolygon does not.
bool isPolygon(OGRGeometry *g) {
  return g && wkbFlatten(g->getGeometryType()) == wkbPolygon;
}

// Deletes every feature the layer's current filter lets through. Returns how
// many were deleted, or -1 when a deletion failed.
long long deleteFiltered(OGRLayer *layer) {
  // FIDs are gathered in one pass and deleted in a second, so nothing is deleted while the read
  // cursor walks the layer.
  std::vector<GIntBig> fids;
  layer->ResetReading();
  while (FeaturePtr f{layer->GetNextFeature()}) fids.push_back(f->GetFID());
  for (GIntBig fid : fids)
    if (layer->DeleteFeature(fid) != OGRERR_NONE) return -1;
  return (long long)fids.size();
}

// REPACK makes the shapefile driver drop deleted records for good and number the remaining FIDs
// from 0 again, which tagLast's count - 1 depends on.
void repack(GDALDataset *ds, OGRLayer *layer) {
  const QByteArray sql = QByteArray("REPACK ") + layer->GetName();
  OGRLayer *result = ds->ExecuteSQL(sql.constData(), nullptr, nullptr);
  if (result) ds->ReleaseResultSet(result);
}

}  // namespace

bool classifySampleFile::create(const QString &imagePath) const {
  orvo::setupGdal();
  // For this call only, SHAPE_ENCODING is empty, so the driver does no recoding.
  const CPLConfigOptionSetter shapeEncoding("SHAPE_ENCODING", "", false);

  QByteArray wkt;
  if (orvo::GdalDatasetPtr image = orvo::openRaster(imagePath)) wkt = image->GetProjectionRef();

  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!driver) return false;
  const QByteArray p = orvo::localPath(filePath);
  orvo::GdalDatasetPtr ds(driver->Create(p.constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return false;
  OGRSpatialReference srs;
  OGRSpatialReference *srsPtr = nullptr;
  // An image that does not open, or a projection that does not parse, leaves the layer without a
  // spatial reference. Traditional GIS order keeps X as easting.
  if (!wkt.isEmpty() && srs.importFromWkt(wkt.constData()) == OGRERR_NONE) {
    srs.SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srsPtr = &srs;
  }
  OGRLayer *layer = ds->CreateLayer("sample", srsPtr, wkbPolygon, nullptr);
  if (!layer) return false;
  OGRFieldDefn field(kField, OFTString);
  field.SetWidth(32);
  return layer->CreateField(&field, TRUE) == OGRERR_NONE;
}

classifySampleFile::TagResult classifySampleFile::tagLast(int number, long long *matches) const {
  orvo::GdalDatasetPtr ds = openSamples(filePath, true);
  if (!ds || ds->GetLayerCount() < 1) return TagResult::NotOpened;
  OGRLayer *layer = ds->GetLayer(0);
  const GIntBig n = layer->GetFeatureCount();
  // With 5 features the filter reads "FID =4". With none it reads "FID =-1", finds nothing and
  // gives NoMatch with matches 0.
  const QByteArray filter = "FID =" + QByteArray::number(qlonglong(n - 1));
  layer->SetAttributeFilter(filter.constData());
  const GIntBig found = layer->GetFeatureCount();
  qDebug() << found;
  if (matches) *matches = found;
  if (found < 1) return TagResult::NoMatch;
  layer->ResetReading();
  FeaturePtr f{layer->GetNextFeature()};
  if (!f) return TagResult::NoMatch;
  f->SetField(kField, QByteArray::number(number).constData());
  return layer->SetFeature(f.get()) == OGRERR_NONE ? TagResult::Tagged : TagResult::NoMatch;
}

bool classifySampleFile::deleteCategory(int position) const {
  orvo::GdalDatasetPtr ds = openSamples(filePath, true);
  if (!ds || ds->GetLayerCount() < 1) return false;
  OGRLayer *layer = ds->GetLayer(0);
  // Ids are 1-based, so position 1 deletes the features whose text is '2', compared as a string.
  const int number = position + 1;
  const QByteArray filter = QByteArray(kField) + " = '" + QByteArray::number(number) + "'";
  qDebug() << filter;
  layer->SetAttributeFilter(filter.constData());
  if (layer->GetFeatureCount() > 0) {
    const long long deleted = deleteFiltered(layer);
    if (deleted < 0) return false;
    if (deleted > 0) repack(ds.get(), layer);
  }
  // The filter is cleared so that the renumbering sees every remaining feature. A text that parses
  // to an integer above number after trimming drops by one: '3' becomes '2' and ' 4 ' becomes '3'.
  // Other texts stay as they are.
  layer->SetAttributeFilter(nullptr);

  // The later categories moved up one place in the window's list.
  const int index = layer->GetLayerDefn()->GetFieldIndex(kField);
  if (index < 0) return true;
  // Changes are collected first and written afterwards through GetFeature, so the rewrites do not
  // disturb the reading pass. A failed write returns false, and the earlier rewrites are kept.
  std::vector<std::pair<GIntBig, int>> renumber;
  layer->ResetReading();
  while (FeaturePtr f{layer->GetNextFeature()}) {
    if (!f->IsFieldSetAndNotNull(index)) continue;
    bool ok = false;
    const int id = QByteArray(f->GetFieldAsString(index)).trimmed().toInt(&ok);
    if (ok && id > number) renumber.emplace_back(f->GetFID(), id - 1);
  }
  for (const auto &[fid, id] : renumber) {
    FeaturePtr f{layer->GetFeature(fid)};
    if (!f) continue;
    f->SetField(index, QByteArray::number(id).constData());
    if (layer->SetFeature(f.get()) != OGRERR_NONE) return false;
  }
  return true;
}

bool classifySampleFile::empty() const {
  orvo::GdalDatasetPtr ds = openSamples(filePath, true);
  if (!ds || ds->GetLayerCount() < 1) return false;
  OGRLayer *layer = ds->GetLayer(0);
  // No attribute filter is set here, so deleteFiltered removes every feature.
  if (layer->GetFeatureCount() > 0) {
    const long long deleted = deleteFiltered(layer);
    if (deleted < 0) return false;
    if (deleted > 0) repack(ds.get(), layer);
  }
  return true;
}

classifySampleFile::CheckResult classifySampleFile::check() const {
  orvo::GdalDatasetPtr ds = openSamples(filePath, true);
  if (!ds || ds->GetLayerCount() < 1) return CheckResult::NotOpened;
  OGRLayer *layer = ds->GetLayer(0);
  // Only the first feature's geometry is tested.
  if (layer->GetFeatureCount() < 1) return CheckResult::NoFeature;
  layer->ResetReading();
  FeaturePtr f{layer->GetNextFeature()};
  if (!f) return CheckResult::NoFeature;
  return isPolygon(f->GetGeometryRef()) ? CheckResult::Ok : CheckResult::NotPolygon;
}

// ids and polygons are appended to, not cleared, and a feature joins any group already in them.
// Ids 2, 1, 2 give ids {"2", "1"} and polygons {{first, third}, {second}}. If the field is missing
// at the first polygon, NoField is returned before anything is added.
classifySampleFile::ReadResult classifySampleFile::read(QVector<QString> &ids,
                                                        QVector<QVector<QPolygonF>> &polygons,
                                                        const char *encoding) const {
  orvo::GdalDatasetPtr ds = openSamples(filePath, false, encoding);
  if (!ds || ds->GetLayerCount() < 1) return ReadResult::NotOpened;
  OGRLayer *layer = ds->GetLayer(0);
  layer->ResetReading();
  int index = -1;
  bool sawPolygon = false;
  while (FeaturePtr f{layer->GetNextFeature()}) {
    OGRGeometry *g = f->GetGeometryRef();
    if (!isPolygon(g)) continue;
    if (!sawPolygon) {
      sawPolygon = true;
      OGRFeatureDefn *defn = f->GetDefnRef();
      for (int i = 0; i < defn->GetFieldCount(); ++i)
        if (decodeLocal(defn->GetFieldDefn(i)->GetNameRef()) == QLatin1String(kField)) {
          index = i;
          break;
        }
      if (index < 0) return ReadResult::NoField;
    }
    QPolygonF ring;
    // Holes are dropped. A polygon without an exterior ring adds an empty ring to its group.
    if (const OGRLinearRing *exterior = g->toPolygon()->getExteriorRing()) {
      ring.reserve(exterior->getNumPoints());
      for (int i = 0; i < exterior->getNumPoints(); ++i)
        ring << QPointF(exterior->getX(i), exterior->getY(i));
    }
    const QString id = decodeLocal(f->GetFieldAsString(index));
    const int at = ids.indexOf(id);
    if (at >= 0) {
      polygons[at] << ring;
    } else {
      ids << id;
      polygons << QVector<QPolygonF>{ring};
    }
  }
  return sawPolygon ? ReadResult::Ok : ReadResult::NoPolygon;
}

QVector<QString> classifySampleFile::distinctIds() const {
  QVector<QString> ids;
  QVector<QVector<QPolygonF>> polygons;
  // Any result other than Ok, NoPolygon included, gives an empty list.
  if (read(ids, polygons) != ReadResult::Ok) return {};
  return ids;
}

QVector<classifySampleFile::Record> classifySampleFile::records() const {
  QVector<Record> out;
  orvo::GdalDatasetPtr ds = openSamples(filePath, false);
  if (!ds || ds->GetLayerCount() < 1) return out;
  OGRLayer *layer = ds->GetLayer(0);
  // Unlike read, this lists every feature whatever its geometry. Without the field, each id is
  // empty.
  const int index = layer->GetLayerDefn()->GetFieldIndex(kField);
  layer->ResetReading();
  while (FeaturePtr f{layer->GetNextFeature()})
    out.push_back({f->GetFID(), index >= 0 ? decodeLocal(f->GetFieldAsString(index)) : QString()});
  return out;
}
