/*
 * Checks classifySampleFile against shapefiles built and read with GDAL/OGR. create makes a
 * one-layer polygon file with a single 32-character "sampleId" string field, in the image's
 * projection if it has one. tagLast writes a category onto the last record. deleteCategory removes
 * a category, renumbers the later ones and leaves consecutive FIDs. empty drops the records but
 * keeps the schema, while check and read validate the file and group its polygons by id. The
 * helpers append records straight through OGR, so each test builds a file record by record and
 * reads it back through records(). All files share one temporary folder per test object.
 */
#include <QTemporaryDir>

#include <ogrsf_frmts.h>

#include <cpl_conv.h>

#include "classification/classifysamplefile.h"
#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/processoption.h"
#include "support/testmain.h"

using Tag = classifySampleFile::TagResult;
using Check = classifySampleFile::CheckResult;
using Read = classifySampleFile::ReadResult;

namespace {

// WKT of an axis-aligned closed square with its lower-left corner at (x, y); square(0, 0) is
// POLYGON ((0 0,10 0,10 10,0 10,0 0)).
QString square(double x, double y, double size = 10.0) {
  return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
      .arg(x)
      .arg(y)
      .arg(x + size)
      .arg(y + size);
}

// Appends one record as the map layer's commit does: the geometry (none when
// wkt is empty) and a null "sampleId" unless id is given.
void append(const QString &path, const QString &wkt, const QString &id = QString()) {
  orvo::GdalDatasetPtr ds = orvo::openVector(path, true);
  // QVERIFY and QCOMPARE inside this void helper return from the helper only; the calling test
  // goes on.
  QVERIFY(ds);
  OGRLayer *layer = ds->GetLayer(0);
  OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
  if (!wkt.isEmpty()) {
    OGRGeometry *g = nullptr;
    QCOMPARE(OGRGeometryFactory::createFromWkt(wkt.toUtf8().constData(), nullptr, &g),
             OGRERR_NONE);
    // SetGeometryDirectly gives g to the feature, so DestroyFeature frees it along with the
    // feature.
    f->SetGeometryDirectly(g);
  }
  // The check is isNull, not isEmpty, so the default QString() leaves the field unset.
  if (!id.isNull()) f->SetField("sampleId", id.toUtf8().constData());
  QCOMPARE(layer->CreateFeature(f), OGRERR_NONE);
  // CreateFeature leaves the feature owned by the caller, hence the explicit DestroyFeature.
  OGRFeature::DestroyFeature(f);
}

QStringList ids(const classifySampleFile &file) {
  QStringList out;
  for (const auto &r : file.records()) out << r.id;
  return out;
}

QList<long long> fids(const classifySampleFile &file) {
  QList<long long> out;
  for (const auto &r : file.records()) out << r.fid;
  return out;
}

// The FIDs a renumbered file of n records must have: consecutive(3) is {0, 1, 2}.
QList<long long> consecutive(int n) {
  QList<long long> out;
  for (int i = 0; i < n; ++i) out << i;
  return out;
}

}  // namespace

class TestClassifySampleFile : public QObject {
  Q_OBJECT

  // No "-", " " or ":" in the folder, which the file naming would rewrite.
  QTemporaryDir dir{QDir::tempPath() + "/classifysamples_XXXXXX"};
  // All projected calls write proj.tif over one another and all unprojected calls write plain.tif;
  // made() always starts from the EPSG:32650 image.
  QString image(const QString &projection) {
    orvo::test::RasterLayout layout;
    layout.projection = projection;
    return orvo::test::makeRaster(dir.filePath(projection.isEmpty() ? "plain.tif" : "proj.tif"),
                                  layout);
  }
  // A new sample file made from a projected image.
  classifySampleFile made(const QString &name) {
    classifySampleFile file(dir.filePath(name + "_sample.shp"));
    file.create(image("EPSG:32650"));
    return file;
  }

