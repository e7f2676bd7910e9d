/*
 * Drives three batch raster tools from the main window's menu: natural breaks, normalizing and
 * discrete-data recovery. Each test triggers the menu action, finds the one new visible top-level
 * window, and checks that it has no parent and is deleted on close. It then queues file answers in
 * the scripted prompt just before the button click that asks for them, runs the tool, and checks
 * that every table cell is green and that the output raster exists. `cleanup` deletes the windows
 * between tests, so `openedWindow` in the next test sees only its own window.
 */
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>

#include "app/orvo.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/naturalbreaksv2.h"
#include "tools/normalize.h"
#include "tools/recoveringdiscretedata.h"

namespace {

// The one visible top-level window of type W opened since the test began.
template <typename W>
W *openedWindow() {
  // Returns null both when no window matches and when more than one does, so a leftover window
  // from an earlier test fails the check.
  W *found = nullptr;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<W *>(w); t && t->isVisible()) {
      if (found) return nullptr;
      found = t;
    }
  return found;
}

QString floatRaster(const QTemporaryDir &dir, const QString &name, std::vector<double> values) {
  orvo::test::RasterLayout layout;
  layout.type = GDT_Float32;
  layout.width = int(values.size());
  layout.height = 1;
  // One band and one row: {1, 2, 4} gives a 3 by 1 Float32 raster whose -9999 cells count as
  // no-data.
  layout.values = {std::move(values)};
  layout.noData = -9999.0;
  return orvo::test::makeRaster(dir.filePath(name), layout);
}

bool allRowsGreen(QTableWidget *t) {
  for (int r = 0; r < t->rowCount(); ++r)
    for (int c = 0; c < t->columnCount(); ++c)
      if (!t->item(r, c) || t->item(r, c)->background().color() != QColor(Qt::green)) return false;
  // An empty table gives false, so "all green" also means at least one row was processed.
  return t->rowCount() > 0;
}

// With ORVO_SCREENSHOT_DIR set, keeps a picture of the window there.
void keepScreenshot(QWidget *w, const QString &name) {
  const QString dir = qEnvironmentVariable("ORVO_SCREENSHOT_DIR");
  if (dir.isEmpty()) return;
  // Grows the window to at least its size hint, so the grab shows the whole layout.
  w->resize(w->sizeHint().expandedTo(w->size()));
  w->grab().save(dir + "/" + name + ".png");
}

}  // namespace

class TestBatchLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    // Deletes hidden windows as well, because closing hides some tool windows without deleting
    // them.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<CBatchWindow *>(w)) delete w;
  }

  void naturalBreaksFromMenu() {
    QTemporaryDir dir;
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionSpatial_Analyst_Natural_Breaks->trigger();
    auto *w = openedWindow<naturalBreaksV2>();
    QVERIFY(w);
    QVERIFY(!w->parent());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
    auto &ui = w->form();
    // The second raster holds the no-data value, so the run must cope with a no-data cell.
    p.fileLists << QStringList{floatRaster(dir, "a.tif", {1, 2, 50, 51, 100, 101}),
                               floatRaster(dir, "b.tif", {3, 52, 102, -9999})};
    // The answers are used in click order: pushButton takes the file list, pushButton_2 the
    // folder, and pushButton_3 starts the run.
    ui.pushButton->click();
    p.files << dir.path();
    ui.pushButton_2->click();
    ui.pushButton_3->click();
    QVERIFY(allRowsGreen(ui.tableWidget));
    // Each output is named after its input with a "_breaks" suffix.
    QVERIFY(QFile::exists(dir.filePath("a_breaks.tif")));
    keepScreenshot(w, "naturalBreaksV2");
    // A new window on every command.
    main.form().actionSpatial_Analyst_Natural_Breaks->trigger();
    int windows = 0;
    // Counts hidden windows as well, so exactly two windows prove the second command made a new
    // one.
    for (QWidget *t : QApplication::topLevelWidgets()) windows += bool(qobject_cast<naturalBreaksV2 *>(t));
    QCOMPARE(windows, 2);
  }

  void normalizingFromMenu() {
    QTemporaryDir dir;
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionData_Regularization_Normalizing->trigger();
    auto *w = openedWindow<KESTA::normalize>();
    QVERIFY(w);
    QVERIFY(!w->parent());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    auto &ui = w->form();
    p.fileLists << QStringList{floatRaster(dir, "a.tif", {1, 2, 4}),
                               floatRaster(dir, "b.tif", {-9999, 5, 10})};
    ui.pushButton->click();
    p.files << dir.path();
    ui.pushButton_2->click();
    ui.pushButton_3->click();
    // The run finishes asynchronously; the run button is enabled again once it is done.
    QTRY_VERIFY_WITH_TIMEOUT(ui.pushButton_3->isEnabled(), orvo::test::kPatienceMs);
    QVERIFY(allRowsGreen(ui.tableWidget));
    QVERIFY(QFile::exists(dir.filePath("normalize_b.tif")));
    keepScreenshot(w, "normalize");
  }

  void densityRecoveryFromMenu() {
    QTemporaryDir dir;
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    Orvo main;
    main.form().actionMorphological_Erosion_and_Dilation_MED->trigger();
    auto *w = openedWindow<recoveringDiscreteData>();
    QVERIFY(w);
    QVERIFY(!w->parent());
    QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
    auto &ui = w->form();
    orvo::test::RasterLayout classes;
    classes.width = 3;
    classes.height = 1;
    classes.values = {{1, 2, 2}};
    const QString discrete = orvo::test::makeRaster(dir.filePath("classes.tif"), classes);
    classes.values = {{2, 1, 1}};
    const QString other = orvo::test::makeRaster(dir.filePath("sim.tif"), classes);
    // Two single-file answers are queued, for pushButton and pushButton_2 in that order.
    p.files << floatRaster(dir, "density.tif", {4, 10, 20}) << discrete;
    ui.pushButton->click();
    ui.pushButton_2->click();
    // The list for pushButton_4 includes the class raster itself, as well as sim.tif.
    p.fileLists << QStringList{discrete, other};
    ui.pushButton_4->click();
    p.files << dir.path();
    ui.pushButton_3->click();
    ui.pushButton_5->click();
    // The run finishes asynchronously; isRunning turning false marks its end.
    QTRY_VERIFY_WITH_TIMEOUT(!w->isRunning(), orvo::test::kPatienceMs);
    QVERIFY(allRowsGreen(ui.tableWidget));
    // The expected values equal, for each class in sim.tif, the mean density of that class in
    // classes.tif: class 2 averages 10 and 20 to 15, and class 1 has only 4.
    QCOMPARE(orvo::test::readRaster(dir.filePath("recovering_sim.tif")),
             (std::vector<double>{15, 4, 4}));
    keepScreenshot(w, "recoveringDiscreteData");
  }
};

ORVO_TEST_MAIN(TestBatchLaunchers)
#include "test_batchlaunchers.moc"
