/*
 * Qt Test suite that drives the two urban density-initialisation windows through their form
 * widgets and checks what the user would see. A scripted prompt, installed by a scoped guard,
 * hands out the queued `p.files` entries one per file or folder dialog and records every message
 * box. Because each click takes the next entry, the order of queued paths and button clicks in
 * each test must match. Rasters are written into a temporary directory by the `raster` helper.
 * Results are judged from box texts, table rows, `sig_finished` emissions caught by a signal spy,
 * and the files left on disk.
 */
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "urban/urbanlandextraction.h"
#include "urban/urbanlandextractionv2.h"

using namespace orvo;
using Icon = orvo::Prompt::Icon;

namespace {

// A box as the test expects it: icon, title, text and whether it had a parent.
QString box(Icon icon, const QString &title, const QString &text, bool parent) {
  // The array is indexed by `int(icon)`, so each label is correct only while the enum's underlying
  // values follow this order.
  const char *names[] = {"information", "question", "warning", "critical"};
  return QString("%1|%2|%3|%4").arg(names[int(icon)], title, text, parent ? "window" : "none");
}

QStringList boxes(const test::ScriptedPrompt &p) {
  QStringList out;
  // One entry per recorded message, in the order shown, so comparisons check both the content and
  // the sequence of boxes.
  for (const auto &m : p.messages) out << box(m.icon, m.title, m.text, m.hadParent);
  return out;
}

// The expected box when Run is pressed with no output folder chosen; it is parented to the window.
const QString kNoOutput = box(Icon::Critical, "error", "The output path is empty!", true);

// The table as the user sees it, one "index|value|mark" text per row.
QStringList tableOf(urbanLandExtraction &w) {
  QStringList out;
  // Column 0 holds the 1-based row index, column 1 the raster value, and column 2 the urban mark.
  QTableWidget *t = w.form().tableWidget_2;
  for (int r = 0; r < t->rowCount(); ++r)
    out << t->item(r, 0)->text() + "|" + t->item(r, 1)->text() + "|" + t->item(r, 2)->text();
  return out;
}

QStringList announced(const QSignalSpy &spy) {
  QStringList out;
  // The first signal argument is the written output path.
  for (const QList<QVariant> &args : spy) out << args.at(0).toString();
  return out;
}

}  // namespace

