/*
 * Tests the reprojection and resampling windows and their batch workers through scripted file
 * dialogs and message boxes. Each window refuses to run until its parameters are set, lists only
 * files GDAL can open, and starts a worker that writes into the chosen folder. Each table row is
 * marked True or False as the worker reports it. Outputs are named with a prefix, reprojection_ or
 * the target width and height, followed by the input's file name. The last test checks that
 * closing a window during a run lets the worker finish and delete itself.
 */
#include <QHeaderView>
#include <QPointer>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/reprojection.h"
#include "tools/reprojectionthread.h"
#include "tools/resampling.h"
#include "tools/resamplingthread.h"

using namespace orvo;

namespace {

QString raster(const QTemporaryDir &dir, const QString &name, int width, int height,
               bool georeferenced = true) {
  test::RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.hasGeoTransform = georeferenced;
  if (!georeferenced) layout.projection.clear();
  std::vector<double> v;
  // Values 1 to 200 fit the fixture's Byte type.
  for (int i = 0; i < width * height; ++i) v.push_back(i % 200 + 1);
  layout.values = {v};
  return test::makeRaster(dir.filePath(name), layout);
}

QStringList column(QTableWidget *t, int c) {
  QStringList out;
  // Empty cells give an empty string, so the list keeps one entry per row.
  for (int r = 0; r < t->rowCount(); ++r) out << (t->item(r, c) ? t->item(r, c)->text() : "");
  return out;
}

QString lastMessage(const test::ScriptedPrompt &p) {
  return p.messages.isEmpty() ? QString() : p.messages.last().text;
}

}  // namespace

class TestRegridWindows : public QObject {
  Q_OBJECT

 private slots:
  void forms() {
    reprojection rp;
    resampling rs;
    QCOMPARE(rp.windowTitle(), QString("Reprojection"));
    QCOMPARE(rs.windowTitle(), QString("Resampling"));
    QCOMPARE(rs.objectName(), QString("resampling"));
    QCOMPARE(rs.size(), QSize(800, 600));
    for (QWidget *w : {static_cast<QWidget *>(&rp), static_cast<QWidget *>(&rs)}) {
      QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
      QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
      QVERIFY(!w->windowIcon().isNull());
      // Switched off so that closing these stack objects can never make Qt delete them.
      w->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    QCOMPARE(rs.form().tableWidget->columnCount(), 7);
    QCOMPARE(rs.form().tableWidget->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
    QCOMPARE(rs.form().spinBox->maximum(), 99999);
    QCOMPARE(rs.form().spinBox_2->value(), 1);
    QVERIFY(rp.form().lineEdit_2->isReadOnly());
    QCOMPARE(rp.form().label_2->text(), QString("Target Raster File"));
  }

  void reprojectionRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new reprojection;
    // Turned off so that the window is freed only by the delete at the end.
    w->setAttribute(Qt::WA_DeleteOnClose, false);
    const QString good = raster(dir, "a.tif", 6, 4);
    const QString plain = raster(dir, "plain.tif", 3, 3, false);  // no geotransform: fails
    const QString text = test::writeText(dir.filePath("notes.tif"), "not a raster");
    test::RasterLayout refLayout;
    refLayout.width = refLayout.height = 100;
    refLayout.geoTransform = {500000, 30, 0, 4000000, 0, -30};
    const QString ref = test::makeRaster(dir.filePath("ref.tif"), refLayout);
    QDir(dir.path()).mkdir("out");

    // Nothing set: the parameters are refused and no worker starts.
    w->form().pushButton_3->click();
    QCOMPARE(lastMessage(p), QString("Please check the parameter settings!"));
    QVERIFY(!w->currentWorker());

    // A file GDAL cannot open is refused when listed.
    p.fileLists << QStringList{good, text, plain};
    w->form().pushButton->click();
    // notes.tif is dropped because GDAL cannot open it. plain.tif opens and is listed, even though
    // it fails at run time.
    QCOMPARE(column(w->form().tableWidget, 1), (QStringList{"a.tif", "plain.tif"}));

    p.files << "";  // cancelled target dialog
    w->form().pushButton_4->click();
    QCOMPARE(lastMessage(p), QString("The input image path may be wrong!"));
    QVERIFY(w->form().lineEdit_2->text().isEmpty());
    // ref answers the target picker, and the out folder answers pushButton_2's output picker.
    p.files << ref << dir.filePath("out");
    w->form().pushButton_4->click();
    w->form().pushButton_2->click();
    QCOMPARE(w->form().lineEdit_2->text(), ref);

    const int messages = p.messages.size();
    w->form().pushButton_3->click();
    // A complete setup starts the worker without showing any message.
    QCOMPARE(p.messages.size(), messages);
    QVERIFY(w->currentWorker());
    QTRY_VERIFY_WITH_TIMEOUT(w->form().pushButton_3->isEnabled(), orvo::test::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isRunning(), orvo::test::kPatienceMs);
    QCOMPARE(column(w->form().tableWidget, 6), (QStringList{"True", "False"}));
    QCOMPARE(w->form().tableWidget->item(0, 3)->background().color(), QColor(Qt::green));
    // The failed row's cell is gray and the successful one is green.
    QCOMPARE(w->form().tableWidget->item(1, 3)->background().color(), QColor(Qt::gray));
    const QString out = dir.filePath("out/reprojection_a.tif");
    // Reprojection keeps the pixels but takes the reference's origin.
    QCOMPARE(test::readRaster(out), test::readRaster(good));
    double gt[6];
    QCOMPARE(openRaster(out)->GetGeoTransform(gt), CE_None);
    QCOMPARE(gt[0], 500000.0);
    QVERIFY(!QFile::exists(dir.filePath("out/reprojection_plain.tif")));
    orvo::test::snapshot(w, "reprojection");
    delete w;
  }

  void reprojectionWorkerNamesOutputs() {
    QTemporaryDir dir;
    const QString a = raster(dir, "a.tif", 2, 2);
    reprojectionThread t;
    QSignalSpy process(&t, &CBatchWorker::sig_process);
    QSignalSpy finished(&t, QOverload<>::of(&CBatchWorker::sig_finished));
    t.setInputFiles(a, QVector<QString>{a, dir.filePath("missing.tif")});
    t.setOutputDir(dir.path() + "/");  // a trailing "/" still gets one more
    t.start();
    QVERIFY(t.wait(orvo::test::kPatienceMs));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, orvo::test::kPatienceMs);
    QCOMPARE(process.count(), 2);
    // Each report carries the row index and whether that file was written; the missing file gives
    // false.
    QCOMPARE(process[0], (QVariantList{0, true}));
    QCOMPARE(process[1], (QVariantList{1, false}));
    QVERIFY(QFile::exists(dir.path() + "//reprojection_a.tif"));
    QCOMPARE(reprojectionThread::rasterDataType(a), int(GDT_Byte));
  }

