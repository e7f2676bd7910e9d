/*
 * Runs one growth-probability estimation off the window's thread. setParameters stores the
 * settings. run() then calls loadData, which checks for an output clash, reads the rasters, builds
 * training cells through buildSamples, checks the learner settings, probes the output folder and
 * drops non-finite samples. After that, estimate trains on the data and writePgData writes the
 * grids. The member data carries the loaded grids and samples from loading to training to writing,
 * and is reset when run() ends. Failures are reported as a sig_log line with ok false, followed by
 * sig_finished(), which the waiting window treats as the end of the run.
 */
#include "inputs/calculatepgthread.h"

#include <exception>
#include <new>

#include <QFile>
#include <QFileInfo>

#include <dataanalysis.h>

#include "common/filepaths.h"
#include "common/outputfiles.h"

using namespace orvo::pg;

calculatePgThread::calculatePgThread(QObject *parent) : QThread(parent) {}

void calculatePgThread::setParameters(QString landUse_, QStringList drivingData_, int learner_,
                                      int samplingMode_, double samplingRate_,
                                      QString sampleFile_, QString pgOutput_, int decisionTrees_,
                                      int hiddenLayer_, int runningTimes_) {
  landUse = landUse_;
  drivingData = drivingData_;
  learner = learner_;
  samplingMode = samplingMode_;
  samplingRate = samplingRate_;
  sampleFile = sampleFile_;
  pgOutput = pgOutput_;
  decisionTrees = decisionTrees_;
  hiddenLayer = hiddenLayer_;
  runningTimes = runningTimes_;
}

// Logs message as a failure and emits sig_finished() so the waiting window stops. It returns false
// so that callers can end with "return fail(...)".
bool calculatePgThread::fail(const QString &message) {
  emit sig_log(message, false);
  emit sig_finished();
  return false;
}

QString calculatePgThread::outputClash() const {
  QStringList outputs{pgOutput};
  // Polygon sampling writes its mask file during loading, so that path must not replace an input
  // either.
  if (samplingMode == PolygonSampling) outputs << polygonMaskPath();
  return orvo::inputReplacedMessage(QStringList{landUse, sampleFile} + drivingData, outputs);
}

QString calculatePgThread::polygonMaskPath() { return QStringLiteral("../sample.tif"); }

bool calculatePgThread::loadData() {
  // Forwards the library's progress and error lines to the window through sig_log.
  const Log log = [this](const QString &text, bool ok) { emit sig_log(text, ok); };
  // A written output replaces the file of its name: were that an input (or a
  // part of the sample shapefile), it would be lost.
  const QString clash = outputClash();
  if (!clash.isEmpty()) return fail(clash);
  emit sig_log(QStringLiteral("read land use data"), true);
  // Starts from an empty PgData so that nothing from an earlier run's grids or samples is mixed
  // in.
  data = PgData();
  // readLandUse reports its own reason through log, so only sig_finished() is emitted here.
  if (!readLandUse(landUse, data, log)) {
    emit sig_finished();
    return false;
  }
  if (drivingData.isEmpty()) return fail(QStringLiteral("no driving data"));
  if (!readDrivingData(drivingData, data, log)) {
    emit sig_finished();
    return false;
  }
  // buildSamples has already logged and emitted sig_finished() when it returns false.
  if (!buildSamples()) return false;

  if (learner == RandomForest && decisionTrees < 1)
    return fail(QStringLiteral("RF model construct anomalies"));
  if (learner == NeuralNetwork && (hiddenLayer < 1 || runningTimes < 1))
    return fail(QStringLiteral("NN model construct anomalies"));
  if (pgOutput.isEmpty()) return fail(QStringLiteral("output Pg path anomalies"));
  // The output's folder must take a file before anything is trained.
  const QString probe = orvo::reserveTemporarySibling(pgOutput);
  if (probe.isEmpty())
    return fail(QStringLiteral("save Pg failed: the folder \"%1\" cannot be written")
                    .arg(QFileInfo(pgOutput).absolutePath()));
  QFile::remove(probe);

  // The learners refuse values that are not finite and empty data sets.
  const qint64 dropped = dropNonFiniteSamples(data);
  if (dropped > 0)
    emit sig_log(QStringLiteral("%1 training samples with a driving value that is not finite "
                                "were left out")
                     .arg(dropped),
                 true);
  if (data.samples.empty()) return fail(QStringLiteral("no training sample"));
  emit sig_log(QStringLiteral("training sample initialization completed"), true);
  return true;
}

