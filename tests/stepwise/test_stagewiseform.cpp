// The stage-wise window as the user meets it: the form, the stage table with
// its dialogs and editors, the pickers' code scan, the log and drops.
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "inputs/setpgmodelparas.h"
#include "parameters/setcamodelparas.h"
#include "stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::topLevel;
using orvo::test::StageWiseSession;

namespace {

// Each stage row as "end|CA cell|Pg cell".
QStringList stageRows(const Ui::dynamicStepWiseModel &ui) {
  QStringList out;
  for (int r = 0; r < ui.tableWidget_2->rowCount(); ++r)
    out << QStringLiteral("%1|%2|%3")
               .arg(ui.tableWidget_2->item(r, 0)->text(), ui.tableWidget_2->item(r, 1)->text(),
                    ui.tableWidget_2->item(r, 2)->text());
  return out;
}

QColor cellColour(const Ui::dynamicStepWiseModel &ui, int row, int column) {
  return ui.tableWidget_2->item(row, column)->background().color();
}

// A window with a second stage row: rows ending at firstEnd and 10.
void twoStages(StageWiseSession &s, int firstEnd = 4) {
  s.ui.pushButton_add->click();
  s.ui.tableWidget_2->item(0, 0)->setText(QString::number(firstEnd));
}

}  // namespace

