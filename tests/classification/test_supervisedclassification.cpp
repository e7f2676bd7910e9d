/*
 * Exercises the supervised classification window end to end over one small two-band projected
 * image written once in initTestCase. Each test builds a window, feeds its dialogs through a
 * ScriptedPrompt (queued inputs, colours and file names, with every message recorded), and drives
 * it through public slots such as addOneCategory, changeCurrentCheckState, AddFeature and
 * classify. Results are read back from three places: the sample shapefile on disk, the window's
 * log browser, and the rasters the runs write. The working directory is switched into the
 * temporary folder before any window exists, because windows put their sample files under
 * "../tmp".
 */
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>
#include <optional>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsgeometry.h>
#include <qgsmapcanvas.h>
#include <qgsmaptooldigitizefeature.h>
#include <qgsrasterlayer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>

#include "common/classcolour.h"
#include "classification/classifysamplefile.h"
#include "classification/classifyutil.h"
#include "classification/supervisedclassification.h"
#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"

using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

namespace {

// Every polygon and pixel index below is derived from these sizes, so changing them moves where
// the samples land.
const int kWidth = 40, kHeight = 30;
// pixelPolygon treats kX0, kY0 as the upper-left corner of the image, with x growing by column and
// y shrinking by row, each pixel kPixel units wide.
const double kX0 = 500000.0, kY0 = 4000000.0, kPixel = 30.0;

// Left half dark, right half bright, two bands, projected.
QString halvesImage(const QString &path) {
  // Values go in band by band, row by row, row-major within each band. For example, band 1, row
  // 10, column 5 gets 20 + 10 + (15 % 3 = 0) = 30, while band 0, row 10, column 30 gets 180 + (40
  // % 3 = 1) = 181. The (r + c) % 3 term keeps pixels inside a half from being identical.
  orvo::test::RasterLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.bands = 2;
  layout.type = GDT_Float32;
  layout.values.resize(2);
  for (int b = 0; b < 2; ++b)
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        layout.values[size_t(b)].push_back((c < kWidth / 2 ? 20.0 : 180.0) + b * 10 + (r + c) % 3);
  return orvo::test::makeRaster(path, layout);
}

// A polygon over the pixel block (c0, r0)-(c1, r1) of the image.
QgsFeature pixelPolygon(int c0, int r0, int c1, int r1) {
  // Each edge is pulled in by 1 unit so the polygon stays strictly inside its pixel block. For (1,
  // 1)-(3, 3), x runs from 500031 to 500119.
  const double x0 = kX0 + c0 * kPixel + 1, x1 = kX0 + (c1 + 1) * kPixel - 1;
  const double y0 = kY0 - r0 * kPixel - 1, y1 = kY0 - (r1 + 1) * kPixel + 1;
  QgsFeature f;
  f.setGeometry(QgsGeometry::fromPolygonXY(
      {{QgsPointXY(x0, y0), QgsPointXY(x1, y0), QgsPointXY(x1, y1), QgsPointXY(x0, y1),
        QgsPointXY(x0, y0)}}));
  return f;
}

// Reads the sample file from disk rather than the map layer, so the ids show what was actually
// written, in record order.
QStringList ids(const supervisedClassification &w) {
  QStringList out;
  for (const auto &r : classifySampleFile(w.samplePath()).records()) out << r.id;
  return out;
}

// Log lines are taken from the browser's plain text, with blank lines dropped.
QStringList logLines(supervisedClassification &w) {
  return w.form().textBrowser->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// The part of a log line after the time stamp.
QString message(const QString &line) { return line.section(" >> ", 1); }

}  // namespace

// The dir, work and image fields are shared by every test. image is written once, and work stays
// active from initTestCase to cleanupTestCase.
class TestSupervisedClassification : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // The windows write their sample shapefiles under "../tmp": inside dir.
  std::optional<orvo::test::ScopedWorkingDir> work;
  QString image;

