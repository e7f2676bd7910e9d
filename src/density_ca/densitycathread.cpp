/*
 * A QThread worker for three jobs chosen by nRunMode: urban-centre search, weighted urban-centre
 * search and density simulation. From the window's thread, setters and the read* calls store
 * parameters and load grids into members before start; run then dispatches through runJob, catches
 * exceptions and frees the grids. At the end it emits sig_simulationEnd (simulation only),
 * sig_finished, then sig_acc. Loads report through logLoadFailure. Saves map an OutputKind to a
 * grid, type and cell rule, log the outcome and record each saved path in vWrittenFiles.
 * adfGeoTransform is shared: the state and growth-probability loads both overwrite it, and
 * addUrbanCenter reads it.
 */
#include "density_ca/densitycathread.h"

#include <QMetaType>
#include <exception>

#include <ap.h>

#include "common/logformat.h"
#include "density_ca/urbancenters.h"

using orvo::density::LoadStatus;
using orvo::density::WriteStatus;

densityCAThread::densityCAThread(QObject *parent) : QThread(parent) {
  // Registered so that these types can travel through queued connections to the window's thread.
  qRegisterMetaType<QVector<double>>("QVector<double>");
  qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
  qRegisterMetaType<densityCAThread::SimulationEnd>();
  // The default random source; setRandomSource replaces it and must be called before start.
  randomSource = std::make_shared<orvo::density::CRandSequence>();
}

densityCAThread::~densityCAThread() = default;

void densityCAThread::setRandomSource(std::shared_ptr<orvo::density::RandomSource> source) {
  randomSource = std::move(source);
}

void densityCAThread::setInputData(QString path, int mode) {
  qstrInputPath = path;
  nRunMode = mode;
}

void densityCAThread::setIterationRounds(int rounds) { nIterations = rounds; }

void densityCAThread::setNeighborhoodSize(int size) { nNeighborhood = size; }

void densityCAThread::setProbabilityParas(double windowSize, double defaultMaxDensity) {
  dProbabilityWindow = windowSize;
  dDefaultMaxDensity = defaultMaxDensity;
}

void densityCAThread::setCellRadius(double radius) { dCellRadius = radius; }

void densityCAThread::setOutputDir(QString dir) { qstrOutputDir = dir; }

void densityCAThread::setReferenceData(QString path) { qstrReferencePath = path; }

void densityCAThread::setAttenuationParas(double, double attenuation) {
  dAttenuation = attenuation;
}

void densityCAThread::setCenterNumber(int k) { nCenters = k; }

void densityCAThread::setCenterSearchParas(double densityThreshold, int searchRadius) {
  dDensityThreshold = densityThreshold;
  nSearchRadius = searchRadius;
}

void densityCAThread::addUrbanCenter(double x, double y, double density) {
  UrbanCenter center;
  center.mapX = x;
  center.mapY = y;
  center.density = density;
  // The id is the count before appending, so centres are numbered 0, 1, 2 in the order added.
  center.id = vUrbanCenters.size();
  // The cell uses whichever geotransform adfGeoTransform holds at this moment, so the raster it
  // should come from must be read first.
  center.cell = orvo::density::mapToCell(adfGeoTransform, x, y);
  vUrbanCenters.append(center);
}

void densityCAThread::writeLog(const QString &line, bool send, bool ok) {
  // The last line is always kept in qstrLog; it reaches the window only when send is true.
  qstrLog = line;
  if (send) emit sig_log(line, ok);
}

void densityCAThread::logLoadFailure(LoadStatus status, const QString &path) {
  switch (status) {
    // Loaded logs nothing. ReadFailed and TooLarge are always sent and flagged as failures.
    case LoadStatus::Loaded:
      break;
    case LoadStatus::CannotOpen:
      writeLog(orvo::workerPrefix() + QStringLiteral("open %1 failed.").arg(path));
      break;
    case LoadStatus::NoGeoTransform:
      writeLog(orvo::workerPrefix() +
               QStringLiteral("get affine transformation parameters failed."));
      break;
    case LoadStatus::ReadFailed:
      writeLog(orvo::workerPrefix() + QStringLiteral("read %1 failed.").arg(path), true, false);
      break;
    case LoadStatus::TooLarge:
      writeLog(orvo::workerPrefix() + QStringLiteral("%1 is too large to be read.").arg(path), true,
               false);
      break;
  }
}

