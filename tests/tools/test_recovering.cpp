/*
 * Tests recovering density values from class rasters. CDensityRecovery averages a floating density
 * raster for each Byte class code, skipping no-data cells. It then writes Float64 rasters in which
 * each cell takes its class's mean, or -1. recoveringThread runs this over a list of files,
 * emitting one sig_process per file with its index and success, and one sig_finished at the end.
 * The window test drives the form through scripted dialogs and checks both the table and the file
 * written.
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
#include "tools/recoveringdiscretedata.h"
#include "tools/recoveringthread.h"

using namespace orvo;
using Values = std::vector<double>;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// 3 columns x 2 lines unless the values say otherwise.
QString grid(const QTemporaryDir &dir, const QString &name, GDALDataType type, Values values,
             std::optional<double> noData, int width = 3, int bands = 1) {
  test::RasterLayout layout;
  layout.type = type;
  layout.width = width;
  // The height follows from the value count, so the values must fill whole rows. Only band 1
  // receives values.
  layout.height = int(values.size()) / width;
  layout.bands = bands;
  layout.values = {std::move(values)};
  layout.noData = noData;
  return test::makeRaster(dir.filePath(name), layout);
}

// The pair of the examples: class 2 holds densities 10, 20 and a missing
// cell, class 1 holds 5 and 7, class 3 only a missing cell.
struct Pair {
  QString density, discrete;
};
Pair makePair(const QTemporaryDir &dir) {
  return {grid(dir, "density.tif", GDT_Float32, {10, 20, -9999, 5, 7, -9999}, -9999.0),
          grid(dir, "classes.tif", GDT_Byte, {2, 2, 2, 1, 1, 3}, 255.0)};
}

struct Run {
  QVector<bool> rows;
  int finished = 0;
};
// Runs the worker and blocks until its thread ends. If a sig_process index arrives out of order,
// an empty Run is returned, whose zero finished count then fails the caller's comparisons.
Run runWorker(const Pair &pair, const QVector<QString> &files, const QString &outDir) {
  recoveringThread worker;
  worker.setInputFiles(pair.density, pair.discrete, files);
  worker.setOutputDir(outDir);
  QSignalSpy process(&worker, &CBatchWorker::sig_process);
  QSignalSpy finished(&worker, QOverload<>::of(&CBatchWorker::sig_finished));
  worker.start();
  worker.wait();
  Run r;
  for (int i = 0; i < process.count(); ++i) {
    if (process[i][0].toInt() != i) return {};
    r.rows << process[i][1].toBool();
  }
  r.finished = finished.count();
  return r;
}

}  // namespace

class TestRecovering : public QObject {
  Q_OBJECT

 private slots:
  void classMeansLeaveOutMissingDensities() {
    QTemporaryDir dir;
    const Pair pair = makePair(dir);
    CDensityRecovery recovery;
    QVERIFY(recovery.calculateClassMeans(pair.density, pair.discrete));
    // In the order first met; class 3 has no density at all and no entry.
    QCOMPARE(recovery.classMeans(), (QVector<QPointF>{{2, 15}, {1, 6}}));
    // Missing densities are stored as -1 in the density grid; cell (0, 2) held -9999.
    QCOMPARE(recovery.densityGrid().rows(), 2);
    QCOMPARE(recovery.densityGrid().cols(), 3);
    QCOMPARE(recovery.densityGrid()(0, 2), -1.0);
    QCOMPARE(recovery.discreteGrid()(1, 2), 3.0);
  }

  void listedRastersTakeTheMeans() {
    QTemporaryDir dir;
    const Pair pair = makePair(dir);
    // Another size, a code without a mean (4) and its own no-data value (9).
    const QString other = grid(dir, "sim.tif", GDT_Byte, {1, 4, 2, 9}, 9.0, 2);
    const QString bad = grid(dir, "float.tif", GDT_Float32, {1, 2, 1, 2, 1, 2}, std::nullopt);
    QDir(dir.path()).mkdir("out");
    const QString out = dir.filePath("out");
    const Run r = runWorker(pair, {pair.discrete, bad, other}, out);
    // A class raster that is not Byte is refused; the others go on.
    QCOMPARE(r.rows, (QVector<bool>{true, false, true}));
    QCOMPARE(r.finished, 1);
    // Class 3 has no mean, so its cell gets -1, the output's no-data value. The classes 2, 2, 2,
    // 1, 1, 3 become 15, 15, 15, 6, 6, -1.
    QCOMPARE(test::readRaster(out + "/recovering_classes.tif"), (Values{15, 15, 15, 6, 6, -1}));
    // Code 4 has no mean and 9 is this raster's no-data value; both come out as -1. The grid is 2
    // wide, unlike the 3-wide pair.
    QCOMPARE(test::readRaster(out + "/recovering_sim.tif"), (Values{6, -1, 15, -1}));
    QVERIFY(!QFile::exists(out + "/recovering_float.tif"));

    auto ds = openRaster(out + "/recovering_sim.tif");
    auto src = openRaster(other);
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Float64);
    QCOMPARE(noDataValue(ds->GetRasterBand(1)), -1.0);
    double gi[6], go[6];
    QVERIFY(src->GetGeoTransform(gi) == CE_None && ds->GetGeoTransform(go) == CE_None);
    // The output copies the listed raster's geotransform and projection, not those of the density
    // pair.
    QCOMPARE(Values(go, go + 6), Values(gi, gi + 6));
    QCOMPARE(QString(ds->GetProjectionRef()), QString(src->GetProjectionRef()));
  }

  void outputLayout() {
    QTemporaryDir dir;
    const Pair pair = makePair(dir);
    CDensityRecovery recovery;
    QVERIFY(recovery.calculateClassMeans(pair.density, pair.discrete));
    // Without a projection the origin Y becomes -(height * pixel height).
    test::RasterLayout bare;
    bare.width = 2;
    bare.height = 4;
    bare.projection.clear();
    bare.values = {{1, 2, 1, 2, 1, 2, 1, 2}};
    const QString noProj = test::makeRaster(dir.filePath("noproj.tif"), bare);
    QVERIFY(recovery.recoverDensityData(noProj, dir.filePath("a.tif")));
    auto a = openRaster(dir.filePath("a.tif"));
    double gt[6];
    QVERIFY(a->GetGeoTransform(gt) == CE_None);
    // With the fixture's pixel height of -30 and 4 lines, -(4 * -30) gives 120.
    QCOMPARE(Values(gt, gt + 6), (Values{500000.0, 30.0, 0.0, 120.0, 0.0, -30.0}));
    // Three Byte bands: only band 1 could be recovered, so nothing is written.
    const QString three = grid(dir, "three.tif", GDT_Byte, {1, 2, 1, 2, 1, 2}, std::nullopt, 3, 3);
    QVERIFY(!recovery.recoverDensityData(three, dir.filePath("b.tif")));
    QVERIFY(!QFile::exists(dir.filePath("b.tif")));
    // Unusable files to recover.
    const QString one = grid(dir, "one.tif", GDT_Byte, {1, 2, 1, 2, 1, 2}, std::nullopt, 3, 1);
    QVERIFY(!recovery.recoverDensityData(dir.filePath("missing.tif"), dir.filePath("c.tif")));
    // A missing input and an output in a folder that does not exist both return false.
    QVERIFY(!recovery.recoverDensityData(one, dir.filePath("no/such/dir/d.tif")));
  }

  void unusablePair_data() {
    QTest::addColumn<QString>("case_");
    QTest::newRow("density of another size") << "size";
    QTest::newRow("density not floating") << "int16";
    QTest::newRow("classes not Byte") << "float classes";
    QTest::newRow("density missing") << "missing";
    QTest::newRow("pair without geotransform") << "no geotransform";
  }
  void unusablePair() {
    QFETCH(QString, case_);
    QTemporaryDir dir;
    Pair pair = makePair(dir);
    if (case_ == "size")
      pair.density = grid(dir, "d2.tif", GDT_Float64, {1, 2, 3, 4}, std::nullopt, 2);
    else if (case_ == "int16")
      pair.density = grid(dir, "d3.tif", GDT_Int16, {1, 2, 3, 4, 5, 6}, std::nullopt);
    else if (case_ == "float classes")
      pair.discrete = grid(dir, "c2.tif", GDT_Float32, {2, 2, 2, 1, 1, 3}, std::nullopt);
    else if (case_ == "missing")
      pair.density = dir.filePath("gone.tif");
    else {
      test::RasterLayout layout;
      layout.width = 3;
      layout.height = 2;
      layout.hasGeoTransform = false;
      layout.type = GDT_Float32;
      pair.density = test::makeRaster(dir.filePath("d4.tif"), layout);
      layout.type = GDT_Byte;
      pair.discrete = test::makeRaster(dir.filePath("c4.tif"), layout);
    }
    const QString listed = grid(dir, "sim.tif", GDT_Byte, {1, 2, 3, 1, 2, 3}, std::nullopt);
    // Each row spoils one side of the pair, so no means can be computed. Every listed file then
    // fails, while sig_finished is still sent once.
    const Run r = runWorker(pair, {listed, listed}, dir.path());
    QCOMPARE(r.rows, (QVector<bool>{false, false}));
    QCOMPARE(r.finished, 1);
    QVERIFY(!QFile::exists(dir.filePath("recovering_sim.tif")));
  }

  void nanNoDataAndEmptyList() {
    QTemporaryDir dir;
    // NaN is the no-data value here. The NaN cell must still be left out, so class 5 averages 4
    // and 8 to 6, and class 7 averages three 1s to 1.
    const QString density = grid(dir, "d.tif", GDT_Float64, {kNaN, 4, 8, 1, 1, 1}, kNaN);
    const QString classes = grid(dir, "c.tif", GDT_Byte, {5, 5, 5, 7, 7, 7}, std::nullopt);
    CDensityRecovery recovery;
    QVERIFY(recovery.calculateClassMeans(density, classes));
    QCOMPARE(recovery.classMeans(), (QVector<QPointF>{{5, 6}, {7, 1}}));
    // No file listed: the table is still built, and only the end is reported.
    const Run r = runWorker({density, classes}, {}, dir.path());
    QVERIFY(r.rows.isEmpty());
    QCOMPARE(r.finished, 1);
  }

  void windowPickersAndRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    // While guard lives, dialogs are answered from p's queues: files for single pickers and
    // fileLists for multi-file pickers. Every message shown is recorded in messages.
    test::ScopedPrompt guard(&p);
    recoveringDiscreteData w;
    auto &ui = w.form();
    QCOMPARE(w.windowTitle(), QString("Recover Discrete Data"));
    QVERIFY(!ui.lineEdit->isReadOnly() && !ui.lineEdit_2->isReadOnly());
    QVERIFY(ui.lineEdit_3->isReadOnly());
    const Pair pair = makePair(dir);
    ui.pushButton->click();  // cancelled
    QVERIFY(p.messages.isEmpty());
    p.files << pair.discrete;  // a Byte raster is no density
    ui.pushButton->click();
    QCOMPARE(p.messages.last().text, QString("The density data is invalid!"));
    QVERIFY(ui.lineEdit->text().isEmpty());
    p.files << pair.density;
    ui.pushButton_2->click();
    QCOMPARE(p.messages.last().text, QString("The land-use data is invalid!"));
    // Each picker takes the next queued file, so pushButton gets the density and pushButton_2 gets
    // the class raster.
    p.files << pair.density << pair.discrete;
    ui.pushButton->click();
    ui.pushButton_2->click();
    QCOMPARE(ui.lineEdit->text(), pair.density);
    QCOMPARE(ui.lineEdit_2->text(), pair.discrete);
    QCOMPARE(p.fileCaptions.last(), QString("Open raster file"));

    const int before = p.messages.size();
    ui.pushButton_5->click();  // no output directory
    QCOMPARE(p.messages.size(), before + 1);
    QCOMPARE(p.messages.last().text, QString("Please check the parameter settings!"));
    // pushButton_4 lists the class raster to recover, and pushButton_3 takes the output folder
    // from files.
    p.fileLists << QStringList{pair.discrete};
    ui.pushButton_4->click();
    p.files << dir.path();
    ui.pushButton_3->click();
    ui.pushButton_5->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isRunning(), orvo::test::kPatienceMs);
    // A successful run adds no message. Row 0 reads True and its name cell turns green.
    QCOMPARE(p.messages.size(), before + 1);
    QCOMPARE(ui.tableWidget->item(0, 6)->text(), QString("True"));
    QCOMPARE(ui.tableWidget->item(0, 0)->background().color(), QColor(Qt::green));
    QCOMPARE(test::readRaster(dir.filePath("recovering_classes.tif")),
             (Values{15, 15, 15, 6, 6, -1}));
  }
};

ORVO_TEST_MAIN(TestRecovering)
#include "test_recovering.moc"