// Fills data.samples according to samplingMode. It returns false only after fail(). A mode outside
// the four known ones returns true with no samples, which loadData then refuses as "no training
// sample".
bool calculatePgThread::buildSamples() {
  data.samples.clear();
  if (samplingMode == PolygonSampling) {
    // 3 is the polygon kind; a point, line or unreadable shapefile is refused here.
    if (checkSampleShapefile(sampleFile) != 3)
      return fail(QStringLiteral("manual sampling reference file not set"));
    data.samples = sampleByPolygons(sampleFile, landUse, polygonMaskPath());
    if (data.samples.empty())
      return fail(QStringLiteral("manual sampling reference file may be an error"));
    return true;
  }
  if (samplingMode == ListedSampling) {
    qint64 skipped = 0;
    // The raster size is passed so that cells outside the land-use raster are counted in skipped
    // instead of kept. An empty result is caught later by loadData.
    data.samples = readSampleCsv(sampleFile, data.width, data.height, &skipped);
    if (skipped > 0)
      emit sig_log(QStringLiteral("%1 sample lines were skipped: fewer than two fields, or a cell "
                                  "outside the land-use raster")
                       .arg(skipped),
                   true);
    return true;
  }
  // The rate must lie in (0, 1]. A NaN rate fails too, because every comparison with it is false.
  // The window's default of 300/1000 gives 0.3, which passes.
  if (!(samplingRate > 0.0 && samplingRate <= 1.0))
    return fail(QStringLiteral("sampling rate anomalies"));
  if (samplingMode != UniformSampling && samplingMode != RandomSampling) return true;

  const std::vector<qint64> cells =
      samplingMode == UniformSampling
          ? uniformSample(data.landUse, data.noData, samplingRate)
          : randomSample(data.landUse, data.noData, samplingRate,
                         indexSource ? indexSource : randomDeviceIndexSource());
  data.samples.reserve(cells.size());
  // Each drawn index is row-major over the land-use raster and is split by its width. With width
  // 100, index 250 gives quotient 2 and remainder 50.
  for (const qint64 cell : cells)
    data.samples.push_back({int(cell / data.width), int(cell % data.width)});
  return true;
}

int calculatePgThread::checkSampleShapefile(QString shapefile) {
  return sampleGeometryKind(shapefile);
}

std::vector<SampleCell> calculatePgThread::sampleByPolygons(QString shapefile, QString landUse_,
                                                           QString maskPath) {
  std::vector<SampleCell> cells;
  if (!samplePolygons(shapefile, landUse_, maskPath, cells)) {
    fail(QStringLiteral("sampling failed"));
    return {};
  }
  return cells;
}

// With no grid there is nothing to write, and the run ends without a path.
void calculatePgThread::writePgData() {
  if (data.pgGrids.empty()) {
    emit sig_finished();
    return;
  }
  const bool written =
      writePgRaster(data, landUse, pgOutput, [this] { return isInterruptionRequested(); });
  if (!written) {
    // A stopped write has removed its file; the window says the run was
    // interrupted.
    if (isInterruptionRequested()) emit sig_finished();
    else fail(QStringLiteral("save Pg failed"));
    return;
  }
  // The path is sent before the plain end signal, so the window has the output before it stops
  // waiting.
  emit sig_finished(pgOutput);
  emit sig_finished();
}

void calculatePgThread::run() {
  const Log log = [this](const QString &text, bool ok) { emit sig_log(text, ok); };
  QString failure;
  try {
    if (loadData()) {
      // An unknown learner code is only logged; estimate is still called with it.
      if (learner != RandomForest && learner != NeuralNetwork)
        emit sig_log(QStringLiteral("unknown overall probability mining model %1").arg(learner),
                     false);
      LearnerSettings settings;
      settings.learner = learner;
      settings.decisionTrees = decisionTrees;
      settings.subsampleRatio = subsampleRatio;
      settings.hiddenLayer = hiddenLayer;
      settings.runningTimes = runningTimes;
      settings.drivingData = drivingData;
      // The copy carries the test seams (forest seed and thread count) into this run.
      RunOptions run = options;
      // A stop request (the program quitting) ends the run between classes
      // and between row blocks, without a file.
      run.stopRequested = [this] { return isInterruptionRequested(); };
      // A stop request or a failed estimate ends the run with sig_finished() and no file.
      if (!isInterruptionRequested() && estimate(data, settings, run, log)) {
        // Only the probability grids are needed from here on.
        data.drivingGrids = {};
        data.landUse = {};
        writePgData();
      } else {
        emit sig_finished();
      }
    }
  } catch (const alglib::ap_error &e) {
    failure = QString::fromStdString(e.msg);
  } catch (const std::bad_alloc &) {
    failure = QStringLiteral("not enough memory");
  } catch (const std::exception &e) {
    failure = QString::fromUtf8(e.what());
  } catch (...) {
    failure = QStringLiteral("unknown error");
  }
  // Frees the grids whatever the outcome, so pgData() holds none after the run.
  data = PgData();
  // failure is set only in a catch branch, so a normal run skips this.
  if (!failure.isNull()) fail(QStringLiteral("overall probability mining failed: %1").arg(failure));
}
