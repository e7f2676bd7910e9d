// The stage-wise window's run: rounds grouped into stages, each reading its
// own parameter files, and the failures that end a run.
#include <qgsrasterlayer.h>

#include <QFileInfo>

#include "common/maplayers.h"
#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskmodelthread.h"
#include "stepfixture.h"
#include "stepwisetestutil.h"
#include "support/snapshot.h"
#include "support/testmain.h"

using orvo::test::redTexts;
using orvo::test::StageWiseSession;
using orvo::test::StepFixture;

namespace {

// Two stages of a three-round run with two iterations a round: row 0 ends
// at round 1 (rounds 0 and 1), row 1 at round 3 (round 2); each row with its
// own pair of files.
struct TwoStages {
  StepFixture f;
  QString caA = f.writeCaFile("ca_a.xml"), caB = f.writeCaFile("ca_b.xml");
  QString pgA = f.writePgFile("pg_a.xml", f.sample), pgB = f.writePgFile("pg_b.xml", f.sample);

  void fill(StageWiseSession &s) {
    s.pick(s.ui.pushButton_2, f.landUse);
    s.pick(s.ui.pushButton_8, f.reference);
    s.pick(s.ui.pushButton_6, f.out);
    s.ui.spinBox_3->setValue(3);
    s.ui.spinBox_2->setValue(2);
    s.ui.pushButton_add->click();
    s.ui.tableWidget_2->item(0, 0)->setText("1");
    const QString files[2][2] = {{caA, pgA}, {caB, pgB}};
    for (int row = 0; row < 2; ++row) {
      s.w.currentStage = row;
      s.w.getCAModelFile(files[row][0]);
      s.w.getPgModelFile(files[row][1]);
    }
    orvo::test::seedWorkers(s.w);
  }
  bool exists(const QString &name) const { return QFileInfo::exists(f.file(name)); }
};

}  // namespace

class TestStageWiseRun : public QObject {
  Q_OBJECT

 private slots:
  // Every round's files and accuracy rows; each round reads its stage's CA
  // file, and the previous round's copy and scores are done before it starts.
  void twoStages() {
    TwoStages t;
    StageWiseSession s;
    t.fill(s);
    QStringList atStart;
    bool closed = true;
    const auto seeded = s.w.prepareCaWorker;
    s.w.prepareCaWorker = [&](moskModelThread &w) {
      const int k = s.w.currentRound - 1;
      atStart << QStringLiteral("%1:%2:%3:%4")
                     .arg(k)
                     .arg(QFileInfo(s.w.stageCAFile).fileName())
                     .arg(k == 0 || t.exists(QStringLiteral("Vy_%1.tif").arg(k)))
                     .arg(s.w.fomSeries.size());
      closed = s.w.close();
      seeded(w);
    };
    s.ui.pushButton_9->click();
    QVERIFY2(redTexts(s.ui.textBrowser).isEmpty(), qPrintable(redTexts(s.ui.textBrowser).join('\n')));
    QCOMPARE(atStart, (QStringList{"0:ca_a.xml:1:0", "1:ca_a.xml:1:2", "2:ca_b.xml:1:4"}));
    QVERIFY(!closed);
    for (int k = 0; k < 3; ++k) {
      QVERIFY(t.exists(QStringLiteral("Pg_%1.tif").arg(k)));
      QVERIFY(t.exists(QStringLiteral("Vy_%1.tif").arg(k + 1)));
      QVERIFY(!t.exists(QStringLiteral("Extract_%1.tif").arg(k)));
    }
    QCOMPARE(s.ui.tableWidget->rowCount(), 6);
    QCOMPARE(s.w.roundTypeCounts.size(), 3);
    QCOMPARE(s.w.landUseColors.size(), 3);
    QCOMPARE(s.w.currentRound, 3);
    QVERIFY(s.w.isEnabled() && !s.w.isRunning());
    QCOMPARE(s.w.stagePgFile, t.pgB);
    QVERIFY(s.w.resultMap().layer());
    QCOMPARE(QFileInfo(s.w.resultMap().layer()->source()).fileName(), QString("Vy_3.tif"));
    orvo::test::snapshot(&s.w, "stagewise_after_run");
  }

  // The second stage's sample CSV is gone: its first round ends the run
  // before any of its files is written.
  void missingSampleFileInSecondStage() {
    TwoStages t;
    t.f.writePgFile("pg_b.xml", t.f.dir.filePath("gone.csv"));
    StageWiseSession s;
    t.fill(s);
    s.ui.pushButton_9->click();
    QCOMPARE(redTexts(s.ui.textBrowser), QStringList{"Error reading sampling file!."});
    QVERIFY(t.exists("Pg_0.tif") && t.exists("Pg_1.tif") && t.exists("Vy_2.tif"));
    QVERIFY(!t.exists("Pg_2.tif"));
    QVERIFY(!t.exists("Vy_3.tif"));
    QCOMPARE(s.w.currentRound, 2);
    QCOMPARE(s.w.fomSeries.size(), 4);
    QCOMPARE(s.ui.tableWidget->rowCount(), 0);  // filled after the last round only
    QVERIFY(s.w.isEnabled() && !s.w.isRunning());
  }

