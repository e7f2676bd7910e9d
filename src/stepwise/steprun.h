#pragma once
// One step of a step-wise land-use run, shared by the windows that simulate
// in steps (step-wise, stage-wise and multi-model).
//
// Step j (0-based) writes into the output directory D:
//   D/Extract_j.tif  the land expansion from the step's start map towards the
//                    reference map (only when extraction is on);
//   D/Pg_j.tif       the growth probability learnt from the start map, or from
//                    the land expansion when extraction is on;
//   D/1.tif..D/N.tif the land-use CA's iteration rasters (overwritten by every
//                    step);
//   D/Vy_(j+1).tif   the copy of D/N.tif that starts step j + 1, made by the
//                    caller's caFinished hook (the window's showResults).
// Step 0 starts from the land-use input, step j >= 1 from D/Vy_j.tif.
//
// Each phase removes its target file first and checks that it was written,
// so a step never goes on from a file an earlier run left behind. Each worker
// runs in a local event loop (orvo::runWorkerAndWait): the window is disabled
// during the phase, and the calls the worker queued for it (log lines, the
// result hooks) have all run before the next phase starts.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

class QWidget;
class calculatePgThread;
class moskModelThread;

namespace orvo::stepwise {

// D/Pg_%1.tif and D/Extract_%1.tif of step index (0-based).
QString pgStepPath(const QString &outputDir, int index);
QString extractStepPath(const QString &outputDir, int index);
// The start map of step index: landUse for step 0, D/Vy_index.tif after it.
QString stepStartMap(const QString &landUse, const QString &outputDir, int index);

// Growth-probability settings of a step; the worker always samples the cells
// listed in sampleFile, at rate 1.0.
struct PgStepSettings {
  QStringList drivingData;
  int learner = 0;
  QString sampleFile;
  int decisionTrees = 80;
  int hiddenLayer = 1;
  int runningTimes = 5;
};

// Land-use CA settings of a step.
struct CaStepSettings {
  int neighborSize = 3;
  QVector<double> neighborWeights, dkWeights, seedWeights;
  int iterations = 10;  // "Internal Iterations"
  double patchGenerate = 0.9;
  int stepSize = 400;
  QVector<int> codes;
  QVector<QString> names;
  QVector<QColor> colors;
  QVector<int> demand;
  QVector<QPoint> restraints;
  QString constraintFile;  // empty: no constraint raster
};

struct StepRun {
  int index = 0;       // j
  QString landUse;     // the run's land-use input: step 0's start map
  QString reference;   // target of every extraction and of the CA's scoring
  QString outputDir;   // D
  bool extract = false;
  PgStepSettings pg;
  CaStepSettings ca;
};

// What the step hands back to its window. Every hook runs in the GUI thread,
// before runStep returns.
struct StepHooks {
  // Disabled during each phase; parent of both workers and of the
  // extraction's message boxes; the receiver of the workers' queued calls.
  QWidget *window = nullptr;
  std::function<void(const QString &, bool)> log;  // the window's outputLog
  // After a land-use CA run that wrote every iteration (showResults); it must
  // write D/Vy_(j+1).tif.
  std::function<void()> caFinished;
  // The CA worker's accuracy series of that run (getAccuracys).
  std::function<void(QVector<double>, QVector<double>, QVector<double>)> accuracy;
  // Called on each worker after its settings are set, before it starts.
  std::function<void(calculatePgThread &)> preparePg;
  std::function<void(moskModelThread &)> prepareCa;
};

// How a worker phase ended.
enum class PhaseEnd {
  Done,         // the worker ran and its output is there
  Failed,       // the worker ended without its output (it logged why)
  Interrupted,  // the application is quitting: start nothing more
};

// The growth-probability phase: removes pgPath, runs calculatePgThread on
// landUse (listed sampling, rate 1.0) and waits for it. Done when the worker
// reported pgPath written and the file is there. Failed without a line of its
// own also when the old file cannot be removed.
PhaseEnd runPgPhase(const QString &landUse, const PgStepSettings &pg, const QString &pgPath,
                    const StepHooks &hooks);

// The land-use CA phase: runs moskModelThread from start into outputDir and
// waits for it. Done when runSucceeded(); hooks.caFinished and
// hooks.accuracy run only after a successful run. The caller removes the
// old iteration rasters first.
PhaseEnd runCaPhase(const QString &start, const QString &reference, const QString &pgPath,
                    const QString &outputDir, const CaStepSettings &ca, const StepHooks &hooks);

// The files a step reads: its land-use input, the reference map, the sample
// CSV, the constraint raster and the driving rasters.
QStringList stepInputs(const StepRun &step);

// The files step index writes into outputDir with iterations CA iterations:
// D/Pg_j.tif, D/Extract_j.tif, D/Vy_(j+1).tif and D/1.tif..D/N.tif.
QStringList stepOutputs(const QString &outputDir, int index, int iterations);

// The red line of a run when one of inputs (empty entries and files that do
// not exist skipped) is a file that steps first to last (inclusive) write
// into outputDir; empty when none is.
QString stepInputClash(const QStringList &inputs, const QString &outputDir, int first, int last,
                       int iterations);

// Runs the growth-probability phase, the optional extraction and the
// land-use CA phase of step.index. True when the step wrote D/Pg_j.tif (and
// D/Extract_j.tif when extracting), the CA run succeeded and D/Vy_(j+1).tif
// exists. Otherwise false after one red line of its own (the workers and
// boxes may have reported the cause before), and no later phase has started;
// an input among the step's own outputs (stepInputClash) ends it before
// anything is removed.
// When the program quits during a worker phase, the worker is asked to stop,
// the files the step writes are removed and the line is "The simulation was
// interrupted!".
bool runStep(const StepRun &step, const StepHooks &hooks);

// The hooks of a step-wise window: its outputLog, showResults and
// getAccuracys slots and its two worker preparers (preparePgWorker,
// prepareCaWorker).
template <typename Window>
StepHooks windowStepHooks(Window *window) {
  StepHooks hooks;
  hooks.window = window;
  hooks.log = [window](const QString &text, bool ok) { window->outputLog(text, ok); };
  hooks.caFinished = [window] { window->showResults(); };
  hooks.accuracy = [window](QVector<double> fom, QVector<double> pa, QVector<double> ua) {
    window->getAccuracys(fom, pa, ua);
  };
  hooks.preparePg = window->preparePgWorker;
  hooks.prepareCa = window->prepareCaWorker;
  return hooks;
}

// The red line of the first input a step-wise run lacks, tested in this
// order: land-use raster, reference raster, CA parameter file, output
// directory, growth-probability parameter file. Empty when none is missing.
QString missingRunInput(bool noLandUse, bool noReference, bool noCaFile, bool noOutput,
                        bool noPgFile);

}  // namespace orvo::stepwise
