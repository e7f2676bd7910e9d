/*
 * Exercises the unsupervised k-means window: a three-band float image with five column groups is
 * written once, and each test sets images, output path and parameters, then calls classify. A
 * ScriptedPrompt supplies file names and records messages. Results come from the finished signal,
 * the legend table, colorList and the written raster. The window deletes itself on close, which
 * the last test relies on through a QPointer.
 */
#include <QHeaderView>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdlib>

#include "common/classcolour.h"
#include "classification/classifyutil.h"
#include "classification/unsupervisedclassification.h"
#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"

using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

namespace {

// Three bands, five well-separated groups of columns.
QString groupsImage(const QString &path, int width = 25, int height = 8, bool withNaN = false) {
  // Each band is written row-major.
  orvo::test::RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bands = 3;
  layout.type = GDT_Float32;
  layout.values.resize(3);
  // The group term (c * 5 / width) takes values 0 to 4, so with width 25 each group is 5 columns
  // wide. For example, column 12, band 2, row 0 gives 2 × 60 + 2 + 0 = 122. Groups are 60 apart,
  // while within a group the spread is only 0 to 1.
  for (int b = 0; b < 3; ++b)
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c)
        layout.values[size_t(b)].push_back((c * 5 / width) * 60.0 + b + (r + c) % 2);
  // Index 3 of band 0 is row 0, column 3. A single non-finite value there is enough to make the
  // run fail.
  if (withNaN) layout.values[0][3] = NAN;
  return orvo::test::makeRaster(path, layout);
}

// Reads column 0 of each legend row, top to bottom.
QStringList legend(unSupervisedClassification &w) {
  QStringList out;
  for (int row = 0; row < w.form().tableWidget->rowCount(); ++row)
    out << w.form().tableWidget->item(row, 0)->text();
  return out;
}

}  // namespace