  // Each stage applies its own CA file's constraint raster: the block the
  // first stage forbids keeps its start codes through that stage's rounds.
  // Without the constraint the same rounds change that block.
  void constraintOfTheStage_data() {
    QTest::addColumn<bool>("constrained");
    QTest::addColumn<QStringList>("constraints");  // each round's constraint raster
    QTest::newRow("with the constraint") << true
                                         << QStringList{"constraint.tif", "constraint.tif", ""};
    QTest::newRow("without it") << false << QStringList{"", "", ""};
  }
  void constraintOfTheStage() {
    QFETCH(bool, constrained);
    QFETCH(QStringList, constraints);
    TwoStages t;
    if (constrained)
      t.f.writeCaFile("ca_a.xml", t.f.writeConstraint(t.f.dir.filePath("constraint.tif")));
    StageWiseSession s;
    t.fill(s);
    QStringList used;
    const auto seeded = s.w.prepareCaWorker;
    s.w.prepareCaWorker = [&](moskModelThread &w) {
      used << QFileInfo(s.w.constraintFile).fileName();
      seeded(w);
    };
    s.ui.pushButton_9->click();
    QVERIFY2(redTexts(s.ui.textBrowser).isEmpty(), qPrintable(redTexts(s.ui.textBrowser).join('\n')));
    QCOMPARE(used, constraints);
    for (const QString &map : QStringList{"Vy_1.tif", "Vy_2.tif"}) {
      const int changed = StepFixture::forbiddenCellsChanged(t.f.file(map));
      if (constrained)
        QCOMPARE(changed, 0);
      else
        QVERIFY2(changed > 0, qPrintable(QStringLiteral("%1: %2").arg(map).arg(changed)));
    }
  }

  // A stage's constraint raster that does not open ends the run at that
  // stage's first round with the single run's line; one that a round writes
  // is refused before the first round, also when an earlier stage's round
  // would write it. The file stays as it was.
  void constraintRefused_data() {
    QTest::addColumn<QString>("constraint");  // the second stage's
    QTest::addColumn<int>("roundsStarted");
    QTest::addColumn<QString>("line");
    QTest::newRow("does not exist") << "missing.tif" << 2 << "open failed! %1.";
    QTest::newRow("the first round's growth probability")
        << "out/Pg_0.tif" << 0
        << "The input %1 is a file the step-wise simulation writes into %2; choose another "
           "output directory!.";
  }
  void constraintRefused() {
    QFETCH(QString, constraint);
    QFETCH(int, roundsStarted);
    QFETCH(QString, line);
    TwoStages t;
    const QString path = t.f.dir.filePath(constraint);
    if (constraint != "missing.tif") t.f.writeConstraint(path);
    const QByteArray before = orvo::test::readAll(path);
    t.f.writeCaFile("ca_b.xml", path);
    StageWiseSession s;
    t.fill(s);
    int started = 0;
    const auto seeded = s.w.preparePgWorker;
    s.w.preparePgWorker = [&](calculatePgThread &w) {
      ++started;
      seeded(w);
    };
    s.ui.pushButton_9->click();
    QCOMPARE(redTexts(s.ui.textBrowser),
             QStringList{QString(line).replace("%1", path).replace("%2", t.f.out)});
    QCOMPARE(started, roundsStarted);
    QCOMPARE(orvo::test::readAll(path), before);
    QVERIFY(!t.exists("Pg_2.tif"));
    QVERIFY(s.w.isEnabled() && !s.w.isRunning());
  }

  // Failures found before the first round: one red line, nothing written.
  void refusedBeforeTheFirstRound_data() {
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("line");
    QTest::newRow("no output directory") << "output" << "Missing Output Path!.";
    QTest::newRow("no land use") << "landUse" << "Missing Land-use file!.";
    QTest::newRow("last end below the rounds") << "lastEnd" << "Missing interation parameter!.";
    QTest::newRow("ends decreasing") << "decreasing" << "Missing interation parameter!.";
    QTest::newRow("typed Pg path") << "typed" << "Incomplete parameters!.";
    QTest::newRow("typed CA path to no file")
        << "noCaFile" << "Error reading CA parameter file! The file <path> could not be opened!.";
  }
  void refusedBeforeTheFirstRound() {
    QFETCH(QString, failure);
    QFETCH(QString, line);
    TwoStages t;
    StageWiseSession s;
    t.fill(s);
    int started = 0;
    s.w.preparePgWorker = [&started](calculatePgThread &) { ++started; };
    QTableWidget *table = s.ui.tableWidget_2;
    if (failure == "output") s.w.outputPath.clear();
    if (failure == "landUse") s.w.landUseData.clear();
    if (failure == "lastEnd") table->item(1, 0)->setText("2");
    if (failure == "decreasing") {
      s.ui.pushButton_add->click();
      table->item(1, 0)->setText("0");
    }
    if (failure == "typed") {
      // Row 1 never received a Pg file from an editor: its typed path is read
      // by the run but the check asks the list.
      s.ui.pushButton_add->click();
      table->item(2, 1)->setText(t.caB);
      table->item(2, 2)->setText(t.pgB);
      s.w.currentStage = 2;
      s.w.getCAModelFile(t.caB);
    }
    const QString nothing = t.f.dir.filePath("nothing.xml");
    if (failure == "noCaFile") table->item(0, 1)->setText(nothing);
    s.ui.pushButton_9->click();
    const QStringList red = redTexts(s.ui.textBrowser);
    QVERIFY2(!red.isEmpty(), "no red line");
    QCOMPARE(red, QStringList{line.replace("<path>", nothing)});
    QCOMPARE(started, 0);
    QVERIFY(!t.exists("Pg_0.tif"));
    QVERIFY(s.w.isEnabled() && !s.w.isRunning());
  }
};

ORVO_TEST_MAIN(TestStageWiseRun)
#include "test_stagewiserun.moc"
