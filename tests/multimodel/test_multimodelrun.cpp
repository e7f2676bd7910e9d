// The multi-model run: file names, coupling drivers, full runs of land-use
// and density models on a small county, refusals before the first round and
// the files a failed run leaves.
#include <QCloseEvent>
#include <QPointer>
#include <QDirIterator>
#include <QThread>
#include <cmath>

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>

#include "density_ca/densitycathread.h"
#include "multimodel/roundfiles.h"
#include "parameters/multicamodelparas.h"
#include "runfixture.h"
#include "support/snapshot.h"
#include "support/testmain.h"

namespace mm = orvo::multimodel;
using orvo::test::RunFixture;
using orvo::test::RunSession;

namespace {

// Names under dir, sub-directories as "Name/" followed by their files.
QStringList tree(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    it.next();
    out << QDir(dir).relativeFilePath(it.filePath()) + (it.fileInfo().isDir() ? "/" : "");
  }
  out.sort();
  return out;
}

// The lines the run writes itself (worker lines left out).
QStringList runLines(const QStringList &texts) {
  static const QRegularExpression own(
      "^(RED )?(CA parameter|CA model|Orvo model|Iteration \\d+ of Model|The |Cannot )");
  return texts.filter(own);
}

// Puts a layer of raster on canvas 0 as the results display does.
QPointer<QgsRasterLayer> showOnFirstCanvas(multiMoskByStepWiseModel &w, const QString &raster) {
  auto *layer = new QgsRasterLayer(raster, QStringLiteral("shown"), QStringLiteral("gdal"));
  w.mapCanvases[0]->setLayers({layer});
  w.resultLayers.resize(w.mapCanvases.size());
  w.resultLayers[0] << layer;
  return layer;
}

}  // namespace

class TestMultiModelRun : public QObject {
  Q_OBJECT

 private slots:
  // The names of the worked example (model 0 land use, model 1 density, two
  // rounds of N = 3) and the drivers of three models over three rounds.
  void fileNames() {
    const QString d = QStringLiteral("/o");
    QCOMPARE(mm::extractPath(d, 0, 0), QStringLiteral("/o/Extract_0_0.tif"));
    QCOMPARE(mm::pgPath(d, 1, 1), QStringLiteral("/o/Pg_1_1.tif"));
    QCOMPARE(mm::roundDirectory(d, 1, 0), QStringLiteral("/o/Iteration2_Model1"));
    QCOMPARE(mm::iterationRasterPath(d, 0, 1, 3), QStringLiteral("/o/Iteration1_Model2/3.tif"));
    QCOMPARE(mm::roundResultPath(d, 2, 1), QStringLiteral("/o/Vy_2_1.tif"));
    QCOMPARE(mm::couplingPath(d, 1, 0), QStringLiteral("/o/Vy_1_0_normalize.tif"));

    const QStringList expected{
        // round 1, model 0 and model 1
        "/o/Extract_0_0.tif", "/o/Pg_0_0.tif", "/o/Iteration1_Model1/1.tif",
        "/o/Iteration1_Model1/2.tif", "/o/Iteration1_Model1/3.tif",
        "/o/Iteration1_Model1/LanduseResult.tif", "/o/Vy_1_0.tif", "/o/Pg_0_1.tif",
        "/o/Iteration1_Model2/1.tif", "/o/Iteration1_Model2/2.tif", "/o/Iteration1_Model2/3.tif",
        "/o/Iteration1_Model2/Neighbor.tif", "/o/Iteration1_Model2/OP.tif", "/o/Vy_1_1.tif",
        // round 2: the coupling rasters, then both stages
        "/o/Vy_1_0_normalize.tif", "/o/Vy_1_1_normalize.tif", "/o/Extract_1_0.tif",
        "/o/Pg_1_0.tif", "/o/Iteration2_Model1/1.tif", "/o/Iteration2_Model1/2.tif",
        "/o/Iteration2_Model1/3.tif", "/o/Iteration2_Model1/LanduseResult.tif", "/o/Vy_2_0.tif",
        "/o/Pg_1_1.tif", "/o/Iteration2_Model2/1.tif", "/o/Iteration2_Model2/2.tif",
        "/o/Iteration2_Model2/3.tif", "/o/Iteration2_Model2/Neighbor.tif",
        "/o/Iteration2_Model2/OP.tif", "/o/Vy_2_1.tif"};
    QCOMPARE(mm::runFiles(d, 2, {true, false}, 3), expected);

    const QStringList own{"/in/a.tif", "/in/b.tif"};
    QCOMPARE(mm::stageDrivers(own, d, 0, 3), own);
    for (int r = 1; r <= 2; ++r) {
      QStringList drivers = own;
      for (int j = 0; j < 3; ++j) drivers << QStringLiteral("/o/Vy_%1_%2_normalize.tif").arg(r).arg(j);
      QCOMPARE(mm::stageDrivers(own, d, r, 3), drivers);
    }
  }

