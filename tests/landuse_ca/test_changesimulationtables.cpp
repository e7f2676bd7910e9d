// The single-run window's pickers, parameter tables, CSV files, cell edits,
// log and drops, driven through the prompt layer.
#include <QMimeData>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QUrl>

#include "landuse_ca/changesimulationmodel.h"
#include "landusetestutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using orvo::test::hasNoItems;
using orvo::test::headerTexts;
using orvo::test::rowTexts;
using orvo::test::SimulationSession;
using Icon = orvo::Prompt::Icon;

// Registers both types with Qt's meta-type system, which QTest::addColumn needs before a data
// column can hold them; unfitStartRaster_data uses RasterLayout as such a column.
Q_DECLARE_METATYPE(QVector<QPoint>)
Q_DECLARE_METATYPE(RasterLayout)

namespace {

// Exactly one critical box titled "error" with text, shown over the window.
void expectErrorBox(const orvo::test::ScriptedPrompt &p, const QString &text) {
  // The count is compared first so the reads of messages[0] below never run on an empty list, and
  // a second box fails the check as well.
  QCOMPARE(p.messages.size(), 1);
  QCOMPARE(p.messages[0].icon, Icon::Critical);
  QCOMPARE(p.messages[0].title, QString("error"));
  QCOMPARE(p.messages[0].text, text);
  // Error boxes are expected to sit over the window. The information boxes in unfitStartRaster and
  // outputDirectory are checked to have no parent.
  QVERIFY(p.messages[0].hadParent);
}

}  // namespace

