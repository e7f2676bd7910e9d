/*
 * Checks the main window's urban commands: density initialisation in two variants and urban centre
 * excavation. Each test triggers an action, finds the new parentless windows and feeds them files
 * through a scripted prompt in click order. It then checks what reaches the main window's raster
 * tree, layer paths and canvas. cleanup deletes whatever urban windows remain after each test,
 * through guarded pointers because deleting one window can delete another.
 */
#include <QPointer>
#include <QTemporaryDir>

#include "app/orvo.h"
#include "layertestutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "urban/urbancenterexcavationv2.h"
#include "urban/urbanlandextraction.h"
#include "urban/urbanlandextractionv2.h"

using namespace orvo;

namespace {

// Writes a 3×2 one-band raster of the given GDAL cell type; values supplies its six cells.
QString raster(const QTemporaryDir &dir, const QString &name, const std::vector<double> &values,
               GDALDataType type) {
  test::RasterLayout layout;
  layout.width = 3;
  layout.height = 2;
  layout.type = type;
  layout.values = {values};
  return test::makeRaster(dir.filePath(name), layout);
}

}  // namespace

class TestUrbanLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    // A window may delete other top-level widgets it owns (the centre
    // window's digitising dock), so the list is taken as guarded pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<urbanLandExtraction *>(w) || qobject_cast<urbanLandExtractionV2 *>(w) ||
          qobject_cast<urbanCenterExcavationV2 *>(w))
        windows << w;
    // data() is null for a widget that an earlier delete in this loop already removed, and
    // deleting null does nothing.
    for (const QPointer<QWidget> &w : windows) delete w.data();
  }

  // "Initialisation Density State of Urban Development" opens a new window per
  // use; both rasters of a Run join the layer tree.
  void landUseWindowFromItsCommand() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionUrban_Land_Extraction->trigger();
    main.form().actionUrban_Land_Extraction->trigger();
    const auto windows = test::topLevelWindows<urbanLandExtraction>();
    QCOMPARE(windows.size(), 2);
    urbanLandExtraction *w = windows.first();
    QVERIFY(w->isVisible());
    QVERIFY(!w->parent());

    // Three answers in click order: lu2000.tif for pushButton_4, lu2010.tif for pushButton_6 and
    // the folder for pushButton_2; pushButton_7 then runs.
    p.files << raster(dir, "lu2000.tif", {1, 2, 3, 1, 2, 3}, GDT_Byte)
            << raster(dir, "lu2010.tif", {1, 1, 3, 1, 4, 3}, GDT_Byte) << dir.path();
    w->form().pushButton_4->click();
    w->form().pushButton_6->click();
    w->form().pushButton_2->click();
    w->form().pushButton_7->click();
    // value(0) returns a default entry when the list is empty, so the failure text is built
    // without indexing past the end.
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QCOMPARE(test::childTexts(main.rasterRoot()),
             (QStringList{"Density_init_lu2000.tif", "Density_init_lu2010.tif"}));
    // The last path added is the second output, named after lu2010.tif.
    QCOMPARE(main.layerPathList().last(), dir.path() + "/Density_init_lu2010.tif");

    // a failed write is explained and announces no path
    QFile::remove(dir.filePath("lu2010.tif"));
    w->form().pushButton_7->click();
    // The tree goes from two rasters to three: the rerun adds one entry, and the missing
    // lu2010.tif adds none.
    QCOMPARE(main.rasterRoot()->childCount(), 3);
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text, QString("The land-use data is invalid!"));

    QPointer<urbanLandExtraction> closed(w);
    w->close();
    // After close the window goes away by itself; the QPointer turns null within the patience.
    QTRY_VERIFY_WITH_TIMEOUT(closed.isNull(), orvo::test::kPatienceMs);
  }

  // "... (Density)" opens the threshold window; its raster joins the tree.
  void densityWindowFromItsCommand() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionInitialisation_Density_State_of_Urban_Development_Density->trigger();
    const auto windows = test::topLevelWindows<urbanLandExtractionV2>();
    QCOMPARE(windows.size(), 1);
    urbanLandExtractionV2 *w = windows.first();
    QVERIFY(w->isVisible());
    QVERIFY(!w->parent());
    // Float32 density values from 0 to 300 for the threshold window; its single output is named
    // after density.tif.
    p.files << raster(dir, "density.tif", {50, 150, 100, 0, 300, 20}, GDT_Float32) << dir.path();
    w->form().pushButton_4->click();
    w->form().pushButton_2->click();
    w->form().pushButton_7->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QCOMPARE(test::childTexts(main.rasterRoot()), QStringList{"Density_init_density.tif"});
    QVERIFY(test::canvasFiles(main).contains("Density_init_density.tif"));
  }

  // "Urban Centre Excavation" opens a new centre window per use; closing one
  // only hides it and never ends the program.
  void centreWindowFromItsCommand() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    Orvo main;
    // The action's object name differs from its shown text, so the shown text is pinned here.
    QCOMPARE(main.form().actionCity_Centre_Excavation->text(), QString("Urban Centre Excavation"));
    main.form().actionCity_Centre_Excavation->trigger();
    main.form().actionCity_Centre_Excavation->trigger();
    const auto windows = test::topLevelWindows<urbanCenterExcavationV2>();
    QCOMPARE(windows.size(), 2);
    for (urbanCenterExcavationV2 *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      // With WA_QuitOnClose off, closing one of these windows cannot end the application even when
      // it is the last visible window.
      QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
    }
    QPointer<urbanCenterExcavationV2> closed(windows.first());
    windows.first()->close();
    // Lets any deferred deletion run; closed staying non-null shows the window was only hidden.
    QCoreApplication::processEvents();
    QVERIFY(!closed.isNull());
    QVERIFY(!closed->isVisible());
    QVERIFY(p.messages.isEmpty());
  }
};

ORVO_TEST_MAIN(TestUrbanLaunchers)
#include "test_urbanlaunchers.moc"