void densityCAThread::logWrite(WriteStatus status, const QString &outputPath,
                               const QString &sourcePath, const QString &notSaved,
                               const QString &saved) {
  switch (status) {
    case WriteStatus::Saved:
      // The contains check keeps a path listed once when it is saved again.
      if (!vWrittenFiles.contains(outputPath)) vWrittenFiles << outputPath;
      writeLog(orvo::workerPrefix() + saved.arg(outputPath));
      return;
    case WriteStatus::CannotOpenSource:
      // A source problem first logs the source's own failure, then falls through to the notSaved
      // line.
      logLoadFailure(LoadStatus::CannotOpen, sourcePath);
      break;
    case WriteStatus::NoGeoTransform:
      logLoadFailure(LoadStatus::NoGeoTransform, sourcePath);
      break;
    case WriteStatus::NotSaved:
      break;
  }
  writeLog(orvo::workerPrefix() + notSaved);
}

void densityCAThread::readDensityStateData(QString path) {
  try {
    logLoadFailure(orvo::density::loadStateGrid(path, mState, mConstraint, adfGeoTransform), path);
    // This copy is taken even when the load failed, in which case it holds adfGeoTransform's
    // earlier value.
    densityGeoTransform = adfGeoTransform;
  } catch (const std::exception &e) {
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("reading %1 stopped: %2").arg(path, QString::fromLocal8Bit(e.what())),
             true, false);
  }
}

void densityCAThread::readOriginalDensityData(QString path) {
  qstrDensityPath = path;
  try {
    // The initial density starts as a copy of mState, so readDensityStateData must run first;
    // runModel calls them in that order.
    logLoadFailure(
        orvo::density::loadInitialDensity(path, mState, mInitialDensity, nullptr, &densityGeoTransform),
        path);
  } catch (const std::exception &e) {
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("reading %1 stopped: %2").arg(path, QString::fromLocal8Bit(e.what())),
             true, false);
  }
}

void densityCAThread::readPgData(QString path) {
  qstrPgPath = path;
  try {
    // This overwrites adfGeoTransform, which held the state raster's geotransform.
    logLoadFailure(orvo::density::loadPgGrids(path, vPgGrids, adfGeoTransform), path);
  } catch (const std::exception &e) {
    // An exception can come partway through the bands, so the grids are cleared here as well.
    vPgGrids.clear();
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("reading %1 stopped: %2").arg(path, QString::fromLocal8Bit(e.what())),
             true, false);
  }
}

orvo::density::WriteStatus densityCAThread::writeOutput(OutputKind kind, const QString &outputPath,
                                                       const QString &sourcePath) const {
  // The neighbourhood-effect and change-probability grids are written as Float32 with every cell.
  // UrbanDensity falls through to the Float64 write, where negative cells become -1.
  switch (kind) {
    case OutputKind::NeighborhoodEffect:
      return orvo::density::writeGrid(mNeighborhoodEffect, outputPath, sourcePath, GDT_Float32,
                                      orvo::density::CellRule::Every);
    case OutputKind::ChangeProbability:
      return orvo::density::writeGrid(mChangeProbability, outputPath, sourcePath, GDT_Float32,
                                      orvo::density::CellRule::Every);
    case OutputKind::UrbanDensity:
      break;
  }
  return orvo::density::writeGrid(mSimulatedDensity, outputPath, sourcePath, GDT_Float64,
                                  orvo::density::CellRule::NonNegative);
}

