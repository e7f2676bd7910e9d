// The land-use colour-scheme dialog and its scheme file.
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "common/xml2document.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landuse_ca/landuseschemefile.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;
using Icon = orvo::Prompt::Icon;

// Exercises the land-use colour-scheme dialog and the scheme XML it writes, with every message,
// text, colour and file prompt answered by a scripted prompt. Each slot builds a Dialog fixture,
// feeds it small Byte GeoTIFFs written into one temporary directory, drives it through the table's
// double-click signal and the OK and picker buttons, and then checks the table, the queued prompt
// records and the emitted signals. The raster is scanned by setLandUseData, names and colours are
// edited per row, and OK either hands back the scheme or, in save mode, also writes it to a chosen
// file. The last slot checks the XML builder directly against exact bytes.
Q_DECLARE_METATYPE(RasterLayout)
Q_DECLARE_METATYPE(QMessageBox::StandardButton)

namespace {

// Also records what the text and colour dialogs were asked, and how many
// codes the dialog had listed when a message box came up.
class RecordingPrompt : public ScriptedPrompt {
 public:
  // Set by Dialog so message() can read how many codes the dialog has collected at the moment a
  // box appears.
  landuseColorScheme *dialog = nullptr;
  QVector<int> codesAtMessage;
  QStringList textLabels, textTitles, colourTitles;
  QVector<QColor> colourInitials;

  QMessageBox::StandardButton message(Icon icon, QWidget *parent, const QString &title,
                                      const QString &text, QMessageBox::StandardButtons b,
                                      QMessageBox::StandardButton def) override {
    // Records -1 when no dialog is attached, so a recorded count is never confused with an empty
    // table.
    codesAtMessage << (dialog ? dialog->codeStats().size() : -1);
    return ScriptedPrompt::message(icon, parent, title, text, b, def);
  }
  QString getText(QWidget *parent, const QString &title, const QString &label, const QString &text,
                  bool *ok) override {
    textTitles << title;
    textLabels << label;
    return ScriptedPrompt::getText(parent, title, label, text, ok);
  }
  QColor getColor(const QColor &initial, QWidget *parent, const QString &title) override {
    colourInitials << initial;
    colourTitles << title;
    return ScriptedPrompt::getColor(initial, parent, title);
  }
};

// Member order matters: p is built before guard installs it and outlives guard's destruction; d is
// built next so ui can bind to its form.
struct Dialog {
  RecordingPrompt p;
  ScopedPrompt guard{&p};
  // A QPointer turns null once the dialog deletes itself on close, so the destructor's delete is
  // then a delete of null.
  QPointer<landuseColorScheme> d = new landuseColorScheme(nullptr);
  // Only valid while d is alive; slots that let the dialog close must not read ui or call column()
  // afterwards.
  Ui::landuseColorScheme &ui = d->form();

  Dialog() { p.dialog = d; }
  ~Dialog() { delete d; }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < ui.tableWidget->rowCount(); ++r)
      out << (ui.tableWidget->item(r, c) ? ui.tableWidget->item(r, c)->text() : "<none>");
    return out;
  }
};

// A 5 x 3 Byte raster holding values (row-major).
RasterLayout byteRaster(const std::vector<double> &values, std::optional<double> noData = {}) {
  RasterLayout layout;
  layout.values = {values};
  layout.noData = noData;
  return layout;
}

// One value per cell, the first `codes` cells distinct (1, 2, ...), the rest 1.
RasterLayout rasterWithCodes(int codes) {
  // 10 x 2 gives 20 cells, so codes must be at most 20; for example codes = 15 gives 1..15
  // followed by five 1s, 15 distinct values.
  RasterLayout layout;
  layout.width = 10;
  layout.height = 2;
  std::vector<double> v(20, 1);
  for (int i = 0; i < codes; ++i) v[i] = i + 1;
  layout.values = {v};
  return layout;
}

// Reference outputs live in the source tree, not in the temporary directory.
QString golden(const char *name) {
  return orvo::test::sourceDir() + QStringLiteral("/tests/landuse_ca/data/") + QLatin1String(name);
}

}  // namespace

