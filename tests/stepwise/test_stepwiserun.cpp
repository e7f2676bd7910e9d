// The step-wise window's run, its project file and drops.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <qwt_plot_curve.h>

#include "inputs/calculatepgthread.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/moskmodelthread.h"
#include "stepfixture.h"
#include "stepwise/stepresults.h"
#include "stepwisetestutil.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using mosktest::readCodes;
using orvo::test::redTexts;
using orvo::test::StepFixture;

using orvo::test::RunSetup;

class TestStepWiseRun : public QObject {
  Q_OBJECT

 private slots:
  // Three steps of two iterations with extraction, as the window shows them:
  // six accuracy rows, three points per change curve, each step's result copy
  // (the window's result slot) and scores done before the next step starts; a
  // second run keeps the colours. The step files themselves belong to the step
  // run and are tested with it.
  void threeSteps() {
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.ui.spinBoxRounds->setValue(3);
    s.ui.spinBoxInternal->setValue(2);
    s.ui.checkBoxExpansion->setChecked(true);
    QStringList atStart;
    const auto seeded = s.w.prepareCaWorker;
    s.w.prepareCaWorker = [&](moskModelThread &w) {
      const int j = s.w.nCurrentStep - 1;
      atStart << QStringLiteral("%1:%2:%3")
                     .arg(j)
                     .arg(QFileInfo::exists(orvo::stepwise::stepMapPath(r.f.out, j)))
                     .arg(s.w.vFoMSeries.size());
      seeded(w);
    };
    QVERIFY(s.w.vColors.isEmpty());
    s.ui.pushButtonRun->click();
    QVERIFY2(redTexts(s.ui.textBrowser).isEmpty(), qPrintable(redTexts(s.ui.textBrowser).join('\n')));
    QCOMPARE(atStart, (QStringList{"0:0:0", "1:1:2", "2:1:4"}));
    QCOMPARE(readCodes(r.f.file("Vy_3.tif")), readCodes(r.f.file("2.tif")));
    QCOMPARE(s.ui.tableWidget->rowCount(), 6);
    const auto curves = orvo::test::plotCurves(s.ui.plotChange);
    QVERIFY(!curves.isEmpty());
    for (QwtPlotCurve *curve : curves) QCOMPARE(int(curve->dataSize()), 3);
    QCOMPARE(s.w.nCurrentStep, 3);
    QVERIFY(s.w.isEnabled());
    QCOMPARE(s.w.vColors.size(), 3);
    orvo::test::snapshot(&s.w, "stepwise_after_run");

    // Again, one step without extraction: the same colours.
    const QVector<QColor> colours = s.w.vColors;
    s.ui.spinBoxRounds->setValue(1);
    s.ui.checkBoxExpansion->setChecked(false);
    s.ui.pushButtonRun->click();
    QVERIFY(redTexts(s.ui.textBrowser).isEmpty());
    QCOMPARE(s.w.vColors, colours);
    QCOMPARE(readCodes(r.f.file("Vy_1.tif")), readCodes(r.f.file("2.tif")));
  }

