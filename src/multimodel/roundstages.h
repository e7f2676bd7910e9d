#pragma once
// The stages of a multi-model run: every round runs each model's stage in
// table order, writing the files roundfiles.h names.
//
// A land-use stage: land expansion from the model's current map (its start
// map in round 1, its previous round result after) to its reference map,
// growth probability on the expansion, the land-use CA from the current map,
// the accuracy of every iteration against the start map, the round copy.
// A density stage: growth probability on its state raster, the density CA
// from its start density, the round copy.
// From the second round on every stage first writes the coupling rasters of
// the round; every stage removes the files it writes before it starts.
//
// Each worker runs in a local event loop (orvo::runWorkerAndWait) over the
// hooks' window, so the calls the workers queue for it have all run before
// the next phase starts.

#include <QString>
#include <QVector>
#include <functional>

#include "stepwise/steprun.h"

class densityCAThread;
class multiCAModelParas;

namespace orvo::multimodel {

// How a stage, or a run of rounds, ended.
enum class StageEnd {
  Done,
  Failed,       // one red line said which stage and why
  Interrupted,  // the application is quitting: nothing more was started
};

// What the stages hand back to whoever drives them; every hook runs in the
// GUI thread.
struct RoundHooks {
  // window (required): disabled during each worker, parent of the workers and
  // of the land-expansion and scoring boxes, receiver of the workers' queued
  // calls; log: every line (text, ok); preparePg and prepareCa: called on
  // each worker after its settings are set. caFinished and accuracy are not
  // used: the stages score the land-use iterations themselves.
  stepwise::StepHooks step;
  std::function<void(densityCAThread &)> prepareDensity;
  // Before the stage of model in round (both 0-based) starts.
  std::function<void(int round, int model)> stageStarting;
  // The scores of one land-use iteration raster of model; NaN where the map
  // could not be scored (its box has been shown).
  std::function<void(int model, double fom, double pa, double ua)> landUseScores;
  // The error series the density CA of model sent.
  std::function<void(int model, QVector<double> mape, QVector<double> rmse)> densityScores;
};

// The run: its models in table order (the records are not changed).
struct RoundPlan {
  QString outputDir;
  int rounds = 0;
  int iterations = 0;  // N, "Internal Iterations"
  QVector<const multiCAModelParas *> models;
};

// Removes every file of the run (runFiles) so that no file of an earlier run
// stands in for one this run did not write, then runs the rounds. Each stage
// is announced with "Iteration <round> of Model <model>..." and gets its round
// directory. A failure ends the run after its red line; an interrupted run
// removes what the interrupted stage wrote and ends with "The simulation was
// interrupted!".
StageEnd runRounds(const RoundPlan &plan, const RoundHooks &hooks);

}  // namespace orvo::multimodel
