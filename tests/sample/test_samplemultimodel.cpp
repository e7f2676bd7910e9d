// The multi-model tour on the sample county: a land-use and a density model
// from the written model files run two rounds side by side without a red
// line, and the window shows both maps (the districts over the density map),
// both accuracy tables and one curve per model.
#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QElapsedTimer>
#include <QTableWidget>
#include <QTemporaryDir>
#include <memory>

#include "density_ca/densitycathread.h"
#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "samplemodelfiles.h"
#include "support/scriptedprompt.h"
#include "support/fixtures.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "support/widgetreaders.h"

namespace {

namespace sf = orvo::sample;
constexpr int kRounds = sf::kMultiModelRounds, kIterations = sf::kMultiModelIterations;

QStringList layerNames(const QgsMapCanvas *canvas) {
  QStringList names;
  for (const QgsMapLayer *layer : canvas->layers()) names << layer->name();
  return names;
}

QStringList curveTitles(const QwtPlot *plot) {
  QStringList titles;
  for (const QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    titles << item->title().text();
  return titles;
}

}  // namespace

class TestSampleMultiModel : public QObject {
  Q_OBJECT

 private slots:
  void twoCountyModels();
};

void TestSampleMultiModel::twoCountyModels() {
  QTemporaryDir tmp;
  const QString sample = orvo::test::sourceDir() + QStringLiteral("/data/sample");
  const QString models = tmp.filePath(QStringLiteral("model"));
  QString error;
  QVERIFY2(!orvo::sample::writeModelFiles(sample, models, &error).isEmpty(), qPrintable(error));
  const auto file = [&](const char *name) { return models + QLatin1Char('/') + name; };
  const QString out = tmp.filePath(QStringLiteral("multimodel_output"));
  QVERIFY(QDir().mkpath(out));

  orvo::test::ScriptedPrompt prompt;
  orvo::test::ScopedPrompt guard{&prompt};
  multiMoskByStepWiseModel w;
  Ui::multiMoskByStepWiseModel &ui = w.form();
  w.preparePgWorker = [](calculatePgThread &t) {
    t.setForestSeed([](int code) { return 7 + code; });
  };
  w.prepareCaWorker = [](moskModelThread &t) {
    t.setConsoleOutput(nullptr);
    t.setRandomSource(std::make_shared<CMoskFastRandom>(42));
  };
  // The written project file of the README's tour: row 1 "MOSK" with the
  // land-use files, row 2 "DensityCA" with the density files.
  const QString project = file(sf::kMultiModelProjectFile);
  w.importParameterFile(project);
  QCOMPARE(ui.tableWidget->rowCount(), 2);
  QCOMPARE(ui.spinBox_2->value(), kIterations);
  prompt.files << out;
  ui.pushButton_6->click();

  QElapsedTimer timer;
  timer.start();
  ui.pushButton_9->click();
  qInfo("two rounds of two models: %.1f s", timer.elapsed() / 1000.0);
  const QStringList red = orvo::test::redLines(ui.textBrowser);
  QVERIFY2(red.isEmpty(), qPrintable(red.join('\n')));
  QVERIFY(prompt.messages.isEmpty());

  QCOMPARE(layerNames(w.mapCanvases[0]), QStringList{"Vy_2_0"});
  QCOMPARE(layerNames(w.mapCanvases[1]), (QStringList{"districts", "Vy_2_1"}));
  QCOMPARE(ui.tableWidget_2->rowCount(), kRounds * kIterations);
  QCOMPARE(ui.tableWidget_3->rowCount(), kRounds * kIterations);
  QCOMPARE(orvo::test::headerTexts(ui.tableWidget_3), (QStringList{"Iteration", "MAPE", "RMSE"}));
  QCOMPARE(curveTitles(ui.qwtPlot_2), QStringList{"FoM 1"});
  QCOMPARE(curveTitles(ui.qwtPlot_3), QStringList{"MAPE 2"});

  w.resize(1280, 860);
  for (int m = 0; m < 2; ++m) {
    ui.tabWidget_2->setCurrentIndex(m);
    ui.tabWidget_3->setCurrentIndex(m);
    orvo::test::snapshot(&w, QStringLiteral("multimodel_county_%1").arg(m + 1), 1500);
  }
}

ORVO_TEST_MAIN(TestSampleMultiModel)
#include "test_samplemultimodel.moc"