  // Failures before and during the run: one red line and the run ends.
  void failures_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("land use and output missing") << "missing" << QStringList{"Missing Land-use file!."};
    QTest::newRow("driving raster that does not open, stale Pg_0")
        << "driver" << QStringList{"The growth probability of step 1 was not written!."};
    QTest::newRow("learner 2") << "learner"
                               << QStringList{"The growth probability of step 1 was not written!."};
  }
  void failures() {
    QFETCH(QString, failure);
    QFETCH(QStringList, lines);
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    int caStarted = 0;
    s.w.prepareCaWorker = [&caStarted](moskModelThread &) { ++caStarted; };
    if (failure == "missing") {
      s.w.qstrLandUseFile.clear();
      s.w.qstrOutputPath.clear();
    }
    if (failure == "driver" || failure == "learner") {
      orvo::pg::PgParameters pg;
      pg.drivingFiles = r.f.drivers;
      if (failure == "driver") pg.drivingFiles[1] = r.f.dir.filePath("missing.tif");
      pg.learner = failure == "learner" ? 2 : 0;
      pg.sampleFile = r.f.sample;
      pg.decisionTrees = 5;
      QVERIFY(orvo::pg::savePgParameters(r.pgFile, pg));
      orvo::test::writeText(r.f.file("Pg_0.tif"), "left by another run");
    }
    s.ui.spinBoxRounds->setValue(2);
    s.ui.pushButtonRun->click();
    const QStringList red = redTexts(s.ui.textBrowser);
    QVERIFY2(!red.isEmpty(), "no red line");
    QCOMPARE(red.last(), lines.last());
    if (failure == "missing") QCOMPARE(red, lines);
    QCOMPARE(caStarted, 0);
    QVERIFY(!QFileInfo::exists(r.f.file("Pg_0.tif")));
    QVERIFY(s.w.isEnabled());
    QVERIFY(!s.w.isRunning());
  }

  // The CA file's constraint raster holds in every step: the block it
  // forbids keeps its start codes on every step map, while the rest of the
  // map changes. The same run without the constraint changes that block on
  // every step map.
  void constraintHoldsInEveryStep_data() {
    QTest::addColumn<bool>("constrained");
    QTest::newRow("with the constraint") << true;
    QTest::newRow("without it") << false;
  }
  void constraintHoldsInEveryStep() {
    QFETCH(bool, constrained);
    RunSetup r;
    if (constrained)
      r.caFile = r.f.writeCaFile("ca.xml", r.f.writeConstraint(r.f.dir.filePath("constraint.tif")));
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.ui.spinBoxRounds->setValue(3);
    s.ui.spinBoxInternal->setValue(2);
    s.ui.pushButtonRun->click();
    QVERIFY2(redTexts(s.ui.textBrowser).isEmpty(), qPrintable(redTexts(s.ui.textBrowser).join('\n')));
    for (int step = 1; step <= 3; ++step) {
      const int changed =
          StepFixture::forbiddenCellsChanged(r.f.file(QStringLiteral("Vy_%1.tif").arg(step)));
      if (constrained)
        QCOMPARE(changed, 0);
      else
        QVERIFY2(changed > 0, qPrintable(QStringLiteral("step %1: %2").arg(step).arg(changed)));
    }
    QVERIFY(readCodes(r.f.file("Vy_3.tif")) != readCodes(r.f.landUse));
  }

  // A constraint raster the run cannot use, or one that a step would
  // overwrite, ends the run before any worker starts, with the single run's
  // line or the output clash; the file stays as it was.
  void constraintRefused_data() {
    QTest::addColumn<QString>("constraint");  // in the fixture's folder, or out/ when so named
    QTest::addColumn<QString>("line");         // %1: the constraint's path, %2: the output folder
    const QString clash =
        "The input %1 is a file the step-wise simulation writes into %2; choose another output "
        "directory!.";
    QTest::newRow("does not exist") << "missing.tif" << "open failed! %1.";
    QTest::newRow("of another size") << "small.tif" << "The size of Constrain data is inconsistent!.";
    QTest::newRow("the first step's growth probability") << "out/Pg_0.tif" << clash;
    QTest::newRow("the third step's start map") << "out/Vy_2.tif" << clash;
    QTest::newRow("an iteration raster") << "out/2.tif" << clash;
  }
  void constraintRefused() {
    QFETCH(QString, constraint);
    QFETCH(QString, line);
    RunSetup r;
    const QString path = r.f.dir.filePath(constraint);
    if (constraint == "small.tif")
      mosktest::writeCodes(path, 2, 2, {1, 1, 1, 1});
    else if (constraint != "missing.tif")
      r.f.writeConstraint(path);
    const QByteArray before = orvo::test::readAll(path);
    r.caFile = r.f.writeCaFile("ca.xml", path);
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.ui.spinBoxRounds->setValue(3);
    int started = 0;
    s.w.preparePgWorker = [&started](calculatePgThread &) { ++started; };
    s.ui.pushButtonRun->click();
    const QString expected = QString(line).replace("%1", path).replace("%2", r.f.out);
    QCOMPARE(redTexts(s.ui.textBrowser), QStringList{expected});
    QCOMPARE(started, 0);
    QCOMPARE(orvo::test::readAll(path), before);
    QVERIFY(s.w.isEnabled() && !s.w.isRunning());
  }

  // ---------------------------------------------------------- project file

  void exportRightAfterOpening() {
    orvo::test::StepWiseSession s;
    s.ui.pushButtonExport->click();
    QCOMPARE(s.messageTexts(), QStringList{"Incomplete parameters!"});
    QVERIFY(s.p.fileCaptions.isEmpty());
  }

  // A project path that is one of the files the project names (the CA
  // parameter file, the start map) is refused after the dialog; it stays.
  void exportOverANamedFile_data() {
    QTest::addColumn<QString>("which");
    QTest::newRow("CA parameter file") << "ca";
    QTest::newRow("start map") << "landuse";
  }
  void exportOverANamedFile() {
    QFETCH(QString, which);
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    const QString target = which == "ca" ? r.caFile : r.f.landUse;
    const QByteArray before = orvo::test::readAll(target);
    s.p.messages.clear();
    s.p.files << target;
    s.ui.pushButtonExport->click();
    QCOMPARE(s.p.messages.size(), 1);
    QVERIFY2(s.p.messages[0].text.contains("would replace the input"),
             qPrintable(s.p.messages[0].text));
    QCOMPARE(orvo::test::readAll(target), before);
  }

  // A project file that cannot be written is reported with its cause.
  void failedExportSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedExportSaysWhy() {
    QTemporaryDir out;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "p.xml");
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.p.messages.clear();
    s.p.files << t.path;
    s.ui.pushButtonExport->click();
    orvo::test::expectNotWritten(s.p, "The project file", t);
  }

  // Export then a drop restores the seven values, also through a folder with
  // a non-ASCII name; Pg precedes CA in the file. The name typed without
  // ".xml" gets it, so the drop takes the file.
  void exportThenImport() {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QString::fromUtf8("Ørsted.d"));
    QDir().mkpath(folder);
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.pick(s.ui.pushButtonOutput, folder);
    s.ui.spinBoxRounds->setValue(12);
    s.ui.spinBoxInternal->setValue(7);
    const QString project = folder + "/p.xml";
    s.p.files << folder + "/p";
    s.p.fileCaptions.clear();
    s.ui.pushButtonExport->click();
    QCOMPARE(s.p.fileCaptions, QStringList{"Select Project Save Path"});
    QCOMPARE(s.messageTexts(), QStringList{"Project saved successfully!"});
    QFile file(project);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray xml = file.readAll();
    QVERIFY(xml.indexOf("<Pg>") < xml.indexOf("<CA>"));

    orvo::test::StepWiseSession t;
    QVERIFY(orvo::test::dropFiles(&t.w, project, 1));
    QVERIFY(t.messageTexts().isEmpty());
    QCOMPARE(t.w.qstrLandUseFile, r.f.landUse);
    QCOMPARE(t.ui.lineEditLandUse->text(), r.f.landUse);
    QCOMPARE(t.w.qstrReferenceFile, r.f.reference);
    QCOMPARE(t.w.qstrOutputPath, folder);
    QCOMPARE(t.ui.lineEditOutput->text(), folder);
    QCOMPARE(t.w.qstrCAParaFile, r.caFile);
    QCOMPARE(t.w.qstrPgParaFile, r.pgFile);
    QCOMPARE(t.ui.spinBoxRounds->value(), 12);
    QCOMPARE(t.ui.spinBoxInternal->value(), 7);
    QCOMPARE(t.w.vCodes, (QVector<int>{2, 1, 3}));  // first-seen order
    QCOMPARE(t.ui.lineEditCAParas->palette().color(QPalette::Base), QColor(34, 139, 34));
    QCOMPARE(t.ui.lineEditPgParas->palette().color(QPalette::Base), QColor(34, 139, 34));
  }

  // Dropped files: name rule, parse, clamps, a CA parameter file (refused),
  // several files and plain text.
  void drops_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("urls");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QVector<int>>("counts");  // empty: window unchanged
    const QByteArray clamps =
        "<Step_CA_Model_Parameters><Paras><Iteration_Rounds>20000</Iteration_Rounds>"
        "<Step_Iteration_Rounds>abc</Step_Iteration_Rounds></Paras></Step_CA_Model_Parameters>";
    QTest::newRow("counts clamped") << "p.xml" << clamps << 1 << "" << QVector<int>{9999, 1};
    QTest::newRow("upper-case name") << "p.XML" << clamps << 1 << "The project file is Invalid!"
                                     << QVector<int>{};
    QTest::newRow(".xml.bak") << "p.xml.bak" << clamps << 1 << "The project file is Invalid!"
                              << QVector<int>{};
    QTest::newRow("malformed") << "p.xml" << QByteArray("<a><b></a>") << 1
                               << "Error reading project file! The file <path> is not a well-formed XML file!" << QVector<int>{};
    // A project file of another kind is refused; the fields stay.
    QTest::newRow("CA parameter file")
        << "ca.xml" << QByteArray("<CA_Model_Parameters><Paras/></CA_Model_Parameters>") << 1
        << "Error reading project file!" << QVector<int>{};
    QTest::newRow("two files") << "p.xml" << clamps << 2
                               << "Only drag one project file is supported!" << QVector<int>{};
  }
  void drops() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, urls);
    QFETCH(QString, box);
    QFETCH(QVector<int>, counts);
    RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.ui.spinBoxRounds->setValue(5);
    s.ui.spinBoxInternal->setValue(4);
    s.p.messages.clear();
    const QString path = orvo::test::writeText(r.f.dir.filePath(name), content);
    QVERIFY(orvo::test::dropFiles(&s.w, path, urls));
    QCOMPARE(s.messageTexts(),
             box.isEmpty() ? QStringList{} : QStringList{box.replace("<path>", path)});
    if (counts.isEmpty()) {
      QCOMPARE(s.w.qstrLandUseFile, r.f.landUse);
      QCOMPARE(s.w.qstrCAParaFile, r.caFile);
      QCOMPARE(s.ui.spinBoxRounds->value(), 5);
      QCOMPARE(s.ui.spinBoxInternal->value(), 4);
      return;
    }
    QCOMPARE(s.ui.spinBoxRounds->value(), counts[0]);
    QCOMPARE(s.ui.spinBoxInternal->value(), counts[1]);
    QVERIFY(s.w.qstrLandUseFile.isEmpty() && s.ui.lineEditLandUse->text().isEmpty());
    QVERIFY(s.w.qstrOutputPath.isEmpty() && s.w.qstrPgParaFile.isEmpty());
    QVERIFY(s.ui.lineEditCAParas->text().isEmpty());
  }

  void plainTextDragRefused() {
    orvo::test::StepWiseSession s;
    QMimeData data;
    data.setText("hello");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    enter.ignore();
    QApplication::sendEvent(&s.w, &enter);
    QVERIFY(!enter.isAccepted());
  }
};

ORVO_TEST_MAIN(TestStepWiseRun)
#include "test_stepwiserun.moc"
