// The encoding shapefile texts are read in: what openVector is asked for, on
// whatever thread it runs, whatever the process-wide SHAPE_ENCODING says at
// the time (the map library rewrites it on the GUI thread while workers read).
#include <QDir>
#include <QTemporaryDir>
#include <QTextCodec>
#include <future>

#include <cpl_conv.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
#include "density_ca/zonegrowthmodel.h"
#include "support/fixtures.h"
#include "support/processoption.h"
#include "support/testmain.h"

namespace {

// What a reader hands back, and the thread-local SHAPE_ENCODING left on the
// thread it ran on ("<none>" when none is set).
struct Read {
  QList<QByteArray> texts;
  QByteArray leftOnThread;
};

QByteArray threadLocalEncoding() {
  const char *value = CPLGetThreadLocalConfigOption("SHAPE_ENCODING", nullptr);
  return value ? QByteArray(value) : QByteArray("<none>");
}

// The field "FID" of every feature of the first layer of what openVector
// opens at path with the encoding asked.
Read readThroughOpenVector(const QString &path, const QByteArray &encoding) {
  Read read;
  {
    orvo::GdalDatasetPtr ds = orvo::openVector(path, false, encoding.constData());
    OGRLayer *layer = ds && ds->GetLayerCount() > 0 ? ds->GetLayer(0) : nullptr;
    if (layer) {
      layer->ResetReading();
      while (OGRFeatureUniquePtr f{layer->GetNextFeature()})
        read.texts << QByteArray(f->GetFieldAsString("FID"));
    }
  }
  read.leftOnThread = threadLocalEncoding();
  return read;
}

Read readThroughZoneReader(const QString &zones, const QString &raster) {
  Read read;
  for (const ZoneSample &s :
       CZoneGrowthModel::readZoneSamples(orvo::localPath(zones), orvo::localPath(raster)))
    read.texts << s.zoneId;
  read.leftOnThread = threadLocalEncoding();
  return read;
}

}  // namespace

class TestVectorEncoding : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString zones, folder, raster;
  // The texts of the fixture as stored: UTF-8 bytes, one Latin and one CJK.
  const QList<QByteArray> stored{QString::fromUtf8("S\u00fcd").toUtf8(),
                                 QString::fromUtf8("\u5317\u533a").toUtf8()};

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    const auto write = [this](const QString &path) {
      // The texts' own bytes go into the attribute table.
      const CPLConfigOptionSetter asStored("SHAPE_ENCODING", "", false);
      return orvo::test::makeShapefile(
          path, wkbPolygon, {{QStringLiteral("FID"), OFTString, 16}},
          {{"POLYGON ((0 0,40 0,40 30,0 30,0 0))", {QString::fromUtf8(stored[0])}},
           {"POLYGON ((50 0,90 0,90 30,50 30,50 0))", {QString::fromUtf8(stored[1])}}});
    };
    zones = write(dir.filePath("zones.shp"));
    // A folder of shapefiles, whose layers GDAL opens when they are first asked for.
    QVERIFY(QDir(dir.path()).mkdir("folder"));
    folder = dir.filePath("folder");
    QVERIFY(!write(folder + "/zones.shp").isEmpty());
    orvo::test::RasterLayout layout;
    layout.width = 10;
    layout.height = 4;
    layout.type = GDT_Float32;
    layout.geoTransform = {{0.0, 10.0, 0.0, 40.0, 0.0, -10.0}};
    raster = orvo::test::makeRaster(dir.filePath("density.tif"), layout);
    QVERIFY(!zones.isEmpty() && !raster.isEmpty());
    const QByteArray table = orvo::test::readAll(dir.filePath("zones.dbf"));
    QVERIFY(table.contains(stored[0]) && table.contains(stored[1]));
  }

  void textsInTheEncodingAsked_data() {
    QTest::addColumn<bool>("worker");
    QTest::addColumn<bool>("zoneReader");
    QTest::addColumn<bool>("inFolder");
    QTest::addColumn<QByteArray>("encoding");  // asked of openVector
    QTest::newRow("openVector") << false << false << false << QByteArray();
    QTest::newRow("openVector on a worker") << true << false << false << QByteArray();
    QTest::newRow("folder on a worker") << true << false << true << QByteArray();
    QTest::newRow("Windows-1252 asked on a worker")
        << true << false << false << QByteArray("CP1252");
    QTest::newRow("zone reader on a worker") << true << true << false << QByteArray();
  }

  // The process-wide value is another encoding all along: each reader gets
  // the texts in the encoding it asked for ("" as stored), and nothing stays
  // set on its thread.
  void textsInTheEncodingAsked() {
    QFETCH(bool, worker);
    QFETCH(bool, zoneReader);
    QFETCH(bool, inFolder);
    QFETCH(QByteArray, encoding);
    QList<QByteArray> expected = stored;
    if (!encoding.isEmpty()) {
      QTextCodec *codec = QTextCodec::codecForName(encoding);
      QVERIFY(codec);
      for (QByteArray &text : expected) text = codec->toUnicode(text).toUtf8();
    }

    const orvo::test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
    const auto read = [&] {
      return zoneReader ? readThroughZoneReader(zones, raster)
                        : readThroughOpenVector(inFolder ? folder : zones, encoding);
    };
    const Read r = worker ? std::async(std::launch::async, read).get() : read();
    QCOMPARE(r.texts, expected);
    QCOMPARE(r.leftOnThread, QByteArray("<none>"));
    QCOMPARE(QByteArray(CPLGetConfigOption("SHAPE_ENCODING", "")), QByteArray("ISO-8859-1"));
  }
};

ORVO_TEST_MAIN(TestVectorEncoding)
#include "test_vectorencoding.moc"
