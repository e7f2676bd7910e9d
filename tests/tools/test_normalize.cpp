/*
 * Exercises the per-band normalizer three ways: the static CRasterNormalizer::normalizeRaster on
 * one-row rasters built by makeInput, the normalizeThread batch worker over several files, and the
 * KESTA::normalize window driven through a scripted prompt. The data rows expect each valid cell
 * to be divided by its own band's maximum, with no-data cells (NaN, or within 1e-6 of the no-data
 * value) left as they are. Integer inputs come out as Float64, while Float32 and Float64 keep
 * their type. A failing input must return false and leave no output, and a failure inside a batch
 * must not stop the files after it.
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/normalize.h"
#include "tools/normalizethread.h"

using namespace orvo;
using Values = std::vector<double>;
// QTest::addColumn and QFETCH need these two types registered with Qt's meta-type system.
Q_DECLARE_METATYPE(std::vector<Values>)
Q_DECLARE_METATYPE(std::optional<double>)

namespace {

// Used both as cell data and as a no-data value in the rows below.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Builds a raster one row high whose width is the length of the first band, so bands must be
// non-empty and every band must have that same length.
QString makeInput(const QTemporaryDir &dir, const QString &name, GDALDataType type,
                  std::vector<Values> bands, std::optional<double> noData) {
  test::RasterLayout layout;
  layout.type = type;
  layout.width = int(bands[0].size());
  layout.height = 1;
  layout.bands = int(bands.size());
  layout.values = std::move(bands);
  layout.noData = noData;
  return test::makeRaster(dir.filePath(name), layout);
}

// Equal, with NaN equal to NaN.
bool sameValues(const Values &a, const Values &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

}  // namespace

class TestNormalize : public QObject {
  Q_OBJECT

 private slots:
  void eachBandByItsMaximum_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<std::vector<Values>>("bands");
    QTest::addColumn<std::optional<double>>("noData");
    QTest::addColumn<int>("outType");
    QTest::addColumn<std::vector<Values>>("expected");
    const double third = 1.0 / 3.0;
    QTest::newRow("Float64 keeps the full quotient")
        << int(GDT_Float64) << std::vector<Values>{{1, 3, -9999, 1.5}}
        << std::optional<double>(-9999.0) << int(GDT_Float64)
        << std::vector<Values>{{third, 1, -9999, 0.5}};
    // The expected third is rounded through float because a Float32 input stays single precision
    // in the output.
    QTest::newRow("Float32 rounds to single precision")
        << int(GDT_Float32) << std::vector<Values>{{1, 3, -9999}} << std::optional<double>(-9999.0)
        << int(GDT_Float32) << std::vector<Values>{{double(float(third)), 1, -9999}};
    // No-data 0 stays 0 and 3 / 6 gives 0.5; the output widens to Float64 so the fractions
    // survive.
    QTest::newRow("Byte is written as Float64")
        << int(GDT_Byte) << std::vector<Values>{{0, 1, 3, 6}} << std::optional<double>(0.0)
        << int(GDT_Float64) << std::vector<Values>{{0, 1.0 / 6.0, 0.5, 1}};
    // With no no-data the maximum is -2, so -10 / -2 = 5 and -5 / -2 = 2.5: a negative maximum
    // flips signs instead of keeping results within [0, 1].
    QTest::newRow("Int16 negative values")
        << int(GDT_Int16) << std::vector<Values>{{-10, -2, -5}} << std::optional<double>()
        << int(GDT_Float64) << std::vector<Values>{{5, 1, 2.5}};
    // 1 is no-data and stays 1, and 3e9 / 4e9 = 0.75; the inputs are above the signed 32-bit
    // range.
    QTest::newRow("UInt32 large values")
        << int(GDT_UInt32) << std::vector<Values>{{4000000000.0, 1, 3000000000.0}}
        << std::optional<double>(1.0) << int(GDT_Float64)
        << std::vector<Values>{{1, 1, 0.75}};
    // Band 1's no-data value stands for every band.
    QTest::newRow("bands by their own maxima")
        << int(GDT_Float32) << std::vector<Values>{{2, 4, -1}, {10, -1, 40}, {-1, -1, -1}}
        << std::optional<double>(-1.0) << int(GDT_Float32)
        << std::vector<Values>{{0.5, 1, -1}, {0.25, -1, 1}, {-1, -1, -1}};
    QTest::newRow("NaN no-data keeps NaN cells")
        << int(GDT_Float64) << std::vector<Values>{{kNaN, 2, 8}} << std::optional<double>(kNaN)
        << int(GDT_Float64) << std::vector<Values>{{kNaN, 0.25, 1}};
    // 5.0000005 is 5e-7 from the no-data value 5, so it stays undivided; only 10, the maximum,
    // becomes 1.
    QTest::newRow("cells within 1e-6 of no-data stay")
        << int(GDT_Float64) << std::vector<Values>{{5.0000005, 10, 5}} << std::optional<double>(5.0)
        << int(GDT_Float64) << std::vector<Values>{{5.0000005, 1, 5}};
  }
  void eachBandByItsMaximum() {
    QFETCH(int, type);
    QFETCH(std::vector<Values>, bands);
    QFETCH(std::optional<double>, noData);
    QFETCH(int, outType);
    QFETCH(std::vector<Values>, expected);
    QTemporaryDir dir;
    const QString in = makeInput(dir, "in.tif", GDALDataType(type), bands, noData);
    const QString out = dir.filePath("out.tif");
    QVERIFY(CRasterNormalizer::normalizeRaster(in, out));
    auto ds = openRaster(out);
    QVERIFY(ds);
    QCOMPARE(ds->GetRasterCount(), int(bands.size()));
    for (int b = 1; b <= ds->GetRasterCount(); ++b) {
      GDALRasterBand *band = ds->GetRasterBand(b);
      QCOMPARE(int(band->GetRasterDataType()), outType);
      const double nd = noDataValue(band);
      // nd is wrapped in one-element vectors so the NaN rule of sameValues applies. An input
      // without no-data must yield kUnsetNoData.
      QVERIFY(sameValues({nd}, {noData.value_or(kUnsetNoData)}));
      const Values got = test::readRaster(out, b);
      // sameValues is used instead of QCOMPARE because vector equality fails on NaN cells.
      if (!sameValues(got, expected[size_t(b - 1)]))
        QFAIL(qPrintable(QString("band %1 differs").arg(b)));
    }
    // All six geotransform terms and the projection string must pass through unchanged.
    double gi[6], go[6];
    auto src = openRaster(in);
    QVERIFY(src->GetGeoTransform(gi) == CE_None && ds->GetGeoTransform(go) == CE_None);
    QCOMPARE(Values(go, go + 6), Values(gi, gi + 6));
    QCOMPARE(QString(ds->GetProjectionRef()), QString(src->GetProjectionRef()));
  }

  // Four inputs that must fail: no geotransform, a complex band type, a missing input file, and an
  // output inside a directory that does not exist.
  void unusableInputs() {
    QTemporaryDir dir;
    test::RasterLayout bare;
    bare.hasGeoTransform = false;
    QVERIFY(!CRasterNormalizer::normalizeRaster(test::makeRaster(dir.filePath("bare.tif"), bare),
                                                dir.filePath("o1.tif")));
    test::RasterLayout complex;
    complex.type = GDT_CInt16;
    QVERIFY(!CRasterNormalizer::normalizeRaster(
        test::makeRaster(dir.filePath("complex.tif"), complex), dir.filePath("o2.tif")));
    QVERIFY(!CRasterNormalizer::normalizeRaster(dir.filePath("missing.tif"),
                                                dir.filePath("o3.tif")));
    QVERIFY(!CRasterNormalizer::normalizeRaster(test::makeRaster(dir.filePath("ok.tif"), {}),
                                                dir.filePath("no/such/o4.tif")));
    // A failed call must not leave a partial output behind.
    for (const char *name : {"o1.tif", "o2.tif", "o3.tif"}) QVERIFY(!QFile::exists(dir.filePath(name)));
  }

  void workerGoesOnAfterAFailure() {
    QTemporaryDir dir;
    const QString a = makeInput(dir, "a.tif", GDT_Float32, {{1, 2}}, -9999.0);
    const QString b = dir.filePath("missing.tif");
    const QString c = makeInput(dir, "c.png.tif", GDT_Byte, {{2, 4}}, std::nullopt);
    normalizeThread worker;
    worker.setInputFiles(QString(), {a, b, c});
    worker.setOutputDir(dir.path());
    // sig_process fires once per file, carrying the success flag as argument 1.
    QSignalSpy process(&worker, &CBatchWorker::sig_process);
    QSignalSpy finished(&worker, QOverload<>::of(&CBatchWorker::sig_finished));
    worker.start();
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QCOMPARE(process.count(), 3);
    // The missing middle file reports false, and the files on both sides still succeed.
    QCOMPARE(process[1][1].toBool(), false);
    QVERIFY(process[0][1].toBool() && process[2][1].toBool());
    QCOMPARE(finished.count(), 1);
    // Outputs are named "normalize_" plus the whole input file name, so "c.png.tif" keeps both of
    // its suffixes.
    QCOMPARE(test::readRaster(dir.filePath("normalize_a.tif")), (Values{0.5, 1}));
    QCOMPARE(test::readRaster(dir.filePath("normalize_c.png.tif")), (Values{0.5, 1}));
  }

  // pushButton adds files from the scripted file dialog, pushButton_2 picks the output directory
  // from it, and pushButton_3 starts the run.
  void windowRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    KESTA::normalize w;
    auto &ui = w.form();
    QCOMPARE(w.windowTitle(), QString("Normalize"));
    QCOMPARE(ui.groupBox->title(), QString("Pending Files"));
    ui.pushButton_3->click();  // empty table
    QCOMPARE(p.messages.last().text, QString("Please check the parameter settings!"));
    const QString a = makeInput(dir, "a.tif", GDT_Float64, {{1, 4}}, -9999.0);
    const QString bad = test::writeText(dir.filePath("bad.tif"), "no raster");
    p.fileLists << QStringList{a, bad};
    ui.pushButton->click();
    QCOMPARE(ui.tableWidget->rowCount(), 2);
    ui.pushButton_3->click();  // no output directory
    // A run without an output directory adds a second prompt.
    QCOMPARE(p.messages.size(), 2);
    p.files << dir.path();
    ui.pushButton_2->click();
    ui.pushButton_3->click();
    // The run button is disabled while the background run lasts, and QTRY polls until it is
    // enabled again.
    QVERIFY(!ui.pushButton_3->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(ui.pushButton_3->isEnabled(), orvo::test::kPatienceMs);
    // The finished run adds no message, even though bad.tif failed.
    QCOMPARE(p.messages.size(), 2);
    // Column 6 holds each file's result and column 3 is coloured green for success and gray for
    // failure.
    QCOMPARE(ui.tableWidget->item(0, 6)->text(), QString("True"));
    QCOMPARE(ui.tableWidget->item(0, 3)->background().color(), QColor(Qt::green));
    QCOMPARE(ui.tableWidget->item(1, 6)->text(), QString("False"));
    QCOMPARE(ui.tableWidget->item(1, 3)->background().color(), QColor(Qt::gray));
    QCOMPARE(test::readRaster(dir.filePath("normalize_a.tif")), (Values{0.25, 1}));
  }
};

ORVO_TEST_MAIN(TestNormalize)
#include "test_normalize.moc"
