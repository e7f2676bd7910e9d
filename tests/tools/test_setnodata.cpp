/*
 * Drives the setNoData window through a scripted prompt that records every message and supplies
 * queued button answers and file choices, so no real dialog opens. Each test builds small rasters
 * in a temporary directory and loads one with setLandUseData. It then works the table and buttons
 * by emitting cellDoubleClicked or clicking, and checks the scanned code list, the table text and
 * the prompts asked. For an accepted run it also reads the written copy back through GDAL. Windows
 * kept on the stack switch off WA_DeleteOnClose; tests that expect close-and-delete allocate with
 * new and watch a QPointer.
 */
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/setnodata.h"

using namespace orvo;

namespace {

// Exact text the many-codes question must show; it is compared character for character with the
// recorded message.
const QString kManyCodes = QStringLiteral(
    "This data has too many categories and may not be standard land use data, does it need "
    "further reading\uFF1F");

// Comparable copy of one scanned code statistic, so QCOMPARE can match whole lists. The pixel
// count is turned into qint64 so equality is exact.
struct Row {
  int code;
  qint64 count;
  bool valid;
  bool operator==(const Row &o) const {
    return code == o.code && count == o.count && valid == o.valid;
  }
};

// Keeps the window's codes() order, so comparisons also check the first-met order.
QVector<Row> rowsOf(const setNoData &w) {
  QVector<Row> out;
  for (const landUseCodeStat &s : w.codes()) out << Row{s.code, qint64(s.pixelCount), s.valid};
  return out;
}

// The table as the user sees it: code, option, count per row.
QStringList tableOf(setNoData &w) {
  QStringList out;
  QTableWidget *t = w.form().tableWidget;
  for (int r = 0; r < t->rowCount(); ++r)
    out << t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
  return out;
}

// Notes how far the scan had come when the many-codes question was asked.
class ScanWatchingPrompt : public test::ScriptedPrompt {
 public:
  // Null means questions are passed through without recording anything. It is set after the window
  // exists and before loading.
  const setNoData *window = nullptr;
  // One entry per question asked, so the vector's size equals the number of questions.
  QVector<int> codesAtQuestion;
  QVector<double> pixelsAtQuestion;

  // Records how many codes and pixels were counted at the moment the question appears, then
  // delegates so the base class still records the message and returns the scripted answer.
  QMessageBox::StandardButton message(Icon icon, QWidget *parent, const QString &title,
                                      const QString &text, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton defaultButton) override {
    if (window) {
      double pixels = 0;
      for (const landUseCodeStat &s : window->codes()) pixels += s.pixelCount;
      codesAtQuestion << window->codes().size();
      pixelsAtQuestion << pixels;
    }
    return ScriptedPrompt::message(icon, parent, title, text, buttons, defaultButton);
  }
};

}  // namespace

