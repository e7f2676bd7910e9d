// Files saved by the three parameter editors load into the model records with
// the values entered in the editors.
#include <QDir>
#include <QPointer>
#include <QTemporaryDir>

#include "inputs/setpgmodelparas.h"
#include "parameters/multicamodelparas.h"
#include "parameters/setcamodelparas.h"
#include "parameters/setdensitymodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QSpinBox>

using orvo::test::RasterLayout;
using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

// Each test drives one editor to a saved XML file, saves a growth-probability file with
// savePgFile, then has multiCAModelParas::loadModelParas read both files into the record named by
// the model string and compares it field by field.
class TestModelParasEditors : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // The working directory at start, put back by savePgFile after each call so that later relative
  // paths are not resolved inside "work".
  QString previousDir;
  // Path returned by makeRaster; initTestCase stops the run if it is empty.
  QString landUse;  // codes first seen 3, 1, 2

  // The growth-probability editor draws its sample CSV into "../" of the
  // working directory.
  QString savePgFile(int learner, int trees, int hidden, int restarts, QString *sample) {
    // Making "work" a subfolder of the temporary directory puts the editor's "../" at the
    // temporary directory itself, so the sample CSV stays inside it and is removed with it.
    QDir().mkpath(dir.filePath("work"));
    QDir::setCurrent(dir.filePath("work"));
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Held by a QPointer because the editor may delete itself on OK; the null check below and
    // delete of w.data() (a no-op on nullptr) both rely on that.
    QPointer<setPgModelParas> w = new setPgModelParas;
    w->setLandUseData(landUse);
    // Answer to the driving-factor dialog: two files, one with a name outside ASCII, which the
    // drivingFiles comparisons expect back unchanged.
    p.fileLists << QStringList{dir.filePath(QStringLiteral("坡度.tif")), dir.filePath("roads.tif")};
    w->form().drivingButton->click();
    w->form().learner->setCurrentIndex(learner);
    w->form().decisionTrees->setValue(trees);
    w->form().hiddenLayer->setValue(hidden);
    w->form().runningTimes->setValue(restarts);
    // The learner index is in the name, so the two tests (learners 1 and 0) write different files.
    const QString path = dir.filePath(QStringLiteral("pg_%1.xml").arg(learner));
    p.files << path;
    w->form().ok->click();
    *sample = w ? w->samplePath() : QString();
    delete w.data();
    QDir::setCurrent(previousDir);
    // An empty return tells the caller no file was written.
    return QFile::exists(path) ? path : QString();
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    previousDir = QDir::currentPath();
    RasterLayout three;
    // Fifteen cells on the default layout holding codes 1 to 3, met first in the order 3, 1, 2
    // that typeCodes is expected to keep.
    three.values = {{3, 1, 2, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3}};
    landUse = orvo::test::makeRaster(dir.filePath("three.tif"), three);
    QVERIFY(!landUse.isEmpty());
  }

  void landUseModel() {
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    QPointer<setCAModelParas> w = new setCAModelParas;
    Ui::setCAModelParas &ui = w->form();
    // Only the reference path is stored; the file need not exist for the comparison below.
    w->setLandUseData(landUse, dir.filePath("reference.tif"));
    ui.spinBox->setValue(5);
    ui.doubleSpinBox->setValue(0.75);
    ui.spinBox_2->setValue(300);
    ui.spinBox_3->setValue(12);
    // Consumed in order by the three double-clicks that open input dialogs: demand 2500 for column
    // 1, then the cells of tableWidget_4 and tableWidget_5. The cost-matrix double-clicks only
    // toggle and take no input.
    p.inputs << 2500 << 250.0 << 500.0;
    emit ui.tableWidget_2->cellDoubleClicked(0, 1);
    emit ui.tableWidget_4->cellDoubleClicked(0, 0);
    emit ui.tableWidget_5->cellDoubleClicked(0, 2);
    emit ui.tableWidget_3->cellDoubleClicked(0, 2);
    emit ui.tableWidget_3->cellDoubleClicked(2, 1);
    // Read before OK because the editor and its tables are deleted after saving.
    const auto entered = w->tables().lists(w->tables().codes());
    const QString ca = dir.filePath("landuse.xml");
    p.files << ca;
    ui.pushButton->click();
    delete w.data();
    QVERIFY(QFile::exists(ca));

    QString sample;
    // Learner 1, 60 trees, 9 hidden, 7 restarts, the values checked at the end of this test.
    const QString pg = savePgFile(1, 60, 9, 7, &sample);
    QVERIFY(!pg.isEmpty() && !sample.isEmpty());

    multiCAModelParas m;
    m.loadModelParas("MOSK", ca, pg, "Default");
    const moskModelParas &r = m.moskParas;
    QVERIFY(m.isMosk);
    QCOMPARE(r.initialFile, landUse);
    QCOMPARE(r.referenceFile, dir.filePath("reference.tif"));
    // Neither record path is set: no constraint raster was picked, and pgFile stays empty although
    // a growth-probability file was loaded.
    QVERIFY(r.constraintFile.isEmpty() && r.pgFile.isEmpty());
    QCOMPARE(r.typeCodes, (QVector<int>{3, 1, 2}));
    QCOMPARE(r.typeNames, (QVector<QString>{"Type 3", "Type 1", "Type 2"}));
    QVERIFY(r.typeColors.isEmpty());
    QCOMPARE(r.neighborhoodSize, 5);
    QCOMPARE(r.patchGenerate, 0.75);
    QCOMPARE(r.stepSize, 300);
    QCOMPARE(r.iterationRounds, 12);
    // Lists in the editor's ascending code order: 1, 2, 3.
    QCOMPARE(r.demand, entered.demand);
    // Demand 2500 sits at index 1, code 2, the column that was double-clicked; the other classes
    // stay 0.
    QCOMPARE(r.demand, (QVector<int>{0, 2500, 0}));
    QCOMPARE(r.neighborhoodWeights, entered.neighborWeights);
    QCOMPARE(r.dkWeights, entered.dkWeights);
    // Seed weights are not edited; each of the three classes holds 0.1.
    QCOMPARE(r.seedWeights, QVector<double>(3, 0.1));
    QCOMPARE(r.costLimits, entered.restraints);
    // The two cells toggled above, (0,2) and (2,1), appear as index pairs in click order.
    QCOMPARE(r.costLimits, (QVector<QPoint>{{0, 2}, {2, 1}}));
    QCOMPARE(r.drivingFiles,
             (QStringList{dir.filePath(QStringLiteral("坡度.tif")), dir.filePath("roads.tif")}));
    QCOMPARE(r.sampleFile, sample);
    QCOMPARE(r.learner, 1);
    QCOMPARE(r.decisionTrees, 60);
    QCOMPARE(r.hiddenLayer, 9);
    QCOMPARE(r.runningTimes, 7);
  }

  void densityModel() {
    RasterLayout floats;
    floats.width = 3;
    floats.height = 2;
    floats.type = GDT_Float32;
    floats.values = {{0.5, 1, 2, 3, 0, 0}};
    const QString density = orvo::test::makeRaster(dir.filePath("density.tif"), floats);
    // Four of the six reference cells are set to -9 and marked as no-data on the next line.
    floats.values = {{1.5, -9, 2.5, -9, -9, -9}};
    floats.noData = -9;
    const QString reference = orvo::test::makeRaster(dir.filePath("dref.tif"), floats);
    RasterLayout st;
    st.values = {{1, 2, 2, 255, 1, 1, 2, 255, 1, 1, 1, 1, 2, 2, 2}};
    // 255 appears twice in the state raster and is its no-data value.
    st.noData = 255;
    const QString state = orvo::test::makeRaster(dir.filePath("state.tif"), st);

    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    auto *w = new setDensityModelParas;
    Ui::setDensityModelParas &ui = w->form();
    // Queues one answer for the file dialog that button opens, then clicks it.
    const auto pick = [&](QPushButton *button, const QString &path) {
      p.files << path;
      button->click();
    };
    pick(ui.pushButton, density);
    pick(ui.pushButton_2, reference);
    pick(ui.pushButton_3, state);
    // Only the border path is stored; no shapefile is created.
    pick(ui.pushButton_5, dir.filePath("border.shp"));
    ui.spinBox_2->setValue(5);
    ui.doubleSpinBox->setValue(1234.5);
    ui.spinBox_3->setValue(3);
    ui.doubleSpinBox_2->setValue(0.012);
    // The iteration spin box keeps its default; reading it avoids hard-coding that value in the
    // comparison.
    const int rounds = ui.spinBox->value();
    const QString ca = dir.filePath("density_model.xml");
    // pushButton_6 is this editor's save: its dialog takes the queued path and writes the file.
    pick(ui.pushButton_6, ca);
    delete w;
    QVERIFY(QFile::exists(ca));

    QString sample;
    // Different learner settings from landUseModel, so a value leaking from the other test would
    // show.
    const QString pg = savePgFile(0, 120, 4, 11, &sample);
    QVERIFY(!pg.isEmpty());

    multiCAModelParas m;
    // "DensityCA" fills densityParas and leaves isMosk false.
    m.loadModelParas("DensityCA", ca, pg, "Default");
    const densityModelParas &r = m.densityParas;
    QVERIFY(!m.isMosk);
    QCOMPARE(r.initialFile, density);
    QCOMPARE(r.referenceFile, reference);
    QCOMPARE(r.stateFile, state);
    QCOMPARE(r.borderFile, dir.filePath("border.shp"));
    QVERIFY(r.constraintFile.isEmpty() && r.pgFile.isEmpty());
    QCOMPARE(r.neighborhoodSize, 5);
    QCOMPARE(r.demand, 1234.5);
    QCOMPARE(r.cellRadius, 3.0);
    QCOMPARE(r.attenuationFactor, 0.012);
    QCOMPARE(r.iterationRounds, rounds);
    // No centre count is entered in this editor; 0 is expected.
    QCOMPARE(r.centerCount, 0);
    QCOMPARE(r.sampleFile, sample);
    QCOMPARE(r.learner, 0);
    QCOMPARE(r.decisionTrees, 120);
    QCOMPARE(r.hiddenLayer, 4);
    QCOMPARE(r.runningTimes, 11);
    // Scheme values and zone file have no field in this editor and stay empty.
    QVERIFY(r.schemeValues.isEmpty() && r.zoneFile.isEmpty());
    // The land-use record kept its defaults.
    QVERIFY(m.moskParas.drivingFiles.isEmpty());
  }
};

// Provides main for this test class; the .moc include below holds the Q_OBJECT code for a class
// defined in a .cpp.
ORVO_TEST_MAIN(TestModelParasEditors)
#include "test_modelparaseditors.moc"
