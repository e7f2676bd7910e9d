// The multi-model window's run: the model records, the reset of the results,
// then the rounds (roundstages.h) with the window as their parent and the
// receiver of their scores, and the results display after the last round.
#include <QCloseEvent>
#include <QMessageBox>

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>

#include "common/classcolour.h"
#include "common/maplayers.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "multimodel/roundfiles.h"
#include "multimodel/roundstages.h"
#include "parameters/multicamodelparas.h"
#include "stepwise/steprun.h"

namespace mm = orvo::multimodel;
namespace sw = orvo::stepwise;

namespace {

// Every input file of the run's models.
QStringList modelInputs(const QVector<multiCAModelParas *> &models) {
  // Dereferences every record, so it must run after runModel has built a full, non-null models
  // list.
  QStringList inputs;
  for (const multiCAModelParas *m : models) {
    if (m->isMosk) {
      const moskModelParas &p = m->moskParas;
      inputs << p.initialFile << p.referenceFile << p.constraintFile << p.sampleFile
             << p.drivingFiles;
    } else {
      const densityModelParas &p = m->densityParas;
      inputs << p.initialFile << p.referenceFile << p.stateFile << p.borderFile << p.sampleFile
             << p.drivingFiles;
    }
  }
  return inputs;
}

}  // namespace

void multiMoskByStepWiseModel::runModel() {
  // A run already in progress is never re-entered.
  if (running) return;
  outputLog(QStringLiteral("CA parameter reading..."), true);
  QVector<QStringList> rows;
  for (int r = 0; r < ui.tableWidget->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < ui.tableWidget->columnCount(); ++c)
      cells << orvo::cellText(ui.tableWidget, r, c, QString());
    rows << cells;
  }

  outputLog(QStringLiteral("CA parameter checking..."), true);
  // Any cell whose text is exactly "NULL" blocks the run; a "Default" colour cell is allowed.
  for (const QStringList &row : rows)
    if (row.contains(QStringLiteral("NULL"))) {
      orvo::prompt().critical(this, QStringLiteral("error"),
                              QStringLiteral("Please check the CA paras file!"), QMessageBox::Ok);
      return;
    }
  if (outputDir.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the save path!"), QMessageBox::Ok);
    return;
  }

  outputLog(QStringLiteral("CA model initializing..."), true);
  // The records of the previous run are deleted before the new ones are made. The new records are
  // children of the window.
  qDeleteAll(models);
  models.clear();
  for (const QStringList &row : rows) {
    auto *record = new multiCAModelParas(this);
    record->loadModelParas(row.value(0), row.value(1), row.value(2), row.value(3));
    models << record;
  }
  // When the check fails, the new records stay in models until the next run replaces them.
  if (!checkModelParas()) return;

  // The files the run removes and writes may not be any model's input.
  const int iterations = ui.spinBox_2->value();
  QVector<bool> isMosk;
  for (const multiCAModelParas *m : models) isMosk << m->isMosk;
  // Lists the files that the rounds remove and write for this model count, model types and
  // iteration count. inputAmongOutputs gives the first input found among them.
  const QStringList files = mm::runFiles(outputDir, ui.spinBox_3->value(), isMosk, iterations);
  const QString clash = orvo::inputAmongOutputs(modelInputs(models), files);
  if (!clash.isEmpty()) {
    outputLog(QStringLiteral("The input %1 is a file the multi-model simulation writes into %2; "
                             "choose another output directory!")
                  .arg(clash, outputDir),
              false);
    return;
  }

  // A land-use model without colours gets one random colour per type code, so every code has a
  // colour when the results are shown.
  for (multiCAModelParas *m : models)
    if (m->isMosk && m->moskParas.typeColors.isEmpty())
      for (int k = 0; k < m->moskParas.typeCodes.size(); ++k)
        m->moskParas.typeColors.push_back(orvo::randomClassColour());

  // Reset of the results.
  const int modelCount = models.size();
  // Each series is reset to one empty list per model, so the score hooks can index by model.
  for (QVector<QVector<double>> *series :
       {&modelFoMs, &modelPAs, &modelUAs, &modelMAPEs, &modelRMSEs})
    *series = QVector<QVector<double>>(modelCount);
  for (QTableWidget *t :
       {ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5, ui.tableWidget_6}) {
    t->clear();
    t->setRowCount(0);
  }
  outputLog(QStringLiteral("Orvo model initializing..."), true);
  // Layers are released before any round rewrites a result raster that a layer may still have
  // open.
  releaseResultLayers();

  running = true;
  mm::RoundPlan plan;
  plan.outputDir = outputDir;
  plan.rounds = ui.spinBox_3->value();
  plan.iterations = iterations;
  for (const multiCAModelParas *m : models) plan.models << m;
  mm::RoundHooks hooks;
  hooks.step.window = this;
  hooks.step.log = [this](const QString &text, bool ok) { outputLog(text, ok); };
  hooks.step.preparePg = preparePgWorker;
  hooks.step.prepareCa = prepareCaWorker;
  hooks.prepareDensity = prepareDensityWorker;
  hooks.stageStarting = [this](int round, int model) {
    // currentRound counts from 1, and currentModel tells getAccuracys which series to extend.
    currentRound = round + 1;
    currentModel = model;
  };
  hooks.landUseScores = [this](int model, double fom, double pa, double ua) {
    modelFoMs[model].push_back(fom);
    modelPAs[model].push_back(pa);
    modelUAs[model].push_back(ua);
  };
  // The model index passed by the round is ignored: getAccuracys files the scores under
  // currentModel, which stageStarting has set.
  hooks.densityScores = [this](int, QVector<double> mape, QVector<double> rmse) {
    getAccuracys(mape, rmse);
  };
  // runRounds returns once the rounds end. running is cleared whatever the outcome, but results
  // are shown only when the end is Done.
  const mm::StageEnd end = mm::runRounds(plan, hooks);
  running = false;
  setEnabled(true);
  if (end == mm::StageEnd::Done) showResults();
}

void multiMoskByStepWiseModel::releaseResultLayers() {
  for (int i = 0; i < mapCanvases.size(); ++i) {
    // Each canvas drops its layers before they are retired, so no canvas still refers to a freed
    // layer.
    if (mapCanvases[i]) mapCanvases[i]->setLayers({});
    if (i < resultLayers.size()) orvo::retireMapLayers(mapCanvases[i], resultLayers[i]);
  }
  // Leaves one empty list per canvas, ready for the next display.
  resultLayers = QVector<QList<QgsMapLayer *>>(mapCanvases.size());
}

void multiMoskByStepWiseModel::closeEvent(QCloseEvent *event) {
  // The run owns its workers and round files: closing waits for its end.
  if (running) {
    // The close is ignored, so the window stays open while a run is going on.
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