// The groups image in dir is shared by all tests, and each test writes its own output name.
class TestUnsupervisedClassification : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  QString image;

 private slots:
  void initTestCase() { image = groupsImage(dir.filePath("groups.tif")); }

  void formAfterConstruction() {
    unSupervisedClassification w;
    auto &ui = w.form();
    QCOMPARE(w.windowTitle(), QString("Unsupervised Classification"));
    QCOMPARE(w.size(), QSize(600, 800));
    QVERIFY(!w.windowIcon().isNull());
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    // Unlike the supervised window, this one deletes itself on close, so tests that show and close
    // it must not own it by value.
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(ui.checkBox->isChecked());
    QCOMPARE(ui.spinBox->minimum(), 1);
    QCOMPARE(ui.spinBox->maximum(), 20);
    QCOMPARE(ui.spinBox->value(), 5);
    QCOMPARE(ui.comboBox_2->count(), 1);
    QCOMPARE(ui.comboBox_2->itemText(0), QString("k-means clustering algorithm（kmeans）"));
    QVERIFY(ui.lineEdit->isReadOnly());
    QVERIFY(ui.lineEdit->text().isEmpty());
    QVERIFY(ui.tableWidget->horizontalHeader()->isHidden());
    QVERIFY(ui.tableWidget->verticalHeader()->isHidden());
    QCOMPARE(ui.tableWidget->rowCount(), 0);
    QCOMPARE(ui.groupBox_3->title(), QString("Parameter Settings"));
    QCOMPARE(ui.groupBox_4->title(), QString("Legend"));
    QCOMPARE(ui.pushButton->font().family(), QString("Times New Roman"));
  }

  void imageListKeepsRasterSuffixes() {
    unSupervisedClassification w;
    const QString png = dir.filePath("e.png");
    QImage(6, 4, QImage::Format_RGB888).save(png);
    // Only the groups image and the saved PNG are kept, in their original order, and the first
    // becomes the current combo entry.
    w.setImageList({dir.filePath("a.TIF"), image, dir.filePath("c.shp"), dir.filePath("d.jpeg"),
                    png});
    QCOMPARE(w.imageList(), (QVector<QString>{image, png}));
    QCOMPARE(w.form().comboBox->count(), 2);
    QCOMPARE(w.form().comboBox->currentText(), image);
    // the first readable image is previewed (a 3-band float image is not)
    w.form().comboBox->setCurrentIndex(1);
    QCOMPARE(w.previewImage().size(), QSize(6, 4));
  }

  void runs_data() {
    QTest::addColumn<bool>("singleBand");
    QTest::addColumn<int>("classes");
    QTest::newRow("index image, default five classes") << true << 5;
    QTest::newRow("colour image, five classes") << false << 5;
    QTest::newRow("one class") << true << 1;
  }
  void runs() {
    QFETCH(bool, singleBand);
    QFETCH(int, classes);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    unSupervisedClassification w;
    w.setImageList({image});
    // The name encodes singleBand and the class count, so every data row writes its own file.
    const QString out = dir.filePath(QStringLiteral("run%1%2.tif").arg(singleBand).arg(classes));
    prompt.files << out;
    w.setOutputPath();
    QCOMPARE(w.form().lineEdit->text(), out);
    w.form().checkBox->setChecked(singleBand);
    w.form().spinBox->setValue(classes);
    // sig_finished is overloaded, so the QString version is chosen explicitly.
    QSignalSpy done(&w, qOverload<QString>(&unSupervisedClassification::sig_finished));
    w.classify();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toString(), out);
    QVERIFY(w.isEnabled());
    QVERIFY(prompt.messages.isEmpty());
    QStringList expectedLegend;
    // The legend labels number classes from 0, one row per class.
    for (int i = 0; i < classes; ++i) expectedLegend << QStringLiteral("class %1").arg(i);
    QCOMPARE(legend(w), expectedLegend);
    QCOMPARE(w.colorList().size(), classes);

    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    QCOMPARE(ds->GetRasterCount(), singleBand ? 1 : 3);
    const std::vector<double> first = orvo::test::readRaster(out, 1);
    if (singleBand) {
      QSet<int> seen;
      // The index output uses every class number from 0 to classes − 1 exactly once across the
      // set; with one class, every pixel is 0.
      for (double v : first) seen.insert(int(v));
      QCOMPARE(seen.size(), classes);
      for (int v : seen) QVERIFY(v >= 0 && v < classes);
    } else {
      // every pixel carries one of the legend's colours
      const std::vector<double> green = orvo::test::readRaster(out, 2),
                                blue = orvo::test::readRaster(out, 3);
      // Colours are compared as RGB only. The set of colours actually used must equal the legend
      // set, so no class is left empty.
      QSet<QRgb> legendColours, used;
      for (const QColor &c : w.colorList()) legendColours.insert(qRgb(c.red(), c.green(), c.blue()));
      for (size_t i = 0; i < first.size(); ++i)
        used.insert(qRgb(int(first[i]), int(green[i]), int(blue[i])));
      QCOMPARE(used, legendColours);
    }
  }

  void everyRunDrawsNewColours() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    unSupervisedClassification w;
    w.setImageList({image});
    w.form().lineEdit->setText(dir.filePath("twice.tif"));
    // Colours come from rand, so after srand(11) the first run's five colours equal five fresh
    // randomClassColour draws. The second run draws further values and differs.
    srand(11);
    w.classify();
    const QVector<QColor> first = w.colorList();
    w.classify();
    QVERIFY(w.colorList() != first);
    srand(11);
    QVector<QColor> expected;
    for (int i = 0; i < 5; ++i) expected << orvo::randomClassColour();
    QCOMPARE(first, expected);
  }

  void emptyOutputUsesTheDefaultName() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    // The default name is relative to the working directory.
    const QString fallback = "../unSupervisedClassify.tif";
    QTemporaryDir place;  // fallback lies inside it
    // Working in place/work makes "../unSupervisedClassify.tif" land directly in place.
    const orvo::test::ScopedWorkingDir work(place.filePath("work"));
    unSupervisedClassification w;
    w.setImageList({image});
    QSignalSpy done(&w, qOverload<QString>(&unSupervisedClassification::sig_finished));
    w.classify();
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toString(), fallback);
    QVERIFY(QFileInfo::exists(place.filePath("unSupervisedClassify.tif")));
  }

  void failedRunReportsAndReenables() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    unSupervisedClassification w;
    // The image with a NaN pixel makes the run fail: no signal, no output file, one message
    // mentioning "not finite", and the window re-enabled.
    w.setImageList({groupsImage(dir.filePath("nan.tif"), 25, 8, true)});
    const QString out = dir.filePath("nan_out.tif");
    w.form().lineEdit->setText(out);
    QSignalSpy done(&w, qOverload<QString>(&unSupervisedClassification::sig_finished));
    w.classify();
    QCOMPARE(done.count(), 0);
    QVERIFY(!QFileInfo::exists(out));
    QVERIFY(w.isEnabled());
    QCOMPARE(prompt.messages.size(), 1);
    QVERIFY(prompt.messages[0].text.contains("not finite"));
  }

  void resultPathIsForwarded() {
    unSupervisedClassification w;
    QSignalSpy done(&w, qOverload<QString>(&unSupervisedClassification::sig_finished));
    // getClassifyImg emits the path it is given without checking the file.
    w.getClassifyImg("x/y.tif");
    QCOMPARE(done.count(), 1);
    QCOMPARE(done[0][0].toString(), QString("x/y.tif"));
  }

  void closingDuringARunWaitsForIt() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    // Held by a QPointer because the window deletes itself on close, and the pointer then turns
    // null.
    QPointer<unSupervisedClassification> w = new unSupervisedClassification;
    // A 300 × 200 image keeps the run busy long enough for the zero timer to fire during it.
    w->setImageList({groupsImage(dir.filePath("large.tif"), 300, 200)});
    w->form().lineEdit->setText(dir.filePath("large_out.tif"));
    w->show();
    bool sawRun = false, closed = true;
    // Fires while classify is still inside its call. A running window must refuse to close.
    QTimer::singleShot(0, w, [&] {
      sawRun = w->isRunning();
      closed = w->close();
    });
    QSignalSpy done(w.data(), qOverload<QString>(&unSupervisedClassification::sig_finished));
    w->classify();
    QVERIFY(sawRun);
    QVERIFY(!closed);
    QCOMPARE(done.count(), 1);
    // The refused close did not delete the window.
    QVERIFY(w);
    // once the run is over the window closes and deletes itself
    QVERIFY(w->close());
    // Deletion after close is deferred, so the check polls until the pointer clears.
    QTRY_VERIFY_WITH_TIMEOUT(!w, orvo::test::kPatienceMs);
  }
};

ORVO_TEST_MAIN(TestUnsupervisedClassification)
#include "test_unsupervisedclassification.moc"