  // A window over the test image, with the given categories added.
  std::unique_ptr<supervisedClassification> window(ScriptedPrompt &prompt,
                                                   const QStringList &categories = {}) {
    // Each category name is queued on the prompt just before addOneCategory asks for it. The image
    // is set first, so a sample layer exists before any category is added.
    auto w = std::make_unique<supervisedClassification>();
    w->setImageList({image});
    for (const QString &name : categories) {
      prompt.inputs << name;
      w->addOneCategory();
    }
    return w;
  }

 private slots:
  void initTestCase() {
    // This must run before the first window, otherwise the "../tmp" sample files would land
    // outside the temporary folder.
    work.emplace(dir.filePath("work"));
    image = halvesImage(dir.filePath("halves.tif"));
  }
  // Restores the previous working directory before the temporary folder goes away.
  void cleanupTestCase() { work.reset(); }

  void formAfterConstruction() {
    supervisedClassification w;
    auto &ui = w.form();
    QCOMPARE(w.windowTitle(), QString("Supervised Classification"));
    QCOMPARE(w.size(), QSize(1200, 800));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QCOMPARE(ui.tableWidget->columnCount(), 3);
    QCOMPARE(ui.tableWidget->rowCount(), 0);
    QStringList headers;
    for (int i = 0; i < 3; ++i) headers << ui.tableWidget->horizontalHeaderItem(i)->text();
    QCOMPARE(headers, (QStringList{"Current", "Category", "Color"}));
    QVERIFY(!(ui.tableWidget->editTriggers() & QAbstractItemView::DoubleClicked));
    QCOMPARE(ui.comboBox_method->currentText(), QString("Random Forest"));
    QCOMPARE(ui.comboBox_method->itemText(1), QString("Neural Network"));
    QVERIFY(ui.checkBox->isChecked());
    QVERIFY(ui.lineEdit_output->text().isEmpty());
    QCOMPARE(ui.groupBox->font().family(), QString("Times New Roman"));
    QCOMPARE(ui.gridLayout_5->itemAtPosition(0, 0)->widget(), static_cast<QWidget *>(w.canvas()));
    QCOMPARE(w.canvas()->canvasColor(), QColor(255, 255, 255));
    // Translating again must not add a second set of method entries: the combo still holds exactly
    // two.
    ui.retranslateUi(&w);
    QCOMPARE(ui.comboBox_method->count(), 2);
  }