// The temporary directory lasts as long as the test object, so every slot writes its rasters and
// scheme files into the same place.
class TestLandUseColorScheme : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Writes the layout under name in the temporary directory and returns the path makeRaster
  // reports.
  QString raster(const char *name, const RasterLayout &layout) {
    return orvo::test::makeRaster(dir.filePath(name), layout);
  }

 private slots:
  // A scheme file path that is the land-use raster is refused after the
  // dialog; the raster stays and so does the dialog, for another path.
  void saveOverTheRaster() {
    Dialog t;
    t.d->setSaveMode(true);
    t.d->show();
    const QString landUse =
        raster("save_over.tif", byteRaster({5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
    const QByteArray before = orvo::test::readAll(landUse);
    // The raster picker takes this queued path, which loads the raster and fills the table.
    t.p.files << landUse;
    t.ui.pushButton_4->click();
    // Drops anything the load raised, so only messages from the OK click are checked below.
    t.p.messages.clear();
    QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
    // The save-file prompt answers with the raster's own path.
    t.p.files << landUse;
    t.ui.pushButton->click();
    // Compares the raster's bytes with those read before the click, as well as the refusal
    // message.
    orvo::test::expectRefusedOverInput(t.p, landUse, before);
    QVERIFY(t.d->isVisible());
    QCOMPARE(scheme.size(), 0);
  }

  void form() {
    Dialog t;
    QCOMPARE(t.d->objectName(), QString("landuseColorScheme"));
    QCOMPARE(t.d->windowTitle(), QString("Land-use Scheme"));
    QCOMPARE(t.d->size(), QSize(700, 418));
    QVERIFY(!t.d->windowIcon().isNull());
    QVERIFY(t.d->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!t.d->testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(t.ui.groupBox->title(),
             QString("Properties of Land Use Type (Double click to change)"));
    QCOMPARE(t.ui.pushButton->text(), QString("OK"));
    QCOMPARE(t.ui.label_2->text(), QString("Land Use Data"));
    QStringList headers;
    for (int c = 0; c < t.ui.tableWidget->columnCount(); ++c)
      headers << t.ui.tableWidget->horizontalHeaderItem(c)->text();
    QCOMPARE(headers,
             (QStringList{"Land Use Code", "NoData Option", "Pixel Statistics", "Name", "Color"}));
    QCOMPARE(t.ui.tableWidget->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(t.ui.tableWidget->selectionMode(), QAbstractItemView::NoSelection);
    QCOMPARE(t.ui.tableWidget->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    for (QWidget *w :
         std::initializer_list<QWidget *>{t.ui.groupBox, t.ui.label_2, t.ui.lineEdit_2,
                                          t.ui.pushButton, t.ui.pushButton_4, t.ui.tableWidget})
      QCOMPARE(w->font().family(), QString("Times New Roman"));
    QVERIFY(t.ui.lineEdit_2->isReadOnly());
    // The raster picker belongs to save mode.
    QVERIFY(t.ui.label_2->isHidden() && t.ui.lineEdit_2->isHidden() &&
            t.ui.pushButton_4->isHidden());
    QVERIFY(!t.d->bLoaded);
    QVERIFY(!t.d->saveMode());
    // Calling setSaveMode(false) explicitly makes the three picker widgets visible.
    t.d->setSaveMode(false);
    QVERIFY(!t.ui.label_2->isHidden() && !t.ui.lineEdit_2->isHidden() &&
            !t.ui.pushButton_4->isHidden());
  }

  void scan_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<QStringList>("codes");
    QTest::addColumn<QStringList>("counts");
    // Rows follow first appearance: 3 at cells 0, 1 and 7 gives 3; 2 at cells 3, 5 and 6 gives 3;
    // the other nine cells are 1.
    QTest::newRow("first met order") << byteRaster({3, 3, 1, 2, 1, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1})
                                     << QStringList{"3", "1", "2"} << QStringList{"3", "9", "3"};
    // Zero is no-data and is not listed: 4 occurs three times and 9 once.
    QTest::newRow("no-data 0") << byteRaster({0, 0, 4, 4, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}, 0.0)
                               << QStringList{"4", "9"} << QStringList{"3", "1"};
    // Both 255 cells are skipped; 200 occurs twice and 1 fills the other eleven cells.
    QTest::newRow("no-data 255") << byteRaster(
                                        {255, 200, 200, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 255},
                                        255.0)
                                 << QStringList{"200", "1"} << QStringList{"2", "11"};
    // Without a no-data value 0 is an ordinary code: fourteen zeros and one 255.
    QTest::newRow("no no-data: every value counts")
        << byteRaster({0, 255, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}) << QStringList{"0", "255"}
        << QStringList{"14", "1"};
  }
  void scan() {
    QFETCH(RasterLayout, layout);
    QFETCH(QStringList, codes);
    QFETCH(QStringList, counts);
    Dialog t;
    t.d->setLandUseData(raster("scan.tif", layout));
    QVERIFY(t.d->bLoaded);
    QVERIFY(t.p.messages.isEmpty());
    QCOMPARE(t.column(0), codes);
    QCOMPARE(t.column(2), counts);
    for (int r = 0; r < codes.size(); ++r) {
      // Every row is marked valid, named "Type <code>" and given no colour text.
      QCOMPARE(t.column(1)[r], QString("valid Data"));
      QCOMPARE(t.column(3)[r], "Type " + codes[r]);
      QVERIFY(t.column(4)[r].isEmpty());
      // Only the colour column is tinted; the code, option and count cells keep a white
      // background.
      for (int c = 0; c < 3; ++c)
        QCOMPARE(t.ui.tableWidget->item(r, c)->background().color(), QColor(Qt::white));
      // The colour cell gets a valid, fully opaque colour, which later becomes the row's initial
      // colour.
      const QColor colour = t.ui.tableWidget->item(r, 4)->background().color();
      QVERIFY(colour.isValid());
      QCOMPARE(colour.alpha(), 255);
    }
  }

  void manyCodes_data() {
    QTest::addColumn<int>("codes");
    QTest::addColumn<QMessageBox::StandardButton>("answer");
    // -1 marks the row that expects no question; otherwise it is the expected row count after the
    // answer.
    QTest::addColumn<int>("rows");  // -1: asked nothing
    QTest::newRow("14 codes: no question") << 14 << QMessageBox::Ok << -1;
    QTest::newRow("15 codes, OK") << 15 << QMessageBox::Ok << 15;
    QTest::newRow("15 codes, Cancel") << 15 << QMessageBox::Cancel << 0;
  }
  void manyCodes() {
    QFETCH(int, codes);
    QFETCH(QMessageBox::StandardButton, answer);
    QFETCH(int, rows);
    Dialog t;
    // Queued answer for the too-many-categories question; unused in the 14-code row.
    t.p.buttons << answer;
    t.d->setLandUseData(raster("many.tif", rasterWithCodes(codes)));
    // The question does not leave the dialog disabled whichever way it is answered.
    QVERIFY(t.d->isEnabled());
    if (rows < 0) {
      QVERIFY(t.p.messages.isEmpty());
      QVERIFY(t.d->bLoaded);
      QCOMPARE(t.ui.tableWidget->rowCount(), codes);
      return;
    }
    QCOMPARE(t.p.messages.size(), 1);
    const auto &m = t.p.messages[0];
    QCOMPARE(m.title, QString("information"));
    QCOMPARE(m.text, QString::fromUtf8("This data has too many categories and may not be standard "
                                       "land use data, does it need further reading？"));
    QCOMPARE(m.buttons, QMessageBox::Ok | QMessageBox::Cancel);
    QVERIFY(m.hadParent);
    // The question comes when the 15th distinct code has just been added, not before or after the
    // scan.
    QCOMPARE(t.p.codesAtMessage, QVector<int>{15});  // asked at the 15th code
    // Cancel stops the read and leaves the dialog unloaded with no codes and no rows; OK reads on
    // to all 15.
    QCOMPARE(t.d->bLoaded, answer == QMessageBox::Ok);
    QCOMPARE(t.d->codeStats().size(), rows);
    QCOMPARE(t.ui.tableWidget->rowCount(), rows);
  }

  void aLoadedDialogAsksNoMore() {
    Dialog t;
    t.d->setLandUseData(raster("few.tif", rasterWithCodes(2)));
    // After a successful load the 16-code raster is read without the question; its codes 1 and 2
    // merge with the existing rows, giving 16.
    t.d->setLandUseData(raster("many.tif", rasterWithCodes(16)));
    QVERIFY(t.p.messages.isEmpty());
    QCOMPARE(t.ui.tableWidget->rowCount(), 16);
  }

  void unfitRaster_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("two bands") << "twobands.tif"
                               << "No single-band data";
    QTest::newRow("not Byte") << "floats.tif"
                              << "No land use data";
    QTest::newRow("does not open") << "missing.tif"
                                   << "The land-use data cannot be opened!";
  }
  void unfitRaster() {
    QFETCH(QString, name);
    QFETCH(QString, message);
    // Every data row builds both unfit rasters; the missing file is simply never written.
    RasterLayout twoBands = byteRaster(std::vector<double>(15, 1));
    twoBands.bands = 2;
    raster("twobands.tif", twoBands);
    RasterLayout floats = byteRaster(std::vector<double>(15, 1));
    floats.type = GDT_Float32;
    raster("floats.tif", floats);
    Dialog t;
    t.d->setLandUseData(dir.filePath(name));
    QCOMPARE(t.p.messages.size(), 1);
    QCOMPARE(t.p.messages[0].title, QString("information"));
    QCOMPARE(t.p.messages[0].text, message);
    // These messages are shown without the dialog as parent, unlike the too-many-categories
    // question.
    QVERIFY(!t.p.messages[0].hadParent);
    QVERIFY(!t.d->bLoaded);
    QVERIFY(t.d->codeStats().isEmpty());
    // The path is kept even when the raster is refused.
    QCOMPARE(t.d->landUsePath(), dir.filePath(name));
  }

  void secondRasterAddsItsCodes() {
    Dialog t;
    t.d->setLandUseData(raster("a.tif", byteRaster(std::vector<double>(15, 2))));
    // Counts add up across rasters: 15 twos from a.tif plus 14 from b.tif give 29, and the new
    // code 7 is appended after 2.
    t.d->setLandUseData(raster("b.tif", byteRaster({7, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2})));
    QCOMPARE(t.column(0), (QStringList{"2", "7"}));
    QCOMPARE(t.column(2), (QStringList{"29", "1"}));
  }

  void nameAndColourDialogs() {
    Dialog t;
    t.d->setLandUseData(raster("n.tif", byteRaster({5, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6})));
    QTableWidget *table = t.ui.tableWidget;
    // Queued answer for the next name prompt.
    t.p.inputs << QString("built-up");
    emit table->cellDoubleClicked(0, 3);
    QCOMPARE(t.p.textTitles, QStringList{"Inut Name"});
    QCOMPARE(t.p.textLabels, QStringList{"Please input the name of the land (Type 5)"});
    QCOMPARE(table->item(0, 3)->text(), QString("built-up"));
    t.p.inputs << QString();
    // The queued empty string is taken as the name.
    emit table->cellDoubleClicked(1, 3);  // an empty name is taken too
    QCOMPARE(table->item(1, 3)->text(), QString());
    emit table->cellDoubleClicked(0, 3);  // cancelled
    QCOMPARE(table->item(0, 3)->text(), QString("built-up"));

    // The colour prompt must start from the cell's current colour.
    const QColor before = table->item(0, 4)->background().color();
    t.p.colors << QColor(10, 20, 30);
    emit table->cellDoubleClicked(0, 4);
    QCOMPARE(t.p.colourTitles, QStringList{"Select the color of this label"});
    QCOMPARE(t.p.colourInitials, QVector<QColor>{before});
    QCOMPARE(table->item(0, 4)->background().color(), QColor(10, 20, 30));
    emit table->cellDoubleClicked(0, 4);  // cancelled: the colour stays
    QCOMPARE(table->item(0, 4)->background().color(), QColor(10, 20, 30));

    // Double-clicks on the code and count columns open no prompt, so the counts stay at three name
    // prompts and two colour prompts.
    emit table->cellDoubleClicked(0, 0);
    emit table->cellDoubleClicked(0, 2);
    QCOMPARE(t.p.textLabels.size(), 3);
    QCOMPARE(t.p.colourTitles.size(), 2);
  }

  void okHandsTheSchemeBack() {
    Dialog t;
    t.d->setLandUseData(
        raster("ok.tif", byteRaster({3, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1})));
    // Recolours row 1 only, so the signal must carry row 0's generated colour and row 1's chosen
    // one.
    t.p.colors << QColor(1, 2, 3);
    emit t.ui.tableWidget->cellDoubleClicked(1, 4);
    QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
    QSignalSpy finished(t.d.data(), &landuseColorScheme::sig_finished);
    const QColor first = t.ui.tableWidget->item(0, 4)->background().color();
    t.d->show();
    t.ui.pushButton->click();
    QCOMPARE(scheme.size(), 1);
    // Outside save mode OK never emits sig_finished.
    QCOMPARE(finished.size(), 0);
    // The three vectors are parallel and in table row order: codes, names, colours.
    QCOMPARE(scheme[0][0].value<QVector<int>>(), (QVector<int>{3, 1}));
    QCOMPARE(scheme[0][1].value<QVector<QString>>(), (QVector<QString>{"Type 3", "Type 1"}));
    QCOMPARE(scheme[0][2].value<QVector<QColor>>(), (QVector<QColor>{first, QColor(1, 2, 3)}));
    // The dialog closes on OK and, being delete-on-close, is removed only once deferred deletions
    // are processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!t.d);  // closed and deleted
  }

  void okOnAnEmptyTable() {
    Dialog t;
    QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
    // Nothing has been loaded, yet OK still emits the scheme with three empty vectors.
    t.ui.pushButton->click();
    QCOMPARE(scheme.size(), 1);
    QVERIFY(scheme[0][0].value<QVector<int>>().isEmpty());
    QVERIFY(scheme[0][1].value<QVector<QString>>().isEmpty());
    QVERIFY(scheme[0][2].value<QVector<QColor>>().isEmpty());
  }

  void savePickerCancelled() {
    Dialog t;
    t.d->setSaveMode(true);
    // No file is queued, so the picker reports cancel and nothing is loaded or reported.
    t.ui.pushButton_4->click();
    QCOMPARE(t.p.fileCaptions, QStringList{"Open raster file"});
    QVERIFY(t.p.messages.isEmpty());
    QVERIFY(t.ui.lineEdit_2->text().isEmpty());
  }

  void saveNeedsALandUseRaster() {
    Dialog t;
    t.d->setSaveMode(true);
    QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
    t.d->show();
    // In save mode OK with no land-use raster is stopped before any save prompt.
    t.ui.pushButton->click();
    QCOMPARE(t.p.messages.size(), 1);
    QCOMPARE(t.p.messages[0].title, QString("error"));
    QCOMPARE(t.p.messages[0].text, QString("Please check the Land-use data!"));
    QVERIFY(t.p.messages[0].hadParent);
    QCOMPARE(scheme.size(), 0);
    QVERIFY(t.p.fileCaptions.isEmpty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The refusal keeps the dialog open and not deleted.
    QVERIFY(t.d && t.d->isVisible());
  }

  // Three codes named and coloured by the user give the golden file; saving
  // the same scheme twice gives the same bytes.
  void saveModeWritesTheSchemeFile() {
    const QString path = dir.filePath("scheme.xml");
    // Two rounds write the same path and each must match the golden bytes, which shows the output
    // is the same on repeat and overwrites the old file.
    for (int round = 0; round < 2; ++round) {
      Dialog t;
      t.d->setSaveMode(true);
      // With no no-data value 255 is an ordinary code, so the table holds 5, 1 and 255 in that
      // order.
      t.p.files << raster("save.tif", byteRaster({5, 1, 255, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
      t.ui.pushButton_4->click();
      QCOMPARE(t.ui.lineEdit_2->text(), dir.filePath("save.tif"));
      QCOMPARE(t.ui.tableWidget->rowCount(), 3);
      // Non-ASCII text and ampersands go through the file's UTF-8 encoding and XML escaping.
      const QStringList names{QString::fromUtf8("建设用地 & R&D"), "cropland", "unset"};
      const QVector<QColor> colours{QColor(200, 30, 40), QColor(250, 240, 120), QColor(0, 0, 0)};
      for (int r = 0; r < 3; ++r) {
        t.p.inputs << names[r];
        emit t.ui.tableWidget->cellDoubleClicked(r, 3);
        t.p.colors << colours[r];
        emit t.ui.tableWidget->cellDoubleClicked(r, 4);
      }
      QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
      QSignalSpy finished(t.d.data(), &landuseColorScheme::sig_finished);
      // Queued answer for the save-path prompt opened by OK.
      t.p.files << path;
      t.ui.pushButton->click();
      QCOMPARE(t.p.fileCaptions.last(), QString("Select Project Save Path"));
      // A successful save emits sig_finished with the written path as well as sig_scheme.
      QCOMPARE(finished.size(), 1);
      QCOMPARE(finished[0][0].toString(), path);
      QCOMPARE(scheme.size(), 1);
      QCOMPARE(t.p.messages.size(), 1);
      QCOMPARE(t.p.messages[0].title, QString("information"));
      QCOMPARE(t.p.messages[0].text, QString("CA symbol set successfully!"));
      // The success message offers Yes and No, defaults to Yes and has no parent.
      QCOMPARE(t.p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
      QCOMPARE(t.p.messages[0].defaultButton, QMessageBox::Yes);
      QVERIFY(!t.p.messages[0].hadParent);
      QCOMPARE(orvo::test::readAll(path), orvo::test::readAll(golden("landuse_scheme.xml")));
    }
  }

  void cancelledSaveStillHandsTheSchemeBack() {
    Dialog t;
    t.d->setSaveMode(true);
    t.p.files << raster("c.tif", byteRaster(std::vector<double>(15, 4)));
    t.ui.pushButton_4->click();
    QSignalSpy scheme(t.d.data(), &landuseColorScheme::sig_scheme);
    QSignalSpy finished(t.d.data(), &landuseColorScheme::sig_finished);
    // With no queued path the save prompt is cancelled; no file signal and no message follow, but
    // the scheme is still emitted.
    t.ui.pushButton->click();  // the save dialog is cancelled
    QCOMPARE(finished.size(), 0);
    QCOMPARE(scheme.size(), 1);
    QVERIFY(t.p.messages.isEmpty());
  }

  void schemeFileLayout() {
    // An invalid colour is stored as 0, 0, 0; code 255 as 255; no codes give
    // an empty Color_Scheme.
    const QString path = dir.filePath("layout.xml");
    {
      CXml2Document doc;
      // The three lists are parallel; an invalid QColor is written as zero components.
      QVERIFY(orvo::landuse::buildLandUseScheme(doc, {255}, {"x"}, {QColor()}));
      // A zero return from save means the file was written.
      QCOMPARE(doc.save(path.toLocal8Bit().constData()), 0);
    }
    const QByteArray text = orvo::test::readAll(path);
    QVERIFY2(text.contains("<Code>255</Code>"), text.constData());
    QVERIFY(text.contains("<r>0</r>") && text.contains("<g>0</g>") && text.contains("<b>0</b>"));
    {
      CXml2Document doc;
      QVERIFY(orvo::landuse::buildLandUseScheme(doc, {}, {}, {}));
      QCOMPARE(doc.save(path.toLocal8Bit().constData()), 0);
    }
    // With no codes the document is just the declaration, the root and an empty, self-closed
    // Color_Scheme, indented by two spaces.
    QCOMPARE(orvo::test::readAll(path),
             QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MOSK_Symbol_Parameters>\n"
                        "  <Color_Scheme/>\n</MOSK_Symbol_Parameters>\n"));
  }
};

ORVO_TEST_MAIN(TestLandUseColorScheme)
#include "test_landusecolorscheme.moc"