void densityCAThread::logOutput(OutputKind kind, WriteStatus status, const QString &outputPath,
                                const QString &sourcePath) {
  switch (kind) {
    case OutputKind::NeighborhoodEffect:
      return logWrite(status, outputPath, sourcePath,
                      QStringLiteral("fail to save neighborhood effect file."),
                      QStringLiteral("neighborhood effect file has been saved to \"%1\"."));
    case OutputKind::ChangeProbability:
      return logWrite(status, outputPath, sourcePath,
                      QStringLiteral("fail to save change probability file."),
                      QStringLiteral("change probability file has been saved to \"%1\"."));
    case OutputKind::UrbanDensity:
      break;
  }
  logWrite(status, outputPath, sourcePath, QStringLiteral("fail to save urban density file."),
           QStringLiteral("urban density file has been saved to \"%1\"."));
}

void densityCAThread::saveNeighborhoodEffect(QString outputPath, QString sourcePath) {
  const OutputKind kind = OutputKind::NeighborhoodEffect;
  logOutput(kind, writeOutput(kind, outputPath, sourcePath), outputPath, sourcePath);
}

void densityCAThread::saveChangeProbability(QString outputPath, QString sourcePath) {
  const OutputKind kind = OutputKind::ChangeProbability;
  logOutput(kind, writeOutput(kind, outputPath, sourcePath), outputPath, sourcePath);
}

void densityCAThread::saveUrbanDensity(QString outputPath, QString sourcePath) {
  const OutputKind kind = OutputKind::UrbanDensity;
  logOutput(kind, writeOutput(kind, outputPath, sourcePath), outputPath, sourcePath);
}

void densityCAThread::runJob() {
  switch (nRunMode) {
    case UrbanCenters:
      // The urban-centre job reloads the state raster from qstrInputPath rather than using grids
      // loaded earlier.
      readDensityStateData(qstrInputPath);
      renewUrbanCenter();
      break;
    case DensitySimulation:
      runDensitySimulation();
      break;
    case WeightedUrbanCenters:
      // A threshold of 0 or less is refused before the raster is read.
      if (dDensityThreshold > 0.0) readDensityData(qstrInputPath);
      renewWeightedUrbanCenter();
      break;
    default:
      break;
  }
}

// Assigning empty values frees the grids' memory whether the job succeeded or threw; vMAPEPercent
// and vRMSE are kept so that sig_acc can still carry them.
void densityCAThread::releaseGrids() {
  vRowCandidates = {};
  vPgGrids = {};
  mNeighborhoodEffect = {};
  mConstraint = {};
  mRandomFactor = {};
  mInitialDensity = {};
  mSimulatedDensity = {};
  mState = {};
  weightedPoints = {};
  mChangeProbability = {};
}

void densityCAThread::run() {
  // The mode is read once, so the end signals match the job that ran; an unknown mode returns
  // without emitting any signal.
  const int mode = nRunMode;
  if (mode != UrbanCenters && mode != DensitySimulation && mode != WeightedUrbanCenters) return;
  // Reset on every run so that a reused worker starts with no centres sent and an Early end.
  bCentersSent = false;
  simulationEnd = SimulationEnd::Early;
  QString failure;
  try {
    runJob();
  } catch (const alglib::ap_error &e) {
    failure = QString::fromStdString(e.msg);
  } catch (const std::exception &e) {
    failure = QString::fromLocal8Bit(e.what());
  }
  releaseGrids();
  if (!failure.isNull()) {
    writeLog(orvo::workerPrefix() + QStringLiteral("the run stopped: %1").arg(failure), true,
             false);
    // When the job threw before sending centres, emitCenters is called with empty lists.
    if (!bCentersSent) emitCenters({}, {});
  }
  // sig_simulationEnd is emitted before sig_finished, so the window's end value is set before the
  // run counts as finished; sig_acc follows last.
  if (mode == DensitySimulation) emit sig_simulationEnd(simulationEnd);
  emit sig_finished();
  if (mode == DensitySimulation) emit sig_acc(vMAPEPercent, vRMSE);
}