class TestStageWiseForm : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  int saves = 0;

  QString landUse() {
    orvo::test::RasterLayout l;
    l.width = 2;
    l.height = 2;
    l.values = {{3, 1, 1, 2}};
    return orvo::test::makeRaster(dir.filePath("start.tif"), l);
  }
  // Both rasters chosen through the pickers.
  void chooseRasters(StageWiseSession &s) {
    const QString path = landUse();
    s.pick(s.ui.pushButton_2, path);
    s.pick(s.ui.pushButton_8, path);
  }

 private slots:
  void cleanup() {
    qDeleteAll(topLevel<setCAModelParas>());
    qDeleteAll(topLevel<setPgModelParas>());
  }

  void newWindow() {
    StageWiseSession s;
    QCOMPARE(s.w.windowTitle(), QString("Dynamic Step-wise Synergetic Simulation CA"));
    QCOMPARE(s.w.size(), QSize(1314, 800));
    QCOMPARE(stageRows(s.ui), QStringList{"10|NULL|NULL"});
    QCOMPARE(cellColour(s.ui, 0, 1), QColor(Qt::red));
    QCOMPARE(cellColour(s.ui, 0, 2), QColor(Qt::red));
    QCOMPARE(s.w.stageCAFiles, QVector<QString>{QString()});
    QCOMPARE(s.w.stagePgFiles, QVector<QString>{QString()});
    QVERIFY(!(s.ui.tableWidget_2->editTriggers() & QAbstractItemView::DoubleClicked));
    QVERIFY(!s.ui.pushButton_4->isEnabled());
    QVERIFY(s.ui.checkBox_3->isChecked() && !s.ui.pushButton_5->isEnabled());
    s.ui.checkBox_3->setChecked(false);
    QVERIFY(s.ui.pushButton_5->isEnabled());
    s.ui.checkBox_3->setChecked(true);
    QVERIFY(!s.ui.pushButton_5->isEnabled());
    QVERIFY(!s.w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(s.p.messages.isEmpty());
  }

  void addStage() {
    StageWiseSession s;
    s.ui.spinBox_3->setValue(25);
    s.ui.pushButton_add->click();
    QCOMPARE(stageRows(s.ui), (QStringList{"10|NULL|NULL", "25|NULL|NULL"}));
    QCOMPARE(s.w.stageCAFiles.size(), 2);
    QCOMPARE(s.w.stagePgFiles.size(), 2);
    // As many rows as rounds: refused.
    s.ui.spinBox_3->setValue(2);
    s.ui.pushButton_add->click();
    QCOMPARE(s.ui.tableWidget_2->rowCount(), 2);
    QCOMPARE(s.w.stageCAFiles.size(), 2);
    QCOMPARE(s.messageTexts(),
             QStringList{"For the sake of software efficiency, only up to five models can be added "
                         "at this time!"});
  }

  void deleteStage_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("selected");  // -1: none
    QTest::addColumn<QStringList>("left");
    QTest::addColumn<QString>("box");
    QTest::newRow("one row") << 1 << 0 << QStringList{"10|NULL|NULL"}
                             << "There is only one model left!";
    QTest::newRow("two rows, none selected")
        << 2 << -1 << QStringList{"4|a0|NULL", "10|a1|NULL"} << "";
    QTest::newRow("two rows, second selected") << 2 << 1 << QStringList{"4|a0|NULL"} << "";
    QTest::newRow("two rows, first selected") << 2 << 0 << QStringList{"10|a1|NULL"} << "";
  }
  void deleteStage() {
    QFETCH(int, rows);
    QFETCH(int, selected);
    QFETCH(QStringList, left);
    QFETCH(QString, box);
    StageWiseSession s;
    if (rows == 2) {
      twoStages(s);
      for (int r = 0; r < 2; ++r) {
        s.w.setModelParas(r, 0);  // cancelled: only the row is noted
        s.w.getCAModelFile(QStringLiteral("a%1").arg(r));
      }
    }
    s.ui.tableWidget_2->clearSelection();
    if (selected >= 0) s.ui.tableWidget_2->selectRow(selected);
    s.ui.pushButton_delete->click();
    QCOMPARE(stageRows(s.ui), left);
    QCOMPARE(s.messageTexts(), box.isEmpty() ? QStringList{} : QStringList{box});
    QVector<QString> files;
    for (const QString &row : left) files << (row.section('|', 1, 1) == "NULL" ? QString() : row.section('|', 1, 1));
    QCOMPARE(s.w.stageCAFiles, files);
    QCOMPARE(s.w.stagePgFiles.size(), files.size());
  }

  // Rows ending at 4 and 10 of 10 rounds; a stage end lies strictly between
  // its neighbours' (0 above the first, R + 1 below the last).
  void stageEnd_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QVariant>("answer");  // invalid: cancelled
    QTest::addColumn<QStringList>("ends");
    QTest::addColumn<QString>("box");
    QTest::newRow("row 1: 9") << 0 << QVariant(9) << QStringList{"9", "10"} << "";
    QTest::newRow("row 1: 10") << 0 << QVariant(10) << QStringList{"4", "10"}
                               << "The Iteration (0-10) is Invalid!";
    QTest::newRow("row 2: 10") << 1 << QVariant(10) << QStringList{"4", "10"} << "";
    QTest::newRow("row 2: 5") << 1 << QVariant(5) << QStringList{"4", "5"} << "";
    QTest::newRow("row 2: 4") << 1 << QVariant(4) << QStringList{"4", "10"}
                              << "The Iteration (4-11) is Invalid!";
    QTest::newRow("cancelled") << 1 << QVariant() << QStringList{"4", "10"} << "";
  }
  void stageEnd() {
    QFETCH(int, row);
    QFETCH(QVariant, answer);
    QFETCH(QStringList, ends);
    QFETCH(QString, box);
    StageWiseSession s;
    twoStages(s);
    if (answer.isValid()) s.p.inputs << answer;
    emit s.ui.tableWidget_2->cellDoubleClicked(row, 0);
    QCOMPARE(s.p.intDialogs, QStringList{"Input Iteration 1-10"});
    // The rounds the row covers, counted from 1: row 2 starts after round 5,
    // the last of row 1 (ends are counted from 0).
    QVERIFY(s.p.intLabels.value(0).endsWith(
        row == 0 ? "this row runs from round 1 through round v + 1, or through round 10 if that "
                   "comes first."
                 : "this row runs from round 6 through round v + 1, or through round 10 if that "
                   "comes first."));
    QCOMPARE(s.w.currentStage, row);
    QCOMPARE((QStringList{s.ui.tableWidget_2->item(0, 0)->text(), s.ui.tableWidget_2->item(1, 0)->text()}),
             ends);
    QCOMPARE(s.messageTexts(), box.isEmpty() ? QStringList{} : QStringList{box});
  }

  void editorsNeedBothRasters_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("landUse");
    QTest::addColumn<bool>("reference");
    QTest::newRow("CA, none") << 1 << false << false;
    QTest::newRow("CA, no reference") << 1 << true << false;
    QTest::newRow("Pg, no land use") << 2 << false << true;
    QTest::newRow("Pg, none") << 2 << false << false;
  }
  void editorsNeedBothRasters() {
    QFETCH(int, column);
    QFETCH(bool, landUse);
    QFETCH(bool, reference);
    StageWiseSession s;
    twoStages(s);
    if (landUse) s.pick(s.ui.pushButton_2, this->landUse());
    if (reference) s.pick(s.ui.pushButton_8, this->landUse());
    emit s.ui.tableWidget_2->cellDoubleClicked(1, column);
    QCOMPARE(s.messageTexts(), QStringList{"Please check the land-use data!"});
    QCOMPARE(s.w.currentStage, 1);
    QVERIFY(topLevel<setCAModelParas>().isEmpty());
    QVERIFY(topLevel<setPgModelParas>().isEmpty());
  }

  // A saved file goes to the row its editor was opened for, wherever that
  // row stands by then; a file for a deleted row is dropped.
  void editorFilesGoToTheirRow() {
    StageWiseSession s;
    twoStages(s, 1);
    chooseRasters(s);
    emit s.ui.tableWidget_2->cellDoubleClicked(1, 1);
    QCOMPARE(topLevel<setCAModelParas>().size(), 1);
    setCAModelParas *caEditor = topLevel<setCAModelParas>().first();
    QVERIFY(caEditor->isVisible());
    emit caEditor->sig_finished("/p/ca2.xml");
    QCOMPARE(stageRows(s.ui), (QStringList{"1|NULL|NULL", "10|/p/ca2.xml|NULL"}));
    QCOMPARE(s.w.stageCAFiles, (QVector<QString>{"", "/p/ca2.xml"}));
    QCOMPARE(cellColour(s.ui, 1, 1), QColor(34, 139, 34));

    // The second row's Pg editor saves after the first row was deleted, the
    // first row's cell having been double-clicked last.
    emit s.ui.tableWidget_2->cellDoubleClicked(1, 2);
    setPgModelParas *pgEditor = topLevel<setPgModelParas>().first();
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 0);  // cancelled
    s.ui.tableWidget_2->selectRow(0);
    s.ui.pushButton_delete->click();
    emit pgEditor->sig_finished("/p/pg2.xml");
    QCOMPARE(stageRows(s.ui), QStringList{"10|/p/ca2.xml|/p/pg2.xml"});
    QCOMPARE(s.w.stagePgFiles, QVector<QString>{"/p/pg2.xml"});
    QCOMPARE(s.w.currentStage, 0);

    // An editor whose row is deleted before it saves.
    s.ui.pushButton_add->click();
    emit s.ui.tableWidget_2->cellDoubleClicked(1, 1);
    setCAModelParas *lost = nullptr;
    for (setCAModelParas *e : topLevel<setCAModelParas>())
      if (e != caEditor) lost = e;
    QVERIFY(lost);
    s.ui.tableWidget_2->selectRow(1);
    s.ui.pushButton_delete->click();
    emit lost->sig_finished("/p/lost.xml");
    QCOMPARE(stageRows(s.ui), QStringList{"10|/p/ca2.xml|/p/pg2.xml"});
    QCOMPARE(s.w.stageCAFiles, QVector<QString>{"/p/ca2.xml"});
    // The slot writes into the row double-clicked last, unless it is gone.
    QCOMPARE(s.w.currentStage, 1);
    s.w.getPgModelFile("/p/gone.xml");
    QCOMPARE(s.w.stagePgFiles, QVector<QString>{"/p/pg2.xml"});
    QVERIFY(s.messageTexts().isEmpty());
  }

  // An editor counts the window's files among its own inputs: the files of
  // every stage, of either kind, but the one its save replaces, which stays
  // the file of the editor's row after the rows above it went. A refused save
  // shows one box after the dialog and leaves the file whole.
  void editorSavesRefuseTheWindowsFiles_data() {
    QTest::addColumn<int>("column");  // of the editor, opened on the second row
    QTest::addColumn<bool>("firstRowDeleted");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("refused");
    QTest::newRow("CA editor over its row's Pg file") << 1 << false << "own Pg" << true;
    QTest::newRow("CA editor over another row's CA file") << 1 << false << "other CA" << true;
    QTest::newRow("Pg editor over another row's CA file") << 2 << false << "other CA" << true;
    QTest::newRow("Pg editor over another row's Pg file") << 2 << false << "other Pg" << true;
    QTest::newRow("CA editor over its row's CA file") << 1 << false << "own CA" << false;
    QTest::newRow("Pg editor over its row's Pg file") << 2 << false << "own Pg" << false;
    QTest::newRow("CA editor over its row's CA file, the row above gone")
        << 1 << true << "own CA" << false;
    QTest::newRow("CA editor over its row's Pg file, the row above gone")
        << 1 << true << "own Pg" << true;
  }

  void editorSavesRefuseTheWindowsFiles() {
    QFETCH(int, column);
    QFETCH(bool, firstRowDeleted);
    QFETCH(QString, target);
    QFETCH(bool, refused);
    const QString base = dir.filePath(QStringLiteral("editorsave%1").arg(++saves));
    // The growth-probability editor draws its sample CSV into "../".
    const orvo::test::ScopedWorkingDir work(base + "/work");
    StageWiseSession s;
    twoStages(s, 1);
    chooseRasters(s);
    QMap<QString, QString> files;
    for (const char *name : {"other CA", "other Pg", "own CA", "own Pg"})
      files[name] = orvo::test::writeText(base + "/" + QString(name).replace(' ', '_') + ".xml",
                                          "<earlier/>\n");
    // The files arrive for the row double-clicked last.
    s.w.currentStage = 0;
    s.w.getCAModelFile(files["other CA"]);
    s.w.getPgModelFile(files["other Pg"]);
    s.w.currentStage = 1;
    s.w.getCAModelFile(files["own CA"]);
    s.w.getPgModelFile(files["own Pg"]);
    emit s.ui.tableWidget_2->cellDoubleClicked(1, column);
    if (firstRowDeleted) {
      s.ui.tableWidget_2->selectRow(0);
      s.ui.pushButton_delete->click();
      QCOMPARE(s.w.stageCAFiles, QVector<QString>{files["own CA"]});
    }

    const QString path = files[target];
    const QByteArray before = orvo::test::readAll(path);
    const QString driving = landUse();
    const QStringList folders = orvo::test::workingFolderAndParent();
    orvo::test::saveFromEditor(s.p, column == 1, path, driving);
    if (refused) {
      // Nothing is written, the growth-probability editor's sample neither.
      orvo::test::expectRefusedOverInput(s.p, path, before);
      QCOMPARE(orvo::test::workingFolderAndParent(), folders);
      return;
    }
    QCOMPARE(s.messageTexts(), QStringList{column == 1 ? "CA model paras set successfully!"
                                                       : "Pg model paras set successfully!"});
    QVERIFY(orvo::test::readAll(path) != before);
    QCOMPARE(column == 1 ? s.w.stageCAFiles.last() : s.w.stagePgFiles.last(), path);
  }

  // The pickers: codes in first-seen order; a file GDAL cannot open gives
  // none and no box.
  void landUseCodes() {
    StageWiseSession s;
    s.pick(s.ui.pushButton_2, landUse());
    QCOMPARE(s.w.landUseCodes, (QVector<int>{3, 1, 2}));
    QCOMPARE(s.w.landUseNames, (QVector<QString>{"Type 3", "Type 1", "Type 2"}));
    const QString text = orvo::test::writeText(dir.filePath("not_a_raster.tif"), "plain text");
    s.pick(s.ui.pushButton_2, text);
    QCOMPARE(s.ui.lineEdit_2->text(), text);
    QVERIFY(s.w.landUseCodes.isEmpty() && s.w.landUseNames.isEmpty());
    s.pick(s.ui.pushButton_2, "");  // cancelled
    QVERIFY(s.messageTexts().isEmpty());
    QCOMPARE(s.w.landUseData, text);
  }

  void logLines() {
    StageWiseSession s;
    s.w.outputLog("Iteration 3", true);
    s.w.outputLog("failed", false);
    const QStringList lines = s.ui.textBrowser->toPlainText().split('\n');
    QCOMPARE(lines.size(), 2);
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> ");
    QVERIFY(stamp.match(lines[0]).hasMatch());
    QVERIFY(lines[0].endsWith(" >> Iteration 3."));
    QCOMPARE(orvo::test::redTexts(s.ui.textBrowser), QStringList{"failed."});
  }

  void drops_data() {
    QTest::addColumn<int>("urls");
    QTest::addColumn<QStringList>("boxes");
    QTest::newRow("one file") << 1 << QStringList{};
    QTest::newRow("two files") << 2 << QStringList{"Only drag one project file is supported!"};
  }
  void drops() {
    QFETCH(int, urls);
    QFETCH(QStringList, boxes);
    StageWiseSession s;
    const QString path = orvo::test::writeText(dir.filePath("p.xml"), "<a/>");
    QVERIFY(orvo::test::dropFiles(&s.w, path, urls));
    QCOMPARE(s.messageTexts(), boxes);
    QCOMPARE(stageRows(s.ui), QStringList{"10|NULL|NULL"});
  }
};

ORVO_TEST_MAIN(TestStageWiseForm)
#include "test_stagewiseform.moc"
