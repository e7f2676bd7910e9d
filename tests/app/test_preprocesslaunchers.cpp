/*
 * Checks the main window's resampling and reprojection commands. Each trigger opens a top-level
 * tool window. A scripted prompt then feeds it rasters and an output folder, in the order the
 * window's buttons ask for them. The run's outcome is read from column 6 of the window's table and
 * from the raster files it writes. Because the prompt hands out its queued answers one by one, the
 * queued files must match the order of the clicks that follow.
 */
#include <QPointer>
#include <QTemporaryDir>

#include "app/orvo.h"
#include "layertestutil.h"
#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/reprojection.h"
#include "tools/resampling.h"

using namespace orvo;

namespace {

// Writes a one-band width×height raster in dir whose cell i holds i % 7 + 1, so the values run 1
// to 7; a 3×2 raster holds 1,2,3,4,5,6.
QString raster(const QTemporaryDir &dir, const QString &name, int width, int height) {
  test::RasterLayout layout;
  layout.width = width;
  layout.height = height;
  std::vector<double> v;
  for (int i = 0; i < width * height; ++i) v.push_back(i % 7 + 1);
  layout.values = {v};
  return test::makeRaster(dir.filePath(name), layout);
}

}  // namespace

class TestPreprocessLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void resamplingFromItsCommand() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionData_Regularization_Resampling->trigger();
    // Triggered twice to show that a second use opens a second window instead of bringing back the
    // first.
    main.form().actionData_Regularization_Resampling->trigger();
    const auto windows = test::topLevelWindows<resampling>();
    QCOMPARE(windows.size(), 2);  // a new window per command
    resampling *w = windows.first();
    QVERIFY(w->isVisible());
    QVERIFY(!w->parent());

    // Queued before the click so the first button takes both rasters from the prompt; row 0 is
    // a.tif (6×4) and row 1 is b.tif (3×2).
    p.fileLists << QStringList{raster(dir, "a.tif", 6, 4), raster(dir, "b.tif", 3, 2)};
    w->form().pushButton->click();
    // Row 1 is b.tif, and the output checked below is a.tif written as 3_2_a.tif with b.tif's 3×2
    // size.
    emit w->form().tableWidget->cellDoubleClicked(1, 0);
    p.files << dir.path();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    // Waits up to the patience until the run button is enabled again and isRunning is false, so
    // the table and files are read only after the run.
    QTRY_VERIFY_WITH_TIMEOUT(w->form().pushButton_3->isEnabled() && !w->isRunning(), orvo::test::kPatienceMs);
    QCOMPARE(w->form().tableWidget->item(0, 6)->text(), QString("True"));
    QCOMPARE(w->form().tableWidget->item(1, 6)->text(), QString("True"));
    int width = 0, height = 0;
    test::readRaster(dir.filePath("3_2_a.tif"), 1, &width, &height);
    QCOMPARE(QSize(width, height), QSize(3, 2));
    // Nothing is reported to the layer tree.
    QVERIFY(main.layerPathList().isEmpty());
    // The windows have no parent, so the test closes every one the two triggers opened.
    for (resampling *r : windows) r->close();
  }

  void reprojectionFromItsCommand() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionData_Regularization_Reprojection->trigger();
    const auto windows = test::topLevelWindows<reprojection>();
    QCOMPARE(windows.size(), 1);
    // Held as a QPointer so the wait at the end can see the window deleted after close.
    QPointer<reprojection> w = windows.first();
    QVERIFY(w->isVisible());

    test::RasterLayout refLayout;
    // GDAL order: x origin 1000, pixel width 5, no rotation, y origin 2000, pixel height -5; the
    // output's gt[0] of 1000 shows it took the reference's grid.
    refLayout.geoTransform = {1000, 5, 0, 2000, 0, -5};
    const QString ref = test::makeRaster(dir.filePath("ref.tif"), refLayout);
    p.fileLists << QStringList{raster(dir, "a.tif", 6, 4)};
    w->form().pushButton->click();
    // Two answers in click order: the reference raster for pushButton_4, then the output folder
    // for pushButton_2.
    p.files << ref << dir.path();
    w->form().pushButton_4->click();
    w->form().pushButton_2->click();
    w->form().pushButton_3->click();
    QTRY_VERIFY_WITH_TIMEOUT(w->form().pushButton_3->isEnabled() && !w->isRunning(), orvo::test::kPatienceMs);
    QCOMPARE(w->form().tableWidget->item(0, 6)->text(), QString("True"));
    double gt[6];
    QCOMPARE(openRaster(dir.filePath("reprojection_a.tif"))->GetGeoTransform(gt), CE_None);
    QCOMPARE(gt[0], 1000.0);
    w->close();
    QTRY_VERIFY_WITH_TIMEOUT(w.isNull(), orvo::test::kPatienceMs);
  }
};

ORVO_TEST_MAIN(TestPreprocessLaunchers)
#include "test_preprocesslaunchers.moc"
