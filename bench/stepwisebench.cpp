// Times a step-wise run on the sample county in the step-wise window, with the
// model files of data/sample/write-model-files: the whole run, the time inside
// the two workers (each worker thread from its start to its end) and the rest,
// the window's own work between the workers (land expansion, the copy to the
// next start map, the scoring of every iteration, the class counts and the
// display) together with starting and joining the threads. After the run the
// pieces of that rest are timed once more on their own with the same engines.
//
//   stepwisebench [--rounds R] [--iterations N] [--extract] [--data DIR]
//
// The model files go to /tmp/orvo-stepwisebench/model (--data DIR), the step
// files to its stepwise_output folder.
#include <qgsapplication.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "accuracy/landuseaccuracy.h"
#include "common/gdalutil.h"
#include "common/workerthreads.h"
#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/resultdisplay.h"
#include "landuse_ca/runoutputs.h"
#include "samplemodelfiles.h"
#include "stepwise/landexpansion.h"
#include "stepwise/landusecopy.h"
#include "stepwise/moskbystepwisemodel.h"
#include "stepwise/stepresults.h"

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Time inside the worker threads of the run, and the start and end of each
// one, in the order they ran.
struct WorkerTimes {
  double pg = 0, ca = 0;
  int pgRuns = 0, caRuns = 0;
  Clock::time_point started;
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
  void end(double &sum, int &runs) {
    const Clock::time_point now = Clock::now();
    sum += seconds(now - started);
    ++runs;
    spans.emplace_back(started, now);
  }
};

// Seconds one call of f takes.
template <typename F> double timed(F &&f) {
  QElapsedTimer t;
  t.start();
  f();
  return t.nsecsElapsed() / 1e9;
}

int run(int rounds, int iterations, bool extract, const QString &dataDir) {
  const QString models = dataDir + "/model";
  QString error;
  if (orvo::sample::writeModelFiles(QStringLiteral(ORVO_SAMPLE_DIR), models, &error).isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  // The written project file, as a user drops it on the window.
  moskByStepWiseModel w;
  w.importParameterFile(models + "/" + orvo::sample::kStepProjectFile);
  w.form().spinBoxRounds->setValue(rounds);
  w.form().spinBoxInternal->setValue(iterations);
  w.form().checkBoxExpansion->setChecked(extract);
  const QString out = w.qstrOutputPath;
  const QString start = w.qstrLandUseFile;
  const QString reference = w.qstrReferenceFile;

  WorkerTimes times;
  // Direct connections: both signals come from the worker's own thread.
  w.preparePgWorker = [&times](calculatePgThread &t) {
    QObject::connect(&t, &QThread::started, [&times] { times.started = Clock::now(); });
    QObject::connect(&t, &QThread::finished, [&times] { times.end(times.pg, times.pgRuns); });
  };
  w.prepareCaWorker = [&times](moskModelThread &t) {
    QObject::connect(&t, &QThread::started, [&times] { times.started = Clock::now(); });
    QObject::connect(&t, &QThread::finished, [&times] { times.end(times.ca, times.caRuns); });
  };

  const Clock::time_point runStart = Clock::now();
  w.runModel();
  const Clock::time_point runEnd = Clock::now();
  const double total = seconds(runEnd - runStart);
  const QString last = orvo::stepwise::stepMapPath(out, rounds);
  if (times.caRuns != rounds || !QFile::exists(last) || w.vFoMSeries.size() != rounds * iterations) {
    std::fprintf(stderr, "the run did not finish: %d of %d steps\n", times.caRuns, rounds);
    return 1;
  }
  const double outside = total - times.pg - times.ca;
  std::printf("step-wise run on the sample county (320 x 240), R = %d, N = %d, extraction %s\n",
              rounds, iterations, extract ? "on" : "off");
  std::printf("  total                      %8.3f s\n", total);
  std::printf("  growth-probability workers %8.3f s (%d runs)\n", times.pg, times.pgRuns);
  std::printf("  land-use CA workers        %8.3f s (%d runs)\n", times.ca, times.caRuns);
  std::printf("  outside the workers        %8.3f s (%.1f %% of the total)\n", outside,
              100.0 * outside / total);
  // Before the first worker: the parameter files and the input checks; between
  // two workers: extraction, copy and scoring of a step; after the last: its
  // copy, scoring, class counts and the display.
  double between = 0;
  for (size_t k = 1; k < times.spans.size(); ++k)
    between += seconds(times.spans[k].first - times.spans[k - 1].second);
  std::printf("    before the first worker %.3f s, between workers %.3f s, after the last %.3f s\n",
              seconds(times.spans.front().first - runStart), between,
              seconds(runEnd - times.spans.back().second));

  // The pieces of the window's own work, once more on their own.
  const QString scratch = dataDir + "/scratch.tif";
  double expansion = 0;
  if (extract)
    expansion = rounds * timed([&] {
                  orvo::extractLandExpansion(nullptr, last, reference, scratch);
                });
  const double copy = rounds * timed([&] {
                        orvo::copyLandUseData(orvo::landuse::iterationRasterPath(out, iterations),
                                              scratch);
                      });
  const double scoring = rounds * timed([&] {
                           for (int i = 1; i <= iterations; ++i)
                             orvo::landUseAccuracy(start,
                                                   orvo::landuse::iterationRasterPath(out, i),
                                                   reference);
                         });
  const double counts = timed([&] {
    QVector<int> row;
    for (int k = 1; k <= rounds; ++k)
      orvo::landuse::countClassCells(orvo::stepwise::stepMapPath(out, k), w.vCodes, &row);
  });
  std::printf("  of which, timed alone: land expansion %.3f s, copies %.3f s, scoring %.3f s, "
              "class counts %.3f s\n",
              expansion, copy, scoring, counts);
  QFile::remove(scratch);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  int rounds = 3, iterations = 5;
  bool extract = false;
  QString dataDir = QStringLiteral("/tmp/orvo-stepwisebench");
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--rounds") && i + 1 < argc) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--iterations") && i + 1 < argc) iterations = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--extract")) extract = true;
    else if (!std::strcmp(argv[i], "--data") && i + 1 < argc) dataDir = QString::fromLocal8Bit(argv[++i]);
    else {
      std::fprintf(stderr, "usage: %s [--rounds R] [--iterations N] [--extract] [--data DIR]\n",
                   argv[0]);
      return 2;
    }
  }
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  orvo::initResources();
  int code = 0;
  {
    QgsApplication app(argc, argv, true);
    QgsApplication::setPrefixPath(QStringLiteral("/usr"), true);
    QgsApplication::initQgis();
    orvo::setupGdal();
    code = run(rounds, iterations, extract, dataDir);
    orvo::waitForWorkerThreads();
    QgsApplication::exitQgis();
  }
  return code;
}
