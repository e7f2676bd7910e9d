// The land-use CA parameter editor: its form, the tables built from a
// land-use raster and the two CSV files, the cell edits, the saved file and
// the way the editor ends.
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextCodec>

#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/landusetestutil.h"
#include "parameters/setcamodelparas.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using orvo::test::hasNoItems;
using orvo::test::headerTexts;
using orvo::test::RasterLayout;
using orvo::test::rowTexts;
using Icon = orvo::Prompt::Icon;

namespace {

// An editor (deleted on close, so held by a guarded pointer) whose dialogs a
// scripted prompt answers.
struct EditorSession {
  // The prompt and guard are declared before the editor, so dialogs are scripted while it is
  // built; members are destroyed in reverse, so the guard outlives the editor's deletion in the
  // destructor body.
  orvo::test::ScriptedPrompt p;
  orvo::test::ScopedPrompt guard{&p};
  // The QPointer turns null when the editor deletes itself, making delete w.data() in the
  // destructor a no-op.
  QPointer<setCAModelParas> w = new setCAModelParas;
  Ui::setCAModelParas &ui = w->form();
  // Records each sig_finished emission; finished[i][0] is that emission's first argument.
  QSignalSpy finished{w.data(), &setCAModelParas::sig_finished};

  ~EditorSession() { delete w.data(); }

  // Chooses path through a "..." button.
  void pick(QPushButton *button, const QString &path) {
    // Queued before the click because the button opens its file dialog at once.
    p.files << path;
    button->click();
  }
  // True once the editor has gone (its deferred deletion delivered).
  bool deleted() {
    // Delivering DeferredDelete events runs any deleteLater posted by close, so isNull reflects it
    // without an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return w.isNull();
  }
};

// Checks exactly one message box was recorded, with these fields. A failing QCOMPARE here returns
// only from this helper, so the calling test continues after it.
void expectOneBox(const orvo::test::ScriptedPrompt &p, Icon icon, const QString &title,
                  const QString &text, bool hadParent) {
  QCOMPARE(p.messages.size(), 1);
  QCOMPARE(p.messages[0].icon, icon);
  QCOMPARE(p.messages[0].title, title);
  QCOMPARE(p.messages[0].text, text);
  // Whether the box was shown with a parent widget: error boxes have one, the success and "No
  // single-band data" boxes do not.
  QCOMPARE(p.messages[0].hadParent, hadParent);
}

}  // namespace

