/*
 * Drives the accuracy evaluation window with small one-band rasters made in temporary folders.
 * ScriptedPrompt answers the file pickers and records message boxes, so nothing waits on a dialog.
 * Each picker takes the next queued file or file list, so the queued order decides which map lands
 * where, and an empty queue acts as a cancelled dialog. Tests then press Calculate and compare
 * table texts, background colours and the paths the window keeps.
 */
#include <QHeaderView>
#include <QTemporaryDir>
#include <cmath>

#include "accuracy/accuracyevaluation.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

using Cells = std::vector<double>;
// Observed change at cells 1, 2, 7, 8 and 13.
const Cells kStart{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
const Cells kObserved{1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 3, 3, 3, 1, 3};

// Writes a one-band raster of the given type, Byte unless another type is passed, and returns its
// path.
QString map(const QTemporaryDir &dir, const QString &name, const Cells &values,
            GDALDataType type = GDT_Byte) {
  test::RasterLayout layout;
  layout.values = {values};
  layout.type = type;
  return test::makeRaster(dir.filePath(name), layout);
}

// Missing items read as "", so unscored cells compare as empty strings.
QStringList rowTexts(const QTableWidget *t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : "");
  return out;
}

QColor background(const QTableWidget *t, int row, int column) {
  return t->item(row, column)->background().color();
}

// The two ends of the colour ramp: the lowest value is green and the highest red.
const QColor kGreen(118, 188, 125), kRed(232, 109, 109);

// A window with both land-use maps picked.
struct Fixture {
  QTemporaryDir dir;
  QString start, observed;
  test::ScriptedPrompt prompt;
  test::ScopedPrompt guard{&prompt};
  accuracyEvaluation window;
  Fixture() {
    start = map(dir, "p.tif", kStart);
    observed = map(dir, "r.tif", kObserved);
    // The previous-map picker takes the first queued file and the subsequent-map picker the
    // second.
    prompt.files << start << observed;
    window.setPreviousData();
    window.setSubsequentData();
  }
  // Each call queues one list and triggers the add action, which takes it.
  void add(const QStringList &paths) {
    prompt.fileLists << paths;
    window.addSimulatedData();
  }
  QTableWidget *table() { return window.form().tableWidget; }
};

}  // namespace

class TestAccuracyEvaluation : public QObject {
  Q_OBJECT

 private slots:
  void form() {
    accuracyEvaluation w;
    QCOMPARE(w.windowTitle(), QString("Accuracy Evaluation"));
    QCOMPARE(w.size(), QSize(800, 600));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    // Unlike the urban windows, this window is not deleted when closed.
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.windowIcon().isNull());
    QCOMPARE(w.font().family(), QString("Times New Roman"));
    const QTableWidget *t = w.form().tableWidget;
    QStringList header;
    for (int c = 0; c < t->columnCount(); ++c) header << t->horizontalHeaderItem(c)->text();
    QCOMPARE(header, (QStringList{"Path", "Name", "FoM", "PA", "UA", "Kappa", "OA"}));
    QCOMPARE(t->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(t->selectionMode(), QAbstractItemView::MultiSelection);
    QVERIFY(w.form().lineEdit->isReadOnly());
    QVERIFY(!w.form().lineEdit_2->isReadOnly());
    const QString help = w.form().textBrowser->toPlainText();
    QVERIFY(help.startsWith("FoM = B / (A + B + C + D)\nPA = B / (A + B + C)\nUA = B / (B + C + D)\n\nA denotes"));
    QVERIFY(help.contains("D represents parcel that has land - use change in simulation"));
  }

