/*
 * Checks how a newly built Orvo main window is set up: its properties, the order of its menus and
 * tool bar, how a dropped path is sorted by its suffix, that a drag must carry URLs, and that Exit
 * hides the window. Each slot builds its own window. Menus and the tool bar are compared as
 * ordered lists, by text or by object name, with "-" marking each separator.
 */
#include <QMenuBar>
#include <QToolBar>
#include <qgsmapcanvas.h>

#include "app/orvo.h"
#include "support/testmain.h"

namespace {

// Texts of a menu's or tool bar's actions, "-" for a separator.
QStringList texts(const QList<QAction *> &actions) {
  QStringList out;
  // Writing "-" for a separator keeps its position visible, so a separator that moved fails the
  // comparison.
  for (QAction *a : actions) out << (a->isSeparator() ? QStringLiteral("-") : a->text());
  return out;
}

}  // namespace

class TestMainWindow : public QObject {
  Q_OBJECT
 private slots:
  void windowProperties() {
    Orvo w;
    QCOMPARE(w.objectName(), QString("OrvoClass"));
    QCOMPARE(w.windowTitle(), QString("Orvov2.2.0"));
    // The size is set at construction; the window is never shown here.
    QCOMPARE(w.size(), QSize(1200, 800));
    QCOMPARE(w.font().family(), QString("Times New Roman"));
    QVERIFY(w.acceptDrops());
    QVERIFY(w.canvas());
    QCOMPARE(w.canvas()->canvasColor(), QColor(255, 255, 255));
    QCOMPARE(w.form().dockWidget->windowTitle(), QString("Layers"));
    // The dock holds the tree widget directly, with no container in between.
    QCOMPARE(w.form().dockWidget->widget(), static_cast<QWidget *>(w.form().treeWidget));
    QVERIFY(!w.windowIcon().isNull());
  }

  void menuBar() {
    Orvo w;
    QStringList titles;
    for (QAction *a : w.menuBar()->actions()) titles << a->text();
    // Top-level menu titles, in menu bar order.
    QCOMPARE(titles, (QStringList{"File", "Data Preprocessing", "Mosk Model", "Density CA", "Orvo",
                                  "Help"}));
    const auto &ui = w.form();
    QCOMPARE(texts(ui.menuFile->actions()),
             (QStringList{"Open Vector Layer", "Open Rastor Layer", "Open CSV File", "-",
                          "Open Project File", "Save Project File", "-", "Exit"}));
    QCOMPARE(texts(ui.menuData_Preprocessing->actions()),
             (QStringList{"Data Regularization (Set NoData Value)",
                          "Data Regularization (Resampling)", "Data Regularization (Normalizing)",
                          "Data Regularization (Reprojection)", "Spatial Analyst (Natural Breaks)",
                          "Spatial Analyst (Raster Calculator)",
                          "Image Classification (Non-supervisory Classification)",
                          "Image Classification (Supervisory Classification)"}));
    // Some action texts end in a newline, and they are compared exactly as they are.
    QCOMPARE(texts(ui.menuMosk_Model->actions()),
             (QStringList{"Extract Land Expansion", "Calculate Overall Development Probability",
                          "Self Adaptive Inertia and Competition Mechanism CA\n", "Markov Chain\n",
                          "Precision Validation\n", "Recover Density Data"}));
    QCOMPARE(texts(ui.menuDensity_CA->actions()),
             (QStringList{"Initialisation Density State of Urban Development",
                          "Initialisation Density State of Urban Development (Density)",
                          "Calculate Overall Development Probability (Density)",
                          "Continuity-based Mechanism CA", "Precision Validation\n(Density)"}));
    QCOMPARE(texts(ui.menuOrvo->actions()),
             (QStringList{"Step-wise Synergetic Simulation CA",
                          "Dynamic Step-wise Synergetic Simulation CA",
                          "Step-wise Synergetic Simulation CA (Multi-factor)"}));
    QCOMPARE(texts(ui.menuHelp->actions()), (QStringList{"Website and Update", "About Us"}));
    // The "File" menu keeps the default font; the others use the window font.
    QCOMPARE(ui.menuMosk_Model->font().family(), QString("Times New Roman"));
    // Command 29 is in no menu and on no tool bar.
    QVERIFY(ui.actionAccounting_for_Urban_Development_Density->associatedWidgets().isEmpty());
    QVERIFY(ui.actionAccounting_for_Urban_Development_Density->icon().isNull());
    QVERIFY(!ui.actionExit->icon().isNull());
  }

