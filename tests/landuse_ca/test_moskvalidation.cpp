// CMoskCAModel::validateResult on small maps made by the test: the scores it
// returns, the lines it prints, and the maps it refuses.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <cstdio>

#include "landuse_ca/moskcamodel.h"
#include "moskfixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

// Registers RasterLayout with Qt's meta-type system so that refusedMaps_data can use it as a data
// column and refusedMaps can QFETCH it.
Q_DECLARE_METATYPE(RasterLayout)

namespace {

// Every map in these tests is 4 by 2 with one band and 255 as no-data, and the eight values fill
// that band. Callers change the width, pixel type or band count afterwards to build the maps that
// must be refused.
RasterLayout codes(const std::vector<double> &values) {
  RasterLayout layout;
  layout.width = 4;
  layout.height = 2;
  layout.values = {values};
  layout.noData = 255;
  return layout;
}

}  // namespace

// The temporary directory lives as long as the test object, so every test writes its rasters into
// it under fixed names.
class TestMoskValidation : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void scoresAndPrintedLines() {
    // start 1 1 1 1 2 2 2 255; reference 2 2 1 1 2 3 2 1; simulated
    // 1 2 3 1 2 1 3 1: A=1 (cell 0), B=1 (cell 1), C=1 (cell 5), D=2 (2, 6);
    // the last cell holds the start map's no-data value and counts nowhere.
    const QString start = orvo::test::makeRaster(dir.filePath("s.tif"), codes({1, 1, 1, 1, 2, 2, 2, 255}));
    const QString reference = orvo::test::makeRaster(dir.filePath("r.tif"), codes({2, 2, 1, 1, 2, 3, 2, 1}));
    const QString simulated = orvo::test::makeRaster(dir.filePath("m.tif"), codes({1, 2, 3, 1, 2, 1, 3, 1}));
    CMoskCAModel engine;
    mosktest::ConsoleCapture console(engine);
    // The scores start at -1 so that an unwritten one would show.
    double fom = -1, pa = -1, ua = -1;
    QVERIFY(engine.validateResult(QFile::encodeName(start), QFile::encodeName(simulated),
                                  QFile::encodeName(reference), fom, pa, ua));
    // With A=1, B=1, C=1 and D=2, the expected values equal B/(A+B+C+D)=1/5, B/(A+B+C)=1/3 and
    // B/(B+C+D)=1/4.
    QCOMPARE(fom, 1.0 / 5);
    QCOMPARE(pa, 1.0 / 3);
    QCOMPARE(ua, 1.0 / 4);
    const QString text = console.text();
    // This sentence is matched verbatim, spacing included. The other counts below are matched only
    // by their prefix.
    QVERIFY2(text.contains("A = 1, A denotes parcel that remains unchanged in simulation while "
                           "in ground-truth the parcel  has changed.\n"),
             qPrintable(text));
    // PA is printed with six significant digits. For Kappa only the label is checked, not its
    // value.
    for (const char *line : {"B = 1, ", "C = 1, ", "D = 2, ", "FoM 0.2\n", "PA 0.333333",
                             "UA 0.25\n", "Kappa "})
      QVERIFY2(text.contains(line), line);
  }

  void refusedMaps_data() {
    QTest::addColumn<RasterLayout>("simulated");
    RasterLayout floats = codes({1, 1, 1, 1, 1, 1, 1, 1});
    floats.type = GDT_Float32;
    RasterLayout twoBands = codes({1, 1, 1, 1, 1, 1, 1, 1});
    twoBands.bands = 2;
    RasterLayout wider = codes({1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
    wider.width = 5;
    QTest::newRow("Float32") << floats;
    QTest::newRow("two bands") << twoBands;
    QTest::newRow("another size") << wider;
  }
  // The start map also serves as the reference, so only the simulated map is at fault. The engine
  // must print exactly one error line, record an error text and leave all three scores at -1.
  void refusedMaps() {
    QFETCH(RasterLayout, simulated);
    const QString start = orvo::test::makeRaster(dir.filePath("s.tif"), codes({1, 1, 1, 1, 2, 2, 2, 2}));
    const QString map = orvo::test::makeRaster(dir.filePath("bad.tif"), simulated);
    CMoskCAModel engine;
    mosktest::ConsoleCapture console(engine);
    double fom = -1, pa = -1, ua = -1;
    QVERIFY(!engine.validateResult(QFile::encodeName(start), QFile::encodeName(map),
                                   QFile::encodeName(start), fom, pa, ua));
    QCOMPARE(console.text(), QString("Error Tiff Format !\n"));
    QVERIFY(!engine.lastError().isEmpty());
    QCOMPARE(fom, -1.0);
    QCOMPARE(pa, -1.0);
    QCOMPARE(ua, -1.0);
  }
};

ORVO_TEST_MAIN(TestMoskValidation)
#include "test_moskvalidation.moc"
