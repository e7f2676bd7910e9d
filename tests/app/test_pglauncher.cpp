// The main-window commands "Calculate Overall Development Probability" and its
// density twin: a new estimation window each time, whose result joins the
// layer tree.
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTextBrowser>

#include "app/orvo.h"
#include "inputs/overallprobabilityestimation.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

namespace {

// Collects estimation windows that are top-level and shown; hidden ones are left out.
QVector<OverallProbabilityEstimation *> visibleWindows() {
  QVector<OverallProbabilityEstimation *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<OverallProbabilityEstimation *>(w); t && t->isVisible()) out << t;
  return out;
}

}  // namespace

class TestPgLauncher : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs cleanup after each test function, so windows opened by one test cannot leak into
  // the next.
  void cleanup() {
    // Collected first: a window takes top-level pieces of its own (combo box
    // popups) with it.
    QVector<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<OverallProbabilityEstimation *>(w)) windows << w;
    // delete on a null QPointer does nothing, which covers windows already taken down by an
    // earlier delete.
    for (const QPointer<QWidget> &w : windows) delete w.data();
  }

  void bothCommandsOpenANewWindow() {
    Orvo w;
    w.form().actionCalculate_Overall_Development_Probability->trigger();
    w.form().actionCalculate_Overall_Development_Rate->trigger();
    const QVector<OverallProbabilityEstimation *> windows = visibleWindows();
    QCOMPARE(windows.size(), 2);
    // Neither window is parented to the main window.
    for (auto *window : windows) QVERIFY(!window->parent());
  }

  // A Convert on small fixtures adds exactly one layer; a failed one none.
  void convertAddsOneLayer() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    orvo::test::RasterLayout lu;
    lu.width = 12;
    lu.height = 10;
    lu.values.resize(1);
    for (int r = 0; r < lu.height; ++r)
      for (int c = 0; c < lu.width; ++c) lu.values[0].push_back(c < 6 ? 1 : 2);
    const QString landUse = orvo::test::makeRaster(files.path("landuse.tif"), lu);
    orvo::test::RasterLayout d = lu;
    d.type = GDT_Float32;
    // Each value becomes half its land use value plus (flat index mod 7) times 0.01; for example
    // index 8 (row 0, column 8) gives 2*0.5 + 1*0.01 = 1.01.
    for (double &v : d.values[0]) v = v * 0.5 + (&v - d.values[0].data()) % 7 * 0.01;
    const QString driver = orvo::test::makeRaster(files.path("driver.tif"), d);

    Orvo w;
    w.form().actionCalculate_Overall_Development_Probability->trigger();
    QCOMPARE(visibleWindows().size(), 1);
    QPointer<OverallProbabilityEstimation> window = visibleWindows().first();

    // Convert with no inputs chosen leaves the window enabled and adds no layer.
    window->form().convert->click();  // nothing chosen
    QVERIFY(window->isEnabled());
    QCOMPARE(w.layerPathList().size(), 0);

    // Each button takes the next queued answer: land use a single file, driving factors a list
    // from fileLists, output a save path.
    prompt.files << landUse;
    window->form().landUseButton->click();
    prompt.fileLists << QStringList{driver};
    window->form().drivingButton->click();
    prompt.files << files.path("pg.tif");
    window->form().outputButton->click();
    window->form().decisionTrees->setValue(5);
    window->form().convert->click();
    // On failure, prints the first message's text.
    QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.value(0).text));
    QCOMPARE(orvo::test::childTexts(w.rasterRoot()), QStringList{"pg.tif"});
    QCOMPARE(w.layerPathList(), QVector<QString>{files.path("pg.tif")});
    QVERIFY(window->form().log->toPlainText().contains(" >> "));
  }
};

ORVO_TEST_MAIN(TestPgLauncher)
#include "test_pglauncher.moc"
