/*
 * Tests the main window's launchers: the website command's local URL, picking layer paths by file
 * name, the message boxes shown for the current layer, and the rules for each tool window, which
 * are a new parentless window per command plus each window's own close and quit behaviour. It also
 * checks that rasters reported through a window's signal reach the layer tree, and how tools
 * choose between two rasters with the same file name. A working directory inside a temporary
 * folder is set for the whole run, and `cleanup` deletes every tool window by class name after
 * each test, because the main window never does.
 */
#include <QDesktopServices>
#include <QPointer>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

#include "app/orvo.h"
#include "classification/supervisedclassification.h"
#include "classification/unsupervisedclassification.h"
#include "tools/setnodata.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

namespace {

// Receives the URLs handed to QDesktopServices::openUrl instead of a browser.
class UrlCatcher : public QObject {
  Q_OBJECT
 public slots:
  // Called by name through the URL handler registered for the "file" scheme; it only records each
  // URL, in the order received.
  void open(const QUrl &url) { urls << url; }

 public:
  QList<QUrl> urls;
};

// Matches the exact meta-object class name, including any namespace such as "KESTA::normalize",
// and counts hidden windows too.
QList<QWidget *> topLevelOf(const QString &className) {
  QList<QWidget *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (className == QLatin1String(w->metaObject()->className())) out << w;
  return out;
}

// The main window never deletes its tool windows; the tests do.
void deleteToolWindows(const QString &className) {
  for (QWidget *w : topLevelOf(className)) delete w;
}

// A land-use raster with three codes: the no-data tool reads it without asking.
QString landUse(orvo::test::LayerFiles &files, const QString &name = QStringLiteral("land.tif")) {
  orvo::test::RasterLayout layout;
  std::vector<double> codes;
  // The codes cycle through 1, 2, 3: for k = 0..5 they are 1, 2, 3, 1, 2, 3.
  for (int k = 0; k < layout.width * layout.height; ++k) codes.push_back(k % 3 + 1);
  layout.values = {codes};
  return orvo::test::makeRaster(files.path(name), layout);
}

void deleteAllToolWindows() {
  // Every window class launched by these tests must be listed; an unlisted one would survive into
  // the next test and upset the window counts.
  for (const char *name : {"setNoData", "resampling", "KESTA::normalize", "reprojection",
                           "naturalBreaksV2", "rasterCalculator", "unSupervisedClassification",
                           "supervisedClassification", "changeSimulationModel",
                           "accuracyEvaluation", "recoveringDiscreteData",
                           "densityAccuracyEvaluateV2"})
    deleteToolWindows(name);
}

}  // namespace

class TestLaunchers : public QObject {
  Q_OBJECT
  // The classification windows write their sample shapefiles under "../tmp":
  // inside a folder of this test's own (no test here looks at the icons read
  // from "../icons").
  QTemporaryDir place;
  // Optional, so the working directory is changed only once `place` exists in initTestCase and is
  // restored in cleanupTestCase.
  std::optional<orvo::test::ScopedWorkingDir> work;

 private slots:
  // With "bin" as the working directory, "../tmp" resolves inside `place`.
  void initTestCase() { work.emplace(place.filePath("bin")); }
  void cleanupTestCase() { work.reset(); }
  void cleanup() { deleteAllToolWindows(); }

  void websiteOpensTheReadme() {
    UrlCatcher catcher;
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    Orvo w;
    w.form().actionWebsite_and_Update->trigger();
    // The handler is removed before the checks, so a failing check does not leave it installed for
    // later tests.
    QDesktopServices::unsetUrlHandler("file");
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl url = catcher.urls.first();
    QVERIFY(url.isLocalFile());
    QCOMPARE(QFileInfo(url.toLocalFile()).fileName(), QString("README.md"));
    QVERIFY2(QFile::exists(url.toLocalFile()), qPrintable(url.toString()));
  }

  void layerPathsByFileName_data() {
    QTest::addColumn<QStringList>("paths");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QStringList>("expected");
    const QStringList twoFolders{"/a/land.tif", "/b/roads.shp", "/c/land.tif"};
    QTest::newRow("same name in two folders, list order") << twoFolders << "land.tif"
                                                          << QStringList{"/a/land.tif", "/c/land.tif"};
    // Paths are matched on the whole file name, compared case-sensitively, and kept in list order.
    QTest::newRow("one match") << twoFolders << "roads.shp" << QStringList{"/b/roads.shp"};
    QTest::newRow("case differs") << twoFolders << "Land.tif" << QStringList{};
    QTest::newRow("folder part does not count") << twoFolders << "a/land.tif" << QStringList{};
    QTest::newRow("name without folder") << QStringList{"land.tif"} << "land.tif"
                                         << QStringList{"land.tif"};
    QTest::newRow("empty list") << QStringList{} << "land.tif" << QStringList{};
  }
  void layerPathsByFileName() {
    QFETCH(QStringList, paths);
    QFETCH(QString, name);
    QFETCH(QStringList, expected);
    QCOMPARE(Orvo::layerPathsNamed(paths.toVector(), name), expected.toVector());
  }

