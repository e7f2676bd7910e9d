#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

#include <cpl_conv.h>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/processoption.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

double logistic(double a, double b, double c, double d) {
  return a / (1.0 + (a / b - 1.0) * std::exp(-c * d));
}

QByteArray sumText(const std::vector<double> &values) {
  double sum = 0;
  for (double v : values) sum += double(float(v));  // as stored in a Float32 raster
  char text[64];
  std::snprintf(text, sizeof text, "%.17g", sum);
  return text;
}

}  // namespace

class TestGdalFirstUse : public QObject {
  Q_OBJECT

 private slots:
  // Fresh processes whose first use of GDAL comes from eight threads opening
  // rasters and a shapefile at the same moment, and from the zone growth
  // model reading both dates on threads of its own: every run ends normally
  // and reads what was written, attribute texts as stored.
  void freshProcessesFromManyThreads() {
    QTemporaryDir dir;
    // 20 x 10 cells of 10 map units; zone "0" holds columns 0 to 9, zone "1"
    // columns 10 to 19; t2 = t1 + a logistic change of its own in each zone.
    std::vector<double> t1(200), t2(200);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 20; ++c) {
        const size_t i = size_t(r * 20 + c);
        const int k = r * 10 + c % 10;
        t1[i] = double(float(c < 10 ? 0.1 + 4.9 * k / 99.0 : 0.5 + 19.5 * k / 99.0));
        t2[i] = t1[i] + (c < 10 ? logistic(2.0, 0.5, 1.0, t1[i]) : logistic(50.0, 5.0, 0.5, t1[i]));
      }
    test::RasterLayout layout;
    layout.width = 20;
    layout.height = 10;
    layout.type = GDT_Float32;
    layout.geoTransform = {{0.0, 10.0, 0.0, 100.0, 0.0, -10.0}};
    layout.values = {t1};
    QVERIFY(!test::makeRaster(dir.filePath("t1.tif"), layout).isEmpty());
    layout.values = {t2};
    QVERIFY(!test::makeRaster(dir.filePath("t2.tif"), layout).isEmpty());
    const QString south = QString::fromUtf8("S\u00fcd"), north = QString::fromUtf8("\u5317\u533a");
    {
      // The texts' own bytes go into the attribute table.
      const CPLConfigOptionSetter asStored("SHAPE_ENCODING", "", false);
      QVERIFY(!test::makeShapefile(
                 dir.filePath("zones.shp"), wkbPolygon,
                 {{QStringLiteral("FID"), OFTString, 8}, {QStringLiteral("name"), OFTString, 20}},
                 {{"POLYGON ((0 10,90 10,90 100,0 100,0 10))", {"0", south}},
                  {"POLYGON ((100 10,190 10,190 100,100 100,100 10))", {"1", north}}})
                 .isEmpty());
    }
    const QByteArray table = test::readAll(dir.filePath("zones.dbf"));
    QVERIFY(table.contains(south.toUtf8()) && table.contains(north.toUtf8()));

    QList<QByteArray> expected;
    for (int k = 0; k < 8; ++k)
      expected << QByteArray::number(k) + (k % 2 ? " t2.tif: 20 x 10, sum " + sumText(t2)
                                                 : " t1.tif: 20 x 10, sum " + sumText(t1)) +
                      "; zones.shp: " + south.toUtf8() + " " + north.toUtf8();
    expected << "fit ended"
             << "zone 0: 2 0.5 1"
             << "zone 1: 50 5 0.5";

    // 50 processes, four at a time: most of each one's time goes to loading
    // GDAL's libraries and registering its drivers.
    constexpr int kRuns = 50, kSideBySide = 4;
    for (int first = 0; first < kRuns; first += kSideBySide) {
      std::vector<std::unique_ptr<QProcess>> children;
      for (int run = first; run < std::min(first + kSideBySide, kRuns); ++run) {
        children.push_back(std::make_unique<QProcess>());
        children.back()->start(QStringLiteral(ORVO_GDAL_FIRST_USE), {dir.path()});
      }
      for (size_t k = 0; k < children.size(); ++k) {
        QProcess &child = *children[k];
        QVERIFY2(child.waitForFinished(test::kPatienceMs), qPrintable(child.errorString()));
        const QString how = QStringLiteral("run %1: exit status %2, code %3\n%4")
                                .arg(first + int(k))
                                .arg(int(child.exitStatus()))
                                .arg(child.exitCode())
                                .arg(QString::fromLocal8Bit(child.readAllStandardError()));
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 qPrintable(how));
        const QList<QByteArray> lines = child.readAllStandardOutput().trimmed().split('\n');
        QCOMPARE(lines, expected);
      }
    }
  }

  // Opening and creating files leaves the process-wide options alone, so a
  // value another thread is reading is never replaced under it.
  void openersWriteNoProcessWideOption() {
    QTemporaryDir dir;
    test::RasterLayout layout;
    const QString raster = test::makeRaster(dir.filePath("r.tif"), layout);
    const QString shapefile = test::makeShapefile(dir.filePath("p.shp"), wkbPoint,
                                                  {{QStringLiteral("name"), OFTString, 8}},
                                                  {{"POINT (1 2)", {"a"}}});
    QVERIFY(!raster.isEmpty() && !shapefile.isEmpty());
    const std::vector<std::pair<const char *, std::function<bool()>>> openers{
        {"setupGdal", [] { setupGdal(); return true; }},
        {"openRaster", [&] { return bool(openRaster(raster)); }},
        {"openRaster for update", [&] { return bool(openRaster(raster, true)); }},
        {"openVector", [&] { return bool(openVector(shapefile)); }},
        {"createGTiff", [&] { return bool(createGTiff(dir.filePath("new.tif"), 2, 2, 1, GDT_Byte)); }},
        {"singleBandDataType", [&] { return singleBandDataType(raster) == int(GDT_Byte); }},
    };
    for (const auto &[name, open] : openers) {
      bool opened = false;
      QString encoding, utf8Names;
      {
        // Back to the program's own set-up at the end of the scope.
        const test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
        const test::ProcessWideOption utf8("GDAL_FILENAME_IS_UTF8", "YES");
        opened = open();
        encoding = CPLGetConfigOption("SHAPE_ENCODING", "unset");
        utf8Names = CPLGetConfigOption("GDAL_FILENAME_IS_UTF8", "unset");
      }
      QVERIFY2(opened, name);
      QVERIFY2(encoding == "ISO-8859-1" && utf8Names == "YES",
               qPrintable(QStringLiteral("%1: %2, %3").arg(name, encoding, utf8Names)));
    }
  }
};

ORVO_TEST_MAIN(TestGdalFirstUse)
#include "test_gdalfirstuse.moc"