  // One land-use model, two rounds of two iterations: exactly the round
  // files, four FoM values, the run's lines in order, no worker left, the
  // random colours given before the first round.
  void oneLandUseModel() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"MOSK"}, 2, 2);
    QStringList drivers;
    s.w.preparePgWorker = [seed = s.w.preparePgWorker, &drivers](calculatePgThread &t) {
      drivers << t.drivingFiles().join('|');
      seed(t);
    };
    s.w.show();
    bool closedDuringRun = true;
    s.w.prepareCaWorker = [seed = s.w.prepareCaWorker, &s, &closedDuringRun](moskModelThread &t) {
      closedDuringRun = s.w.close();
      seed(t);
    };
    const QPointer<QgsRasterLayer> previous = showOnFirstCanvas(s.w, f.file("start.tif"));
    s.ui.pushButton_9->click();
    QVERIFY2(s.redTexts().isEmpty(), qPrintable(s.redTexts().join('\n')));
    QVERIFY(previous.isNull());
    // The display replaced the earlier layer by this run's result.
    QCOMPARE(s.w.mapCanvases[0]->layers().size(), 1);
    QVERIFY(s.w.mapCanvases[0]->layers()[0]->source().endsWith(QStringLiteral("Vy_2_0.tif")));
    QCOMPARE(tree(f.out),
             (QStringList{"Extract_0_0.tif", "Extract_1_0.tif", "Iteration1_Model1/",
                          "Iteration1_Model1/1.tif", "Iteration1_Model1/2.tif",
                          "Iteration1_Model1/LanduseResult.tif", "Iteration2_Model1/",
                          "Iteration2_Model1/1.tif", "Iteration2_Model1/2.tif",
                          "Iteration2_Model1/LanduseResult.tif", "Pg_0_0.tif", "Pg_1_0.tif",
                          "Vy_1_0.tif", "Vy_1_0_normalize.tif", "Vy_2_0.tif"}));
    QCOMPARE(mosktest::readCodes(f.output("Vy_2_0.tif")),
             mosktest::readCodes(f.output("Iteration2_Model1/2.tif")));
    QCOMPARE(s.w.modelFoMs.size(), 1);
    QCOMPARE(s.w.modelFoMs[0].size(), 4);
    QCOMPARE(s.w.modelPAs[0].size(), 4);
    QCOMPARE(s.w.modelUAs[0].size(), 4);
    QVERIFY(s.w.modelMAPEs[0].isEmpty());
    for (double v : s.w.modelFoMs[0]) QVERIFY(std::isfinite(v));
    QCOMPARE(runLines(s.logTexts()),
             (QStringList{"CA parameter reading...", "CA parameter checking...",
                          "CA model initializing...", "Orvo model initializing...",
                          "Iteration 1 of Model 1...", "Iteration 2 of Model 1..."}));
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
    QCOMPARE(s.w.currentRound, 2);
    QVERIFY(s.w.isEnabled());
    QVERIFY(!closedDuringRun);
    QVERIFY(s.w.isVisible());
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.w.models.size(), 1);
    QCOMPARE(s.w.models[0]->moskParas.typeColors.size(), 3);
    for (const QColor &c : s.w.models[0]->moskParas.typeColors) QVERIFY(c.isValid());
    const QString own = f.drivers.join('|');
    QCOMPARE(drivers, (QStringList{own, own + '|' + f.output("Vy_1_0_normalize.tif")}));
    orvo::test::snapshot(&s.w, "multimodel_after_run");
  }

  // A density model before a land-use model, two rounds of two iterations:
  // the worked example's files, each model's series in its own lists, the
  // round-2 drivers ending with both coupling rasters.
  void densityThenLandUse() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"DensityCA", "MOSK"}, 2, 2);
    QStringList drivers;
    s.w.preparePgWorker = [seed = s.w.preparePgWorker, &drivers](calculatePgThread &t) {
      drivers << t.drivingFiles().join('|');
      seed(t);
    };
    QStringList densityStarts;
    s.w.prepareDensityWorker = [&](densityCAThread &t) {
      // The set-up the stage gives the worker; every round starts from the
      // start density (200 at the top-left cell).
      densityStarts << QStringLiteral("%1:%2:%3:%4:%5:%6:%7:%8:%9")
                           .arg(s.w.currentModel)
                           .arg(t.outputDir().section('/', -1))
                           .arg(t.iterationRounds())
                           .arg(t.runMode())
                           .arg(t.probabilityWindowSize())
                           .arg(t.defaultMaxDensity())
                           .arg(t.attenuationFactor())
                           .arg(t.initialDensityGrid()(0, 0))
                           .arg(t.zoneModel() != nullptr);
      QStringList centres;
      for (const densityCAThread::UrbanCenter &c : t.urbanCenterList())
        centres << QStringLiteral("%1 %2 %3 %4").arg(c.mapX, 0, 'f', 0).arg(c.mapY, 0, 'f', 0)
                       .arg(c.density).arg(c.id);
      densityStarts << centres.join(',');
    };
    s.ui.pushButton_9->click();
    QVERIFY2(s.redTexts().isEmpty(), qPrintable(s.redTexts().join('\n')));
    const QStringList files = tree(f.out);
    for (const char *name :
         {"Pg_0_0.tif", "Pg_0_1.tif", "Pg_1_0.tif", "Pg_1_1.tif", "Extract_0_1.tif",
          "Extract_1_1.tif", "Vy_1_0.tif", "Vy_1_1.tif", "Vy_2_0.tif", "Vy_2_1.tif",
          "Vy_1_0_normalize.tif", "Vy_1_1_normalize.tif", "Iteration1_Model1/2.tif",
          "Iteration1_Model1/Neighbor.tif", "Iteration1_Model1/OP.tif",
          "Iteration2_Model1/2.tif", "Iteration1_Model2/2.tif", "Iteration2_Model2/2.tif"})
      QVERIFY2(files.contains(name), qPrintable(name));
    QVERIFY(files.filter(QRegularExpression("^Extract_\\d_0")).isEmpty());
    QVERIFY(files.filter(QRegularExpression("^Vy_2_\\d_normalize")).isEmpty());
    QCOMPARE(s.w.modelMAPEs[0].size(), 4);
    QCOMPARE(s.w.modelRMSEs[0].size(), 4);
    QVERIFY(s.w.modelFoMs[0].isEmpty());
    QCOMPARE(s.w.modelFoMs[1].size(), 4);
    QVERIFY(s.w.modelMAPEs[1].isEmpty());
    QVERIFY(s.w.modelRMSEs[1].isEmpty());
    const QString centres =
        "500015 3999985 1000 0,500045 3999925 1001 1,500075 3999865 1002 2,"
        "500105 3999805 1003 3,500135 3999745 1004 4";
    QCOMPARE(densityStarts, (QStringList{"0:Iteration1_Model1:2:2:3:100000:0.005:200:1", centres,
                                         "0:Iteration2_Model1:2:2:3:100000:0.005:200:1", centres}));
    QCOMPARE(drivers.size(), 4);
    const QString coupling =
        '|' + f.output("Vy_1_0_normalize.tif") + '|' + f.output("Vy_1_1_normalize.tif");
    QCOMPARE(drivers[0], f.drivers.join('|'));
    QCOMPARE(drivers[2], f.drivers.join('|') + coupling);
    QCOMPARE(drivers[3], f.drivers.join('|') + coupling);
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
    // Both density rounds start from the start density: the round results
    // differ only through the growth probability.
    QVERIFY(!orvo::test::readRaster(f.output("Vy_2_0.tif")).empty());
  }

  // Refusals before the first round: a box, nothing created, only the first
  // lines; a failed validation leaves the previous results untouched.
  void refusals_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("boxes");
    QTest::addColumn<QStringList>("lines");
    const QStringList first{"CA parameter reading...", "CA parameter checking..."};
    QTest::newRow("NULL in Pg Params of row 2")
        << "null" << QStringList{"Please check the CA paras file!"} << first;
    QTest::newRow("empty output directory")
        << "output" << QStringList{"Please check the save path!"} << first;
    QTest::newRow("validation refuses a model")
        << "validation" << QStringList{}
        << (first + QStringList{"CA model initializing...", "RED The value of Density Data needs to be greater than 0."});
  }
  void refusals() {
    QFETCH(QString, failure);
    QFETCH(QStringList, boxes);
    QFETCH(QStringList, lines);
    RunFixture f;
    RunSession s;
    s.setModels(f, {"MOSK", "DensityCA"}, 1, 1);
    if (failure == "null")
      s.ui.tableWidget->setItem(1, 2, new QTableWidgetItem(QStringLiteral("NULL")));
    if (failure == "output") s.w.outputDir.clear();
    if (failure == "validation") {
      orvo::test::RasterLayout bad;
      bad.width = bad.height = orvo::test::kSide;
      bad.type = GDT_Float32;
      bad.values = {std::vector<double>(size_t(bad.width * bad.height), -5.0)};
      orvo::test::makeRaster(f.file("density.tif"), bad);
    }
    // What a previous run left.
    s.w.modelFoMs = {{0.5}, {}};
    s.w.modelMAPEs = {{}, {12.0}};
    s.ui.tableWidget_2->setColumnCount(2);
    s.ui.tableWidget_2->setRowCount(3);
    s.ui.tableWidget_2->setItem(0, 0, new QTableWidgetItem("1"));
    s.ui.textBrowser->clear();
    const QPointer<QgsRasterLayer> previous = showOnFirstCanvas(s.w, f.file("start.tif"));

    s.ui.pushButton_9->click();
    QVERIFY(!previous.isNull());
    QCOMPARE(s.w.mapCanvases[0]->layers().size(), 1);
    QCOMPARE(s.messageTexts(), boxes);
    QCOMPARE(s.logTexts(), lines);
    QVERIFY(tree(f.out).isEmpty());
    QCOMPARE(s.w.modelFoMs, (QVector<QVector<double>>{{0.5}, {}}));
    QCOMPARE(s.w.modelMAPEs, (QVector<QVector<double>>{{}, {12.0}}));
    QCOMPARE(s.ui.tableWidget_2->rowCount(), 3);
    QVERIFY(s.ui.tableWidget_2->item(0, 0));
    QCOMPARE(s.w.models.size(), failure == "validation" ? 2 : 0);
  }

  // A second run into the same directory whose growth probability fails:
  // no file of the first run (nor its side file) is left under any name of
  // the run, the run ends
  // with a red line and the log names the stage.
  void secondRunPgFails() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"MOSK", "DensityCA"}, 2, 1);
    s.ui.pushButton_9->click();
    QVERIFY2(s.redTexts().isEmpty(), qPrintable(s.redTexts().join('\n')));
    const QStringList names = mm::runFiles(f.out, 2, {true, false}, 1);
    for (const QString &path : names)
      if (QFileInfo::exists(path)) {
        orvo::test::writeText(path, "first run");
        orvo::test::writeText(path + ".aux.xml", "first run");  // its statistics
      }

    orvo::pg::PgParameters pg;
    pg.drivingFiles = f.drivers;
    pg.sampleFile = f.sample;
    pg.learner = 2;  // trains nothing
    orvo::pg::savePgParameters(f.landUsePg, pg);
    s.ui.textBrowser->clear();
    s.ui.pushButton_9->click();
    QStringList left;
    for (const QString &path : names)
      for (const QString &file : {path, path + ".aux.xml"})
        if (QFileInfo::exists(file) && orvo::test::readAll(file) == "first run") left << file;
    QVERIFY2(left.isEmpty(), qPrintable(left.join('\n')));
    QVERIFY(QFileInfo::exists(f.output("Extract_0_0.tif")));
    QVERIFY(!QFileInfo::exists(f.output("Pg_0_0.tif")));
    QVERIFY(!QFileInfo::exists(f.output("Vy_1_0.tif")));
    QCOMPARE(s.redTexts().last(),
             QStringLiteral("RED The growth probability of model 1 in round 1 was not written!"));
    QCOMPARE(runLines(s.logTexts()).filter("Iteration "), QStringList{"Iteration 1 of Model 1..."});
    QVERIFY(s.w.isEnabled());
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
  }

  // An iteration raster that cannot be scored shows its box and adds NaN;
  // the other iterations keep their scores.
  void failedScoreIsNaN() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"MOSK"}, 1, 3);
    const auto seed = s.w.prepareCaWorker;
    s.w.prepareCaWorker = [&](moskModelThread &t) {
      seed(t);
      QObject::connect(
          &t, &moskModelThread::sig_process, &t,
          [&f](QString, int i) {
            if (i == 3) orvo::test::writeText(f.output("Iteration1_Model1/2.tif"), "not a raster");
          },
          Qt::DirectConnection);
    };
    s.ui.pushButton_9->click();
    QVERIFY2(s.redTexts().isEmpty(), qPrintable(s.redTexts().join('\n')));
    QCOMPARE(s.messageTexts(), QStringList{"The land-use data is Invalid!"});
    const QVector<QVector<double>> *lists[] = {&s.w.modelFoMs, &s.w.modelPAs, &s.w.modelUAs};
    for (const auto *list : lists) {
      QCOMPARE((*list)[0].size(), 3);
      QVERIFY(std::isfinite((*list)[0][0]));
      QVERIFY(std::isnan((*list)[0][1]));
      QVERIFY(std::isfinite((*list)[0][2]));
    }
    QVERIFY(QFileInfo::exists(f.output("Vy_1_0.tif")));
  }
};

ORVO_TEST_MAIN(TestMultiModelRun)
#include "test_multimodelrun.moc"