 private slots:
  void createSchema_data() {
    QTest::addColumn<QString>("projection");
    QTest::newRow("projected image") << "EPSG:32650";
    QTest::newRow("image without projection") << "";
  }
  void createSchema() {
    QFETCH(QString, projection);
    // The file is named after the projection string's length, so each row gets its own file:
    // "EPSG:32650" gives schema10_sample.shp and "" gives schema0_sample.shp.
    const QString path = dir.filePath(QStringLiteral("schema%1_sample.shp").arg(projection.size()));
    QVERIFY(classifySampleFile(path).create(image(projection)));
    orvo::GdalDatasetPtr ds = orvo::openVector(path);
    QVERIFY(ds);
    QCOMPARE(ds->GetLayerCount(), 1);
    OGRLayer *layer = ds->GetLayer(0);
    // The layer is named after the file without its extension.
    QCOMPARE(QString(layer->GetName()), QFileInfo(path).completeBaseName());
    QCOMPARE(wkbFlatten(layer->GetGeomType()), wkbPolygon);
    QCOMPARE(layer->GetFeatureCount(), GIntBig(0));
    OGRFeatureDefn *defn = layer->GetLayerDefn();
    QCOMPARE(defn->GetFieldCount(), 1);
    QCOMPARE(QString(defn->GetFieldDefn(0)->GetNameRef()), QString("sampleId"));
    QCOMPARE(defn->GetFieldDefn(0)->GetType(), OFTString);
    QCOMPARE(defn->GetFieldDefn(0)->GetWidth(), 32);
    const OGRSpatialReference *srs = layer->GetSpatialRef();
    if (projection.isEmpty()) {
      QVERIFY(!srs);
    } else {
      QVERIFY(srs);
      // EPSG:32650 is WGS 84 / UTM zone 50N, so the geographic base is 4326 and the projected name
      // contains "50N".
      QCOMPARE(srs->GetEPSGGeogCS(), 4326);
      QCOMPARE(QString(srs->GetAttrValue("PROJCS")).contains("50N"), true);
    }
  }

  void tagsTheLastSample() {
    classifySampleFile file = made("tag");
    // On a file with no records there is nothing to tag, so the result is NoMatch.
    QCOMPARE(file.tagLast(1), Tag::NoMatch);  // nothing appended yet
    QStringList expected;
    // Eleven records make the last FID 10, a two-digit filter value; the categories cycle 1, 2, 3.
    for (int i = 0; i < 11; ++i) {
      append(file.path(), square(i * 20, 0));
      const int category = i % 3 + 1;
      long long matches = -1;
      // matches reports how many records the tag touched, which is one every time.
      QCOMPARE(file.tagLast(category, &matches), Tag::Tagged);
      QCOMPARE(matches, 1LL);
      expected << QString::number(category);
    }
    // the eleventh record is found by the filter FID =10; the others keep theirs
    QCOMPARE(ids(file), expected);
    // A missing file reports NotOpened, which is kept apart from NoMatch.
    QCOMPARE(classifySampleFile(dir.filePath("missing.shp")).tagLast(1), Tag::NotOpened);
  }

