// The land-use CA parameter file of the single-run window: export, import of
// a dropped file, mismatches and malformed files.
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>
#include <functional>

#include "landuse_ca/changesimulationmodel.h"
#include "landusetestutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "support/unwritabletarget.h"

using orvo::test::RasterLayout;
using orvo::test::redLines;
using orvo::test::rowTexts;
using orvo::test::SimulationSession;

namespace {

// The cost-matrix cells that read "False", as (row, column).
QVector<QPoint> forbidden(const QTableWidget *t) {
  // Points are gathered row by row and, within a row, by rising column, so every expected list
  // below is written in that order.
  QVector<QPoint> out;
  for (int r = 0; r < t->rowCount(); ++r)
    for (int c = 0; c < t->columnCount(); ++c)
      if (t->item(r, c) && t->item(r, c)->text() == "False") {
        out << QPoint(r, c);
        // A False cell that is not painted red adds the marker (-1, -1) right after its point, so
        // no expected list can match and the cell colour is checked along with the positions.
        if (t->item(r, c)->background().color() != QColor(Qt::red)) out << QPoint(-1, -1);
      }
  return out;
}

// The text of the red log line after its time stamp, shared by the rows whose lists come out a
// different length from the codes; the trailing exclamation mark, full stop and space are part of
// what the window writes.
const QString kDemandMismatch = QStringLiteral(
    "The number of land-uses in the CA parameter file does not match the land-use data imported "
    "in this module!. ");

}  // namespace

using Edit = std::function<QByteArray(QByteArray)>;
// Lets QFETCH carry each row's edit, a function from the exported bytes to the altered bytes.
Q_DECLARE_METATYPE(Edit)