class TestSetNoData : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  QString raster(const QString &name, int width, int height, const std::vector<double> &values,
                 std::optional<double> noData = std::nullopt, QString projection = "EPSG:32650") {
    test::RasterLayout layout;
    layout.width = width;
    layout.height = height;
    layout.values = {values};
    layout.noData = noData;
    layout.projection = projection;
    return test::makeRaster(dir.filePath(name), layout);
  }

 private slots:
  // Trace of the 4x3 grid: 3 at cells 0, 1 and 7 (count 3); 1 at 2, 5 and 6 (3); 255 at 3 and 8
  // (2); 0 at 4 (1), listed even though it is the declared no-data; 2 at 9 to 11 (3).
  void scanOrderAndCounts() {
    // Codes in first-met order (row by row, left to right), not sorted; an
    // existing no-data value is an ordinary code.
    const QString path = raster("order.tif", 4, 3, {3, 3, 1, 255, 0, 1, 1, 3, 255, 2, 2, 2}, 0);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    setNoData w;
    // Without this, closing the stack-allocated window would let Qt delete it a second time.
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setLandUseData(path);
    QVERIFY(w.bLoaded);
    QVERIFY(w.isEnabled());
    // A clean load asks no question at all.
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(rowsOf(w), (QVector<Row>{{3, 3, true}, {1, 3, true}, {255, 2, true}, {0, 1, true},
                                      {2, 3, true}}));
    QCOMPARE(tableOf(w), (QStringList{"3|valid Data|3", "1|valid Data|3", "255|valid Data|2",
                                      "0|valid Data|1", "2|valid Data|3"}));
  }

  // Fourteen codes stay below the question; the fifteenth triggers it. Forty codes still ask only
  // once. Cancel leaves nothing loaded: no codes and an empty table.
  void manyCodesQuestion_data() {
    QTest::addColumn<int>("distinct");
    QTest::addColumn<QVector<int>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<int>("codes");
    QTest::newRow("14 codes: no question") << 14 << QVector<int>{} << 0 << true << 14;
    QTest::newRow("15 codes, OK") << 15 << QVector<int>{QMessageBox::Ok} << 1 << true << 15;
    QTest::newRow("40 codes, OK once") << 40 << QVector<int>{QMessageBox::Ok} << 1 << true << 40;
    QTest::newRow("15 codes, Cancel") << 15 << QVector<int>{QMessageBox::Cancel} << 1 << false << 0;
  }
  void manyCodesQuestion() {
    QFETCH(int, distinct);
    QFETCH(QVector<int>, answers);
    QFETCH(int, questions);
    QFETCH(bool, loaded);
    QFETCH(int, codes);
    // 50 cells cycling through the codes; the 15th code is met at cell 15.
    std::vector<double> v;
    // Codes run 1..distinct, so none is 0. With distinct of at least 15, the fifteenth new code
    // first appears at i = 14, the fifteenth cell, so the scan has counted 15 pixels when it asks.
    for (int i = 0; i < 50; ++i) v.push_back(i % distinct + 1);
    // The first answer is part of the name, so the "15 codes, OK" and "15 codes, Cancel" cases do
    // not share a file.
    const QString path = raster(QString("many%1_%2.tif").arg(distinct).arg(answers.value(0)), 10, 5, v);
    ScanWatchingPrompt p;
    test::ScopedPrompt guard(&p);
    for (int a : answers) p.buttons << QMessageBox::StandardButton(a);
    setNoData w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    // Must be set before setLandUseData, since the question comes during the scan.
    p.window = &w;
    w.setLandUseData(path);
    QCOMPARE(p.messages.size(), questions);
    if (questions) {
      // Asked right when the fifteenth code is met: cell 15 of the cycle.
      QCOMPARE(p.codesAtQuestion, QVector<int>{15});
      QCOMPARE(p.pixelsAtQuestion, QVector<double>{15.0});
      QCOMPARE(p.messages[0].text, kManyCodes);
      QCOMPARE(p.messages[0].title, QString("information"));
      // The question is parented to the window, unlike the refusal messages, which the
      // refusedInputs test expects to have no parent.
      QVERIFY(p.messages[0].hadParent);
      QCOMPARE(p.messages[0].buttons, QMessageBox::Ok | QMessageBox::Cancel);
    }
    QCOMPARE(w.bLoaded, loaded);
    QCOMPARE(w.codes().size(), codes);
    QCOMPARE(w.form().tableWidget->rowCount(), codes);
    QVERIFY(w.isEnabled());
    if (loaded) {
      double total = 0;
      for (const auto &s : w.codes()) total += s.pixelCount;
      // After OK the scan goes on to the end: all 50 cells are counted.
      QCOMPARE(total, 50.0);
    }
  }

  // Each refused input yields exactly one parentless information message and leaves nothing
  // loaded.
  void refusedInputs_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("message");
    QTest::newRow("two bands") << "twoband" << "No single-band data";
    QTest::newRow("Float32") << "float" << "No land use data";
    QTest::newRow("does not open") << "missing" << "The input image path may be wrong!";
  }
  void refusedInputs() {
    QFETCH(QString, kind);
    QFETCH(QString, message);
    test::RasterLayout layout;
    if (kind == "twoband") layout.bands = 2;
    if (kind == "float") layout.type = GDT_Float32;
    const QString path = dir.filePath("refused_" + kind + ".tif");
    // For "missing" no file is written, so opening fails.
    if (kind != "missing") test::makeRaster(path, layout);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    setNoData w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setLandUseData(path);
    QVERIFY(!w.bLoaded);
    QVERIFY(w.codes().isEmpty());
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text, message);
    QCOMPARE(p.messages[0].title, QString("information"));
    QVERIFY(!p.messages[0].hadParent);
  }

  // A double-click anywhere in a row toggles that row's code. Marking another row moves the single
  // mark there. Trace: row 1 gives {6}, row 2 gives {7}, row 2 again gives {}, and once more {7}.
  void markAndUnmark() {
    const QString path = raster("mark.tif", 3, 1, {5, 6, 7});
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    setNoData w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    w.setLandUseData(path);
    const auto marked = [&] {
      QVector<int> out;
      for (const auto &s : w.codes())
        if (!s.valid) out << s.code;
      return out;
    };
    // Column 2 (the count) works as well as column 0 or 1.
    emit w.form().tableWidget->cellDoubleClicked(1, 2);
    QCOMPARE(marked(), QVector<int>{6});
    QCOMPARE(w.form().tableWidget->item(1, 1)->text(), QString("NoData Value"));
    QCOMPARE(w.form().tableWidget->item(1, 0)->background().color(), QColor(Qt::gray));
    QCOMPARE(w.form().tableWidget->item(0, 0)->background().color(), QColor(Qt::white));
    emit w.form().tableWidget->cellDoubleClicked(2, 0);
    QCOMPARE(marked(), QVector<int>{7});
    // A fixed path keeps the snapshot independent of the temporary directory.
    w.form().lineEdit->setText("/data/landuse_nodata.tif");
    orvo::test::snapshot(&w, "setNoData");
    emit w.form().tableWidget->cellDoubleClicked(2, 1);
    QCOMPARE(marked(), QVector<int>{});
    QCOMPARE(w.form().tableWidget->item(2, 1)->text(), QString("valid Data"));
    emit w.form().tableWidget->cellDoubleClicked(2, 1);
    QCOMPARE(marked(), QVector<int>{7});
  }

  // First-met order of the grid below is 3, 255, 0, so row 1 marks 255 and row 0 marks 3. NaN for
  // expectedNoData means the copy must declare none, even though the input declared 0.
  void writesCopy_data() {
    QTest::addColumn<int>("markRow");  // -1: none
    QTest::addColumn<bool>("projected");
    QTest::addColumn<double>("expectedNoData");  // NaN: none
    QTest::addColumn<double>("originY");
    QTest::newRow("mark 255") << 1 << true << 255.0 << 4000000.0;
    QTest::newRow("no mark") << -1 << true << std::nan("") << 4000000.0;
    QTest::newRow("no projection: origin from rows") << 0 << false << 3.0 << 3000.0;
  }
  void writesCopy() {
    QFETCH(int, markRow);
    QFETCH(bool, projected);
    QFETCH(double, expectedNoData);
    QFETCH(double, originY);
    // 100 rows of pixel height -30, a no-data value already declared (0).
    std::vector<double> v;
    // Repeats 3, 255, 0 over 200 cells: 2 columns by 100 rows.
    for (int i = 0; i < 200; ++i) v.push_back(i % 3 == 0 ? 3 : i % 3 == 1 ? 255 : 0);
    // Spaces and colons in the data tag are replaced so the tag can be used in file names.
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').replace(':', '_');
    const QString in = raster("copy_in_" + tag + ".tif", 2, 100, v, 0, projected ? "EPSG:32650" : "");
    const QString out = dir.filePath("copy_out_" + tag + ".tif");
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    // Allocated with new because a successful accept is expected to close and delete the window
    // itself.
    auto *w = new setNoData;
    QPointer<setNoData> alive(w);
    QSignalSpy finished(w, &setNoData::sig_finish);
    w->setLandUseData(in);
    w->show();
    if (markRow >= 0) emit w->form().tableWidget->cellDoubleClicked(markRow, 0);
    // Queued file answer for the dialog that pushButton opens; the chosen path then appears in
    // lineEdit.
    p.files << out;
    w->form().pushButton->click();
    QCOMPARE(w->form().lineEdit->text(), out);
    w->form().sureBtn->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished[0][0].toString(), out);
    // Deletion is deferred, so the test waits until the QPointer is cleared.
    QTRY_VERIFY_WITH_TIMEOUT(!alive, orvo::test::kPatienceMs);  // closed and deleted

    // Cell values are copied unchanged; only the declared no-data depends on the mark.
    QCOMPARE(test::readRaster(out), v);
    auto ds = openRaster(out);
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    if (std::isnan(expectedNoData))
      QVERIFY(!hasNoData(ds->GetRasterBand(1)));
    else
      QCOMPARE(noDataValue(ds->GetRasterBand(1)), expectedNoData);
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    // Without a projection the expected origin Y is 3000, that is 100 rows times the pixel size of
    // 30. A projected input keeps the fixture's origin.
    QCOMPARE(gt[3], originY);
    QCOMPARE(gt[5], -30.0);
    QCOMPARE(QString(ds->GetProjectionRef()).isEmpty(), !projected);
  }

  // An empty output means no file is chosen and no message is expected. Three cases point the
  // output at the input: its own path, a hard link to it, and its .aux.xml side file. All three
  // expect the same refusal.
  void acceptRefusals_data() {
    QTest::addColumn<QString>("output");  // "" none, "input" the input itself, else a path
    QTest::addColumn<QString>("message");
    QTest::newRow("no output path") << "" << "";
    for (const char *over : {"input", "hardlink", "refuse_in.tif.aux.xml"})
      QTest::newRow(QByteArray("output is the input: ") + over)
          << over << "The output file must differ from the input file!";
    QTest::newRow("output cannot be created")
        << "no/such/dir/x.tif"
        << "Fail to write " + dir.filePath("no/such/dir/x.tif") +
               ": the output file cannot be created: its folder " + dir.filePath("no/such/dir") +
               " does not exist";
  }
  void acceptRefusals() {
    QFETCH(QString, output);
    QFETCH(QString, message);
    const std::vector<double> v{1, 2, 2, 1};
    const QString in = raster("refuse_in.tif", 2, 2, v);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    setNoData w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QSignalSpy finished(&w, &setNoData::sig_finish);
    w.setLandUseData(in);
    w.show();
    emit w.form().tableWidget->cellDoubleClicked(0, 0);
    // "input" takes the input path itself; every other value is resolved inside the temporary
    // directory.
    QString path = output == "input" ? in : dir.filePath(output);
    if (output == "hardlink") {
      path = dir.filePath("refuse_link.tif");
      // The directory persists across data rows, so a link left by an earlier run is removed
      // first.
      QFile::remove(path);
      QVERIFY(!test::hardLink(in, path).isEmpty());
    }
    if (!output.isEmpty()) {
      p.files << path;
      w.form().pushButton->click();
    }
    w.form().sureBtn->click();
    // A refused accept emits nothing, keeps the window open and keeps both scanned codes.
    QCOMPARE(finished.count(), 0);
    QVERIFY(w.isVisible());
    QCOMPARE(w.codes().size(), 2);
    // Compares the last message, or an empty string when none was shown, as in the no-path case.
    QCOMPARE(p.messages.isEmpty() ? QString() : p.messages.last().text, message);
    // The input is untouched.
    QCOMPARE(test::readRaster(in), v);
    // Row 0 was marked, yet the input still has no declared no-data.
    QVERIFY(!hasNoData(openRaster(in)->GetRasterBand(1)));
    // The uncreatable path and the side-file path must not have been created.
    if (output.startsWith("no/") || output.endsWith(".aux.xml"))
      QVERIFY(!QFile::exists(dir.filePath(output)));
  }

  // Cancel closes and deletes the window without writing, even after an output path was chosen.
  void cancelWritesNothing() {
    const QString in = raster("cancel_in.tif", 2, 2, {1, 2, 2, 1});
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new setNoData;
    QPointer<setNoData> alive(w);
    QSignalSpy finished(w, &setNoData::sig_finish);
    w->setLandUseData(in);
    w->show();
    p.files << dir.filePath("cancel_out.tif");
    w->form().pushButton->click();
    w->form().cancelBtn->click();
    QTRY_VERIFY_WITH_TIMEOUT(!alive, orvo::test::kPatienceMs);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!QFile::exists(dir.filePath("cancel_out.tif")));
  }

  void form() {
    setNoData w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    QCOMPARE(w.windowTitle(), QString("Define NoData Value"));
    QCOMPARE(w.size(), QSize(600, 400));
    QVERIFY(!w.bLoaded);
    // The window must not end the application when it closes.
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w.form().tableWidget->columnCount(), 3);
    QCOMPARE(w.form().tableWidget->horizontalHeaderItem(1)->text(), QString("NoData Option"));
    QVERIFY(w.form().lineEdit->isReadOnly());
  }
};

ORVO_TEST_MAIN(TestSetNoData)
#include "test_setnodata.moc"