class TestUrbanLandWindows : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // The width is fixed at 3, and the height is `values.size()/3` by integer division, so {1,2,3}
  // gives a 3x1 raster and six values give 3x2. Reusing a name overwrites the file in the
  // temporary directory, which `rebuildBoxes` relies on.
  QString raster(const QString &name, const std::vector<double> &values,
                 GDALDataType type = GDT_Byte, std::optional<double> noData = std::nullopt,
                 int bands = 1, bool geoTransform = true) {
    test::RasterLayout layout;
    layout.width = 3;
    layout.height = int(values.size()) / 3;
    layout.type = type;
    layout.bands = bands;
    layout.values = {values};
    layout.noData = noData;
    layout.hasGeoTransform = geoTransform;
    const QString path = test::makeRaster(dir.filePath(name), layout);
    // `QVERIFY2` returns from the enclosing function on failure, which needs a void function, so
    // it is wrapped in an immediately called lambda. On failure the test is marked failed and the
    // empty path is still returned.
    [&] { QVERIFY2(!path.isEmpty(), qPrintable(name)); }();
    return path;
  }

  QString folder(const QString &name) {
    const QString path = dir.filePath(name);
    // `mkpath` also creates missing parents, and it succeeds when the folder already exists.
    QDir().mkpath(path);
    return path;
  }

 private slots:
  void landUseForm() {
    // Checks only the static setup of the first window: title, size, close attributes, table shape
    // and read-only fields.
    urbanLandExtraction w;
    QCOMPARE(w.windowTitle(), QString("Initialisation Density State of Urban Development"));
    QCOMPARE(w.size(), QSize(800, 600));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QTableWidget *t = w.form().tableWidget_2;
    QCOMPARE(t->columnCount(), 3);
    QCOMPARE(t->horizontalHeaderItem(2)->text(), QString("Urban Land"));
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(t->editTriggers(), QAbstractItemView::NoEditTriggers);
    QVERIFY(w.form().lineEdit_2->isReadOnly() && w.form().lineEdit_3->isReadOnly() &&
            w.form().lineEdit->isReadOnly());
    QCOMPARE(w.form().groupBox->font().family(), QString("Times New Roman"));
  }

  // The pickers refuse a cancelled dialog and rasters that are not one Byte
  // band, and leave everything as it was.
  void landUsePickers() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    const QString good = raster("pick_a.tif", {3, 1, 3, 1, 3, 3});
    // The first pick is accepted, and its values {3,1,3,1,3,3} are remembered in first-seen order
    // as {3,1}.
    p.files << good;
    w.form().pushButton_4->click();
    QCOMPARE(w.form().lineEdit_2->text(), good);
    QCOMPARE(p.fileCaptions, QStringList{"Open raster file"});

    // Four more picks: a cancel (empty string), a Float32 raster, a two-band Byte raster and a
    // path that does not exist. Only the last three raise a box, and none of them replaces the
    // earlier good choice.
    p.files << "" << raster("pick_f.tif", {1, 2, 3}, GDT_Float32)
            << raster("pick_two.tif", {1, 2, 3}, GDT_Byte, std::nullopt, 2)
            << dir.filePath("missing.tif");
    for (int k = 0; k < 4; ++k) w.form().pushButton_4->click();
    const QString invalid = box(Icon::Critical, "error", "The land-use data is invalid!", true);
    // The cancel (first) shows nothing.
    QCOMPARE(boxes(p), (QStringList{invalid, invalid, invalid}));
    QCOMPARE(w.form().lineEdit_2->text(), good);
    QCOMPARE(w.values(), (QVector<int>{3, 1}));

    // the subsequent picker fills its own line edit
    p.messages.clear();
    // An empty queued entry cancels the subsequent picker; it must leave `lineEdit_3` empty and
    // show no box.
    p.files << "";
    w.form().pushButton_6->click();
    QVERIFY(boxes(p).isEmpty());
    QVERIFY(w.form().lineEdit_3->text().isEmpty());
  }

  // Values in first-seen order, previous raster first; all marks "True";
  // only column 2 toggles; each rebuild sets every mark back to "True".
  void valueTableAndMarks() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    // `list_a` declares 0 as no-data, so 0 is not listed. `list_b` adds only 5 and 200, because 1
    // and 3 are already present, giving rows 3, 1, 5, 200.
    p.files << raster("list_a.tif", {3, 1, 3, 0, 1, 0}, GDT_Byte, 0.0)
            << raster("list_b.tif", {1, 5, 3, 200, 5, 1});
    w.form().pushButton_4->click();
    QCOMPARE(tableOf(w), (QStringList{"1|3|True", "2|1|True"}));
    w.form().pushButton_6->click();
    QCOMPARE(tableOf(w), (QStringList{"1|3|True", "2|1|True", "3|5|True", "4|200|True"}));

    QTableWidget *t = w.form().tableWidget_2;
    // Double-clicks outside column 2 must leave the marks unchanged.
    emit t->cellDoubleClicked(1, 0);
    emit t->cellDoubleClicked(2, 1);
    QCOMPARE(tableOf(w), (QStringList{"1|3|True", "2|1|True", "3|5|True", "4|200|True"}));
    // Row 1 is toggled once, giving False. Row 3 is toggled twice, returning to True. Row 2 is
    // toggled once, giving False.
    emit t->cellDoubleClicked(1, 2);
    emit t->cellDoubleClicked(3, 2);
    emit t->cellDoubleClicked(3, 2);
    emit t->cellDoubleClicked(2, 2);
    QCOMPARE(tableOf(w), (QStringList{"1|3|True", "2|1|False", "3|5|False", "4|200|True"}));
    test::snapshot(&w, "urban_land_extraction");

    // Re-picking the same subsequent raster rebuilds the table and resets every mark to True
    // without any box.
    p.files << dir.filePath("list_b.tif");
    w.form().pushButton_6->click();
    QCOMPARE(tableOf(w), (QStringList{"1|3|True", "2|1|True", "3|5|True", "4|200|True"}));
    QVERIFY(p.messages.isEmpty());
  }

  // A raster that changed on disk after it was chosen is reported while the
  // table is rebuilt and adds no values.
  void rebuildBoxes() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    const QString a = raster("changed_a.tif", {4, 4, 6});
    p.files << a << raster("changed_b.tif", {7, 7, 7});
    w.form().pushButton_4->click();
    // The previous raster is rewritten as two bands after it was picked, so the next rebuild skips
    // its values with an unparented information box.
    raster("changed_a.tif", {4, 4, 6}, GDT_Byte, std::nullopt, 2);
    w.form().pushButton_6->click();
    QCOMPARE(w.values(), QVector<int>{7});
    // This time it is rewritten as Float32, which gives the "No land use data" box instead, and
    // again only 7 remains.
    raster("changed_a.tif", {4, 4, 6}, GDT_Float32);
    p.files << dir.filePath("changed_b.tif");
    w.form().pushButton_6->click();
    QCOMPARE(w.values(), QVector<int>{7});
    QCOMPARE(boxes(p), (QStringList{box(Icon::Information, "information", "No single-band data", false),
                                    box(Icon::Information, "information", "No land use data", false)}));
  }

  // Run refuses missing inputs and announces nothing.
  void landUseRunRefusals() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    QSignalSpy spy(&w, &urbanLandExtraction::sig_finished);
    const QString empty = box(Icon::Critical, "error", "The land-use data is empty!", true);
    // Run with no inputs reports the empty land-use data.
    w.form().pushButton_7->click();
    p.files << raster("refuse_a.tif", {1, 2, 2});
    w.form().pushButton_4->click();
    QCOMPARE(w.form().tableWidget_2->rowCount(), 2);
    // With only the previous raster chosen, Run still reports the land-use data as empty.
    w.form().pushButton_7->click();
    p.files << raster("refuse_b.tif", {1, 2, 2});
    w.form().pushButton_6->click();
    // With both rasters but no folder, Run reports the empty output path.
    w.form().pushButton_7->click();
    // a cancelled folder dialog keeps the folder unset
    w.form().pushButton_2->click();
    QCOMPARE(p.messages.last().buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(p.messages.last().defaultButton, QMessageBox::Yes);
    w.form().pushButton_7->click();
    QCOMPARE(boxes(p),
             (QStringList{empty, empty, kNoOutput,
                          box(Icon::Information, "information",
                              "The directory does not contain any files!", false),
                          kNoOutput}));
    QCOMPARE(spy.count(), 0);
    // No `Density_init_` file may appear after any refusal.
    QVERIFY(QDir(dir.path()).entryList({"Density_init_*"}).isEmpty());
  }

  // Run writes and announces one raster per map, previous first, disabled
  // meanwhile; it can be pressed again.
  void landUseRun() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    const QString out = folder("run_out");
    // `run_a` has no-data 0, so its values are 1, 5, 3, and `run_b` adds only 9, giving values
    // {1,5,3,9}.
    p.files << raster("run_a.tif", {0, 1, 5, 0, 3, 1}, GDT_Byte, 0.0)
            << raster("run_b.tif", {1, 1, 5, 9, 3, 9}) << out;
    w.form().pushButton_4->click();
    w.form().pushButton_6->click();
    w.form().pushButton_2->click();
    QCOMPARE(w.form().lineEdit->text(), out);
    QCOMPARE(w.values(), (QVector<int>{1, 5, 3, 9}));
    // Row 1 holds value 5, so unmarking it makes 5 non-urban.
    emit w.form().tableWidget_2->cellDoubleClicked(1, 2);  // 5 non-urban

    QSignalSpy spy(&w, &urbanLandExtraction::sig_finished);
    QVector<bool> enabledAtSignal;
    QStringList filesAtSignal;
    // Records, at each emission, whether the window is enabled and whether the announced file
    // already exists. This shows the window is disabled during the run and that each file is
    // written before it is announced.
    connect(&w, &urbanLandExtraction::sig_finished, [&](const QString &path) {
      enabledAtSignal << w.isEnabled();
      filesAtSignal << (QFile::exists(path) ? "exists" : "missing");
    });
    w.form().pushButton_7->click();
    const QStringList expected{out + "/Density_init_run_a.tif", out + "/Density_init_run_b.tif"};
    QCOMPARE(announced(spy), expected);
    QCOMPARE(enabledAtSignal, (QVector<bool>{false, false}));
    QCOMPARE(filesAtSignal, (QStringList{"exists", "exists"}));
    QVERIFY(w.isEnabled());
    // Output coding traced from the inputs: no-data becomes 0, a marked value becomes 2 and an
    // unmarked value becomes 1. So `run_a` {0,1,5,0,3,1} gives {0,2,1,0,2,2}, and `run_b`
    // {1,1,5,9,3,9} gives {2,2,1,2,2,2}.
    QCOMPARE(test::readRaster(expected[0]), (std::vector<double>{0, 2, 1, 0, 2, 2}));
    QCOMPARE(test::readRaster(expected[1]), (std::vector<double>{2, 2, 1, 2, 2, 2}));
    QVERIFY(p.messages.isEmpty());

    // A second Run must emit two more announcements, for four in total.
    w.form().pushButton_7->click();
    QCOMPARE(spy.count(), 4);
  }

  // A write that fails is not announced: its box says why, and an older
  // result of that name stays as it was (with the folder gone, nothing is
  // there).
  void landUseRunFailures_data() {
    // `failure` picks which files are broken, and `reasons` holds the expected box text for the
    // previous map, then for the subsequent map.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QStringList>("reasons");  // box texts, %1 the output of that map
    QTest::newRow("map gone, map without geotransform")
        << "inputs"
        << QStringList{"The land-use data is invalid!",
                       "The density-state raster %1 was not written: its input has no geotransform!"};
    QTest::newRow("folder gone")
        << "folder"
        << QStringList{"The density-state raster %1 was not written: its folder does not exist!",
                       "The density-state raster %1 was not written: its folder does not exist!"};
  }
  void landUseRunFailures() {
    QFETCH(QString, failure);
    QFETCH(QStringList, reasons);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    const QString out = folder("fail_out_" + failure);
    const QString a = raster("fail_a.tif", {1, 2, 2});
    p.files << a
            << raster("fail_b.tif", {1, 2, 2}, GDT_Byte, std::nullopt, 1, failure != "inputs")
            << out;
    w.form().pushButton_4->click();
    w.form().pushButton_6->click();
    w.form().pushButton_2->click();
    const QStringList expected{out + "/Density_init_fail_a.tif", out + "/Density_init_fail_b.tif"};
    if (failure == "inputs") {
      // Writes text placeholders at both output paths so the test can confirm a failed write
      // leaves them byte for byte as they were.
      for (const QString &stale : expected) test::writeText(stale, "an older result");
      QFile::remove(a);
    } else {
      QVERIFY(QDir(out).removeRecursively());
    }

    QSignalSpy spy(&w, &urbanLandExtraction::sig_finished);
    w.form().pushButton_7->click();
    QVERIFY(announced(spy).isEmpty());
    QStringList want;
    // The k-th reason goes with the k-th output. `arg` on a text without %1 leaves it unchanged,
    // as for the invalid land-use message.
    for (int k = 0; k < 2; ++k)
      want << box(Icon::Critical, "error", QString(reasons[k]).arg(expected[k]), true);
    QCOMPARE(boxes(p), want);
    for (const QString &path : expected) {
      if (failure == "inputs")
        QCOMPARE(test::readAll(path), QByteArray("an older result"));
      else
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    }
    QVERIFY(w.isEnabled());
  }

  // Outputs that would replace an input or each other are refused with one
  // box before anything is written: two maps of one file name from two
  // folders, and a subsequent map that is the previous map's output.
  void clashingOutputs_data() {
    // Both rows place the previous map under `x`, so its output in `clash_out` is
    // `Density_init_lu.tiff`.
    QTest::addColumn<QString>("previous");
    QTest::addColumn<QString>("subsequent");
    QTest::addColumn<QString>("message");
    QTest::newRow("same file name in two folders")
        << "x/lu.tiff" << "y/lu.tiff" << "would be written to the same output";
    // Here the subsequent input sits at exactly the path the previous map would write to.
    QTest::newRow("subsequent map is the previous map's output")
        << "x/lu.tiff" << "clash_out/Density_init_lu.tiff" << "would replace the input";
  }
  void clashingOutputs() {
    QFETCH(QString, previous);
    QFETCH(QString, subsequent);
    QFETCH(QString, message);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtraction w;
    folder("x");
    folder("y");
    const QString out = folder("clash_out");
    // `raster` writes into the subfolders created just above, so the names may contain a folder
    // part.
    const QString a = raster(previous, {1, 1, 1});
    const QString b = raster(subsequent, {4, 4, 4});
    p.files << a << b << out;
    w.form().pushButton_4->click();
    w.form().pushButton_6->click();
    w.form().pushButton_2->click();
    // Lists the output folder before Run. In the second row this already includes the subsequent
    // input, which must survive.
    const QStringList before = QDir(out).entryList(QDir::Files);
    QSignalSpy spy(&w, &urbanLandExtraction::sig_finished);
    // Clears the picker boxes so exactly one box can be attributed to Run.
    p.messages.clear();
    w.form().pushButton_7->click();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("error"));
    QVERIFY2(p.messages[0].text.contains(message), qPrintable(p.messages[0].text));
    QVERIFY(spy.isEmpty());
    QCOMPARE(QDir(out).entryList(QDir::Files), before);
    QCOMPARE(test::readRaster(a), (std::vector<double>{1, 1, 1}));
    QCOMPARE(test::readRaster(b), (std::vector<double>{4, 4, 4}));
    QVERIFY(w.isEnabled());
  }

  // Checks the static setup of the second window, including the threshold spin box range, step,
  // decimals and default of 100.
  void densityForm() {
    urbanLandExtractionV2 w;
    QCOMPARE(w.windowTitle(), QString("Initialisation Density State of Urban Development"));
    QCOMPARE(w.size(), QSize(700, 300));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QDoubleSpinBox *s = w.form().doubleSpinBox;
    QCOMPARE(s->minimum(), 0.0);
    QCOMPARE(s->maximum(), 1e15);
    QCOMPARE(s->singleStep(), 100.0);
    QCOMPARE(s->decimals(), 2);
    QCOMPARE(s->value(), 100.0);
    QCOMPARE(w.form().groupBox->title(), QString("Params"));
  }

  void densityPicker() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtractionV2 w;
    const QString good = raster("d_pick.tif", {1, 2, 3}, GDT_Float64);
    // Five picks: a cancel, a Byte raster, an Int32 raster and a two-band Float32 raster are
    // rejected, and the single-band Float64 raster is accepted. That gives three invalid boxes.
    p.files << "" << raster("d_byte.tif", {1, 2, 3}) << raster("d_int.tif", {1, 2, 3}, GDT_Int32)
            << raster("d_two.tif", {1, 2, 3}, GDT_Float32, std::nullopt, 2) << good;
    for (int k = 0; k < 5; ++k) w.form().pushButton_4->click();
    const QString invalid = box(Icon::Critical, "error", "The density data is invalid!", true);
    QCOMPARE(boxes(p), (QStringList{invalid, invalid, invalid}));  // none for the cancel
    QCOMPARE(w.form().lineEdit_2->text(), good);
  }

  // One announcement per Run, the threshold read anew each time; the window
  // stays enabled; a failed write shows why and announces nothing.
  void densityRun() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    urbanLandExtractionV2 w;
    QSignalSpy spy(&w, &urbanLandExtractionV2::sig_finished);
    // Run with nothing chosen reports empty density data. After the picker fills the input, Run
    // reports the missing output path instead.
    w.form().pushButton_7->click();
    // No-data is -1. With the default threshold 100, the output {1,2,0,2,1,1} shows that only
    // values strictly above the threshold become 2 (100.5, 250), other values become 1 (100, 0,
    // 99.99), and no-data becomes 0.
    const QString density = raster("density.tif", {100, 100.5, -1, 250, 0, 99.99}, GDT_Float32, -1.0);
    p.files << density;
    w.form().pushButton_4->click();
    w.form().pushButton_7->click();
    QCOMPARE(boxes(p), (QStringList{box(Icon::Critical, "error", "The density data is empty!", true),
                                    kNoOutput}));
    QCOMPARE(spy.count(), 0);

    const QString out = folder("density_out");
    p.files << out;
    w.form().pushButton_2->click();
    QVector<bool> enabledAtSignal;
    // Records the enabled state at each emission; unlike the first window, this one must stay
    // enabled.
    connect(&w, &urbanLandExtractionV2::sig_finished, [&] { enabledAtSignal << w.isEnabled(); });
    w.form().pushButton_7->click();
    const QString output = out + "/Density_init_density.tif";
    QCOMPARE(announced(spy), QStringList{output});
    QCOMPARE(test::readRaster(output), (std::vector<double>{1, 2, 0, 2, 1, 1}));
    test::snapshot(&w, "urban_land_extraction_v2");

    // With the threshold at 99.5, the values 100 and 99.99 now become 2, giving {2,2,0,2,1,2}.
    w.form().doubleSpinBox->setValue(99.5);
    w.form().pushButton_7->click();
    QCOMPARE(w.threshold(), 99.5);
    QCOMPARE(announced(spy), (QStringList{output, output}));
    QCOMPARE(test::readRaster(output), (std::vector<double>{2, 2, 0, 2, 1, 2}));
    QCOMPARE(enabledAtSignal, (QVector<bool>{true, true}));

    // With the input deleted, Run shows the invalid-data box and must not announce anything or
    // overwrite the earlier output.
    QFile::remove(density);
    w.form().pushButton_7->click();
    QCOMPARE(announced(spy), (QStringList{output, output}));
    QCOMPARE(p.messages.last().text, QString("The density data is invalid!"));
    // The earlier result stays.
    QCOMPARE(test::readRaster(output), (std::vector<double>{2, 2, 0, 2, 1, 2}));

    // The folder gone: the box names the reason, nothing is announced.
    raster("density.tif", {100, 100.5, -1, 250, 0, 99.99}, GDT_Float32, -1.0);
    // The density raster is rewritten first, so the only fault left is the missing folder.
    QVERIFY(QDir(out).removeRecursively());
    w.form().pushButton_7->click();
    QCOMPARE(announced(spy), (QStringList{output, output}));
    QCOMPARE(p.messages.last().text,
             QString("The density-state raster %1 was not written: its folder does not exist!")
                 .arg(output));
  }

  // Both windows delete themselves when closed.
  void deleteOnClose() {
    // `QPointer` becomes null once the widget is deleted, which lets the test observe deletion.
    QPointer<QWidget> a = new urbanLandExtraction(nullptr);
    QPointer<QWidget> b = new urbanLandExtractionV2(nullptr);
    a->show();
    b->show();
    a->close();
    b->close();
    // Deletion on close happens later through the event loop, so the condition is polled with a
    // timeout rather than checked once.
    QTRY_VERIFY_WITH_TIMEOUT(a.isNull() && b.isNull(), orvo::test::kPatienceMs);
  }
};

ORVO_TEST_MAIN(TestUrbanLandWindows)
#include "test_urbanlandwindows.moc"
