// The step-wise window's input checks: the start and reference rasters and
// the presence of both parameter files, each finding a stamped log line.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

// Start and reference rasters (5 x 3, codes 1 to 3), both parameter files
// named; a case changes what it needs before the files are written.
struct Setup {
  RasterLayout start, reference;
  bool writeStart = true;
  QString caFile = QStringLiteral("ca.xml"), pgFile = QStringLiteral("pg.xml");
  Setup() {
    start.values = {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}};
    reference = start;
  }
};
using Change = std::function<void(Setup &)>;

// "E text" for a red line, "W text" for an orange one; the stamp is checked
// and dropped.
QStringList findings(const QTextBrowser *log) {
  static const QRegularExpression line(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> (.*)\\. ?$"));
  QStringList out;
  for (const auto &l : orvo::test::logLines(log)) {
    const auto m = line.match(l.text);
    if (!m.hasMatch()) return {QStringLiteral("unstamped: ") + l.text};
    const QString kind = l.colour == QColor(0xFF, 0, 0)         ? QStringLiteral("E ")
                         : l.colour == QColor(0xFF, 0x9C, 0x24) ? QStringLiteral("W ")
                                                                  : QStringLiteral("? ");
    out << kind + m.captured(1);
  }
  return out;
}

}  // namespace

Q_DECLARE_METATYPE(Change)

class TestStepWiseInputs : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  int cases = 0;

 private slots:
  void checks_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");
    QTest::addColumn<bool>("ok");

    auto codes = [](RasterLayout &r, std::vector<double> v) { r.values = {v}; };
    const std::vector<double> c123{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    const std::vector<double> c1234{1, 2, 3, 4, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    const std::vector<double> c124{1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};

    QTest::newRow("both rasters fit") << Change([](Setup &) {}) << QStringList{} << true;
    QTest::newRow("start does not open")
        << Change([](Setup &s) { s.writeStart = false; }) << QStringList{"E open failed!"} << false;
    QTest::newRow("Int16 with three bands: the type first") << Change([](Setup &s) {
      s.start.type = GDT_Int16;
      s.start.bands = 3;
    }) << QStringList{"E The type of Land Use Data is not GByte!"} << false;
    QTest::newRow("start with two bands")
        << Change([](Setup &s) { s.start.bands = 2; })
        << QStringList{"E The nums of Land Use Data band is error!"} << false;
    QTest::newRow("reference not Byte")
        << Change([](Setup &s) { s.reference.type = GDT_Float32; })
        << QStringList{"E The type of Land Use Data Reference is not GByte!"} << false;
    QTest::newRow("reference 100 x 200, start 100 x 201") << Change([](Setup &s) {
      s.start.width = s.reference.width = 100;
      s.start.height = 201;
      s.reference.height = 200;
      s.start.values = {std::vector<double>(100 * 201, 1)};
      s.reference.values = {std::vector<double>(100 * 200, 1)};
    }) << QStringList{"E The size of land use datas is inconsistent!"} << false;
    QTest::newRow("{1,2,3} vs {1,2,3,4}, same projection")
        << Change([=](Setup &s) { codes(s.reference, c1234); })
        << QStringList{"E The nums of land use datas type are inconsistent!"} << false;
    QTest::newRow("{1,2,3} vs {1,2,3,4}, other projection: a warning") << Change([=](Setup &s) {
      codes(s.reference, c1234);
      s.reference.projection = QStringLiteral("EPSG:4326");
    }) << QStringList{"W The projection of land use datas is inconsistent!"} << true;
    QTest::newRow("{1,2,3} vs {1,2,4}")
        << Change([=](Setup &s) {
             codes(s.start, c123);
             codes(s.reference, c124);
           })
        << QStringList{"E The Types of land use datas are inconsistent!"} << false;
    QTest::newRow("no-data 255 and cells of 200 in both") << Change([](Setup &s) {
      s.start.noData = s.reference.noData = 255;
      s.start.values = {std::vector<double>(15, 200)};
      s.start.values[0][3] = 255;
      s.reference.values = {std::vector<double>(15, 200)};
    }) << QStringList{} << true;
    QTest::newRow("no CA parameter file")
        << Change([](Setup &s) { s.caFile.clear(); }) << QStringList{"E Incomplete parameters!"}
        << false;
    QTest::newRow("no Pg parameter file")
        << Change([](Setup &s) { s.pgFile.clear(); }) << QStringList{"E Incomplete parameters!"}
        << false;
    QTest::newRow("a raster error comes before the files") << Change([](Setup &s) {
      s.start.bands = 2;
      s.caFile.clear();
    }) << QStringList{"E The nums of Land Use Data band is error!"} << false;
  }
  void checks() {
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    QFETCH(bool, ok);
    Setup setup;
    change(setup);
    const QString sub = dir.filePath(QString::number(++cases));
    QDir().mkpath(sub);
    const QString start = sub + "/start.tif", reference = sub + "/reference.tif";
    if (setup.writeStart) QVERIFY(!orvo::test::makeRaster(start, setup.start).isEmpty());
    QVERIFY(!orvo::test::makeRaster(reference, setup.reference).isEmpty());

    orvo::test::StepWiseSession s;
    s.pick(s.ui.pushButtonLandUse, start);
    s.pick(s.ui.pushButtonReference, reference);
    if (!setup.caFile.isEmpty()) s.w.getCAModelFile(setup.caFile);
    if (!setup.pgFile.isEmpty()) s.w.getPgModelFile(setup.pgFile);
    s.p.messages.clear();
    QCOMPARE(s.w.checkInputs(), ok);
    QCOMPARE(findings(s.ui.textBrowser), expected);
    QVERIFY(s.p.messages.isEmpty());
  }
};

ORVO_TEST_MAIN(TestStepWiseInputs)
#include "test_stepwiseinputs.moc"