class TestCaParameterFile : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString start;     // codes first seen in the order 5, 1, 2
  QString exported;  // the file of fillAndExport()

  // The settings of the golden file, exported to path.
  void fillAndExport(SimulationSession &s, const QString &path) {
    // Each pick queues the answer before the click, so the dialog that button opens receives it;
    // ref.tif and pg.tif are not created here, and only their paths go into the export.
    s.pick(s.ui.pushButton_2, start);
    s.pick(s.ui.pushButton_8, dir.filePath("ref.tif"));
    s.pick(s.ui.pushButton, dir.filePath("pg.tif"));
    s.ui.spinBox->setValue(5);
    s.ui.doubleSpinBox->setValue(0.9);
    s.ui.spinBox_2->setValue(300);
    s.ui.spinBox_3->setValue(12);
    // The five queued answers serve, in order, the five double-clicks on tableWidget_2, _4 and _5;
    // 250 and 1200 come back as the demand row 0, 250, 1200.
    s.p.inputs << 250 << 1200 << 250.0 << 500.0 << 1.0;
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 2);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 0);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 2);
    emit s.ui.tableWidget_5->cellDoubleClicked(0, 1);
    // A double-click turns a cost-matrix cell to False; these two give the forbidden cells (1, 0)
    // and (0, 2) that the import tests expect back.
    emit s.ui.tableWidget_3->cellDoubleClicked(1, 0);
    emit s.ui.tableWidget_3->cellDoubleClicked(0, 2);
    s.p.files << path;
    s.ui.pushButton_10->click();
  }

 private slots:
  void initTestCase() {
    RasterLayout layout;
    layout.values = {{5, 1, 2, 1, 1, 2, 2, 5, 5, 5, 1, 1, 2, 2, 5}};
    // The first appearances run 5, 1, 2, and schemeCodes later reads back that first-seen order
    // rather than a sorted one.
    start = orvo::test::makeRaster(dir.filePath("start.tif"), layout);
    QVERIFY(!start.isEmpty());
    exported = dir.filePath("exported.xml");
    // The export is made once here and is then dropped, copied or edited by the later tests, so
    // every import starts from the same file.
    SimulationSession s;
    fillAndExport(s, exported);
    QVERIFY(QFile::exists(exported));
  }

  // A project path that is the start map is refused after the dialog: one
  // critical box, the map stays whole.
  void exportOverTheStartMap() {
    // A copy is loaded, so the shared start raster stays intact whatever the refused export does
    // to its target.
    const QString copy = dir.filePath("start_copy.tif");
    QFile::remove(copy);
    QVERIFY(QFile::copy(start, copy));
    const QByteArray before = orvo::test::readAll(copy);
    SimulationSession s;
    s.pick(s.ui.pushButton_2, copy);
    // Clearing drops any message raised while loading, so the helper sees only what the export
    // shows.
    s.p.messages.clear();
    // The save dialog answers with the very path that was loaded as the start map.
    s.p.files << copy;
    s.ui.pushButton_10->click();
    orvo::test::expectRefusedOverInput(s.p, copy, before);
  }

  void exportMatchesTheGoldenFile() {
    SimulationSession s;
    const QString path = dir.filePath("golden.xml");
    fillAndExport(s, path);
    // last() is the caption of the save dialog, the final file dialog that fillAndExport opens.
    QCOMPARE(s.p.fileCaptions.last(), QString("Select Project Save Path"));
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QCOMPARE(s.p.messages[0].text, QString("Project saved successfully!"));
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    QVERIFY(!s.p.messages[0].hadParent);
    QByteArray expected =
        orvo::test::readAll(orvo::test::sourceDir() + "/tests/landuse_ca/data/ca_parameters.xml");
    // The golden file holds @DIR@ where the temporary folder goes, since that folder differs on
    // each run.
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(orvo::test::readAll(path), expected);
  }

  void cancelledExportWritesNothing() {
    SimulationSession s;
    s.pick(s.ui.pushButton_2, start);
    // The folder listing before the click; an export that wrote any file would change it.
    const QStringList before = QDir(dir.path()).entryList(QDir::Files);
    s.ui.pushButton_10->click();  // the save dialog is cancelled
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), before);
  }

  // A file that cannot be written is reported with its cause.
  void failedExportSaysWhy_data() { orvo::test::addUnwritableTargetRows(); }
  void failedExportSaysWhy() {
    QTemporaryDir out;
    const orvo::test::UnwritableTarget t = orvo::test::unwritableTarget(out.path(), "ca.xml");
    // An empty path means no unwritable place could be made for this user, so the case is skipped
    // instead of failing.
    if (t.path.isEmpty()) QSKIP("read-only folders are writable for this user");
    SimulationSession s;
    s.pick(s.ui.pushButton_2, start);
    s.p.messages.clear();
    s.p.files << t.path;
    s.ui.pushButton_10->click();
    orvo::test::expectNotWritten(s.p, "The project file", t);
  }

  void importRestoresTheSettings() {
    SimulationSession s;
    s.drop(exported);
    QVERIFY(s.p.messages.isEmpty());
    QVERIFY(redLines(s.ui.textBrowser).isEmpty());
    QCOMPARE(s.ui.lineEdit_2->text(), start);
    QCOMPARE(s.w.landUsePath(), start);
    QCOMPARE(s.ui.lineEdit_5->text(), dir.filePath("ref.tif"));
    QCOMPARE(s.w.referencePath(), dir.filePath("ref.tif"));
    QCOMPARE(s.ui.lineEdit->text(), dir.filePath("pg.tif"));
    QCOMPARE(s.w.pgPath(), dir.filePath("pg.tif"));
    // No constraint raster was chosen before the export, so the file carries an empty path and the
    // import keeps it empty.
    QVERIFY(s.ui.lineEdit_3->text().isEmpty());
    QVERIFY(s.w.constraintPath().isEmpty());
    QCOMPARE(s.ui.spinBox->value(), 5);
    QCOMPARE(s.ui.doubleSpinBox->value(), 0.9);
    QCOMPARE(s.ui.spinBox_2->value(), 300);
    QCOMPARE(s.ui.spinBox_3->value(), 12);
    QCOMPARE(s.w.schemeCodes(), (QVector<int>{5, 1, 2}));
    // Column 0 was never double-clicked, yet it reads 0 rather than the untouched slash of a fresh
    // table, because the file gave it a value.
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"0", "250", "1200"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"0.25", "1", "0.5"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_5, 0), (QStringList{"1", "0.001", "1"}));
    QCOMPARE(forbidden(s.ui.tableWidget_3), (QVector<QPoint>{{0, 2}, {1, 0}}));
    // The run hands the same values to the worker as before the export.
    const auto lists = s.w.collectRunLists();
    QCOMPARE(lists.demand, (QVector<int>{0, 250, 1200}));
    QCOMPARE(lists.restraints, (QVector<QPoint>{{0, 2}, {1, 0}}));
  }

  void importAddsToARestrictionFile() {
    SimulationSession s;
    // The CSV forbids row c, column a, the cell (2, 0); after the drop that cell is still False
    // beside the file's two limits, so the import adds to the matrix without clearing it.
    s.pick(s.ui.pushButton_7,
           orvo::test::writeText(dir.filePath("cost.csv"),
                                 ",a,b,c,\na,True,True,True,\nb,True,True,True,\nc,False,True,"
                                 "True,\n"));
    s.drop(exported);
    QCOMPARE(forbidden(s.ui.tableWidget_3), (QVector<QPoint>{{0, 2}, {1, 0}, {2, 0}}));
  }

  void severalDotsAreFine() {
    SimulationSession s;
    const QString path = dir.filePath("run.2020.v1.xml");
    QFile::remove(path);
    QVERIFY(QFile::copy(exported, path));
    s.drop(path);
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(s.w.landUsePath(), start);
  }

  void mismatches_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("message");
    // Type 9 keeps the count right but is no code of the start raster, which gives the content
    // message rather than the count one.
    QTest::newRow("a Type that is no class")
        << Edit([](QByteArray x) { return x.replace("<Type>2</Type>", "<Type>9</Type>"); })
        << QString(
               "The content of land-uses in the CA parameter file does not match the land-use "
               "data imported in this module!. ");
    QTest::newRow("one Type missing")
        << Edit([](QByteArray x) { return x.replace("      <Type>1</Type>\n", ""); })
        << kDemandMismatch;
    QTest::newRow("one Demand missing")
        << Edit([](QByteArray x) { return x.replace("      <Demand>250</Demand>\n", ""); })
        << kDemandMismatch;
    QTest::newRow("one neighbourhood weight more") << Edit([](QByteArray x) {
      return x.replace("<Neighborhood_Weights>\n",
                       "<Neighborhood_Weights>\n      <Weight>3</Weight>\n");
    }) << kDemandMismatch;
    QTest::newRow("no Dk weights") << Edit([](QByteArray x) {
      const int from = x.indexOf("<Dk_Weights>"), to = x.indexOf("</Dk_Weights>");
      // 13 is the length of </Dk_Weights>, so the replaced span runs from the opening tag through
      // the closing one and the list becomes an empty <Dk_Weights/>.
      return x.replace(from, to + 13 - from, "<Dk_Weights/>");
    }) << kDemandMismatch;
  }
  void mismatches() {
    QFETCH(Edit, edit);
    QFETCH(QString, message);
    const QString path = dir.filePath("mismatch.xml");
    orvo::test::writeText(path, edit(orvo::test::readAll(exported)));
    SimulationSession s;
    s.drop(path);
    const QStringList red = redLines(s.ui.textBrowser);
    QCOMPARE(red.size(), 1);
    // The stamp is 19 characters of date and time in this pattern plus the four characters " >> ",
    // 23 in all, which is why mid(23) leaves just the message.
    QVERIFY2(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> ")
                 .match(red[0])
                 .hasMatch(),
             qPrintable(red[0]));
    QCOMPARE(red[0].mid(23), message);
    // Paths, tables and spin boxes were applied; no list value reached a table.
    QCOMPARE(s.w.landUsePath(), start);
    QCOMPARE(s.ui.spinBox_3->value(), 12);
    // A slash is what an untouched demand cell shows and 1 an untouched weight, as a fresh window
    // has them.
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1", "1"}));
    QVERIFY(forbidden(s.ui.tableWidget_3).isEmpty());
  }

  void malformed_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("box");  // critical box text ("<path>": the file's), or empty
    QTest::addColumn<QString>("red");  // red log line (after the stamp), or empty
    QTest::newRow("not XML") << QByteArray("this is not xml")
                             << "Error reading project file! The file <path> is not a well-formed XML file!"
                             << QString();
    // An empty file counts as malformed XML and gets the same box as plain text.
    QTest::newRow("empty file") << QByteArray()
                                << "Error reading project file! The file <path> is not a well-formed XML file!" << QString();
    // Well-formed XML under another root gives no box, only one red line.
    QTest::newRow("a project file")
        << QByteArray("<?xml version=\"1.0\"?>\n<Project><Layer>a.tif</Layer></Project>\n")
        << QString() << "The CA parameter file lacks Land-use_Data/Original!. ";
    // Pg is followed by only three values, with Iteration_Rounds missing, and the message asks for
    // four.
    QTest::newRow("three values after Pg")
        << QByteArray(
               "<CA_Model_Parameters><Land-use_Data><Original>x.tif</Original>"
               "<Reference/><Contarin/></Land-use_Data><Probability_Data><Pg/>"
               "<Neirhborhood_Size>3</Neirhborhood_Size><Patch_Generate>0.5"
               "</Patch_Generate><Step_Size>9</Step_Size></Probability_Data>"
               "</CA_Model_Parameters>")
        << QString() << "The CA parameter file lacks the four values after Probability_Data/Pg!. ";
  }
  void malformed() {
    QFETCH(QByteArray, content);
    QFETCH(QString, box);
    QFETCH(QString, red);
    const QString path = orvo::test::writeText(dir.filePath("malformed.xml"), content);
    SimulationSession s;
    s.drop(path);
    if (box.isEmpty()) {
      QVERIFY(s.p.messages.isEmpty());
    } else {
      QCOMPARE(s.p.messages.size(), 1);
      QCOMPARE(s.p.messages[0].title, QString("error"));
      // The box names the dropped file's full path where the row wrote <path>.
      QCOMPARE(s.p.messages[0].text, box.replace("<path>", path));
    }
    const QStringList lines = redLines(s.ui.textBrowser);
    QCOMPARE(lines.size(), red.isEmpty() ? 0 : 1);
    if (!red.isEmpty()) QCOMPARE(lines[0].mid(23), red);
    // Nothing was applied.
    QVERIFY(s.w.landUsePath().isEmpty());
    QVERIFY(s.ui.lineEdit_2->text().isEmpty());
    // 10 is what a fresh window shows, unlike the 12 in the exported file, so this proves no run
    // value was applied.
    QCOMPARE(s.ui.spinBox_3->value(), 10);
  }

  void limitsOutsideTheMatrixAreSkipped() {
    QByteArray x = orvo::test::readAll(exported);
    // Each Limit pairs Original as row with the inner Limit as column: row 7 lies outside the
    // three-code matrix, column -1 is negative, one entry lacks its column, one is empty, and only
    // the last, (2, 1), is complete and in range.
    x.replace("  </Cost_Data>",
              "    <Limit><Original>7</Original><Limit>0</Limit></Limit>\n"
              "    <Limit><Original>1</Original><Limit>-1</Limit></Limit>\n"
              "    <Limit><Original>2</Original></Limit>\n"
              "    <Limit/>\n"
              "    <Limit><Original>2</Original><Limit>1</Limit></Limit>\n"
              "  </Cost_Data>");
    const QString path = orvo::test::writeText(dir.filePath("limits.xml"), x);
    SimulationSession s;
    s.drop(path);
    QVERIFY(redLines(s.ui.textBrowser).isEmpty());
    // Only (2, 1) joins the two exported limits, and no red line is logged for the entries left
    // out.
    QCOMPARE(forbidden(s.ui.tableWidget_3), (QVector<QPoint>{{0, 2}, {1, 0}, {2, 1}}));
  }
};

ORVO_TEST_MAIN(TestCaParameterFile)
#include "test_caparameterfile.moc"