  void resamplingBaseImage_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("spinWidth");
    QTest::addColumn<int>("spinHeight");
    QTest::newRow("512x256") << 512 << 256 << 512 << 256;
    QTest::newRow("wider than the spin box") << 100001 << 1 << 99999 << 1;
  }
  void resamplingBaseImage() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, spinWidth);
    QFETCH(int, spinHeight);
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    resampling w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    const QString small = raster(dir, "small.tif", 3, 2);
    test::RasterLayout layout;
    layout.width = width;
    layout.height = height;
    const QString base = test::makeRaster(dir.filePath("base.tif"), layout);
    p.fileLists << QStringList{small, base};
    w.form().pushButton->click();
    emit w.form().tableWidget->cellDoubleClicked(1, 0);
    // The spin box clamps the 100001-pixel width to its maximum of 99999.
    QCOMPARE(w.form().spinBox->value(), spinWidth);
    QCOMPARE(w.form().spinBox_2->value(), spinHeight);
    // A double-click in any column picks that row's raster as the base, and row 0 is 3x2.
    emit w.form().tableWidget->cellDoubleClicked(0, 5);
    QCOMPARE(w.form().spinBox->value(), 3);
    QCOMPARE(w.form().spinBox_2->value(), 2);
  }

  void resamplingRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new resampling;
    QPointer<resampling> alive(w);
    QStringList inputs;
    // r0 to r3 are 4 to 7 wide and have geotransforms; r4 has none and must fail.
    for (int i = 0; i < 5; ++i) inputs << raster(dir, QString("r%1.tif").arg(i), 4 + i, 3, i != 4);

    // Run without an output directory, then with an empty table.
    w->form().pushButton_3->click();
    QCOMPARE(lastMessage(p), QString("Please check the parameter settings!"));
    p.files << dir.path();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    // Both refusals, without a folder and then with an empty table, showed a message and started
    // no worker.
    QCOMPARE(p.messages.size(), 2);
    QVERIFY(!w->currentWorker());

    // A file GDAL cannot open is not listed.
    p.fileLists << (inputs + QStringList{test::writeText(dir.filePath("x.tif"), "text")});
    w->form().pushButton->click();
    QCOMPARE(w->inputFiles().size(), 5);
    QCOMPARE(w->form().tableWidget->rowCount(), 5);
    w->form().spinBox->setValue(8);
    w->form().spinBox_2->setValue(6);
    w->form().pushButton_3->click();
    CBatchWorker *first = w->currentWorker();
    QVERIFY(first);
    // A second Run before the worker has ended (Run comes back with the last
    // row's report) is refused: two workers never write the same outputs.
    const int before = p.messages.size();
    w->startProcess();
    QCOMPARE(p.messages.size(), before + 1);
    QCOMPARE(lastMessage(p), QString("The previous run has not finished yet!"));
    QCOMPARE(w->currentWorker(), first);
    // Later changes of the spin boxes do not reach the running worker.
    w->form().spinBox->setValue(2);
    QTRY_VERIFY_WITH_TIMEOUT(w->form().pushButton_3->isEnabled(), orvo::test::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w->isRunning(), orvo::test::kPatienceMs);
    // The last raster has no geotransform: its row is the only "False".
    QCOMPARE(column(w->form().tableWidget, 6),
             (QStringList{"True", "True", "True", "True", "False"}));
    for (int i = 0; i < 4; ++i) {
      int width = 0, height = 0;
      // Outputs are named width_height_ followed by the input name. Each one is 8x6 although
      // spinBox changed to 2 during the run.
      test::readRaster(dir.filePath(QString("8_6_r%1.tif").arg(i)), 1, &width, &height);
      QCOMPARE(width, 8);
      QCOMPARE(height, 6);
    }
    QVERIFY(!QFile::exists(dir.filePath("8_6_r4.tif")));
    orvo::test::snapshot(w, "resampling");

    // Closing the window while a worker runs neither blocks nor crashes; the
    // worker goes on alone and deletes itself when it ends (before the
    // folder it writes into goes).
    w->form().pushButton_3->click();
    const QPointer<CBatchWorker> running(w->currentWorker());
    QVERIFY(running);
    QVERIFY(w->close());
    // WA_DeleteOnClose stays on for this window, so close() deletes it.
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), orvo::test::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(running.isNull(), orvo::test::kPatienceMs);
  }
};

ORVO_TEST_MAIN(TestRegridWindows)
#include "test_regridwindows.moc"