  void toolBar() {
    Orvo w;
    // The tool bar is compared by object name, not by text; some of these actions, such as the MED
    // one, appear in none of the menu lists checked in menuBar.
    const QStringList names = [&] {
      QStringList out;
      for (QAction *a : w.form().mainToolBar->actions())
        out << (a->isSeparator() ? QStringLiteral("-") : a->objectName());
      return out;
    }();
    const QStringList expected{
        "actionOpen_Vector_Layer", "actionOpen_Rastor_Layer", "actionOpen_CSV_File", "-",
        "actionOpen_Project_File", "actionSave_Project_File", "-",
        "actionSpatial_Analyst_Raster_Calculator",
        "actionImage_Classification_Non_supervisory_Classification",
        "actionImage_Classification_Supervisory_Classification", "-",
        "actionExtract_Land_Expansion", "actionCalculate_Overall_Development_Probability",
        "actionSelf_Adaptive_Inertia_and_Competition_Mechanism_CA", "actionMarkov_Chain",
        "actionPrecision_Validation", "actionMorphological_Erosion_and_Dilation_MED", "-",
        "actionUrban_Land_Extraction", "actionCalculate_Overall_Development_Rate",
        "actionCity_Centre_Excavation", "actionContinuity_based_CA",
        "actionPrecision_Validation_Density", "-", "actionStep_wise_CA",
        "actionDynamic_Step_wise_Synergetic_Simulation_CA",
        "actionStep_wise_Synergetic_Simulation_CA_Multi_factor", "-", "actionWebsite_and_Update",
        "actionAbout_Us"};
    QCOMPARE(names, expected);
  }

  void dropDispatch_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("kind");
    using K = Orvo::DropKind;
    // Traced by path: only the last suffix counts, so "a.b.shp" is Vector; matching is case
    // sensitive, so ".TIF" is Skip; a dot in a folder name alone gives Skip.
    QTest::newRow("tif") << "/d/a.tif" << int(K::Raster);
    QTest::newRow("TIF capitals") << "/d/a.TIF" << int(K::Skip);
    QTest::newRow("tiff") << "/d/a.tiff" << int(K::Raster);
    QTest::newRow("png") << "/d/a.png" << int(K::Raster);
    QTest::newRow("jpeg") << "/d/a.jpeg" << int(K::Raster);
    QTest::newRow("bmp") << "/d/a.bmp" << int(K::Raster);
    QTest::newRow("csv") << "/d/a.csv" << int(K::Csv);
    QTest::newRow("shp") << "/d/a.shp" << int(K::Vector);
    QTest::newRow("unknown") << "/d/a.geojson" << int(K::Skip);
    QTest::newRow("dot in folder only") << "/d.x/name" << int(K::Skip);
    QTest::newRow("two dots") << "/d/a.b.shp" << int(K::Vector);
  }
  void dropDispatch() {
    QFETCH(QString, path);
    QFETCH(int, kind);
    // dropKindOf is called on the class, so no window is needed for these rows.
    QCOMPARE(int(Orvo::dropKindOf(path)), kind);
  }

  void dragEnterNeedsUriList() {
    Orvo w;
    QMimeData uris;
    uris.setUrls({QUrl::fromLocalFile("/tmp/a.tif")});
    QDragEnterEvent accepted(QPoint(1, 1), Qt::CopyAction, &uris, Qt::LeftButton, Qt::NoModifier);
    // Cleared first, so that isAccepted afterwards reflects only the window's own handler.
    accepted.setAccepted(false);
    QApplication::sendEvent(&w, &accepted);
    QVERIFY(accepted.isAccepted());
    // Plain text with no URLs must be refused.
    QMimeData text;
    text.setText("hello");
    QDragEnterEvent refused(QPoint(1, 1), Qt::CopyAction, &text, Qt::LeftButton, Qt::NoModifier);
    refused.setAccepted(false);
    QApplication::sendEvent(&w, &refused);
    QVERIFY(!refused.isAccepted());
  }

  void exitClosesWindow() {
    Orvo w;
    w.show();
    // Waits until the window is exposed, so the visibility check that follows means something.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.form().actionExit->trigger();
    QVERIFY(!w.isVisible());
  }
};

ORVO_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