  void imageListAcceptsRasterSuffixes() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    supervisedClassification w;
    const QString copy = dir.filePath("b.tif");
    QFile::copy(image, copy);
    // Only the existing copy survives the filter. The two other names are dropped silently, since
    // no message is recorded.
    w.setImageList({dir.filePath("a.TIF"), copy, dir.filePath("c.img")});
    QCOMPARE(w.imageList(), QVector<QString>{copy});
    QCOMPARE(w.form().comboBox_input->count(), 1);
    QVERIFY(prompt.messages.isEmpty());
    // a new empty sample file under the scratch folder, shown above the image
    QVERIFY(w.samplePath().startsWith("../tmp/") && w.samplePath().endsWith("_sample.shp"));
    QCOMPARE(classifySampleFile(w.samplePath()).check(), classifySampleFile::CheckResult::NoFeature);
    QVERIFY(w.sampleLayer() && w.sampleLayer()->isValid());
    const QList<QgsMapLayer *> layers = w.canvas()->layers();
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0], static_cast<QgsMapLayer *>(w.sampleLayer()));
    QCOMPARE(layers[1]->source(), copy);
    const QStringList lines = logLines(w);
    // The image line appears both before and after the initialisation line.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(message(lines[0]), "The current processing raster image is：" + copy);
    QCOMPARE(message(lines[1]), QString("Initialization parameters..."));
    QCOMPARE(message(lines[2]), message(lines[0]));
  }

  // A list with no accepted image leaves the window without a sample file or layer, and later
  // actions have to cope with that.
  void imageWithoutAcceptedSuffix() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    supervisedClassification w;
    w.setImageList({dir.filePath("scene.img")});
    QVERIFY(w.samplePath().isEmpty());
    QVERIFY(!w.sampleLayer());
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].text, QString("The Layer is Invalid！"));
    QCOMPARE(prompt.messages[0].title, QString("error"));
    // no sample layer: adding a category touches nothing, classify refuses
    prompt.inputs << "water";
    // The queued name is consumed, but with no layer the only visible effect comes from classify,
    // which then refuses.
    w.addOneCategory();
    w.classify();
    QCOMPARE(prompt.messages.last().text, QString("Sample opening error"));
  }

  void addingCategories() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt);
    // Seeding before the adds lets the test replay the same colour draws afterwards.
    srand(7);
    prompt.inputs << "water";
    w->addOneCategory();
    // No input is queued, so the prompt cancels. Because the expected colours are the first two
    // draws, a cancelled add draws no colour.
    w->addOneCategory();  // cancelled
    prompt.inputs << "";
    w->addOneCategory();  // an empty name is a name
    QCOMPARE(w->categoryNames(), (QVector<QString>{"water", ""}));
    // Replaying the seed shows each accepted category takes the next randomClassColour in turn.
    srand(7);
    const QColor first = orvo::randomClassColour();
    const QColor second = orvo::randomClassColour();
    QCOMPARE(w->categoryColors(), (QVector<QColor>{first, second}));
    QStringList adds;
    for (const QString &line : logLines(*w))
      if (line.contains("Add category")) adds << message(line);
    QCOMPARE(adds, (QStringList{"Add category：\"water\" successfully",
                                "Add category：\"\" successfully"}));
    auto &table = *w->form().tableWidget;
    QCOMPARE(table.rowCount(), 2);
    // Only the newest row is marked "Checked", and it becomes the current category. The sample
    // layer is put into editing for it.
    QCOMPARE(table.item(0, 0)->text(), QString("Unchecked"));
    QCOMPARE(table.item(1, 0)->text(), QString("Checked"));
    QCOMPARE(table.item(0, 1)->text(), QString("water"));
    QVERIFY(qobject_cast<QLabel *>(table.cellWidget(1, 2)));
    QCOMPARE(w->currentCategory(), 1);
    QVERIFY(w->sampleLayer()->isEditable());
  }

  void doubleClickingCells() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water", "forest", "town"});
    // changeCurrentCheckState(row, column) acts as a double click on that cell. Clicking the
    // current row's check cell toggles both its state and layer editing.
    auto &table = *w->form().tableWidget;
    // the checked cell of the current row: unchecked, editing ends; again: back on
    w->changeCurrentCheckState(2, 0);
    QCOMPARE(table.item(2, 0)->text(), QString("Unchecked"));
    QVERIFY(!w->sampleLayer()->isEditable());
    w->changeCurrentCheckState(2, 0);
    QCOMPARE(table.item(2, 0)->text(), QString("Checked"));
    QVERIFY(w->sampleLayer()->isEditable());
    // another row becomes current
    w->changeCurrentCheckState(0, 0);
    // Choosing another row moves the check mark to that row and logs the new current category
    // name.
    QCOMPARE(w->currentCategory(), 0);
    QCOMPARE(table.item(0, 0)->text(), QString("Checked"));
    QCOMPARE(table.item(2, 0)->text(), QString("Unchecked"));
    QCOMPARE(message(logLines(*w).last()), QString("The current labeling category is：water"));
    // column 1 changes nothing but logs
    w->changeCurrentCheckState(1, 1);
    // A click in the name column repeats the log line but leaves the current category unchanged.
    QCOMPARE(w->currentCategory(), 0);
    QCOMPARE(message(logLines(*w).last()), QString("The current labeling category is：water"));
    // column 2: a chosen colour replaces the category's, a cancelled dialog keeps it
    const QColor before = w->categoryColors()[1];
    // The queued colour is returned by the colour dialog. The second click finds no queued colour
    // and keeps the one already set.
    prompt.colors << QColor(1, 2, 3);
    w->changeCurrentCheckState(1, 2);
    QCOMPARE(w->categoryColors()[1], QColor(1, 2, 3));
    w->changeCurrentCheckState(1, 2);  // cancelled
    QCOMPARE(w->categoryColors()[1], QColor(1, 2, 3));
    QVERIFY(before != QColor(1, 2, 3));
  }

  void digitisedSamplesAreTagged() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water", "forest", "town"});
    // Sample ids are the 1-based category number of the current row at digitising time. Rows 0, 2
    // and 1 therefore give "1", "3", "2".
    w->changeCurrentCheckState(0, 0);
    w->AddFeature(pixelPolygon(1, 1, 3, 3));
    w->changeCurrentCheckState(2, 0);
    w->AddFeature(pixelPolygon(30, 1, 33, 3));
    w->changeCurrentCheckState(1, 0);
    w->AddFeature(pixelPolygon(5, 5, 7, 7));
    QCOMPARE(ids(*w), (QStringList{"1", "3", "2"}));
    QVERIFY(w->sampleLayer()->isEditable());
    QCOMPARE(w->sampleLayer()->featureCount(), 3LL);
    // the renderer draws each sample in its category's colour
    auto *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>(w->sampleLayer()->renderer());
    // The renderer is categorised on the sampleId field, and each value minus one indexes
    // categoryColors, so id "3" takes the third category's colour.
    QVERIFY(renderer);
    QCOMPARE(renderer->classAttribute(), QString("sampleId"));
    QCOMPARE(renderer->categories().size(), 3);
    for (const QgsRendererCategory &cat : renderer->categories())
      QCOMPARE(cat.symbol()->color(), w->categoryColors()[cat.value().toInt() - 1]);
  }

  void samplesAfterADeleteLandOnTheirOwnRecord() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water", "forest", "town"});
    // Digitises one sample each for water, forest and town, then a second forest sample, giving
    // ids 1, 2, 3, 2.
    for (int category : {0, 1, 2, 1}) {
      w->changeCurrentCheckState(category, 0);
      w->AddFeature(pixelPolygon(category * 10, 1, category * 10 + 2, 3));
    }
    QCOMPARE(ids(*w), (QStringList{"1", "2", "3", "2"}));
    // delete "forest": its samples go, "town" moves up to number 2
    w->form().tableWidget->selectRow(1);
    // Deleting row 1 drops every "forest" sample and renumbers "town" from 3 to 2, so the ids stay
    // equal to category positions.
    w->deleteOneCategory();
    QCOMPARE(w->categoryNames(), (QVector<QString>{"water", "town"}));
    QCOMPARE(ids(*w), (QStringList{"1", "2"}));
    QCOMPARE(w->currentCategory(), 1);
    // the map layer sees the rewritten file and new samples get the next record
    QCOMPARE(w->sampleLayer()->featureCount(), 2LL);
    // The current category was town (now row 1), so this sample gets id "2". The next one, after
    // row 0 is chosen, gets "1".
    w->AddFeature(pixelPolygon(20, 20, 22, 22));
    w->changeCurrentCheckState(0, 0);
    w->AddFeature(pixelPolygon(25, 20, 27, 22));
    QCOMPARE(ids(*w), (QStringList{"1", "2", "2", "1"}));
    QCOMPARE(w->sampleLayer()->featureCount(), 4LL);
    QList<long long> fids;
    for (const auto &r : classifySampleFile(w->samplePath()).records()) fids << r.fid;
    // Feature ids run 0 to 3 with no gap left by the deleted records, which shows the file was
    // rewritten rather than patched.
    QCOMPARE(fids, (QList<long long>{0, 1, 2, 3}));
    // the geometry of the last record is the last polygon digitised
    QgsFeature last;
    QgsFeatureIterator it = w->sampleLayer()->getFeatures();
    // Walks to the last feature so its geometry can be checked against the last polygon drawn
    // (xMinimum = 500000 + 750 + 1).
    while (it.nextFeature(last)) {}
    QCOMPARE(last.geometry().boundingBox().xMinimum(), kX0 + 25 * kPixel + 1);
  }

  void deletingWithoutCategoriesOrSelection() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt);
    // On an empty table, delete returns with no prompt and no error message.
    w->deleteOneCategory();  // empty table: nothing happens
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(w->categoryNames().isEmpty());
    // samples without any category are not stored
    w->AddFeature(pixelPolygon(1, 1, 2, 2));
    // With no category there is no id to tag with, and nothing is written.
    QVERIFY(ids(*w).isEmpty());
    prompt.inputs << "a" << "b";
    w->addOneCategory();
    w->addOneCategory();
    w->form().tableWidget->clearSelection();
    // With no row selected, delete falls back to row 0, so "a" goes and "b" stays.
    w->deleteOneCategory();  // no selection: the first category goes
    QCOMPARE(w->categoryNames(), QVector<QString>{"b"});
  }

  void unknownIdsGetTheFallbackColour() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water"});
    // Ids map to categories by 1-based number, so "1" is the first category's colour.
    QCOMPARE(w->sampleColor("1"), w->categoryColors()[0]);
    // Empty, zero, out-of-range and non-numeric ids all take the fallback colour.
    for (const char *id : {"", "0", "2", "x"})
      QCOMPARE(w->sampleColor(id), supervisedClassification::fallbackColor());
  }

  void classifyRefusesWithoutSamples() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water", "land"});
    // With categories but no samples, classify stops before running: no finished signal, a prompt
    // asking to check the annotation, and the window left enabled.
    QSignalSpy done(w.get(), &supervisedClassification::sig_finished_sv);
    w->classify();
    QCOMPARE(done.count(), 0);
    QVERIFY(prompt.messages.last().text.startsWith("Please check whether the image is annotated"));
    QVERIFY(w->isEnabled());
  }

  void classifyRuns_data() {
    QTest::addColumn<int>("method");
    QTest::addColumn<bool>("singleBand");
    QTest::addColumn<int>("bands");
    QTest::addColumn<bool>("noData");
    // method is the combo index (0 = Random Forest, 1 = Neural Network). bands is the expected
    // output band count. noData says whether band 1 should carry a no-data value, which only the
    // network single-band row expects.
    QTest::newRow("forest, single band") << 0 << true << 1 << false;
    QTest::newRow("forest, colour") << 0 << false << 3 << false;
    QTest::newRow("network, single band") << 1 << true << 1 << true;
    QTest::newRow("network, colour") << 1 << false << 3 << false;
  }
  void classifyRuns() {
    QFETCH(int, method);
    QFETCH(bool, singleBand);
    QFETCH(int, bands);
    QFETCH(bool, noData);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    // "land" is added last, so it is current when the first polygon is drawn. The polygons cover
    // columns 25–35 (bright) and 2–14 (dark), rows 2–25.
    auto w = window(prompt, {"water", "land"});
    // "land" (category 2) is digitised first, so it is the worker's class 0
    w->AddFeature(pixelPolygon(25, 2, 35, 25));
    w->changeCurrentCheckState(0, 0);
    w->AddFeature(pixelPolygon(2, 2, 14, 25));
    // The name combines method and singleBand, giving each data row its own output, for example
    // "run01.tif".
    const QString out = dir.filePath(QStringLiteral("run%1%2.tif").arg(method).arg(singleBand));
    w->form().comboBox_method->setCurrentIndex(method);
    w->form().checkBox->setChecked(singleBand);
    w->form().lineEdit_output->setText(out);
    QSignalSpy done(w.get(), &supervisedClassification::sig_finished_sv);
    w->classify();
    // classify returns only after the run, so the signal has already fired once, carrying the
    // output path.
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toString(), out);
    QVERIFY(w->isEnabled());
    QVERIFY(!w->resultImage().isNull());
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(message(logLines(*w).last()),
             QString("Semantic segmentation for simple supervised classification is complete"));
    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    QVERIFY(ds);
    QCOMPARE(ds->GetRasterCount(), bands);
    QCOMPARE(orvo::hasNoData(ds->GetRasterBand(1)), noData);
    // Row 10 at column 5 (index 405) lies in the dark, water half, and row 10 at column 30 (index
    // 430) lies in the bright, land half.
    const int leftPixel = 10 * kWidth + 5, rightPixel = 10 * kWidth + 30;
    if (bands == 1) {
      const std::vector<double> cls = orvo::test::readRaster(out);
      // In the index image, class numbers follow the order of first digitising, not category
      // order: water is 1 and land is 0.
      QCOMPARE(cls[leftPixel], 1.0);  // water, digitised second
      QCOMPARE(cls[rightPixel], 0.0);
    } else {
      // each class carries its own category's colour
      for (const auto &[pixel, category] : {std::pair{leftPixel, 0}, std::pair{rightPixel, 1}}) {
        // In the colour output, bands 1–3 hold red, green and blue. Each sampled pixel must match
        // the RGB of its category's colour, ignoring alpha.
        const QColor want = w->categoryColors()[category];
        QCOMPARE(QColor(int(orvo::test::readRaster(out, 1)[pixel]),
                        int(orvo::test::readRaster(out, 2)[pixel]),
                        int(orvo::test::readRaster(out, 3)[pixel])),
                 QColor(want.red(), want.green(), want.blue()));
      }
    }
  }

  void failedRunIsLoggedInRed() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water"});
    w->AddFeature(pixelPolygon(2, 2, 5, 5));
    // With only one category, the network run fails. The run writes no file and emits no signal,
    // and the failure is logged rather than prompted.
    w->form().comboBox_method->setCurrentIndex(1);  // a network needs two categories
    const QString out = dir.filePath("refused.tif");
    w->form().lineEdit_output->setText(out);
    QSignalSpy done(w.get(), &supervisedClassification::sig_finished_sv);
    w->classify();
    QCOMPARE(done.count(), 0);
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(w->isEnabled());
    const QString last = logLines(*w).last();
    QVERIFY(last.contains("Classification failed"));
    // The failure text is found in the log document, and its character colour shows it was written
    // in pure red.
    QTextCursor cursor = w->form().textBrowser->document()->find("Classification failed");
    QCOMPARE(cursor.charFormat().foreground().color(), QColor(255, 0, 0));
  }

  void unreadableResultIsStillReported() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt);
    orvo::test::RasterLayout layout;
    // A default-sized UInt16 raster is passed directly to getClassifyImg.
    layout.type = GDT_UInt16;
    const QString wide = orvo::test::makeRaster(dir.filePath("wide.tif"), layout);
    QSignalSpy done(w.get(), &supervisedClassification::sig_finished_sv);
    // The finished signal is still emitted even though reading the image fails. The failure is
    // reported as an "Information" message.
    w->getClassifyImg(wide);
    QCOMPARE(done.count(), 1);
    QCOMPARE(prompt.messages.last().text, QString("Image reading failure"));
    QCOMPARE(prompt.messages.last().title, QString("Information"));
  }

  void outputPathDialog() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    supervisedClassification w;
    // The first dialog call returns the queued name. The second finds none and leaves the field
    // unchanged. Both calls use the same caption.
    prompt.files << "/data/out.tif";
    w.setOutputPath();
    QCOMPARE(w.form().lineEdit_output->text(), QString("/data/out.tif"));
    w.setOutputPath();  // cancelled
    QCOMPARE(w.form().lineEdit_output->text(), QString("/data/out.tif"));
    QCOMPARE(prompt.fileCaptions, (QStringList{"Create raster layer", "Create raster layer"}));
  }

  void closingEmptiesTheSampleFile() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water"});
    // The window is shown so that close goes through the normal close handling.
    w->show();
    w->AddFeature(pixelPolygon(2, 2, 5, 5));
    w->AddFeature(pixelPolygon(8, 2, 9, 5));
    QVERIFY(w->close());
    QVERIFY(!w->isVisible());
    QVERIFY(prompt.messages.isEmpty());
    // Closing empties the sample file on disk and the map layer, but keeps the file, and reports
    // nothing when it succeeds.
    QCOMPARE(classifySampleFile(w->samplePath()).check(), classifySampleFile::CheckResult::NoFeature);
    QCOMPARE(w->sampleLayer()->featureCount(), 0LL);
    // a window that never made a sample file reports it
    supervisedClassification none;
    // A window with no image never created a sample file, so closing it reports a deletion error,
    // yet close still succeeds.
    none.show();
    QVERIFY(none.close());
    QCOMPARE(prompt.messages.last().text, QString("Sample deletion error"));
  }

  // Each image chosen gets a fresh sample layer; the one it replaces is
  // deleted, and neither the digitising tool nor the canvas may keep it.
  void choosingAnotherImageReplacesTheSampleLayer() {
    // Switches images in the order 1, 0, 1. Each switch must leave exactly one new sample, proving
    // the previous layer's features did not carry over.
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    const QString second = halvesImage(dir.filePath("halves2.tif"));
    auto w = std::make_unique<supervisedClassification>();
    w->setImageList({image, second});
    w->show();
    for (int index : {1, 0, 1}) {
      w->form().comboBox_input->setCurrentIndex(index);
      prompt.inputs << QStringLiteral("class %1").arg(index);
      w->addOneCategory();
      w->AddFeature(pixelPolygon(2, 2, 5, 5));
      // Each new sample layer must be back on top of the canvas.
      QCOMPARE(w->sampleLayer()->featureCount(), 1LL);
      QCOMPARE(w->canvas()->layers().first(), static_cast<QgsMapLayer *>(w->sampleLayer()));
    }
    QVERIFY(w->close());
    // Closing and then destroying must not trip over a replaced layer still held by the tool or
    // canvas.
    w.reset();
  }

  void closingDuringARunWaitsForIt() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water", "land"});
    w->show();
    w->AddFeature(pixelPolygon(25, 2, 35, 25));
    w->changeCurrentCheckState(0, 0);
    w->AddFeature(pixelPolygon(2, 2, 14, 25));
    w->form().comboBox_method->setCurrentIndex(1);
    w->form().lineEdit_output->setText(dir.filePath("closing.tif"));
    bool closedWhileRunning = true;
    bool sawRun = false;
    // The zero timer can only fire while classify is still inside its call, which shows classify
    // turns the event loop during the run. At that point isRunning must be true and close must be
    // refused.
    QTimer::singleShot(0, w.get(), [&] {
      sawRun = w->isRunning();
      closedWhileRunning = w->close();
    });
    QSignalSpy done(w.get(), &supervisedClassification::sig_finished_sv);
    w->classify();
    QVERIFY(sawRun);
    // A refused close still lets the run finish and emit its signal once.
    QVERIFY(!closedWhileRunning);
    QCOMPARE(done.count(), 1);
    // the samples were there for the whole run
    QCOMPARE(ids(*w), (QStringList{"2", "1"}));
  }

  void mouseDigitisingAddsASample() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    auto w = window(prompt, {"water"});
    // The window is sized and exposed so real mouse events reach the canvas viewport.
    w->resize(900, 700);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QgsMapCanvas *canvas = w->canvas();
    // Zooming to the image, the last canvas layer below the sample layer, puts the clicked square
    // over the raster.
    canvas->setExtent(canvas->layers().last()->extent());
    canvas->refresh();
    QWidget *viewport = canvas->viewport();
    const QRect area = viewport->rect();
    const QPoint centre = area.center();
    // Four corners 80 × 60 pixels around the centre are each moved to and left-clicked, adding a
    // vertex per click.
    const QVector<QPoint> corners{centre + QPoint(-40, -30), centre + QPoint(40, -30),
                                  centre + QPoint(40, 30), centre + QPoint(-40, 30)};
    for (const QPoint &p : corners) {
      QTest::mouseMove(viewport, p);
      QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, p);
    }
    // The right click finishes the polygon.
    QTest::mouseClick(viewport, Qt::RightButton, Qt::NoModifier, corners.last());
    // The sample is stored after further event handling, so the check is polled up to the patience
    // limit.
    QTRY_COMPARE_WITH_TIMEOUT(ids(*w), QStringList{"1"}, orvo::test::kPatienceMs);
  }
};

ORVO_TEST_MAIN(TestSupervisedClassification)
#include "test_supervisedclassification.moc"
