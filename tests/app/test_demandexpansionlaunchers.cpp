// The main-window commands "Markov Chain" and "Extract Land Expansion".
#include <QPointer>

#include "app/orvo.h"
#include "inputs/demandprediction.h"
#include "layertestutil.h"
#include "stepwise/detectionchangelanduse.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

namespace {

template <typename W>
QVector<W *> visible() {
  QVector<W *> out;
  // Hidden windows are skipped, so a window closed by hiding is not counted.
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<W *>(w); t && t->isVisible()) out << t;
  return out;
}

}  // namespace

class TestDemandExpansionLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() {
    // Deletes hidden windows as well, so nothing carries over into the next test.
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<demandPrediction *>(w) || qobject_cast<detectionChangeLandUse *>(w))
        delete w;
  }

  // Each command opens a new window with no parent.
  void markovChainOpensANewWindow() {
    Orvo w;
    w.form().actionMarkov_Chain->trigger();
    w.form().actionMarkov_Chain->trigger();
    const QVector<demandPrediction *> windows = visible<demandPrediction>();
    QCOMPARE(windows.size(), 2);
    // Only the first window is checked for having no parent.
    QVERIFY(!windows[0]->parent());
  }

  // The land-expansion raster joins the layer tree and the window closes.
  void landExpansionResultBecomesALayer() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    orvo::test::LayerFiles files;
    orvo::test::RasterSpec layout;
    layout.noData = 255;
    // The earlier land use is 1 in all 15 cells; the value 255 counts as no-data.
    layout.values = {std::vector<double>(15, 1)};
    const QString previous = orvo::test::makeRaster(files.path("lu_2010.tif"), layout);
    // Four cells change from 1 to 2, which is the expansion the tool extracts.
    layout.values = {{1, 2, 2, 1, 1, 1, 2, 2, 1, 1, 1, 1, 1, 1, 1}};
    const QString subsequent = orvo::test::makeRaster(files.path("lu_2020.tif"), layout);

    Orvo w;
    w.form().actionExtract_Land_Expansion->trigger();
    QCOMPARE(visible<detectionChangeLandUse>().size(), 1);
    QPointer<detectionChangeLandUse> tool = visible<detectionChangeLandUse>().first();
    QVERIFY(!tool->parent());
    // Answers for the three path buttons in order: earlier raster, later raster, output path.
    // pushButton_4 then runs the tool.
    prompt.files << previous << subsequent << files.path("expansion.tif");
    tool->form().pushButton->click();
    tool->form().pushButton_2->click();
    tool->form().pushButton_3->click();
    tool->form().pushButton_4->click();
    QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.value(0).text));
    QCOMPARE(orvo::test::childTexts(w.rasterRoot()), QStringList{"expansion.tif"});
    QCOMPARE(w.layerPathList().last(), files.path("expansion.tif"));
    // Runs pending deleteLater calls, so the QPointer is null only if the window scheduled its own
    // deletion.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(tool.isNull());
  }
};

ORVO_TEST_MAIN(TestDemandExpansionLaunchers)
#include "test_demandexpansionlaunchers.moc"