// Each slot builds its own window through SimulationSession, so no window state passes from one
// test to the next. Only the temporary folder and the two rasters made in initTestCase are shared,
// and csv() writes its files into that same folder.
class TestChangeSimulationTables : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Fifteen values on a 5 x 3 grid. The tables put their columns in ascending code order 1, 2, 3,
  // while schemeCodes keeps the order the codes first appear in, 3, 1, 2.
  QString threeCodes;  // 5 x 3, codes first seen in the order 3, 1, 2
  // With noData set to 0, the six zero cells are not a class. The first code seen is 4 and the
  // next is 1, which gives schemeCodes {4, 1} in onlyNewCodesRebuild.
  QString twoCodes;    // codes 1 and 4

  // Writes the bytes under the given name in the shared folder and returns the path. A second call
  // with the same name, as in each row of a data-driven test, replaces the earlier file.
  QString csv(const char *name, const QByteArray &content) {
    return orvo::test::writeText(dir.filePath(name), content);
  }

 private slots:
  // Runs once before any slot. Both rasters are only read afterwards, so every test can pick them
  // again.
  void initTestCase() {
    RasterLayout three;
    three.values = {{3, 1, 2, 1, 1, 2, 2, 3, 3, 3, 1, 1, 2, 2, 3}};
    threeCodes = orvo::test::makeRaster(dir.filePath("three.tif"), three);
    RasterLayout two;
    two.noData = 0;
    two.values = {{0, 4, 1, 1, 4, 0, 0, 0, 1, 1, 1, 1, 1, 1, 4}};
    twoCodes = orvo::test::makeRaster(dir.filePath("two.tif"), two);
    // Stops the whole suite here if either path came back empty, before any slot depends on them.
    QVERIFY(!threeCodes.isEmpty() && !twoCodes.isEmpty());
  }

  // Picking threeCodes alone builds all four tables with the default cells: "/" for no demand,
  // weights of 1, and a 3 x 3 transition matrix of green "True" cells. No box is shown.
  void codeOrderGivesColumnOrder() {
    SimulationSession s(threeCodes);
    QCOMPARE(s.p.fileCaptions, QStringList{"Open raster file"});
    QCOMPARE(s.ui.lineEdit_2->text(), threeCodes);
    QCOMPARE(s.w.landUsePath(), threeCodes);
    QCOMPARE(s.w.landUseCodes(), (QVector<int>{1, 2, 3}));
    QCOMPARE(s.w.schemeCodes(), (QVector<int>{3, 1, 2}));
    const QStringList classes{"Type 1", "Type 2", "Type 3"};
    for (QTableWidget *t :
         {s.ui.tableWidget_2, s.ui.tableWidget_3, s.ui.tableWidget_4, s.ui.tableWidget_5})
      QCOMPARE(headerTexts(t), classes);
    QCOMPARE(s.ui.tableWidget_2->verticalHeaderItem(0)->text(), QString("Future Pixel Number"));
    QCOMPARE(s.ui.tableWidget_4->verticalHeaderItem(0)->text(), QString("Weight of Neighborhood"));
    QCOMPARE(s.ui.tableWidget_5->verticalHeaderItem(0)->text(), QString("Weight of Dk"));
    // The transition table is square, one row and one column per class. Its vertical header names
    // the class a transition starts from.
    QCOMPARE(s.ui.tableWidget_3->verticalHeaderItem(2)->text(), QString("Type 3"));
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1", "1"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_5, 0), (QStringList{"1", "1", "1"}));
    QCOMPARE(s.ui.tableWidget_3->rowCount(), 3);
    for (int r = 0; r < 3; ++r) {
      QCOMPARE(rowTexts(s.ui.tableWidget_3, r), (QStringList{"True", "True", "True"}));
      for (int c = 0; c < 3; ++c)
        QCOMPARE(s.ui.tableWidget_3->item(r, c)->background().color(), QColor(Qt::green));
    }
    QVERIFY(s.p.messages.isEmpty());
  }

  // A two-band raster and a single-band Float32 raster are refused with different texts, so each
  // row shows which check turned the file down.
  void unfitStartRaster_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<QString>("message");
    RasterLayout twoBands;
    twoBands.bands = 2;
    RasterLayout floats;
    floats.type = GDT_Float32;
    QTest::newRow("two bands") << twoBands << "No single-band data";
    QTest::newRow("not Byte") << floats << "No land use data";
  }
  // The session already holds threeCodes, so this shows that an unfit start raster clears the code
  // lists and table items that were already built, instead of keeping the old ones.
  void unfitStartRaster() {
    QFETCH(RasterLayout, layout);
    QFETCH(QString, message);
    SimulationSession s(threeCodes);
    s.pick(s.ui.pushButton_2, orvo::test::makeRaster(dir.filePath("unfit.tif"), layout));
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].icon, Icon::Information);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QCOMPARE(s.p.messages[0].text, message);
    QVERIFY(!s.p.messages[0].hadParent);
    QVERIFY(s.w.landUseCodes().isEmpty());
    QVERIFY(s.w.schemeCodes().isEmpty());
    for (QTableWidget *t : {s.ui.tableWidget_2, s.ui.tableWidget_3}) QVERIFY(hasNoItems(t));
  }

  // A start raster of 200000 x 200000 cells is not scanned: one box says so.
  void startRasterTooLargeToHold() {
    // 200000 x 200000 is 4 x 10^10 cells, nearly 19 times the largest 32-bit int. The refusal
    // leaves no code list and no table items.
    SimulationSession s(threeCodes);
    s.pick(s.ui.pushButton_2, orvo::test::makeHugeVrt(dir.filePath("huge.vrt"), threeCodes));
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].icon, Icon::Information);
    QCOMPARE(s.p.messages[0].text, QString("The raster is too large to be read!"));
    QVERIFY(s.w.landUseCodes().isEmpty());
    for (QTableWidget *t : {s.ui.tableWidget_2, s.ui.tableWidget_3}) QVERIFY(hasNoItems(t));
  }

  // One row per file picker. The four raster pickers share one dialog caption and the two CSV
  // pickers share another.
  void cancelledPickersKeepEverything_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::newRow("start") << "pushButton_2"
                           << "Open raster file";
    QTest::newRow("reference") << "pushButton_8"
                               << "Open raster file";
    QTest::newRow("Pg") << "pushButton"
                        << "Open raster file";
    QTest::newRow("constraint") << "pushButton_3"
                                << "Open raster file";
    QTest::newRow("demand") << "pushButton_4"
                            << "Open CSV file";
    QTest::newRow("cost") << "pushButton_7"
                          << "Open CSV file";
  }
  void cancelledPickersKeepEverything() {
    QFETCH(QString, button);
    QFETCH(QString, caption);
    SimulationSession s;
    // Finds the button by the object name from the data row, so one test body covers all six
    // pickers.
    auto *b = s.w.findChild<QPushButton *>(button);
    s.pick(s.ui.pushButton_2, threeCodes);
    // Each picker first gets a value, so the cancel below has something to keep. The start picker
    // gets threeCodes again so the tables stay. The other pickers get a path that need not exist,
    // and any box this causes is cleared next.
    s.pick(b, b == s.ui.pushButton_2 ? threeCodes : dir.filePath("first.x"));
    s.p.messages.clear();
    // An edited demand cell that a rebuild would set back to "/". Finding it unchanged after the
    // cancel shows the tables were not rebuilt.
    s.ui.tableWidget_2->setItem(0, 0, new QTableWidgetItem("edited"));
    const QStringList before{s.w.landUsePath(),    s.w.referencePath(), s.w.pgPath(),
                             s.w.constraintPath(), s.w.demandPath(),    s.w.costPath()};
    b->click();  // the dialog is cancelled: no box
    // The last caption shows which dialog the click opened, which the data row ties to the button.
    QCOMPARE(s.p.fileCaptions.last(), caption);
    QVERIFY(s.p.messages.isEmpty());
    const QStringList after{s.w.landUsePath(),    s.w.referencePath(), s.w.pgPath(),
                            s.w.constraintPath(), s.w.demandPath(),    s.w.costPath()};
    QCOMPARE(after, before);
    QCOMPARE(s.ui.tableWidget_2->item(0, 0)->text(), QString("edited"));
  }

  // Other pickers leave the tables alone; a start raster rebuilds them only
  // when its codes differ from those the tables hold.
  void onlyNewCodesRebuild() {
    // The 0.5 weight survives the other pickers and a second pick of the same raster. Only a
    // raster with different codes (twoCodes) resets the row, giving two columns of the default
    // weight 1.
    SimulationSession s(threeCodes);
    s.ui.tableWidget_4->item(0, 1)->setText("0.5");
    s.pick(s.ui.pushButton_8, threeCodes);
    s.pick(s.ui.pushButton, dir.filePath("pg.tif"));
    s.pick(s.ui.pushButton_3, dir.filePath("constraint.tif"));
    QCOMPARE(s.ui.tableWidget_4->item(0, 1)->text(), QString("0.5"));
    QCOMPARE(s.ui.lineEdit_5->text(), threeCodes);
    QCOMPARE(s.ui.lineEdit->text(), dir.filePath("pg.tif"));
    QCOMPARE(s.ui.lineEdit_3->text(), dir.filePath("constraint.tif"));
    QCOMPARE(s.w.pgPath(), dir.filePath("pg.tif"));
    QCOMPARE(s.w.constraintPath(), dir.filePath("constraint.tif"));
    s.pick(s.ui.pushButton_2, threeCodes);
    QCOMPARE(s.ui.tableWidget_4->item(0, 1)->text(), QString("0.5"));
    s.pick(s.ui.pushButton_2, twoCodes);
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1"}));
    QCOMPARE(s.w.schemeCodes(), (QVector<int>{4, 1}));
  }

  // The file is a label line followed by exactly one line of counts. Each count line keeps only
  // the fields before its last comma, so "1,2,3,4" gives 1, 2, 3, while "1,2,3,4," gives four
  // fields and is refused.
  void demandCsv_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("values");  // empty: refused
    QTest::newRow("two rows") << QByteArray("Type1,Type2,Type3,\n120,0,35,\n")
                              << QStringList{"120", "0", "35"};
    QTest::newRow("CRLF") << QByteArray("Type1,Type2,Type3,\r\n120,0,35,\r\n")
                          << QStringList{"120", "0", "35"};
    QTest::newRow("labels are not compared")
        << QByteArray("Type7,Type8,Type9,\n1,2,3,\n") << QStringList{"1", "2", "3"};
    QTest::newRow("no trailing comma after the counts")
        << QByteArray("a,b,c,\n1,2,3,4\n") << QStringList{"1", "2", "3"};
    // One line of demands, one per class: a series of counts is no demand.
    QTest::newRow("three rows") << QByteArray("Type1,Type2,Type3,\n1,2,3,\n7,8,9,\n")
                                << QStringList{};
    QTest::newRow("longer last row") << QByteArray("a,b,c,\n1,2,3,4,\n") << QStringList{};
    QByteArray series("a,b,c,\n");
    // A long series of valid-looking count lines is refused like any other file with more than one
    // count line.
    for (int i = 0; i < 200000; ++i) series += "1,2,3,\n";
    QTest::newRow("200000 rows of counts") << series << QStringList{};
    // Each field is within the field count; only the 2000-digit value itself differs from an
    // accepted row, and the file is refused.
    QTest::newRow("a field of 2000 digits")
        << "a,b,c,\n1,2," + QByteArray(2000, '7') + ",\n" << QStringList{};
    QTest::newRow("one row") << QByteArray("Type1,Type2,Type3,\n") << QStringList{};
    QTest::newRow("four labels") << QByteArray("a,b,c,d,\n1,2,3,\n") << QStringList{};
    QTest::newRow("short last row") << QByteArray("a,b,c,\n1,2,\n") << QStringList{};
    // Unlike the accepted row "no trailing comma after the counts", here the label line also lacks
    // its final comma, and the file is refused.
    QTest::newRow("no trailing comma") << QByteArray("a,b,c\n1,2,3\n") << QStringList{};
    QTest::newRow("blank line after the counts")
        << QByteArray("a,b,c,\n1,2,3,\n\n") << QStringList{};
    QTest::newRow("empty file") << QByteArray() << QStringList{};
  }
  // An accepted file fills the demand row and leaves nothing waiting (demandPath is empty). A
  // refused one shows an error box, leaves the tables untouched and keeps its path waiting for a
  // later start raster.
  void demandCsv() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, values);
    SimulationSession s(threeCodes);
    const QString file = csv("demand.csv", content);
    s.pick(s.ui.pushButton_4, file);
    QCOMPARE(s.p.fileCaptions.last(), QString("Open CSV file"));
    if (!values.isEmpty()) {
      QVERIFY(s.p.messages.isEmpty());
      QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), values);
      QVERIFY(s.w.demandPath().isEmpty());
      QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1", "1"}));
      return;
    }
    expectErrorBox(s.p,
                   QString("There is an error in the format of the land-use demand document!"));
    // The tables stay as they were.
    QCOMPARE(rowTexts(s.ui.tableWidget_3, 0), (QStringList{"True", "True", "True"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1", "1"}));
    QCOMPARE(s.w.demandPath(), file);
  }

  // A label line, then one line per class whose first field is a label that is not compared, then
  // True or False cells. Text after a line's last comma is dropped, but "x," adds a fourth field
  // and is refused.
  void costCsv_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("cells");  // row-major; empty: refused
    QTest::addColumn<QString>("box");        // the refusal
    const QByteArray header(",Type 1,Type 2,Type 3,\n");
    const QString format("There is an error in the format of the secondary restriction document!");
    QTest::newRow("restrictions")
        << header + "Type 1,True,True,False,\nType 2,True,True,True,\nType 3,False,True,True,\n"
        << QStringList{"True", "True", "False", "True", "True", "True", "False", "True", "True"}
        << QString();
    QTest::newRow("labels of other codes")
        << QByteArray(
               ",Type 7,Type 8,Type 9,\nA,True,True,True,\nB,True,True,True,\nC,True,"
               "True,False,\n")
        << QStringList{"True", "True", "True", "True", "True", "True", "True", "True", "False"}
        << QString();
    QTest::newRow("diagonal False stays as written")
        << header + "Type 1,False,True,True,\nType 2,True,True,True,\nType 3,True,True,True,\n"
        << QStringList{"False", "True", "True", "True", "True", "True", "True", "True", "True"}
        << QString();
    QTest::newRow("text after the last comma is dropped")
        << header + "a,True,True,True,x\nb,True,True,True,\nc,True,True,True,\n"
        << QStringList{"True", "True", "True", "True", "True", "True", "True", "True", "True"}
        << QString();
    QTest::newRow("longer row") << header +
                                       "a,True,True,True,x,\nb,True,True,True,\nc,True,True,"
                                       "True,\n"
                                << QStringList{} << format;
    QTest::newRow("one row missing") << header + "a,True,True,True,\nb,True,True,True,\n"
                                     << QStringList{} << format;
    QTest::newRow("one row too many")
        << header + "a,True,True,True,\nb,True,True,True,\nc,True,True,True,\nd,True,True,True,\n"
        << QStringList{} << format;
    QTest::newRow("header too long")
        << QByteArray(",a,b,c,d,\n") + "a,True,True,True,\nb,True,True,True,\nc,True,True,True,\n"
        << QStringList{} << format;
    QTest::newRow("short row") << header + "a,True,True,True,\nb,True,True,\nc,True,True,True,\n"
                               << QStringList{} << format;
    QTest::newRow("empty file") << QByteArray() << QStringList{} << format;
    // 200000 well-formed rows against three classes is refused like "one row too many".
    QByteArray endless = header;
    for (int i = 0; i < 200000; ++i) endless += "a,True,True,True,\n";
    QTest::newRow("200000 rows") << endless << QStringList{} << format;
    // A cell that is neither "True" nor "False" was painted as forbidden but
    // used as allowed: it is refused, naming the transition.
    const struct {
      const char *row;
      const char *cell;
    } spellings[] = {{"false", "false"}, {"FALSE", "FALSE"}, {"0", "0"},
                     {"maybe", "maybe"}, {"true", "true"},   {"blank before True", " True"}};
    // Each spelling goes into the Type 2 row and the Type 3 column, so every refusal names that
    // transition and quotes the cell as written. The last row shows that a leading blank before
    // True is refused too.
    for (const auto &sp : spellings)
      QTest::newRow(sp.row)
          << header + "Type 1,True,True,True,\nType 2,True,True," + sp.cell +
                 ",\nType 3,True,True,True,\n"
          << QStringList{}
          << QString("The transition from Type 2 to Type 3 (\"%1\") is neither True nor False!")
                 .arg(sp.cell);
  }
  // An accepted matrix is shown cell by cell, green for "True" and red for "False". The demand row
  // is left alone, and no cost path stays waiting.
  void costCsv() {
    QFETCH(QByteArray, content);
    QFETCH(QStringList, cells);
    QFETCH(QString, box);
    SimulationSession s(threeCodes);
    const QString file = csv("cost.csv", content);
    s.pick(s.ui.pushButton_7, file);
    if (!cells.isEmpty()) {
      QVERIFY(s.p.messages.isEmpty());
      QStringList shown;
      for (int r = 0; r < 3; ++r) {
        shown << rowTexts(s.ui.tableWidget_3, r);
        for (int c = 0; c < 3; ++c) {
          const QTableWidgetItem *item = s.ui.tableWidget_3->item(r, c);
          QCOMPARE(item->background().color(),
                   QColor(item->text() == "True" ? Qt::green : Qt::red));
        }
      }
      QCOMPARE(shown, cells);
      QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
      QVERIFY(s.w.costPath().isEmpty());
      return;
    }
    expectErrorBox(s.p, box);
    QCOMPARE(rowTexts(s.ui.tableWidget_3, 2), (QStringList{"True", "True", "True"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(s.w.costPath(), file);
    // A start raster with other codes reads the waiting file again.
    s.pick(s.ui.pushButton_2, twoCodes);
    QCOMPARE(s.p.messages.size(), 2);
    for (QTableWidget *t :
         {s.ui.tableWidget_2, s.ui.tableWidget_3, s.ui.tableWidget_4, s.ui.tableWidget_5})
      QVERIFY(hasNoItems(t));
  }

  // Both CSV files in either order: each table keeps what its file gave, and
  // so do the edited weights.
  void bothCsvFilesKept_data() {
    // Both orders are run, so neither file's load may reset the table filled by the other one.
    QTest::addColumn<bool>("demandFirst");
    QTest::newRow("demand, then cost") << true;
    QTest::newRow("cost, then demand") << false;
  }
  void bothCsvFilesKept() {
    QFETCH(bool, demandFirst);
    SimulationSession s(threeCodes);
    const QString demand = csv("d.csv", "a,b,c,\n1,2,3,\n");
    const QString cost =
        csv("c.csv", ",a,b,c,\na,True,False,True,\nb,True,True,True,\nc,True,True,True,\n");
    s.pick(demandFirst ? s.ui.pushButton_4 : s.ui.pushButton_7, demandFirst ? demand : cost);
    // A weight edited between the two loads must survive the second load, whichever file comes
    // second.
    s.ui.tableWidget_4->item(0, 2)->setText("0.5");
    s.pick(demandFirst ? s.ui.pushButton_7 : s.ui.pushButton_4, demandFirst ? cost : demand);
    QVERIFY(s.p.messages.isEmpty());
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"1", "2", "3"}));
    QCOMPARE(rowTexts(s.ui.tableWidget_3, 0), (QStringList{"True", "False", "True"}));
    QCOMPARE(s.ui.tableWidget_3->item(0, 1)->background().color(), QColor(Qt::red));
    QCOMPARE(rowTexts(s.ui.tableWidget_4, 0), (QStringList{"1", "1", "0.5"}));
    QVERIFY(s.w.demandPath().isEmpty() && s.w.costPath().isEmpty());
  }

  // A three-value demand does not fit the two classes of twoCodes, which is the first box. Picking
  // twoCodes again reads the waiting file again, which is the second box. threeCodes fits, so no
  // third box appears, the values 5, 6, 7 are shown and nothing is left waiting.
  void refusedFileWaitsForAFittingRaster() {
    SimulationSession s;
    const QString demand = csv("wait.csv", "a,b,c,\n5,6,7,\n");
    s.pick(s.ui.pushButton_2, twoCodes);
    s.pick(s.ui.pushButton_4, demand);
    QCOMPARE(s.p.messages.size(), 1);
    // Another picker of the same raster reads the waiting file again.
    s.pick(s.ui.pushButton_2, twoCodes);
    QCOMPARE(s.p.messages.size(), 2);
    QCOMPARE(s.w.demandPath(), demand);
    s.pick(s.ui.pushButton_2, threeCodes);
    QCOMPARE(s.p.messages.size(), 2);
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"5", "6", "7"}));
    QVERIFY(s.w.demandPath().isEmpty());
  }

  // With no codes yet, the demand file is held without a box and is applied as soon as a start
  // raster gives three classes.
  void csvBeforeAnyRasterWaits() {
    SimulationSession s;
    const QString demand = csv("early.csv", "a,b,c,\n5,6,7,\n");
    s.pick(s.ui.pushButton_4, demand);
    QVERIFY(s.p.messages.isEmpty());
    QVERIFY(s.w.landUseCodes().isEmpty());
    QCOMPARE(s.w.demandPath(), demand);
    s.pick(s.ui.pushButton_2, threeCodes);
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"5", "6", "7"}));
  }

  // One answer is queued. The first double-click takes 2500, and the second finds the queue empty,
  // which counts as a cancel, so its cell keeps "/".
  void landDemandDialog() {
    SimulationSession s(threeCodes);
    s.p.inputs << 2500;
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 2);
    QCOMPARE(s.ui.tableWidget_2->item(0, 2)->text(), QString("2500"));
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 1);  // cancelled
    QCOMPARE(s.ui.tableWidget_2->item(0, 1)->text(), QString("/"));
  }

  // Double-clicking a diagonal cell such as (1,1) leaves it "True". Off-diagonal cells swap text
  // and colour. Any text other than exactly "True" counts as not True, so "true" at (2,0) becomes
  // "True".
  void restraintToggle() {
    SimulationSession s(threeCodes);
    QTableWidget *t = s.ui.tableWidget_3;
    emit t->cellDoubleClicked(1, 1);
    QCOMPARE(t->item(1, 1)->text(), QString("True"));
    emit t->cellDoubleClicked(0, 2);
    QCOMPARE(t->item(0, 2)->text(), QString("False"));
    QCOMPARE(t->item(0, 2)->background().color(), QColor(Qt::red));
    emit t->cellDoubleClicked(0, 2);
    QCOMPARE(t->item(0, 2)->text(), QString("True"));
    QCOMPARE(t->item(0, 2)->background().color(), QColor(Qt::green));
    t->item(2, 0)->setText("true");
    emit t->cellDoubleClicked(2, 0);
    QCOMPARE(t->item(2, 0)->text(), QString("True"));
  }

  // The entered number is divided by 1000 before it is shown: 500 gives 0.5, 0.5 gives 0.0005, and
  // 333.3 gives 0.3333.
  void weightDialogs_data() {
    QTest::addColumn<double>("entered");
    QTest::addColumn<QString>("text");
    QTest::newRow("500") << 500.0 << "0.5";
    QTest::newRow("1000") << 1000.0 << "1";
    QTest::newRow("0.5") << 0.5 << "0.0005";
    QTest::newRow("250") << 250.0 << "0.25";
    QTest::newRow("1/3 of 1000") << 333.3 << "0.3333";
  }
  void weightDialogs() {
    QFETCH(double, entered);
    QFETCH(QString, text);
    SimulationSession s(threeCodes);
    // Two answers are queued, one for each weight dialog. The third double-click finds the queue
    // empty and is cancelled, so its cell keeps the default 1.
    s.p.inputs << entered << entered;
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 0);
    emit s.ui.tableWidget_5->cellDoubleClicked(0, 2);
    QCOMPARE(s.ui.tableWidget_4->item(0, 0)->text(), text);
    QCOMPARE(s.ui.tableWidget_5->item(0, 2)->text(), text);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 1);  // cancelled
    QCOMPARE(s.ui.tableWidget_4->item(0, 1)->text(), QString("1"));
  }

  // A rebuild stopped by a refused file leaves cells without items: a
  // double-click there asks nothing and creates no item.
  void editsOfTablesWithoutItemsAreIgnored() {
    // "x," is refused and stays waiting, so the later rebuild for twoCodes is stopped partway and
    // leaves tables without items.
    SimulationSession s(threeCodes);
    s.pick(s.ui.pushButton_7, csv("bad.csv", "x,\n"));  // refused, the tables stay
    // Other codes rebuild, which the waiting file stops: 3 x 3 tables
    // without items.
    s.pick(s.ui.pushButton_2, twoCodes);
    QVERIFY(hasNoItems(s.ui.tableWidget_2));
    s.p.messages.clear();
    // Three answers are queued. Still having three after four double-clicks shows that no dialog
    // was opened.
    s.p.inputs << 40 << 100.0 << 200.0;
    emit s.ui.tableWidget_2->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_3->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_4->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_5->cellDoubleClicked(0, 1);
    for (QTableWidget *t :
         {s.ui.tableWidget_2, s.ui.tableWidget_3, s.ui.tableWidget_4, s.ui.tableWidget_5})
      QVERIFY(hasNoItems(t));
    QCOMPARE(s.p.inputs.size(), 3);
    QVERIFY(s.p.messages.isEmpty());
  }

  // Demand texts a run would read as another number refuse the demand file,
  // naming the class; the file stays waiting like a malformed one.
  void demandCsvValues_data() {
    // Each row is the count line of a three-class file. "/" means no demand and is accepted. A
    // refusal quotes the first bad field and names its class.
    QTest::addColumn<QByteArray>("values");  // the last line of a three-class file
    QTest::addColumn<QString>("message");    // empty: accepted
    QTest::newRow("whole numbers") << QByteArray("500,0,120,") << QString();
    QTest::newRow("no demand") << QByteArray("/,70,/,") << QString();
    QTest::newRow("fraction")
        << QByteArray("500,0,350.5,")
        << "The land demand of Type 3 (\"350.5\") is not a whole number of pixels!";
    QTest::newRow("word") << QByteArray("abc,0,1,")
                          << "The land demand of Type 1 (\"abc\") is not a whole number of pixels!";
    QTest::newRow("empty field")
        << QByteArray("1,,3,") << "The land demand of Type 2 (\"\") is not a whole number of pixels!";
    QTest::newRow("negative")
        << QByteArray("1,-5,3,") << "The land demand of Type 2 (\"-5\") is not a whole number of pixels!";
    // 99999999999 is larger than 2147483647, the largest 32-bit int, so it is refused even though
    // it is all digits.
    QTest::newRow("beyond int")
        << QByteArray("1,2,99999999999,")
        << "The land demand of Type 3 (\"99999999999\") is not a whole number of pixels!";
    QTest::newRow("exponent")
        << QByteArray("1e3,2,3,") << "The land demand of Type 1 (\"1e3\") is not a whole number of pixels!";
  }
  // An accepted file must also leave no cell that unreadableCell would report.
  void demandCsvValues() {
    QFETCH(QByteArray, values);
    QFETCH(QString, message);
    SimulationSession s(threeCodes);
    const QString file = csv("values.csv", "a,b,c,\n" + values + "\n");
    s.pick(s.ui.pushButton_4, file);
    if (message.isEmpty()) {
      QVERIFY(s.p.messages.isEmpty());
      QVERIFY(s.w.tables().unreadableCell().isEmpty());
      return;
    }
    expectErrorBox(s.p, message);
    QCOMPARE(rowTexts(s.ui.tableWidget_2, 0), (QStringList{"/", "/", "/"}));
    QCOMPARE(s.w.demandPath(), file);
  }

  // Cells the run would misread: the first one, named, or nothing.
  void unreadableCells_data() {
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: every cell reads
    QTest::newRow("defaults") << "tableWidget_2" << 0 << "/" << QString();
    QTest::newRow("demand") << "tableWidget_2" << 1 << "2500" << QString();
    QTest::newRow("weight") << "tableWidget_4" << 2 << "0.25" << QString();
    QTest::newRow("demand fraction")
        << "tableWidget_2" << 2 << "350.5"
        << "The land demand of Type 3 (\"350.5\") is not a whole number of pixels!";
    QTest::newRow("weight word") << "tableWidget_4" << 1 << "abc"
                                 << "The neighborhood weight of Type 2 (\"abc\") is not a number!";
    QTest::newRow("Dk weight not finite")
        << "tableWidget_5" << 0 << "nan" << "The Dk weight of Type 1 (\"nan\") is not a number!";
    QTest::newRow("Dk weight empty")
        << "tableWidget_5" << 2 << "" << "The Dk weight of Type 3 (\"\") is not a number!";
  }
  void unreadableCells() {
    QFETCH(QString, table);
    QFETCH(int, column);
    QFETCH(QString, text);
    QFETCH(QString, message);
    SimulationSession s(threeCodes);
    s.w.findChild<QTableWidget *>(table)->item(0, column)->setText(text);
    QCOMPARE(s.w.tables().unreadableCell(), message);
  }

  // Run refuses a table the run would misread with a red line naming the
  // cell, after the input checks passed.
  void runRefusesUnreadableCells() {
    // The Pg raster is Float32 with three bands of 15 cells each, matching the 5 x 3 grid and the
    // three classes, so checkInputs first passes. After that, only the weight cell differs.
    SimulationSession s(threeCodes);
    RasterLayout pg;
    pg.type = GDT_Float32;
    pg.bands = 3;
    pg.values = {std::vector<double>(15, 0.5)};
    s.pick(s.ui.pushButton_8, threeCodes);
    s.pick(s.ui.pushButton, orvo::test::makeRaster(dir.filePath("pg3.tif"), pg));
    QVERIFY(s.w.checkInputs());
    // A decimal comma is not read as a number. The red line ends in the cell message followed by
    // ". ", the ending outputLog gives failure lines.
    s.ui.tableWidget_4->item(0, 1)->setText("0,5");
    QVERIFY(!s.w.checkInputs());
    QCOMPARE(orvo::test::redLines(s.ui.textBrowser).size(), 1);
    QVERIFY2(orvo::test::redLines(s.ui.textBrowser)[0].endsWith(
                 "The neighborhood weight of Type 2 (\"0,5\") is not a number!. "),
             qPrintable(orvo::test::redLines(s.ui.textBrowser)[0]));
  }

  // The lists follow ascending codes. The untouched "/" demand gives 0, "abc" gives a
  // neighbourhood weight of 0, and each seed weight is 0.1. Each transition toggled to False is
  // listed as a (from, to) point: (1,2) and (2,0).
  void runListsFollowAscendingCodes() {
    SimulationSession s(threeCodes);
    s.ui.tableWidget_2->item(0, 0)->setText("0");
    s.ui.tableWidget_2->item(0, 2)->setText("350");
    s.ui.tableWidget_4->item(0, 1)->setText("0.25");
    s.ui.tableWidget_4->item(0, 2)->setText("abc");
    s.ui.tableWidget_5->item(0, 0)->setText("0.5");
    emit s.ui.tableWidget_3->cellDoubleClicked(1, 2);
    emit s.ui.tableWidget_3->cellDoubleClicked(2, 0);
    const auto lists = s.w.collectRunLists();
    QCOMPARE(lists.demand, (QVector<int>{0, 0, 350}));
    QCOMPARE(lists.neighborWeights, (QVector<double>{1, 0.25, 0}));
    QCOMPARE(lists.dkWeights, (QVector<double>{0.5, 1, 1}));
    QCOMPARE(lists.seedWeights, (QVector<double>{0.1, 0.1, 0.1}));
    QCOMPARE(lists.restraints, (QVector<QPoint>{QPoint(1, 2), QPoint(2, 0)}));
  }

  // The refused short.csv leaves the default cells, so the lists read 0 for each demand and 1 for
  // each weight, with one seed weight per code.
  void runListsHaveOneEntryPerCode() {
    SimulationSession s(threeCodes);
    s.pick(s.ui.pushButton_4, csv("short.csv", "a,\n1,\n"));  // refused: demand and weights empty
    auto lists = s.w.collectRunLists();
    QCOMPARE(lists.demand, (QVector<int>{0, 0, 0}));
    QCOMPARE(lists.neighborWeights, (QVector<double>{1, 1, 1}));
    QCOMPARE(lists.dkWeights, (QVector<double>{1, 1, 1}));
    QCOMPARE(lists.seedWeights.size(), 3);
    // A scheme with a code the tables lack takes the defaults for it; codes
    // the scheme lacks are left out, transitions included.
    s.pick(s.ui.pushButton_4, csv("fits.csv", "a,b,c,\n/,70,/,\n"));
    emit s.ui.tableWidget_3->cellDoubleClicked(0, 1);
    emit s.ui.tableWidget_3->cellDoubleClicked(2, 1);
    s.w.getScheme({9, 2, 3}, {"nine", "two", "three"}, {Qt::red, Qt::green, Qt::blue});
    lists = s.w.collectRunLists();
    QCOMPARE(lists.demand, (QVector<int>{70, 0, 0}));
    QCOMPARE(lists.restraints, (QVector<QPoint>{QPoint(1, 0)}));
  }

  // Each line is stamped "yyyy-MM-dd hh:mm:ss >> ". A success ends in "." and keeps its default
  // colour. A failure ends in ". " and is red (0xFF0000).
  void outputLogLines() {
    changeSimulationModel w;
    w.outputLog("Iteration 1", true);
    w.outputLog("Something failed", false);
    QTextDocument *doc = w.form().textBrowser->document();
    QCOMPARE(doc->blockCount(), 2);
    const QRegularExpression line(
        "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d >> (Iteration 1\\.|Something failed\\. )$");
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      QVERIFY2(line.match(b.text()).hasMatch(), qPrintable(b.text()));
    const auto colour = [](const QTextBlock &b) {
      return b.begin().fragment().charFormat().foreground().color();
    };
    QVERIFY(colour(doc->begin()) != QColor(Qt::red));
    QCOMPARE(colour(doc->lastBlock()), QColor(0xFF, 0, 0));
  }

  // Cancelling the folder dialog shows one Yes/No box with Yes as the default and no parent, and
  // leaves the output path empty. A chosen folder fills both the path and the line edit.
  void outputDirectory() {
    SimulationSession s;
    s.ui.pushButton_6->click();  // cancelled
    QCOMPARE(s.p.fileCaptions, QStringList{"Select a directory to store the output file"});
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].icon, Icon::Information);
    QCOMPARE(s.p.messages[0].title, QString("information"));
    QCOMPARE(s.p.messages[0].text, QString("The directory does not contain any files!"));
    QCOMPARE(s.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(s.p.messages[0].defaultButton, QMessageBox::Yes);
    QVERIFY(!s.p.messages[0].hadParent);
    QVERIFY(s.w.outputPath().isEmpty());
    s.pick(s.ui.pushButton_6, dir.path());
    QCOMPARE(s.w.outputPath(), dir.path());
    QCOMPARE(s.ui.lineEdit_4->text(), dir.path());
  }

  // With checkBox_3 cleared and no start raster picked, pushButton_5 refuses with an error box.
  void schemeNeedsAStartRaster() {
    SimulationSession s;
    s.ui.checkBox_3->setChecked(false);
    s.ui.pushButton_5->click();
    expectErrorBox(s.p, QString("The Land-Use Data is Invalid!"));
  }

  // A received scheme is stored in the order given, codes {5, 1}, not sorted.
  void receivedSchemeReplacesTheLists() {
    changeSimulationModel w;
    w.getScheme({5, 1}, {"built-up", "cropland"}, {Qt::red, Qt::yellow});
    QCOMPARE(w.schemeCodes(), (QVector<int>{5, 1}));
    QCOMPARE(w.schemeNames(), (QVector<QString>{"built-up", "cropland"}));
    QCOMPARE(w.schemeColors(), (QVector<QColor>{Qt::red, Qt::yellow}));
  }

  // Only a single file whose suffix is exactly lowercase ".xml" passes. "a.XML" is refused, which
  // shows the check is case-sensitive. An empty URL list gives no box at all.
  void drops_data() {
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("message");  // empty: no message
    QTest::newRow("nothing") << QStringList{} << QString();
    QTest::newRow("two files") << QStringList{"/tmp/a.xml", "/tmp/b.xml"}
                               << "Only drag one project file is supported!";
    QTest::newRow("not an xml file") << QStringList{"/tmp/a.tif"} << "The project file is Invalid!";
    QTest::newRow("capital XML") << QStringList{"/tmp/a.XML"} << "The project file is Invalid!";
    QTest::newRow("no dot") << QStringList{"/tmp/project"} << "The project file is Invalid!";
  }
  void drops() {
    QFETCH(QStringList, files);
    QFETCH(QString, message);
    SimulationSession s;
    QMimeData data;
    QList<QUrl> urls;
    for (const QString &f : files) urls << QUrl::fromLocalFile(f);
    data.setUrls(urls);
    // The drag-enter is sent only when there are URLs. The window must accept it before the drop
    // is delivered.
    if (!files.isEmpty()) {
      QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      enter.setAccepted(false);
      QApplication::sendEvent(&s.w, &enter);
      QVERIFY(enter.isAccepted());
    }
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // The drop is handed straight to dropEvent, so the test does not depend on a real
    // drag-and-drop loop.
    s.w.dropEvent(&drop);
    if (message.isEmpty()) {
      QVERIFY(s.p.messages.isEmpty());
      return;
    }
    expectErrorBox(s.p, message);
  }

  // Mime data holding only text carries no URLs, and the window leaves the drag-enter unaccepted.
  void dragWithoutUrlsIsRefused() {
    changeSimulationModel w;
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    enter.setAccepted(false);
    QApplication::sendEvent(&w, &enter);
    QVERIFY(!enter.isAccepted());
  }
};

ORVO_TEST_MAIN(TestChangeSimulationTables)
#include "test_changesimulationtables.moc"
