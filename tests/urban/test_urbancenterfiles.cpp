/*
 * Tests the urban-centre file writers: the number text under both the "C" and a comma-decimal
 * numeric locale, the point shapefile, the CSV bytes, and the false results on paths that cannot
 * be written. initTestCase builds the comma locale once and puts LC_NUMERIC back to "C", so each
 * numberTexts row checks "C" first and then the switched locale. Every shapefile and CSV is
 * written into one temporary folder that all rows share, so file names keep the rows apart.
 */
#include <QFile>
#include <QTemporaryDir>
#include <clocale>
#include <cmath>
#include <limits>

#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/testmain.h"
#include "urban/urbancenterfiles.h"

using namespace orvo;

Q_DECLARE_METATYPE(QVector<QStringList>)

class TestUrbanCenterFiles : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Lives for the whole test case so each row can switch to it by name without building it again.
  std::unique_ptr<test::CommaDecimalLocale> comma;

 private slots:
  void initTestCase() {
    // Built once (it may compile a locale); the rows switch to it and back.
    comma = std::make_unique<test::CommaDecimalLocale>();
    // Sets "C" after the locale object is built, so each row's first comparison starts from the
    // "C" numeric locale.
    std::setlocale(LC_NUMERIC, "C");
  }

  // Six significant digits, exponent form from 1e6 and below 1e-4, never the
  // locale's decimal comma.
  void numberTexts_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << 502345.5 << "502346";
    QTest::newRow("trailing zeros dropped") << 12.5 << "12.5";
    QTest::newRow("seven digits rounded") << 123.45678 << "123.457";
    // 4000012 has seven digits, which is at or above 1e6, so it takes exponent form; six
    // significant digits round it to 4.00001.
    QTest::newRow("projected y of a million") << 4000012.0 << "4.00001e+06";
    QTest::newRow("small") << 0.00001234 << "1.234e-05";
    QTest::newRow("negative") << -73.98765 << "-73.9877";
    QTest::newRow("whole density") << 100000.0 << "100000";
    QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << "nan";
  }
  void numberTexts() {
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(urban::centerNumberText(value), text);
    // Same value and same text again, now under the decimal-comma locale, for the rest of the row.
    const test::NumericLocale switched(comma->name());
    QCOMPARE(urban::centerNumberText(value), text);
  }

  void shapefileHoldsThePointsInOrder_data() {
    QTest::addColumn<QVector<QPointF>>("points");
    QTest::newRow("empty") << QVector<QPointF>{};
    QTest::newRow("three") << QVector<QPointF>{{500010.5, 4000020.25}, {1, 2}, {-3.5, 0}};
  }
  void shapefileHoldsThePointsInOrder() {
    QFETCH(QVector<QPointF>, points);
    // The point count goes into the name ("c0_sample.shp", "c3_sample.shp"), so the two rows write
    // separate files in the shared folder.
    const QString path = dir.filePath(QStringLiteral("c%1_sample.shp").arg(points.size()));
    QVERIFY(urban::writeCenterShapefile(path, points));
    GdalDatasetPtr ds = openVector(path);
    QVERIFY(ds);
    QCOMPARE(ds->GetLayerCount(), 1);
    OGRLayer *layer = ds->GetLayer(0);
    QCOMPARE(wkbFlatten(layer->GetGeomType()), wkbPoint);
    // No spatial reference is written with the points.
    QVERIFY(!layer->GetSpatialRef());
    OGRFeatureDefn *defn = layer->GetLayerDefn();
    QCOMPARE(defn->GetFieldCount(), 1);
    QCOMPARE(QString(defn->GetFieldDefn(0)->GetNameRef()), QString("sampleId"));
    QCOMPARE(defn->GetFieldDefn(0)->GetType(), OFTString);
    QCOMPARE(defn->GetFieldDefn(0)->GetWidth(), 32);
    // Row "empty" expects a valid layer with zero features, not a failed write.
    QCOMPARE(layer->GetFeatureCount(), GIntBig(points.size()));
    for (int i = 0; i < points.size(); ++i) {
      // Shapefile feature ids start at 0, so feature i must be the i-th point given, which is what
      // checks the order. The unique_ptr owns the feature GetFeature returns.
      std::unique_ptr<OGRFeature> f(layer->GetFeature(i));
      QVERIFY(f);
      const OGRPoint *p = f->GetGeometryRef()->toPoint();
      QCOMPARE(p->getX(), points[i].x());
      QCOMPARE(p->getY(), points[i].y());
      // sampleId is created but left unset on every point.
      QVERIFY(!f->IsFieldSetAndNotNull(0));
    }
  }

  void shapefileFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("empty path") << QString();
    QTest::newRow("missing folder") << dir.filePath("missing/x_sample.shp");
  }
  void shapefileFailures() {
    QFETCH(QString, path);
    // One valid point, so the false result can only come from the path.
    QVERIFY(!urban::writeCenterShapefile(path, {{1, 2}}));
  }

  // No header, "," between the texts, LF after every line, no byte-order mark.
  void csvBytes_data() {
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty table") << QVector<QStringList>{} << QByteArray();
    QTest::newRow("rows") << QVector<QStringList>{{"502346", "4.00001e+06", "100000"},
                                                  {"-73.9877", "40.7128", "0"}}
                          << QByteArray("502346,4.00001e+06,100000\n-73.9877,40.7128,0\n");
    QTest::newRow("non-ASCII text stays UTF-8")
        << QVector<QStringList>{{QString::fromUtf8("\xC3\xA9"), "1", "2"}}
        << QByteArray("\xC3\xA9,1,2\n");
  }
  void csvBytes() {
    QFETCH(QVector<QStringList>, rows);
    QFETCH(QByteArray, bytes);
    const QString path = dir.filePath("centres.csv");
    // Fills the file with longer content first, so any old bytes a write left behind would show up
    // in the comparison; the empty table must leave an empty file.
    test::writeText(path, "an older and longer content\n\n\n");
    QVERIFY(urban::writeCenterCsv(path, rows));
    QCOMPARE(test::readAll(path), bytes);
  }

  void csvFailures_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("a folder") << dir.path();
    QTest::newRow("missing folder") << dir.filePath("missing/c.csv");
    // /dev/full opens but fails on write, so the writer has to report a failed write or flush, not
    // only a failed open. The row is added only where that device exists.
    if (QFile::exists("/dev/full")) QTest::newRow("device full") << "/dev/full";
  }
  void csvFailures() {
    QFETCH(QString, path);
    QVERIFY(!urban::writeCenterCsv(path, {{"1", "2", "3"}}));
  }
};

ORVO_TEST_MAIN(TestUrbanCenterFiles)
#include "test_urbancenterfiles.moc"