  // The two launchers that work on the current layer: the no-data command
  // tells the user when there is no current layer or it is a shapefile; the
  // supervised classification command only for a shapefile. Neither opens a
  // window then.
  void currentLayerMessages_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("current");
    QTest::addColumn<bool>("box");
    const QString noData = "actionData_Regularization_Set_NoData_Value";
    const QString supervised = "actionImage_Classification_Supervisory_Classification";
    QTest::newRow("no-data, no layer") << noData << "none" << true;
    QTest::newRow("no-data, shapefile") << noData << "shapefile" << true;
    QTest::newRow("no-data, raster") << noData << "raster" << false;
    QTest::newRow("supervised, no layer") << supervised << "none" << false;
    QTest::newRow("supervised, shapefile") << supervised << "shapefile" << true;
    QTest::newRow("supervised, raster") << supervised << "raster" << false;
  }
  void currentLayerMessages() {
    QFETCH(QString, command);
    QFETCH(QString, current);
    QFETCH(bool, box);
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    // the layer added last is the current one
    if (current == "shapefile") {
      // The order of the appends decides the current layer: the second layer added is the current
      // one.
      w.appendRasterLayer(files.raster());
      w.appendVectorLayer(files.points());
    } else if (current == "raster") {
      w.appendVectorLayer(files.points());
      w.appendRasterLayer(files.raster());
    }
    QCOMPARE(w.currentLayerItem() != nullptr, current != "none");
    // A snapshot of the top-level windows; comparing against it later shows that no window was
    // opened.
    const QSet<QWidget *> windowsBefore = QApplication::topLevelWidgets().toSet();
    auto *action = w.findChild<QAction *>(command);
    QVERIFY(action);
    action->trigger();

    QVector<orvo::test::ScriptedPrompt::Message> boxes;
    for (const auto &m : prompt.messages)
      if (m.text == "The file selected is not a raster file!") boxes << m;
    QCOMPARE(boxes.size(), box ? 1 : 0);
    // When no box is expected, the test ends here, whether or not a window opened.
    if (!box) return;
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(QApplication::topLevelWidgets().toSet(), windowsBefore);
    const auto &m = boxes.first();
    // The icons are compared as ints so QCOMPARE can print them.
    QCOMPARE(int(m.icon), int(orvo::Prompt::Icon::Information));
    QVERIFY(!m.hadParent);
    QCOMPARE(m.title, QString("information"));
    QCOMPARE(m.buttons, QMessageBox::Yes | QMessageBox::No);
    QCOMPARE(m.defaultButton, QMessageBox::Yes);
  }

  // Every launcher makes a new top-level window per command, kept by nobody
  // but the main window's pointer; what happens on close is the window's own
  // rule. Only the density accuracy window keeps the program running.
  void launcherRules_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<bool>("deleteOnClose");
    QTest::addColumn<bool>("quitOnClose");
    // Rows are named after the window class; the quit flag defaults to false.
    auto row = [](const char *action, const char *window, bool del, bool quit = false) {
      QTest::newRow(window) << QString(action) << QString(window) << del << quit;
    };
    row("actionData_Regularization_Set_NoData_Value", "setNoData", true);
    row("actionData_Regularization_Resampling", "resampling", true);
    row("actionData_Regularization_Normalizing", "KESTA::normalize", true);
    row("actionData_Regularization_Reprojection", "reprojection", true);
    row("actionSpatial_Analyst_Natural_Breaks", "naturalBreaksV2", true);
    row("actionSpatial_Analyst_Raster_Calculator", "rasterCalculator", true);
    row("actionImage_Classification_Non_supervisory_Classification",
        "unSupervisedClassification", true);
    row("actionImage_Classification_Supervisory_Classification", "supervisedClassification",
        false);
    row("actionSelf_Adaptive_Inertia_and_Competition_Mechanism_CA", "changeSimulationModel",
        false);
    row("actionPrecision_Validation", "accuracyEvaluation", false);
    row("actionMorphological_Erosion_and_Dilation_MED", "recoveringDiscreteData", true);
    // The only row whose window keeps the program running after it closes.
    row("actionPrecision_Validation_Density", "densityAccuracyEvaluateV2", false, true);
  }
  void launcherRules() {
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(bool, deleteOnClose);
    QFETCH(bool, quitOnClose);
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    // the current-layer launchers need a land-use raster
    w.appendRasterLayer(landUse(files));
    auto *command = w.findChild<QAction *>(action);
    QVERIFY(command);
    command->trigger();
    command->trigger();

    const QList<QWidget *> windows = topLevelOf(window);
    QCOMPARE(windows.size(), 2);
    QVERIFY(prompt.messages.isEmpty());
    for (QWidget *tool : windows) {
      QVERIFY(tool->isVisible());
      QVERIFY(!tool->parent());
      QCOMPARE(tool->testAttribute(Qt::WA_QuitOnClose), quitOnClose);
      QPointer<QWidget> alive(tool);
      tool->close();
      // Runs any deferred deletion from the close before the QPointer is checked.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QCOMPARE(alive.isNull(), deleteOnClose);
      // A window that survives must at least have been hidden by the close.
      if (alive) QVERIFY(!alive->isVisible());
    }
  }

  // The windows that write a raster hand its path to the layer tree, once per
  // report, whether or not the window is on screen.
  void reportedRastersReachTheLayerTree_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("signal");
    QTest::newRow("no-data tool") << "actionData_Regularization_Set_NoData_Value"
                                  << "setNoData" << "sig_finish";
    QTest::newRow("unsupervised") << "actionImage_Classification_Non_supervisory_Classification"
                                  << "unSupervisedClassification" << "sig_finished";
    QTest::newRow("supervised") << "actionImage_Classification_Supervisory_Classification"
                                << "supervisedClassification" << "sig_finished_sv";
    QTest::newRow("raster calculator") << "actionSpatial_Analyst_Raster_Calculator"
                                       << "rasterCalculator" << "sig_finish";
  }
  void reportedRastersReachTheLayerTree() {
    QFETCH(QString, action);
    QFETCH(QString, window);
    QFETCH(QString, signal);
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    const QString result = files.raster("result.tif");
    Orvo w;
    w.appendRasterLayer(files.raster());
    w.findChild<QAction *>(action)->trigger();
    w.findChild<QAction *>(action)->trigger();
    const QList<QWidget *> windows = topLevelOf(window);
    QCOMPARE(windows.size(), 2);
    for (QWidget *tool : windows)
      QVERIFY(QMetaObject::invokeMethod(tool, signal.toLatin1().constData(), Qt::DirectConnection,
                                        Q_ARG(QString, result)));
    // Both reports are added, so the same path appears twice with no deduplication.
    QCOMPARE(w.layerPathList().count(result), 2);
    // Three layers: the raster added first plus one per report.
    QCOMPARE(w.layerPathList().size(), 3);
  }

  // Two rasters with one file name from two folders: the no-data tool takes
  // the one loaded first, supervised classification offers both.
  void sameFileNameInTwoFolders() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles first, second;
    const QString a = landUse(first);
    // This raster has the same file name as `a` but lives in another folder.
    const QString b = second.raster("land.tif", 3);  // three bands: no land-use raster
    Orvo w;
    w.appendRasterLayer(a);
    w.appendRasterLayer(b);

    w.form().actionData_Regularization_Set_NoData_Value->trigger();
    const QList<QWidget *> noData = topLevelOf("setNoData");
    QCOMPARE(noData.size(), 1);
    // The window is visible only when a single-band raster was read; a refused raster leaves it
    // hidden.
    QVERIFY(noData.first()->isVisible());  // the single-band one was read
    QVERIFY(!qobject_cast<setNoData *>(noData.first())->codes().isEmpty());
    QVERIFY(prompt.messages.isEmpty());

    w.form().actionImage_Classification_Supervisory_Classification->trigger();
    const QList<QWidget *> supervised = topLevelOf("supervisedClassification");
    QCOMPARE(supervised.size(), 1);
    // Both same-named rasters are offered, in the order they were loaded.
    QCOMPARE(qobject_cast<supervisedClassification *>(supervised.first())->imageList(),
             (QVector<QString>{a, b}));
  }

  // A raster the no-data tool refuses leaves its window hidden; the tool has
  // told the user why. Its report would still reach the layer tree.
  void refusedRasterOpensNoVisibleWindow() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    Orvo w;
    w.appendRasterLayer(files.raster("rgb.tif", 3));
    w.form().actionData_Regularization_Set_NoData_Value->trigger();
    const QList<QWidget *> windows = topLevelOf("setNoData");
    QCOMPARE(windows.size(), 1);
    // The window exists but stays hidden after the refusal.
    QVERIFY(!windows.first()->isVisible());
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages.first().text, QString("No single-band data"));
    const QString result = files.raster("result.tif");
    // The hidden window's signal is still connected to the main window.
    QVERIFY(QMetaObject::invokeMethod(windows.first(), "sig_finish", Qt::DirectConnection,
                                      Q_ARG(QString, result)));
    QVERIFY(w.layerPathList().contains(result));
  }
};

ORVO_TEST_MAIN(TestLaunchers)
#include "test_launchers.moc"