  void deleteRenumbersLaterCategories_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<int>("position");
    QTest::addColumn<QStringList>("after");
    // position is zero-based: 1 removes category "2". {1,2,3,2,1,3} drops both "2" records to give
    // {1,3,1,3}, then "3" becomes "2", giving {1,2,1,2}.
    QTest::newRow("middle category")
        << QStringList{"1", "2", "3", "2", "1", "3"} << 1 << QStringList{"1", "2", "1", "2"};
    // position 9 is category "10". {1,10,11,10,1} drops both "10" records, then "11" becomes "10",
    // giving {1,10,1}, while "1" stays.
    QTest::newRow("tenth category keeps first and renumbers eleventh")
        << QStringList{"1", "10", "11", "10", "1"} << 9 << QStringList{"1", "10", "1"};
    // Category "2" has no records, yet deleting it still renumbers "3" to "2".
    QTest::newRow("category without samples")
        << QStringList{"1", "3", "3"} << 1 << QStringList{"1", "2", "2"};
    QTest::newRow("last category") << QStringList{"1", "2"} << 1 << QStringList{"1"};
    QTest::newRow("every sample") << QStringList{"1", "1"} << 0 << QStringList{};
    // Records with no id are kept untouched: deleting "1" from {"",2,1} gives {"",2}, and "2" then
    // becomes "1".
    QTest::newRow("untagged samples stay")
        << QStringList{"", "2", "1"} << 0 << QStringList{"", "1"};
  }
  void deleteRenumbersLaterCategories() {
    QFETCH(QStringList, before);
    QFETCH(int, position);
    QFETCH(QStringList, after);
    // The data tag with its spaces removed gives each row its own file, e.g. "dellastcategory".
    classifySampleFile file = made(QStringLiteral("del%1").arg(QTest::currentDataTag()).remove(' '));
    for (int i = 0; i < before.size(); ++i)
      append(file.path(), square(i * 20, 0), before[i].isEmpty() ? QString() : before[i]);
    QVERIFY(file.deleteCategory(position));
    QCOMPARE(ids(file), after);
    // After the delete the FIDs run from 0 with no gaps.
    QCOMPARE(fids(file), consecutive(after.size()));
  }

  // After a delete renumbers the FIDs, the next appended record must still be the one tagLast
  // finds, not an older record.
  void samplesAfterDeleteAreTaggedOnTheirOwnRecord() {
    classifySampleFile file = made("afterdelete");
    for (const char *id : {"1", "2", "1", "2"}) {
      append(file.path(), square(0, 0));
      QCOMPARE(file.tagLast(QByteArray(id).toInt()), Tag::Tagged);
    }
    // Deleting "1" from {1,2,1,2} leaves {2,2}, renumbered to {1,1}; the new record then gets "2".
    QVERIFY(file.deleteCategory(0));
    append(file.path(), square(50, 50));
    QCOMPARE(file.tagLast(2), Tag::Tagged);
    QCOMPARE(ids(file), (QStringList{"1", "1", "2"}));
    QCOMPARE(fids(file), consecutive(3));
  }

  void deleteOnMissingFile() {
    QVERIFY(!classifySampleFile(dir.filePath("none_sample.shp")).deleteCategory(0));
    // On a missing file empty() reports failure as well.
    QVERIFY(!classifySampleFile(dir.filePath("none_sample.shp")).empty());
  }

  void emptyKeepsTheSchema() {
    classifySampleFile file = made("empty");
    // empty() also succeeds on a file that has no records yet.
    QVERIFY(file.empty());  // an empty file stays as it is
    for (int i = 0; i < 3; ++i) append(file.path(), square(i, i), "1");
    QVERIFY(file.empty());
    QVERIFY(file.records().isEmpty());
    // With the three tagged records gone, the next append gets FID 0; the field and spatial
    // reference are checked to survive.
    append(file.path(), square(0, 0));
    QCOMPARE(fids(file), consecutive(1));
    orvo::GdalDatasetPtr ds = orvo::openVector(file.path());
    QCOMPARE(ds->GetLayer(0)->GetLayerDefn()->GetFieldCount(), 1);
    QVERIFY(ds->GetLayer(0)->GetSpatialRef());
  }

  void checkBeforeRun() {
    // The results checked here are NotOpened for a missing file, NoFeature for a file with no
    // records, and Ok once a tagged polygon exists.
    QCOMPARE(classifySampleFile(dir.filePath("nofile.shp")).check(), Check::NotOpened);
    classifySampleFile file = made("check");
    QCOMPARE(file.check(), Check::NoFeature);
    append(file.path(), square(0, 0), "1");
    QCOMPARE(file.check(), Check::Ok);
    const QString lines = orvo::test::makeShapefile(
        dir.filePath("lines.shp"), wkbLineString, {{"sampleId", OFTString, 32}},
        {{"LINESTRING (0 0,1 1)", {"1"}}});
    // A line layer fails as NotPolygon even though it has a valid sampleId.
    QCOMPARE(classifySampleFile(lines).check(), Check::NotPolygon);
    classifySampleFile noGeometry = made("nogeom");
    append(noGeometry.path(), QString(), "1");
    // In a polygon file, a record without geometry also gives NotPolygon.
    QCOMPARE(noGeometry.check(), Check::NotPolygon);
  }

  void readGroupsByFirstOccurrence() {
    classifySampleFile file = made("read");
    append(file.path(), square(0, 0), "2");
    append(file.path(), QString(), "1");  // no geometry: skipped
    append(file.path(), "POLYGON ((0 0,30 0,30 30,0 30,0 0),(10 10,20 10,20 20,10 20,10 10))",
           "1");
    append(file.path(), square(40, 40), "2");
    append(file.path(), square(60, 60));  // never tagged: a group of its own
    QVector<QString> groupIds;
    QVector<QVector<QPolygonF>> polygons;
    {
      // The encoding holds for the read only: the process-wide setting stays.
      const orvo::test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
      // Read with GB2312 inside a block where SHAPE_ENCODING is ISO-8859-1; the next check shows
      // the read leaves that setting as it found it.
      QCOMPARE(file.read(groupIds, polygons, "GB2312"), Read::Ok);
      QCOMPARE(QString(CPLGetConfigOption("SHAPE_ENCODING", "unset")), QString("ISO-8859-1"));
    }
    // Groups follow first appearance: "2" (records 0 and 3), then "1", then "" for the untagged
    // square; the record without geometry adds nothing.
    QCOMPARE(groupIds, (QVector<QString>{"2", "1", ""}));
    QCOMPARE(polygons.size(), 3);
    QCOMPARE(polygons[0].size(), 2);
    // The second polygon of group "2" is the square at (40, 40).
    QCOMPARE(polygons[0][1].first(), QPointF(40, 40));
    // only the exterior ring of the polygon with a hole, closing point included
    QCOMPARE(polygons[1].size(), 1);
    // Four corners plus the repeated closing point make five points.
    QCOMPARE(polygons[1][0].size(), 5);
    QCOMPARE(polygons[1][0].first(), polygons[1][0].last());
    // distinctIds gives the same first-appearance order that read produced.
    QCOMPARE(file.distinctIds(), groupIds);
  }

  void readFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("expected");
    // two parts: a one-part multipolygon reads back from a shapefile as a polygon
    const QString multi = orvo::test::makeShapefile(
        dir.filePath("multi.shp"), wkbMultiPolygon, {{"sampleId", OFTString, 32}},
        {{"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", {"1"}}});
    const QString noField = orvo::test::makeShapefile(
        dir.filePath("nofield.shp"), wkbPolygon, {{"other", OFTString, 32}},
        {{square(0, 0), {"1"}}});
    const QString lowerCase = orvo::test::makeShapefile(
        dir.filePath("lowercase.shp"), wkbPolygon, {{"sampleid", OFTString, 32}},
        {{square(0, 0), {"1"}}});
    QTest::newRow("missing file") << dir.filePath("absent.shp") << int(Read::NotOpened);
    QTest::newRow("multipolygons only") << multi << int(Read::NoPolygon);
    QTest::newRow("no sampleId field") << noField << int(Read::NoField);
    // The field lookup is case-sensitive, so "sampleid" counts as a missing field.
    QTest::newRow("field name differs in case") << lowerCase << int(Read::NoField);
  }
  void readFailures() {
    QFETCH(QString, path);
    QFETCH(int, expected);
    QVector<QString> groupIds;
    QVector<QVector<QPolygonF>> polygons;
    QCOMPARE(int(classifySampleFile(path).read(groupIds, polygons)), expected);
    // On every failure both output lists stay empty.
    QVERIFY(groupIds.isEmpty());
    QVERIFY(polygons.isEmpty());
  }
};

ORVO_TEST_MAIN(TestClassifySampleFile)
#include "test_classifysamplefile.moc"
