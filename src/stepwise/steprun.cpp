/*
 * Runs one step of a step-wise simulation: the growth-probability worker, optionally after a
 * land-expansion extraction, then the land-use CA worker, each waited for in the window's event
 * loop. runStep derives every file name of step j from the output directory and rejects inputs
 * that are among the step's outputs. It then removes stale files and stops at the first phase that
 * fails or is interrupted. Results reach the window only through the StepHooks.
 */
#include "stepwise/steprun.h"

#include <QFileInfo>
#include <QWidget>

#include "common/outputfiles.h"
#include "common/windowhelpers.h"
#include "common/workerrun.h"
#include "inputs/calculatepgthread.h"
#include "inputs/pgsampling.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/runoutputs.h"
#include "stepwise/landexpansion.h"
#include "stepwise/stepresults.h"

namespace orvo::stepwise {

using orvo::connectChecked;

QString pgStepPath(const QString &outputDir, int index) {
  return outputDir + QStringLiteral("/Pg_%1.tif").arg(index);
}

QString extractStepPath(const QString &outputDir, int index) {
  return outputDir + QStringLiteral("/Extract_%1.tif").arg(index);
}

QString stepStartMap(const QString &landUse, const QString &outputDir, int index) {
  // Index 0 gives landUse, and index 2 gives D/Vy_2.tif, which step 1 writes.
  return index == 0 ? landUse : stepMapPath(outputDir, index);
}

QString missingRunInput(bool noLandUse, bool noReference, bool noCaFile, bool noOutput,
                        bool noPgFile) {
  // The first missing input in this fixed order decides the message, and later ones are not
  // reported.
  if (noLandUse) return QStringLiteral("Missing Land-use file!");
  if (noReference) return QStringLiteral("Missing Reference Land-use file!");
  if (noCaFile) return QStringLiteral("Missing CA parameter file!");
  if (noOutput) return QStringLiteral("Missing Output Path!");
  if (noPgFile) return QStringLiteral("Missing Pg parameter file!");
  return QString();
}

QStringList stepInputs(const StepRun &step) {
  // Empty paths, such as an unset constraint raster, stay in the list.
  QStringList inputs{step.landUse, step.reference, step.pg.sampleFile, step.ca.constraintFile};
  inputs += step.pg.drivingData;
  return inputs;
}

QStringList stepOutputs(const QString &outputDir, int index, int iterations) {
  // Step index writes the start map of the next step, Vy_(index + 1).
  QStringList outputs{pgStepPath(outputDir, index), extractStepPath(outputDir, index),
                      stepMapPath(outputDir, index + 1)};
  outputs += orvo::landuse::runOutputPaths(outputDir, iterations);
  return outputs;
}

QString stepInputClash(const QStringList &inputs, const QString &outputDir, int first, int last,
                       int iterations) {
  // Only an output name that something stands at can be an existing input:
  // the others need no comparing, however many steps the run has.
  QStringList standing;
  // exists() follows links, so a link whose target is gone is kept through isSymLink().
  for (int j = first; j <= last; ++j)
    for (const QString &output : stepOutputs(outputDir, j, iterations))
      if (QFileInfo::exists(output) || QFileInfo(output).isSymLink()) standing << output;
  // Every step writes the same D/1.tif..D/N.tif, so a range of steps lists them once per step.
  standing.removeDuplicates();  // the iteration rasters of every step
  const QString clash = orvo::inputAmongOutputs(inputs, standing);
  if (clash.isEmpty()) return clash;
  return QStringLiteral("The input %1 is a file the step-wise simulation writes into %2; "
                        "choose another output directory!")
      .arg(clash, outputDir);
}

bool runStep(const StepRun &step, const StepHooks &hooks) {
  const int j = step.index;
  const QString &dir = step.outputDir;
  const QString start = stepStartMap(step.landUse, dir, j);
  const QString pgPath = pgStepPath(dir, j);
  const QString extractPath = extractStepPath(dir, j);
  const QString nextMap = stepMapPath(dir, j + 1);
  auto fail = [&](const QString &message) {
    // Every failure path logs its line as an error (false) and makes runStep return false.
    if (hooks.log) hooks.log(message, false);
    return false;
  };
  // The program is quitting: what the step wrote so far goes.
  auto interrupted = [&] {
    // Removes all of the step's outputs, iteration rasters included, before reporting the
    // interruption.
    orvo::removeOutputFiles(stepOutputs(dir, j, step.ca.iterations));
    return fail(QStringLiteral("The simulation was interrupted!"));
  };

  if (dir.isEmpty()) return fail(QStringLiteral("Missing Output Path!"));
  // The step removes and writes these files: none of them may be an input of
  // the run.
  const QString clash = stepInputClash(stepInputs(step), dir, j, j, step.ca.iterations);
  // The clash check runs before any removal, so an input is never deleted here.
  if (!clash.isEmpty()) return fail(clash);

  // Growth probability, learnt from the start map or from its expansion
  // towards the reference map.
  QString stale;
  // stale receives the file that could not be removed.
  if (!orvo::removeOutputFiles({pgPath, extractPath, nextMap}, &stale))
    return fail(QStringLiteral("Cannot remove the old file %1!").arg(stale));

  QString pgLandUse = start;
  if (step.extract) {
    // The file is checked as well as the return value, so an extraction that reports success
    // without writing it still fails.
    if (!orvo::extractLandExpansion(hooks.window, start, step.reference, extractPath) ||
        !QFileInfo::exists(extractPath))
      return fail(QStringLiteral("The land expansion of step %1 was not written!").arg(j + 1));
    pgLandUse = extractPath;
  }

  switch (runPgPhase(pgLandUse, step.pg, pgPath, hooks)) {
    case PhaseEnd::Done: break;
    case PhaseEnd::Interrupted: return interrupted();
    case PhaseEnd::Failed:
      return fail(QStringLiteral("The growth probability of step %1 was not written!").arg(j + 1));
  }

  // Land-use CA from the same start map.
  switch (runCaPhase(start, step.reference, pgPath, dir, step.ca, hooks)) {
    case PhaseEnd::Done: break;
    case PhaseEnd::Interrupted: return interrupted();
    case PhaseEnd::Failed:
      return fail(QStringLiteral("The land-use CA of step %1 failed!").arg(j + 1));
  }
  // Vy_(j+1).tif comes from the caFinished hook rather than the CA worker, so its absence is
  // checked here.
  if (!QFileInfo::exists(nextMap))
    return fail(QStringLiteral("The result map of step %1 was not written: %2").arg(j + 1).arg(nextMap));
  return true;
}

PhaseEnd runPgPhase(const QString &landUse, const PgStepSettings &pg, const QString &pgPath,
                    const StepHooks &hooks) {
  // The file is removed again so that the phase also works when called on its own; a file that
  // cannot be removed fails before any worker starts.
  if (!orvo::removeOutputFile(pgPath)) return PhaseEnd::Failed;
  // The worker is parented to the window.
  auto *pgWorker = new calculatePgThread(hooks.window);
  pgWorker->setParameters(landUse, pg.drivingData, pg.learner, orvo::pg::ListedSampling, 1.0,
                          pg.sampleFile, pgPath, pg.decisionTrees, pg.hiddenLayer,
                          pg.runningTimes);
  bool pgWritten = false;
  if (hooks.log)
    connectChecked(pgWorker, &calculatePgThread::sig_log, hooks.window,
                   [log = hooks.log](QString text, bool ok) { log(text, ok); });
  // The QString overload marks the file as written, and the wait below ends on the argument-less
  // overload.
  connectChecked(pgWorker, qOverload<QString>(&calculatePgThread::sig_finished), hooks.window,
                 [&pgWritten](QString) { pgWritten = true; });
  if (hooks.preparePg) hooks.preparePg(*pgWorker);
  if (!orvo::runWorkerAndWait(pgWorker, hooks.window, qOverload<>(&calculatePgThread::sig_finished)))
    return PhaseEnd::Interrupted;
  // Done needs both the worker's report and the file on disk.
  return pgWritten && QFileInfo::exists(pgPath) ? PhaseEnd::Done : PhaseEnd::Failed;
}

PhaseEnd runCaPhase(const QString &start, const QString &reference, const QString &pgPath,
                    const QString &outputDir, const CaStepSettings &ca, const StepHooks &hooks) {
  // Registered so that the QVector<double> series can travel in queued signals from the worker.
  qRegisterMetaType<QVector<double>>("QVector<double>");
  auto *caWorker = new moskModelThread(hooks.window);
  bool caSucceeded = false;
  // A failed run calls neither caFinished nor, through caSucceeded, the accuracy hook.
  connectChecked(caWorker, &moskModelThread::sig_finished, hooks.window,
                 [&caSucceeded, caWorker, finished = hooks.caFinished] {
                   // The worker has stored its outcome before it signals.
                   caSucceeded = caWorker->runSucceeded();
                   if (caSucceeded && finished) finished();
                 });
  if (hooks.accuracy)
    connectChecked(caWorker, &moskModelThread::sig_accurary, hooks.window,
                   [&caSucceeded, accuracy = hooks.accuracy](
                       QVector<double> fom, QVector<double> pa, QVector<double> ua) {
                     // A series is forwarded only once a successful finish has been handled, and
                     // one arriving earlier is dropped.
                     if (caSucceeded) accuracy(fom, pa, ua);
                   });
  if (hooks.log)
    connectChecked(caWorker, &moskModelThread::sig_log, hooks.window,
                   [log = hooks.log](QString text, bool ok) { log(text, ok); });
  caWorker->setFilePaths(start, reference, pgPath, ca.constraintFile, outputDir);
  caWorker->setCAParas(ca.neighborSize, ca.neighborWeights, ca.dkWeights, ca.seedWeights,
                       ca.iterations, ca.patchGenerate, ca.stepSize);
  caWorker->setScheme(ca.codes, ca.names, ca.colors);
  caWorker->setDemandAndRestraint(ca.demand, ca.restraints);
  // prepareCa sees the worker with every setting in place, before it starts.
  if (hooks.prepareCa) hooks.prepareCa(*caWorker);
  if (!orvo::runWorkerAndWait(caWorker, hooks.window, &moskModelThread::sig_finished))
    return PhaseEnd::Interrupted;
  return caSucceeded ? PhaseEnd::Done : PhaseEnd::Failed;
}

}  // namespace orvo::stepwise