class TestSetCAModelParas : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString threeCodes;  // 5 x 3, codes first seen in the order 3, 1, 2

  // Writes content to name in the temporary directory and returns its path.
  QString csv(const char *name, const QByteArray &content) {
    return orvo::test::writeText(dir.filePath(name), content);
  }
  // Never created; the editor only stores and saves this path.
  QString reference() const { return dir.filePath("reference.tif"); }

 private slots:
  void initTestCase() {
    RasterLayout three;
    three.values = {{3, 1, 2, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3}};
    threeCodes = orvo::test::makeRaster(dir.filePath("three.tif"), three);
    QVERIFY(!threeCodes.isEmpty());
  }

  void form() {
    EditorSession s;
    QCOMPARE(s.w->windowTitle(), QString("Set CA Model Paras"));
    QCOMPARE(s.w->size(), QSize(800, 400));
    QVERIFY(s.w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!s.w->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(s.ui.spinBox_3->value(), 10);
    QCOMPARE(s.ui.spinBox_3->maximum(), 9999);
    QCOMPARE(s.ui.spinBox->value(), 3);
    QCOMPARE(s.ui.spinBox->maximum(), 99);
    QCOMPARE(s.ui.doubleSpinBox->value(), 0.9);
    QCOMPARE(s.ui.spinBox_2->value(), 400);
    QCOMPARE(s.ui.tabWidget->currentIndex(), 0);
    QCOMPARE(s.ui.tabWidget->tabText(1), QString("Cost Matrix"));
    // The raster pickers (pushButton_2 for land use, pushButton_8 for the reference) start
    // disabled, while the constraint picker pushButton_3 does not.
    QVERIFY(!s.ui.pushButton_2->isEnabled() && !s.ui.pushButton_8->isEnabled());
    QVERIFY(s.ui.pushButton_3->isEnabled());
    QCOMPARE(s.ui.tableWidget_3->columnCount(), 0);
    QCOMPARE(s.ui.tableWidget_2->editTriggers(), QAbstractItemView::NoEditTriggers);
    // false leaves them disabled; only true enables both.
    s.w->setLandUseEditable(false);
    QVERIFY(!s.ui.pushButton_2->isEnabled());
    s.w->setLandUseEditable(true);
    QVERIFY(s.ui.pushButton_2->isEnabled() && s.ui.pushButton_8->isEnabled());
  }

  void tablesFollowAscendingCodes() {
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    QCOMPARE(s.ui.lineEdit_2->text(), threeCodes);
    QCOMPARE(s.ui.lineEdit_5->text(), reference());
    // codes() is sorted ascending and orders every table, while firstSeenCodes() keeps the
    // raster's order 3, 1, 2.
    QCOMPARE(s.w->tables().codes(), (QVector<int>{1, 2, 3}));
    QCOMPARE(s.w->tables().firstSeenCodes(), (QVector<int>{3, 1, 2}));
    for (QTableWidget *t :
         {s.ui.tableWidget_2, s.ui.tableWidget_3, s.ui.tableWidget_4, s.ui.tableWidget_5})
      QCOMPARE(headerTexts(t), (QStringList{"Type 1", "Type 2", "Type 3"}));
    QCOMPARE(s.ui.tableWidget_3->verticalHeaderItem(2)->text(), QString("Type 3"));
    QCOMPARE(s.ui.tableWidget_2->verticalHeaderItem(0)->text(), QString("Future Pixel Number"));
    // Each demand cell starts as "/" until a value is entered.
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_5, 0), (QStringList{"1", "1", "1"}));
    // The diagonal starts "True" and is coloured green, as allowed cells are.
    QCOMPARE(s.ui.tableWidget_3->item(1, 1)->background().color(), QColor(Qt::green));
    QVERIFY(s.p.messages.isEmpty());
  }

  // A parameter file path that is the land-use raster, another name of it or
  // the statistics GDAL keeps beside it is refused after the dialog with one
  // box naming the file; the file stays and so does the editor.
  void saveOverTheLandUse_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("the raster") << "raster";
    QTest::newRow("a hard link of the raster") << "hard link";
    QTest::newRow("the raster's statistics") << "statistics";
  }
  void saveOverTheLandUse() {
    QFETCH(QString, target);
    const QString copy = dir.filePath("three_copy.tif");
    const QString link = dir.filePath("three_link.tif");
    // Data rows share these file names, so leftovers from an earlier row are removed before
    // QFile::copy, which fails if the target exists.
    for (const QString &old : {copy, copy + ".aux.xml", link}) QFile::remove(old);
    QVERIFY(QFile::copy(threeCodes, copy));
    // path is the answer to the save dialog; named is the file the message is expected to name:
    // the raster copy for the raster and hard-link rows, the .aux.xml itself for the statistics
    // row.
    QString path = copy, named = copy;
    if (target == "hard link") {
      path = orvo::test::hardLink(copy, link);
      QVERIFY(!path.isEmpty());
    } else if (target == "statistics") {
      path = named = orvo::test::writeText(copy + ".aux.xml", "<PAMDataset></PAMDataset>\n");
    }
    // Bytes before the attempt, compared afterwards to show nothing was written.
    const QByteArray before = orvo::test::readAll(path);
    EditorSession s;
    s.w->setLandUseData(copy, reference());
    s.pick(s.ui.pushButton, path);
    expectOneBox(s.p, Icon::Critical, "error",
                 "The output would replace the input " + named + "; choose another output path!",
                 true);
    QCOMPARE(orvo::test::readAll(path), before);
    QCOMPARE(s.finished.size(), 0);
    // Neither the signal nor deletion follows a refused path.
    QVERIFY(!s.deleted());
  }

  void savedFileMatchesTheGoldenFile() {
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    s.ui.spinBox->setValue(5);
    s.ui.doubleSpinBox->setValue(0.75);
    s.ui.spinBox_2->setValue(300);
    s.ui.spinBox_3->setValue(12);
    // 2500 for the demand cell, 250.0 and 500.0 for the two weight-table cells, consumed in the
    // order of the double-clicks.
    s.p.inputs << 2500 << 250.0 << 500.0;
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 0);
    emit s.ui.tableWidget_5->cellDoubleClicked(0, 2);
    // An entered 250.0 shows as 250 / 1000 = 0.25.
    QCOMPARE(s.ui.tableWidget_4->item(0, 0)->text(), QString("0.25"));
    emit s.ui.tableWidget_3->cellDoubleClicked(0, 2);
    emit s.ui.tableWidget_3->cellDoubleClicked(2, 1);
    emit s.ui.tableWidget_3->cellDoubleClicked(1, 1);  // the diagonal does not toggle
    QCOMPARE(s.ui.tableWidget_3->item(1, 1)->text(), QString("True"));
    // Shown so the snapshots capture the rendered demand tab and then the cost tab.
    s.w->show();
    orvo::test::snapshot(s.w, "setcamodelparas_demand");
    s.ui.tabWidget->setCurrentIndex(1);
    orvo::test::snapshot(s.w, "setcamodelparas_cost");

    const QString path = dir.filePath("landuse.xml");
    s.pick(s.ui.pushButton, path);
    QCOMPARE(s.p.fileCaptions.last(), QString("Select Project Save Path"));
    QByteArray expected = orvo::test::readAll(orvo::test::sourceDir() +
                                              "/tests/parameters/data/landuse_editor.xml");
    // The golden file holds @DIR@ where the temporary directory path appears, so it matches
    // wherever the run takes place.
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(orvo::test::readAll(path), expected);
    // Success box has no parent and offers Yes and No with Yes as default.
    expectOneBox(s.p, Icon::Information, "information", "CA model paras set successfully!", false);
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    QCOMPARE(s.finished.size(), 1);
    // The signal carries the saved file's path as its first argument.
    QCOMPARE(s.finished[0][0].toString(), path);
    // A successful save ends with the editor deleted.
    QVERIFY(s.deleted());
  }

  // One CSV file applied to a three-class raster: the demand row or cost
  // matrix it gives, or its error box.
  void csvFiles_data() {
    QTest::addColumn<bool>("demandFile");  // false: a transition-restriction file
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("cells");  // demand row or cost row 0; empty: refused
    // Header line plus one value line, each ending in a comma: accepted.
    QTest::newRow("demand 500, 0, 120")
        << true << QByteArray("Type 1,Type 2,Type 3,\n500,0,120,\n")
        << QStringList{"500", "0", "120"};
    // A third line is refused even though the first two are well formed.
    QTest::newRow("demand with a third line")
        << true << QByteArray("a,b,c,\n1,2,3,\n7,8,9,\n") << QStringList{};
    // The same values without trailing commas are refused.
    QTest::newRow("demand without final commas")
        << true << QByteArray("a,b,c\n500,0,120\n") << QStringList{};
    // A header row plus one row per class, each line starting with a label: accepted.
    QTest::newRow("restriction") << false
                                 << QByteArray(",a,b,c,\na,True,False,True,\nb,True,True,True,\n"
                                               "c,True,True,True,\n")
                                 << QStringList{"True", "False", "True"};
    // Only the N class rows, with no header row: refused.
    QTest::newRow("restriction of N lines")
        << false << QByteArray("a,True,True,True,\nb,True,True,True,\nc,True,True,True,\n")
        << QStringList{};
  }
  void csvFiles() {
    QFETCH(bool, demandFile);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, cells);
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    s.pick(demandFile ? s.ui.pushButton_4 : s.ui.pushButton_7, csv("file.csv", content));
    QCOMPARE(s.p.fileCaptions.last(), QString("Open CSV file"));
    // An empty cells list marks a file the editor must refuse.
    if (cells.isEmpty()) {
      expectOneBox(s.p, Icon::Critical, "error",
                   demandFile
                       ? "There is an error in the format of the land-use demand document!"
                       : "There is an error in the format of the secondary restriction document!",
                   true);
      // The tables stay as they were.
      QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
      // Row 0 of the cost matrix keeps its default "True" values.
      QCOMPARE(rowTexts(s.ui.tableWidget_3, 0), (QStringList{"True", "True", "True"}));
      return;
    }
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(rowTexts(demandFile ? s.ui.tableWidget_2 : s.ui.tableWidget_3, 0), cells);
    // Restriction rows end here; only the demand is traced into a saved file.
    if (!demandFile) return;
    // The demand the file gave is what the saved file holds.
    s.pick(s.ui.pushButton, dir.filePath("demand.xml"));
    const QByteArray saved = orvo::test::readAll(dir.filePath("demand.xml"));
    QString demands;
    // Builds the exact element block, indentation included, that the saved file must contain.
    for (const QString &c : cells) demands += "      <Demand>" + c + "</Demand>\n";
    QVERIFY(saved.contains(("<Land-use_Demand>\n" + demands + "    </Land-use_Demand>").toUtf8()));
  }

  // Opened on a land-use raster: both CSV files load in either order and
  // both tables keep what their file gave, as does the saved file. A raster
  // with the same codes keeps the tables, one with other codes starts over.
  void bothCsvFilesKept_data() {
    QTest::addColumn<bool>("demandFirst");
    QTest::newRow("demand, then cost") << true;
    QTest::newRow("cost, then demand") << false;
  }
  void bothCsvFilesKept() {
    QFETCH(bool, demandFirst);
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    const QString demand = csv("d.csv", "a,b,c,\n5,6,7,\n");
    const QString cost =
        csv("c.csv", ",a,b,c,\na,True,False,True,\nb,True,True,True,\nc,True,True,True,\n");
    s.pick(demandFirst ? s.ui.pushButton_4 : s.ui.pushButton_7, demandFirst ? demand : cost);
    // A weight edit between the two loads; the 0.25 check below shows the second load does not
    // reset it.
    s.p.inputs << 250.0;
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 0);
    s.pick(demandFirst ? s.ui.pushButton_7 : s.ui.pushButton_4, demandFirst ? cost : demand);
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"5", "6", "7"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_3, 0), (QStringList{"True", "False", "True"}));
    // The cell the cost file set to False is shown red.
    QCOMPARE(s.ui.tableWidget_3->item(0, 1)->background().color(), QColor(Qt::red));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"0.25", "1", "1"}));
    s.pick(s.ui.pushButton, dir.filePath("both.xml"));
    const QByteArray saved = orvo::test::readAll(dir.filePath("both.xml"));
    QVERIFY(saved.contains("<Demand>5</Demand>") && saved.contains("<Demand>7</Demand>"));
    QVERIFY(saved.contains("<Limit>1</Limit>"));
  }

  void onlyNewCodesRebuild() {
    EditorSession s;
    s.w->setLandUseEditable(true);
    s.w->setLandUseData(threeCodes, reference());
    s.pick(s.ui.pushButton_4, csv("d.csv", "a,b,c,\n5,6,7,\n"));
    RasterLayout same;  // codes 1, 2, 3 first seen in ascending order
    same.values = {{1, 2, 3, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3}};
    // Same code set: tables keep the loaded demand, and only firstSeenCodes takes the new order.
    s.pick(s.ui.pushButton_2, orvo::test::makeRaster(dir.filePath("same.tif"), same));
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"5", "6", "7"}));
    QCOMPARE(s.w->tables().firstSeenCodes(), (QVector<int>{1, 2, 3}));
    RasterLayout other;
    // Code 4 replaces 3, so the tables are rebuilt with new headers and demand reset to "/".
    other.values = {{1, 2, 4, 1, 1, 2, 2, 4, 4, 4, 1, 1, 2, 2, 4}};
    s.pick(s.ui.pushButton_2, orvo::test::makeRaster(dir.filePath("other.tif"), other));
    QCOMPARE(headerTexts(s.ui.tableWidget_2), (QStringList{"Type 1", "Type 2", "Type 4"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QVERIFY(s.p.messages.isEmpty());
  }

  // Opened from the multi-model window: files picked before the raster wait
  // quietly and are both applied when the raster is picked.
  void filesBeforeTheRasterWait() {
    EditorSession s;
    s.w->setLandUseEditable(true);
    s.pick(s.ui.pushButton_4, csv("early_d.csv", "a,b,c,\n5,6,7,\n"));
    s.pick(s.ui.pushButton_7, csv("early_c.csv", ",a,b,c,\na,True,True,False,\nb,True,True,"
                                                  "True,\nc,True,True,True,\n"));
    QVERIFY(s.p.messages.isEmpty());
    // Without a raster no table columns exist yet, and neither file reports an error.
    QCOMPARE(s.ui.tableWidget_2->columnCount(), 0);
    s.pick(s.ui.pushButton_2, threeCodes);
    QCOMPARE(s.p.fileCaptions.last(), QString("Open raster file"));
    QCOMPARE(s.w->landUsePath(), threeCodes);
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"5", "6", "7"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_3, 0), (QStringList{"True", "True", "False"}));
    // Both waiting file paths are cleared once applied.
    QVERIFY(s.w->tables().demandFile().isEmpty() && s.w->tables().costFile().isEmpty());
    // OK before a reference raster was picked.
    s.ui.pushButton->click();
    expectOneBox(s.p, Icon::Critical, "error", "Please check the Land-use data!", true);
    // Three dialogs so far: the two CSV files and the raster.
    QCOMPARE(s.p.fileCaptions.size(), 3);  // no save dialog
    s.pick(s.ui.pushButton_8, reference());
    QCOMPARE(s.ui.lineEdit_5->text(), reference());
  }

  void restraintToggles() {
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    QTableWidget *t = s.ui.tableWidget_3;
    // A diagonal cell stays "True" when double-clicked.
    emit t->cellDoubleClicked(2, 2);
    QCOMPARE(t->item(2, 2)->text(), QString("True"));
    // Off-diagonal cells flip between "True" and "False" on each double-click and turn green again
    // when back to "True".
    emit t->cellDoubleClicked(1, 0);
    QCOMPARE(t->item(1, 0)->text(), QString("False"));
    emit t->cellDoubleClicked(1, 0);
    QCOMPARE(t->item(1, 0)->text(), QString("True"));
    QCOMPARE(t->item(1, 0)->background().color(), QColor(Qt::green));
  }

  void twoBandRaster() {
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    RasterLayout two;
    // Two bands on the default layout.
    two.bands = 2;
    s.w->setLandUseEditable(true);
    s.pick(s.ui.pushButton_2, orvo::test::makeRaster(dir.filePath("bands.tif"), two));
    // An information box and every table emptied of items.
    expectOneBox(s.p, Icon::Information, "information", "No single-band data", false);
    for (QTableWidget *t :
         {s.ui.tableWidget_2, s.ui.tableWidget_3, s.ui.tableWidget_4, s.ui.tableWidget_5})
      QVERIFY(hasNoItems(t));
  }

  // After a stopped rebuild, double-clicks ignore the cells without items and
  // OK saves every class at its table's default.
  void stoppedRebuildThenEditsAndOk() {
    // A cost file of one field, picked before the raster, is applied when the raster is set and
    // stops the rebuild.
    EditorSession s;
    s.pick(s.ui.pushButton_7, csv("bad.csv", "x,\n"));
    s.w->setLandUseData(threeCodes, reference());
    // Clears the cost file's error box so later checks start from none.
    s.p.messages.clear();
    s.p.inputs << 40 << 100.0;
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_3->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_5->cellDoubleClicked(0, 2);
    // No double-click consumed an input: both queued values remain.
    QCOMPARE(s.p.inputs.size(), 2);
    QVERIFY(hasNoItems(s.ui.tableWidget_3));
    s.pick(s.ui.pushButton, dir.filePath("stopped.xml"));
    QCOMPARE(s.finished.size(), 1);
    const QByteArray saved = orvo::test::readAll(dir.filePath("stopped.xml"));
    // Three zero demands, six weights of 1 (two weight tables of three classes) and an empty cost
    // element.
    QCOMPARE(saved.count("<Demand>0</Demand>"), 3);
    QCOMPARE(saved.count("<Weight>1.000000</Weight>"), 6);
    QVERIFY(saved.contains("<Cost_Data/>"));
  }

  void cancelledSaveKeepsTheEditor() {
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    s.w->show();
    // No path is queued, so the save dialog returns none.
    s.ui.pushButton->click();  // the save dialog is cancelled
    // Exactly one dialog was opened, and no box followed it.
    QCOMPARE(s.p.fileCaptions, QStringList{"Select Project Save Path"});
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.finished.size(), 0);
    QVERIFY(!s.deleted());
    QVERIFY(s.w->isVisible());
    // The next OK asks again.
    s.pick(s.ui.pushButton, dir.filePath("second.xml"));
    QCOMPARE(s.finished.size(), 1);
  }

  // A file that cannot be written is reported with its cause; the editor
  // stays open without a signal, and the next OK asks again.
  void failedSaveSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedSaveSaysWhy() {
    QTemporaryDir out;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "ca.xml");
    // Some users, such as administrators, can write read-only folders; then no unwritable target
    // exists.
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    EditorSession s;
    s.w->setLandUseData(threeCodes, reference());
    s.w->show();
    s.pick(s.ui.pushButton, t.path);
    // Checks the box names the file and gives the cause of the failed write.
    orvo::test::expectNotWritten(s.p, "The parameter file", t);
    QCOMPARE(s.finished.size(), 0);
    QVERIFY(!s.deleted());
    QVERIFY(s.w->isVisible());
    s.pick(s.ui.pushButton, out.filePath("second.xml"));
    QCOMPARE(s.finished.size(), 1);
  }

  void cancelClosesWithoutASignal() {
    EditorSession s;
    s.w->show();
    // pushButton_5 closes the editor, which deletes itself without emitting sig_finished.
    s.ui.pushButton_5->click();
    QCOMPARE(s.finished.size(), 0);
    QVERIFY(s.deleted());
  }

  void cancelledPickerKeepsEverything() {
    EditorSession s;
    s.w->setLandUseEditable(true);
    s.pick(s.ui.pushButton_2, threeCodes);
    // Cancelled picker: the land-use path and tables stay as they were.
    s.ui.pushButton_2->click();  // cancelled: no box
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.w->landUsePath(), threeCodes);
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    s.p.messages.clear();
    // The constraint picker fills both its line edit and constraintPath().
    s.pick(s.ui.pushButton_3, dir.filePath("constraint.tif"));
    QCOMPARE(s.ui.lineEdit_3->text(), dir.filePath("constraint.tif"));
    QCOMPARE(s.w->constraintPath(), dir.filePath("constraint.tif"));
    QVERIFY(s.p.messages.isEmpty());
  }

  // A path outside ASCII and a comma-decimal locale: the single-run window
  // reads the editor's file back to the same settings.
  void nonAsciiPathAndCommaLocale() {
    // 106 is the MIBenum for UTF-8; the names below need a locale that encodes them that way.
    if (QTextCodec::codecForLocale()->mibEnum() != 106) QSKIP("the locale's encoding is not UTF-8");
    // active() tells whether a comma-decimal locale could be set for this scope.
    orvo::test::CommaDecimalLocale comma;
    if (!comma.active()) QSKIP("no comma-decimal locale available");
    QVERIFY(QDir(dir.path()).mkpath("Fläche 土地"));
    const QString sub = dir.filePath("Fläche 土地");
    RasterLayout three;
    three.values = {{3, 1, 2, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3}};
    const QString start = orvo::test::makeRaster(sub + "/start ü.tif", three);
    QVERIFY(!start.isEmpty());
    const QString path = sub + "/Modell ü.xml";
    {
      EditorSession s;
      s.w->setLandUseData(start, sub + "/reference.tif");
      s.ui.doubleSpinBox->setValue(0.35);
      s.p.inputs << 125.0;
      emit s.ui.tableWidget_4->cellDoubleClicked(0, 2);
      s.pick(s.ui.pushButton, path);
      QCOMPARE(s.finished.size(), 1);
    }
    // 0.35 is written with a point and six decimals despite the comma locale.
    QVERIFY(orvo::test::readAll(path).contains("<Patch_Generate>0.350000</Patch_Generate>"));
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    changeSimulationModel w;
    // The single-run window reads the editor's file; no message box is expected.
    w.importParameterFile(path);
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(w.landUsePath(), start);
    QCOMPARE(w.referencePath(), sub + "/reference.tif");
    QCOMPARE(w.form().doubleSpinBox->value(), 0.35);
    // 125.0 entered at column 2 reads back as 125 / 1000 = 0.125; the other cells keep 1.
    QCOMPARE(rowTexts(w.form().tableWidget_4, 0), (QStringList{"1", "1", "0.125"}));
    // The scheme keeps the raster's first-seen order, not the editor's ascending one.
    QCOMPARE(w.schemeCodes(), (QVector<int>{3, 1, 2}));
  }
};

// Provides main for this test class; the .moc include below holds the Q_OBJECT code for a class
// defined in a .cpp.
ORVO_TEST_MAIN(TestSetCAModelParas)
#include "test_setcamodelparas.moc"
