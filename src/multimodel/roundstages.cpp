#include "multimodel/roundstages.h"

#include <QDir>
#include <QFileInfo>
#include <limits>

#include "accuracy/landuseaccuracy.h"
#include "common/outputfiles.h"
#include "common/workerrun.h"
#include "density_ca/densitycathread.h"
#include "common/windowhelpers.h"
#include "multimodel/roundfiles.h"
#include "parameters/multicamodelparas.h"
#include "stepwise/landexpansion.h"
#include "stepwise/landusecopy.h"

namespace orvo::multimodel {

namespace sw = orvo::stepwise;

namespace {

// What every stage of one run shares.
struct RunContext {
  const RoundHooks *hooks = nullptr;
  QString outputDir;
  int iterations = 0;     // N, "Internal Iterations"
  QVector<bool> isMosk;   // per model, table order

  void log(const QString &line, bool ok) const {
    if (hooks->step.log) hooks->step.log(line, ok);
  }
};

QString stageName(int round, int model) {
  return QStringLiteral("model %1 in round %2").arg(model + 1).arg(round + 1);
}

// The phases every stage starts with: coupling rasters (from round 2 on) and
// the removal of the files the stage writes.
StageEnd prepareStage(const RunContext &c, int round, int model) {
  const auto fail = [&](const QString &line) {
    c.log(line, false);
    return StageEnd::Failed;
  };
  QString failed;
  if (round >= 1 && !writeCouplingRasters(c.outputDir, round, c.isMosk, &failed))
    return fail(QStringLiteral("The coupling raster %1 was not written!").arg(failed));
  if (!orvo::removeOutputFiles(stageFiles(c.outputDir, round, model, c.isMosk[model], c.iterations),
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
  pg.drivingData = stageDrivers(p.drivingFiles, c.outputDir, round, c.isMosk.size());
  pg.learner = p.learner;
  pg.sampleFile = p.sampleFile;
  pg.decisionTrees = p.decisionTrees;
  pg.hiddenLayer = p.hiddenLayer;
  pg.runningTimes = p.runningTimes;
  switch (sw::runPgPhase(landUse, pg, pgPath(c.outputDir, round, model), c.hooks->step)) {
    case sw::PhaseEnd::Done: return StageEnd::Done;
    case sw::PhaseEnd::Interrupted: return StageEnd::Interrupted;
    case sw::PhaseEnd::Failed: break;
  }
  c.log(QStringLiteral("The growth probability of %1 was not written!").arg(stageName(round, model)),
        false);
  return StageEnd::Failed;
}

StageEnd copyRoundResult(const RunContext &c, int round, int model) {
  const QString source = iterationRasterPath(c.outputDir, round, model, c.iterations);
  const QString target = roundResultPath(c.outputDir, round + 1, model);
  const bool copied = c.isMosk[model] ? orvo::copyLandUseData(source, target)
                                      : orvo::copyDensityData(source, target);
  if (copied) return StageEnd::Done;
  c.log(QStringLiteral("The round result %1 was not written!").arg(target), false);
  return StageEnd::Failed;
}

// One round of a land-use model: land expansion from its current map to its
// reference, growth probability on the expansion, the CA from the current
// map, the accuracy of every iteration against the start map, the round copy.
StageEnd runLandUseStage(const RunContext &c, int round, int model, const moskModelParas &p) {
  const RoundHooks &hooks = *c.hooks;
  const QString &dir = c.outputDir;
  const QString current = round == 0 ? p.initialFile : roundResultPath(dir, round, model);
  StageEnd end = prepareStage(c, round, model);
  if (end != StageEnd::Done) return end;

  const QString expansion = extractPath(dir, round, model);
  orvo::extractLandExpansion(hooks.step.window, current, p.referenceFile, expansion);
  if (!QFileInfo::exists(expansion)) {
    c.log(QStringLiteral("The land expansion of %1 was not written!").arg(stageName(round, model)),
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
  switch (sw::runCaPhase(current, p.referenceFile, pgPath(dir, round, model),
                         roundDirectory(dir, round, model), ca, hooks.step)) {
    case sw::PhaseEnd::Done: break;
    case sw::PhaseEnd::Interrupted: return StageEnd::Interrupted;
    case sw::PhaseEnd::Failed:
      c.log(QStringLiteral("The land-use CA of %1 failed!").arg(stageName(round, model)), false);
      return StageEnd::Failed;
  }

  // Every round is scored against the start map; a map that cannot be
  // scored shows its box and adds NaN.
  for (int i = 1; i <= c.iterations; ++i) {
    double fom = std::numeric_limits<double>::quiet_NaN(), pa = fom, ua = fom, kappa = fom;
    evaluateLandUseAccuracy(hooks.step.window, p.initialFile,
                            iterationRasterPath(dir, round, model, i), p.referenceFile, fom, pa,
                            ua, kappa);
    if (hooks.landUseScores) hooks.landUseScores(model, fom, pa, ua);
  }
  return copyRoundResult(c, round, model);
}

// One round of a density model: growth probability on its state raster, the
// density CA from its start density, the accuracy series the worker sends,
// the round copy. Every round starts from the start density: the zone growth
// is fitted between the start and reference densities, so starting from the
// previous round's result would add the same growth again.
StageEnd runDensityStage(const RunContext &c, int round, int model, const densityModelParas &p) {
  const RoundHooks &hooks = *c.hooks;
  QWidget *window = hooks.step.window;
  const QString &dir = c.outputDir;
  StageEnd end = prepareStage(c, round, model);
  if (end != StageEnd::Done) return end;

  end = pgPhase(c, round, model, p.stateFile, p);
  if (end != StageEnd::Done) return end;

  qRegisterMetaType<QVector<double>>("QVector<double>");
  auto *worker = new densityCAThread(window);
  if (hooks.step.log)
    connectChecked(worker, &densityCAThread::sig_log, window,
                   [log = hooks.step.log](QString text, bool ok) { log(text, ok); });
  // Queued to the window: runWorkerAndWait delivers the series before it
  // returns, so they are filed under this model.
  if (hooks.densityScores)
    connectChecked(worker, &densityCAThread::sig_acc, window,
                   [model, scores = hooks.densityScores](QVector<double> mape,
                                                         QVector<double> rmse) {
                     scores(model, mape, rmse);
                   });
  const QString roundDir = roundDirectory(dir, round, model);
  worker->setIterationRounds(c.iterations);
  worker->setInputData(p.stateFile, densityCAThread::DensitySimulation);
  worker->readDensityStateData(p.stateFile);
  worker->readOriginalDensityData(p.initialFile);
  worker->readPgData(pgPath(dir, round, model));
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
  if (hooks.prepareDensity) hooks.prepareDensity(*worker);
  if (!orvo::runWorkerAndWait(worker, window, &densityCAThread::sig_finished))
    return StageEnd::Interrupted;
  if (!QFileInfo::exists(iterationRasterPath(dir, round, model, c.iterations))) {
    c.log(QStringLiteral("The density CA of %1 failed!").arg(stageName(round, model)), false);
    return StageEnd::Failed;
  }
  return copyRoundResult(c, round, model);
}

}  // namespace

StageEnd runRounds(const RoundPlan &plan, const RoundHooks &hooks) {
  RunContext c;
  c.hooks = &hooks;
  c.outputDir = plan.outputDir;
  c.iterations = plan.iterations;
  for (const multiCAModelParas *m : plan.models) c.isMosk << m->isMosk;

  // No file of an earlier run may stand in for one this run did not write.
  QString failed;
  StageEnd end = StageEnd::Done;
  if (!orvo::removeOutputFiles(runFiles(plan.outputDir, plan.rounds, c.isMosk, plan.iterations),
                               &failed)) {
    c.log(QStringLiteral("Cannot remove the old file %1!").arg(failed), false);
    end = StageEnd::Failed;
  }
  int round = 0, model = 0;  // the stage under way
  for (int r = 0; end == StageEnd::Done && r < plan.rounds; ++r) {
    for (int m = 0; end == StageEnd::Done && m < plan.models.size(); ++m) {
      round = r;
      model = m;
      c.log(QStringLiteral("Iteration %1 of Model %2...").arg(r + 1).arg(m + 1), true);
      if (hooks.stageStarting) hooks.stageStarting(r, m);
      QDir().mkpath(roundDirectory(plan.outputDir, r, m));
      const multiCAModelParas &paras = *plan.models[m];
      end = paras.isMosk ? runLandUseStage(c, r, m, paras.moskParas)
                         : runDensityStage(c, r, m, paras.densityParas);
    }
  }
  if (end == StageEnd::Interrupted) {
    // What the interrupted stage wrote so far goes.
    orvo::removeOutputFiles(
        stageFiles(plan.outputDir, round, model, c.isMosk.value(model), plan.iterations), &failed);
    c.log(QStringLiteral("The simulation was interrupted!"), false);
  }
  return end;
}

}  // namespace orvo::multimodel
