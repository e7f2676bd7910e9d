// The multi-model window's run: the model records, the reset of the results,
// then every round runs each model's stage (land-use or density) in table
// order, and the results display follows the last round.
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <cmath>
#include <limits>

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>

#include "accuracy/landuseaccuracy.h"
#include "common/classcolour.h"
#include "common/maplayers.h"
#include "common/prompt.h"
#include "common/workerrun.h"
#include "density_ca/densitycathread.h"
#include "landuse_ca/windowhelpers.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "multimodel/roundfiles.h"
#include "parameters/multicamodelparas.h"
#include "stepwise/landusecopy.h"
#include "stepwise/steprun.h"

namespace mm = orvo::multimodel;
namespace sw = orvo::stepwise;
using orvo::landuse::connectChecked;

namespace {

enum class StageEnd { Done, Failed, Interrupted };

// What every stage of one run shares.
struct RunContext {
  multiMoskByStepWiseModel *window = nullptr;
  QString outputDir;
  int iterations = 0;     // N, "Internal Iterations"
  QVector<bool> isMosk;   // per model, table order
  sw::StepHooks hooks;    // the window, its log and the worker seams
};

QString stageName(int round, int model) {
  return QStringLiteral("model %1 in round %2").arg(model + 1).arg(round + 1);
}

// The phases every stage starts with: coupling rasters (from round 2 on) and
// the removal of the files the stage writes.
StageEnd prepareStage(const RunContext &c, int round, int model) {
  const auto fail = [&](const QString &line) {
    c.hooks.log(line, false);
    return StageEnd::Failed;
  };
  QString failed;
  if (round >= 1 && !mm::writeCouplingRasters(c.outputDir, round, c.isMosk, &failed))
    return fail(QStringLiteral("The coupling raster %1 was not written!").arg(failed));
  if (!mm::removeFiles(mm::stageFiles(c.outputDir, round, model, c.isMosk[model], c.iterations),
                       &failed))
    return fail(QStringLiteral("Cannot remove the old file %1!").arg(failed));
  return StageEnd::Done;
}

// Growth probability of a stage on landUse, from the model's own drivers and,
// from round 2 on, the coupling rasters (land-use and density records share
// these fields).
template <typename ModelParas>
StageEnd pgPhase(const RunContext &c, int round, int model, const QString &landUse,
                 const ModelParas &p) {
  sw::PgStepSettings pg;
  pg.drivingData = mm::stageDrivers(p.drivingFiles, c.outputDir, round, c.isMosk.size());
  pg.learner = p.learner;
  pg.sampleFile = p.sampleFile;
  pg.decisionTrees = p.decisionTrees;
  pg.hiddenLayer = p.hiddenLayer;
  pg.runningTimes = p.runningTimes;
  switch (sw::runPgPhase(landUse, pg, mm::pgPath(c.outputDir, round, model), c.hooks)) {
    case sw::PhaseEnd::Done: return StageEnd::Done;
    case sw::PhaseEnd::Interrupted: return StageEnd::Interrupted;
    case sw::PhaseEnd::Failed: break;
  }
  c.hooks.log(QStringLiteral("The growth probability of %1 was not written!")
                  .arg(stageName(round, model)),
              false);
  return StageEnd::Failed;
}

StageEnd copyRoundResult(const RunContext &c, int round, int model) {
  const QString source = mm::iterationRasterPath(c.outputDir, round, model, c.iterations);
  const QString target = mm::roundResultPath(c.outputDir, round + 1, model);
  const bool copied = c.isMosk[model] ? orvo::copyLandUseData(source, target)
                                      : orvo::copyDensityData(source, target);
  if (copied) return StageEnd::Done;
  c.hooks.log(QStringLiteral("The round result %1 was not written!").arg(target), false);
  return StageEnd::Failed;
}

// One round of a land-use model: land expansion from its current map to its
// reference, growth probability on the expansion, the CA from the current
// map, the accuracy of every iteration against the start map, the round copy.
StageEnd runLandUseStage(const RunContext &c, int round, int model, const moskModelParas &p) {
  multiMoskByStepWiseModel &w = *c.window;
  const QString &dir = c.outputDir;
  const QString current = round == 0 ? p.initialFile : mm::roundResultPath(dir, round, model);
  StageEnd end = prepareStage(c, round, model);
  if (end != StageEnd::Done) return end;

  const QString expansion = mm::extractPath(dir, round, model);
  w.extractLandExpansion(current, p.referenceFile, expansion);
  if (!QFileInfo::exists(expansion)) {
    c.hooks.log(QStringLiteral("The land expansion of %1 was not written!")
                    .arg(stageName(round, model)),
                false);
    return StageEnd::Failed;
  }

  end = pgPhase(c, round, model, expansion, p);
  if (end != StageEnd::Done) return end;

  sw::CaStepSettings ca;
  ca.neighborSize = p.neighborhoodSize;
  ca.neighborWeights = p.neighborhoodWeights;
  ca.dkWeights = p.dkWeights;
  ca.seedWeights = p.seedWeights;
  ca.iterations = c.iterations;
  ca.patchGenerate = p.patchGenerate;
  ca.stepSize = p.stepSize;
  ca.codes = p.typeCodes;
  ca.names = p.typeNames;
  ca.colors = p.typeColors;
  ca.demand = p.demand;
  ca.restraints = p.costLimits;
  ca.constraintFile = p.constraintFile;
  switch (sw::runCaPhase(current, p.referenceFile, mm::pgPath(dir, round, model),
                         mm::roundDirectory(dir, round, model), ca, c.hooks)) {
    case sw::PhaseEnd::Done: break;
    case sw::PhaseEnd::Interrupted: return StageEnd::Interrupted;
    case sw::PhaseEnd::Failed:
      c.hooks.log(QStringLiteral("The land-use CA of %1 failed!").arg(stageName(round, model)),
                  false);
      return StageEnd::Failed;
  }

  // Every round is scored against the start map; a map that cannot be
  // scored shows its box and adds NaN.
  for (int i = 1; i <= c.iterations; ++i) {
    double fom = std::numeric_limits<double>::quiet_NaN(), pa = fom, ua = fom, kappa = fom;
    evaluateLandUseAccuracy(&w, p.initialFile, mm::iterationRasterPath(dir, round, model, i),
                            p.referenceFile, fom, pa, ua, kappa);
    w.modelFoMs[model].push_back(fom);
    w.modelPAs[model].push_back(pa);
    w.modelUAs[model].push_back(ua);
  }
  return copyRoundResult(c, round, model);
}

// One round of a density model: growth probability on its state raster, the
// density CA from its start density, the accuracy series the worker sends,
// the round copy. Every round starts from the start density: the zone growth
// is fitted between the start and reference densities, so starting from the
// previous round's result would add the same growth again.
StageEnd runDensityStage(const RunContext &c, int round, int model, const densityModelParas &p) {
  multiMoskByStepWiseModel &w = *c.window;
  const QString &dir = c.outputDir;
  StageEnd end = prepareStage(c, round, model);
  if (end != StageEnd::Done) return end;

  end = pgPhase(c, round, model, p.stateFile, p);
  if (end != StageEnd::Done) return end;

  qRegisterMetaType<QVector<double>>("QVector<double>");
  auto *worker = new densityCAThread(&w);
  connectChecked(worker, &densityCAThread::sig_log, &w, &multiMoskByStepWiseModel::outputLog);
  // Queued to the window: runWorkerAndWait delivers the series before it
  // returns, so they are filed under this model.
  connectChecked(worker, &densityCAThread::sig_acc, &w,
                 qOverload<QVector<double>, QVector<double>>(&multiMoskByStepWiseModel::getAccuracys));
  const QString roundDir = mm::roundDirectory(dir, round, model);
  worker->setIterationRounds(c.iterations);
  worker->setInputData(p.stateFile, densityCAThread::DensitySimulation);
  worker->readDensityStateData(p.stateFile);
  worker->readOriginalDensityData(p.initialFile);
  worker->readPgData(mm::pgPath(dir, round, model));
  worker->setNeighborhoodSize(p.neighborhoodSize);
  worker->setProbabilityParas(double(p.neighborhoodSize), 100000.0);
  worker->setCenterNumber(p.centerCount);
  worker->setCellRadius(p.cellRadius);
  worker->setOutputDir(roundDir);
  worker->setReferenceData(p.referenceFile);
  worker->buildZoneGrowthModel(p.initialFile, p.referenceFile, p.borderFile);
  worker->setAttenuationParas(80000.0, p.attenuationFactor);
  for (int k = 0; k < p.centerCount && k < p.urbanCenters.size(); ++k) {
    const QVector<QString> &row = p.urbanCenters[k];
    worker->addUrbanCenter(row.value(0).toDouble(), row.value(1).toDouble(),
                           row.value(2).toDouble());
  }
  if (w.prepareDensityWorker) w.prepareDensityWorker(*worker);
  if (!orvo::runWorkerAndWait(worker, &w, &densityCAThread::sig_finished))
    return StageEnd::Interrupted;
  if (!QFileInfo::exists(mm::iterationRasterPath(dir, round, model, c.iterations))) {
    c.hooks.log(QStringLiteral("The density CA of %1 failed!").arg(stageName(round, model)), false);
    return StageEnd::Failed;
  }
  return copyRoundResult(c, round, model);
}

// Every input file of the run's models.
QStringList modelInputs(const QVector<multiCAModelParas *> &models) {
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
  if (running) return;
  outputLog(QStringLiteral("CA parameter reading..."), true);
  QVector<QStringList> rows;
  for (int r = 0; r < ui.tableWidget->rowCount(); ++r) {
    QStringList cells;
    for (int c = 0; c < ui.tableWidget->columnCount(); ++c)
      cells << orvo::landuse::cellText(ui.tableWidget, r, c, QString());
    rows << cells;
  }

  outputLog(QStringLiteral("CA parameter checking..."), true);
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
  qDeleteAll(models);
  models.clear();
  for (const QStringList &row : rows) {
    auto *record = new multiCAModelParas(this);
    record->loadModelParas(row.value(0), row.value(1), row.value(2), row.value(3));
    models << record;
  }
  if (!checkModelParas()) return;

  // The files the run removes and writes may not be any model's input.
  const int iterations = ui.spinBox_2->value();
  QVector<bool> isMosk;
  for (const multiCAModelParas *m : models) isMosk << m->isMosk;
  const QStringList files = mm::runFiles(outputDir, ui.spinBox_3->value(), isMosk, iterations);
  const QString clash = sw::inputAmong(modelInputs(models), files);
  if (!clash.isEmpty()) {
    outputLog(QStringLiteral("The input %1 is a file the multi-model simulation writes into %2; "
                             "choose another output directory!")
                  .arg(clash, outputDir),
              false);
    return;
  }

  for (multiCAModelParas *m : models)
    if (m->isMosk && m->moskParas.typeColors.isEmpty())
      for (int k = 0; k < m->moskParas.typeCodes.size(); ++k)
        m->moskParas.typeColors.push_back(orvo::randomClassColour());

  // Reset of the results.
  const int modelCount = models.size();
  for (QVector<QVector<double>> *series :
       {&modelFoMs, &modelPAs, &modelUAs, &modelMAPEs, &modelRMSEs})
    *series = QVector<QVector<double>>(modelCount);
  for (QTableWidget *t :
       {ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5, ui.tableWidget_6}) {
    t->clear();
    t->setRowCount(0);
  }
  outputLog(QStringLiteral("Orvo model initializing..."), true);
  releaseResultLayers();

  running = true;
  RunContext c;
  c.window = this;
  c.outputDir = outputDir;
  c.iterations = iterations;
  c.isMosk = isMosk;
  c.hooks.window = this;
  c.hooks.log = [this](const QString &text, bool ok) { outputLog(text, ok); };
  c.hooks.preparePg = preparePgWorker;
  c.hooks.prepareCa = prepareCaWorker;

  // No file of an earlier run may stand in for one this run did not write.
  QString failed;
  StageEnd end = StageEnd::Done;
  if (!mm::removeFiles(files, &failed)) {
    outputLog(QStringLiteral("Cannot remove the old file %1!").arg(failed), false);
    end = StageEnd::Failed;
  }
  for (int r = 0; end == StageEnd::Done && r < ui.spinBox_3->value(); ++r) {
    currentRound = r + 1;
    for (int m = 0; end == StageEnd::Done && m < modelCount; ++m) {
      outputLog(QStringLiteral("Iteration %1 of Model %2...").arg(r + 1).arg(m + 1), true);
      currentModel = m;
      QDir().mkpath(mm::roundDirectory(outputDir, r, m));
      end = models[m]->isMosk ? runLandUseStage(c, r, m, models[m]->moskParas)
                              : runDensityStage(c, r, m, models[m]->densityParas);
    }
  }
  if (end == StageEnd::Interrupted) {
    // What the interrupted stage wrote so far goes.
    mm::removeFiles(mm::stageFiles(outputDir, currentRound - 1, currentModel,
                                   isMosk.value(currentModel), iterations),
                    &failed);
    outputLog(QStringLiteral("The simulation was interrupted!"), false);
  }
  running = false;
  setEnabled(true);
  if (end == StageEnd::Done) showResults();
}

void multiMoskByStepWiseModel::releaseResultLayers() {
  for (int i = 0; i < mapCanvases.size(); ++i) {
    if (mapCanvases[i]) mapCanvases[i]->setLayers({});
    if (i < resultLayers.size()) orvo::retireMapLayers(mapCanvases[i], resultLayers[i]);
  }
  resultLayers = QVector<QList<QgsMapLayer *>>(mapCanvases.size());
}

void multiMoskByStepWiseModel::closeEvent(QCloseEvent *event) {
  // The run owns its workers and round files: closing waits for its end.
  if (running) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