  void pickers_data() {
    QTest::addColumn<bool>("previous");
    QTest::newRow("previous") << true;
    QTest::newRow("subsequent") << false;
  }
  void pickers() {
    QFETCH(bool, previous);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    accuracyEvaluation w;
    QLineEdit *edit = previous ? w.form().lineEdit : w.form().lineEdit_2;
    QPushButton *button = previous ? w.form().pushButton : w.form().pushButton_2;
    prompt.files << "/data/a.tif";
    button->click();
    QCOMPARE(edit->text(), QString("/data/a.tif"));
    QCOMPARE(previous ? w.previousMap() : w.subsequentMap(), QString("/data/a.tif"));
    QCOMPARE(prompt.fileCaptions.last(), QString("Open raster file"));
    button->click();  // cancelled
    // The empty queue acts as a cancelled picker; either picker then shows this same message and
    // keeps the path picked before.
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].title, QString("error"));
    QCOMPARE(prompt.messages[0].text, QString("The Later is Invalid!"));
    QCOMPARE(edit->text(), QString("/data/a.tif"));
    QCOMPARE(previous ? w.previousMap() : w.subsequentMap(), QString("/data/a.tif"));
  }

  void addingMaps() {
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    accuracyEvaluation w;
    // Three clicks but two lists: repeats of a full path are dropped in first-seen order, while
    // /e/a.tif stays although it shares a.tif's file name.
    prompt.fileLists << QStringList{"/d/b.tif", "/d/a.tif", "/d/b.tif"} << QStringList{"/d/a.tif", "/e/a.tif"};
    w.form().pushButton_3->click();
    w.form().pushButton_3->click();
    w.form().pushButton_3->click();  // cancelled: nothing changes
    QCOMPARE(prompt.fileCaptions.last(), QString("Pick some land-use images(tif) to input..."));
    QCOMPARE(w.simulatedList(), (QVector<QString>{"/d/b.tif", "/d/a.tif", "/e/a.tif"}));
    const QTableWidget *t = w.form().tableWidget;
    QCOMPARE(t->rowCount(), 3);
    // A new row shows the path and the file name, with empty measure cells.
    QCOMPARE(rowTexts(t, 2), (QStringList{"/e/a.tif", "a.tif", "", "", "", "", ""}));
  }

  void calculateNeedsBothMaps() {
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    accuracyEvaluation w;
    prompt.files << "/d/p.tif";
    w.setPreviousData();
    w.form().pushButton_4->click();
    QCOMPARE(prompt.messages.size(), 1);
    // With no subsequent map, Calculate shows one message.
    QCOMPARE(prompt.messages[0].text, QString("The land-use data is Invalid!"));
  }

  // S = R, a Float32 map and S = P in one table: values, "/" and colours.
  void scoresAndColours() {
    Fixture f;
    // Row 0 equals the observed map; row 1 holds the same values as Float32 and shows "/"; row 2
    // repeats the start map, so it simulates no change.
    const QString same = map(f.dir, "same.tif", kObserved);
    const QString real = map(f.dir, "real.tif", kObserved, GDT_Float32);
    const QString still = map(f.dir, "still.tif", kStart);
    f.add({same, real, still});
    f.window.form().pushButton_4->click();
    QVERIFY(f.prompt.messages.isEmpty());
    QCOMPARE(rowTexts(f.table(), 0).mid(2), (QStringList{"1", "1", "1", "1", "1"}));
    QCOMPARE(rowTexts(f.table(), 1).mid(2), (QStringList{"/", "/", "/", "/", "/"}));
    // po = 10/15, pe = 1/3: Kappa 0.5; OA shows six significant digits.
    QCOMPARE(rowTexts(f.table(), 2).mid(2), (QStringList{"0", "0", "nan", "0.5", "0.666667"}));
    // Lower value green, higher red; "/" cells keep no colour.
    for (int column : {2, 3, 5, 6}) {
      QCOMPARE(background(f.table(), 0, column), kRed);
      QCOMPARE(background(f.table(), 2, column), kGreen);
      QCOMPARE(f.table()->item(1, column)->background().style(), Qt::NoBrush);
    }
    // UA: one finite value (its own minimum and maximum) and a NaN: both red.
    QCOMPARE(background(f.table(), 0, 4), kRed);
    QCOMPARE(background(f.table(), 2, 4), kRed);

    // A map added afterwards has empty, uncoloured measure cells; scored rows keep theirs.
    f.add({map(f.dir, "late.tif", kObserved)});
    // The late row is unscored because it was added after Calculate.
    QCOMPARE(rowTexts(f.table(), 3).mid(2), (QStringList{"", "", "", "", ""}));
    QCOMPARE(background(f.table(), 0, 2), kRed);
  }

  // A valid Kappa of -1 is shown, not taken for "not computed".
  void kappaOfMinusOneShows() {
    QTemporaryDir dir;
    test::RasterLayout layout;
    // 0 is no-data, so only the first 14 cells count.
    layout.noData = 0;
    layout.values = {{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 0}};
    const QString half = test::makeRaster(dir.filePath("half.tif"), layout);
    layout.values = {{2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0}};
    const QString swapped = test::makeRaster(dir.filePath("swapped.tif"), layout);
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    accuracyEvaluation w;
    prompt.files << half << half;
    prompt.fileLists << QStringList{swapped};
    w.setPreviousData();
    w.setSubsequentData();
    w.addSimulatedData();
    // Every counted cell disagrees: po = 0, pe = (7*7 + 7*7) / 14^2 = 0.5, so Kappa = (0 - 0.5) /
    // (1 - 0.5) = -1.
    w.calculateLandUseAccuracy();
    QCOMPARE(w.form().tableWidget->item(0, 5)->text(), QString("-1"));
  }

  // Text typed into the subsequent field passes the emptiness test, but the
  // routine gets the picked (empty) path: every Byte row shows its message.
  void typedSubsequentPath() {
    QTemporaryDir dir;
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    accuracyEvaluation w;
    prompt.files << map(dir, "p.tif", kStart);
    prompt.fileLists << QStringList{map(dir, "a.tif", kObserved), map(dir, "b.tif", kObserved),
                                    map(dir, "c.tif", kObserved, GDT_Float32)};
    w.setPreviousData();
    w.form().lineEdit_2->setText(map(dir, "r.tif", kObserved));
    w.addSimulatedData();
    w.calculateLandUseAccuracy();
    // Rows a and b are Byte and each show the message; the Float32 row c gets "/" with no message,
    // so three rows give two messages.
    QCOMPARE(prompt.messages.size(), 2);
    for (const auto &m : prompt.messages) QCOMPARE(m.text, QString("The land-use data is Invalid!"));
    for (int row = 0; row < 3; ++row)
      QCOMPARE(rowTexts(w.form().tableWidget, row).mid(2), (QStringList{"/", "/", "/", "/", "/"}));
  }

  void calculateWithoutMaps() {
    Fixture f;
    f.window.calculateLandUseAccuracy();
    // With no simulated maps, Calculate adds no rows and shows nothing.
    QCOMPARE(f.table()->rowCount(), 0);
    QVERIFY(f.prompt.messages.isEmpty());
  }

  void deleteKey() {
    Fixture f;
    QStringList paths;
    for (int i = 0; i < 5; ++i) paths << map(f.dir, QStringLiteral("s%1.tif").arg(i), kObserved);
    f.add(paths);
    f.window.calculateLandUseAccuracy();
    QTest::keyClick(&f.window, Qt::Key_Delete);  // nothing selected
    QCOMPARE(f.table()->rowCount(), 5);
    // The selection mode is MultiSelection, so rows 1 and 3 both stay selected.
    f.table()->selectRow(1);
    f.table()->selectRow(3);
    QTest::keyClick(&f.window, Qt::Key_Backspace);  // other keys do nothing
    QCOMPARE(f.table()->rowCount(), 5);
    QTest::keyClick(&f.window, Qt::Key_Delete);
    // Delete removes the selected rows from both the list and the table, and the remaining rows
    // keep their scores.
    QCOMPARE(f.window.simulatedList(), (QVector<QString>{paths[0], paths[2], paths[4]}));
    QCOMPARE(f.table()->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(f.table()->item(row, 0)->text(), paths[row * 2]);
      QCOMPARE(f.table()->item(row, 2)->text(), QString("1"));
    }
  }

  // Rows named "t f" put the value at fraction f of 0..100; the 0.1..0.6 rows show the same two
  // ends on another range. The minimum gives green and the maximum red, and equal bounds or a NaN
  // value also give red.
  void ramp_data() {
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("minimum");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<QColor>("colour");
    QTest::newRow("0.1 of 0.1..0.6") << 0.1 << 0.1 << 0.6 << QColor(118, 188, 125);
    QTest::newRow("0.2 of 0.1..0.6") << 0.2 << 0.1 << 0.6 << QColor(236, 134, 114);
    QTest::newRow("0.6 of 0.1..0.6") << 0.6 << 0.1 << 0.6 << QColor(232, 109, 109);
    QTest::newRow("t 0.02") << 2.0 << 0.0 << 100.0 << QColor(118, 188, 125);
    QTest::newRow("t 0.03") << 3.0 << 0.0 << 100.0 << QColor(250, 226, 136);
    QTest::newRow("t 0.1") << 10.0 << 0.0 << 100.0 << QColor(246, 201, 130);
    QTest::newRow("t 0.5") << 50.0 << 0.0 << 100.0 << QColor(234, 114, 110);
    QTest::newRow("t 0.81") << 81.0 << 0.0 << 100.0 << QColor(232, 109, 109);
    QTest::newRow("equal bounds") << 1.0 << 1.0 << 1.0 << QColor(232, 109, 109);
    QTest::newRow("NaN") << std::nan("") << 0.0 << 1.0 << QColor(232, 109, 109);
  }
  void ramp() {
    QFETCH(double, value);
    QFETCH(double, minimum);
    QFETCH(double, maximum);
    QFETCH(QColor, colour);
    // rampColor is static, so no window is needed.
    QCOMPARE(accuracyEvaluation::rampColor(value, minimum, maximum), colour);
  }
};

ORVO_TEST_MAIN(TestAccuracyEvaluation)
#include "test_accuracyevaluation.moc"
