// Mode 2 of the density CA worker: the iterations and the zone growth curves.
#include <QFile>
#include <cmath>
#include <future>

#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/outputfiles.h"
#include "density_ca/densitycathread.h"

using orvo::density::LoadStatus;

QStringList orvo::density::simulationOutputPaths(const QString &outputDir, int iterations) {
  QStringList paths;
  for (int k = 1; k <= iterations; ++k) paths << outputDir + QStringLiteral("/%1.tif").arg(k);
  paths << outputDir + QStringLiteral("/Neighbor.tif") << outputDir + QStringLiteral("/OP.tif");
  return paths;
}

void densityCAThread::buildZoneGrowthModel(QString initialPath, QString referencePath,
                                           QString zonePath) {
  const QByteArray initial = orvo::localPath(initialPath);
  const QByteArray reference = orvo::localPath(referencePath);
  const QByteArray zones = orvo::localPath(zonePath);
  zoneGrowthModel = std::make_unique<CZoneGrowthModel>(zones, initial, reference);
  bZoneModelFitted = false;
}

void densityCAThread::fitZoneGrowthModel() {
  if (!zoneGrowthModel || bZoneModelFitted) return;
  // A stop request ends the fit between its iterations with no curve kept;
  // the next run fits again.
  if (!zoneGrowthModel->fit([this] { return isInterruptionRequested(); })) return;
  bZoneModelFitted = true;
  const int missing = zoneGrowthModel->zonesWithoutCurve();
  if (missing > 0)
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("%1 zones have no growth curve; their cells keep their density "
                                "change at 0.")
                     .arg(missing),
             true, false);
}

double densityCAThread::predictDensityChange(double row, double column, double density) {
  if (!zoneGrowthModel) return 0.0;
  const orvo::density::GeoTransform &gt = densityGeoTransform;
  const double x = gt[0] + column * gt[1] + row * gt[2];
  const double y = gt[3] + column * gt[4] + row * gt[5];
  return zoneGrowthModel->predict(x, y, density);
}

void densityCAThread::calculateNeighborhoodEffect() {
  orvo::density::neighborhoodEffect(mState, nNeighborhood, mNeighborhoodEffect);
}

void densityCAThread::calculateChangeProbability() {
  writeLog(orvo::workerPrefix() + QStringLiteral("calculate change probability start."));
  orvo::density::changeProbability(mState, mInitialDensity, vPgGrids[1], mNeighborhoodEffect, dPi,
                                   dProbabilityWindow, dDefaultMaxDensity, nNeighborhood,
                                   mChangeProbability);
  writeLog(orvo::workerPrefix() + QStringLiteral("calculate change probability completed."));
}

void densityCAThread::calculateRandomFactor() {
  orvo::density::randomFactor(mState.rows(), mState.cols(), *randomSource, mRandomFactor);
}

void densityCAThread::calculateUrbanDevelopment() {
  writeLog(orvo::workerPrefix() + QStringLiteral("urban development calculate start."));
  orvo::density::urbanDevelopment(mState, mChangeProbability, mConstraint, nNeighborhood);
  writeLog(orvo::workerPrefix() + QStringLiteral("urban development calculate completed."));
}

void densityCAThread::calculateUrbanDensity() {
  writeLog(orvo::workerPrefix() + QStringLiteral("urban development density calculate start."));
  const bool indexed = zoneGrowthModel && vRowCandidates.size() == mState.rows();
  const orvo::density::GeoTransform &gt = densityGeoTransform;
  orvo::density::urbanDensity(
      mState, mInitialDensity, mRandomFactor,
      [&](Eigen::Index row, Eigen::Index column, double density) {
        if (!indexed) return predictDensityChange(double(row), double(column), density);
        const double r = double(row), c = double(column);
        const double x = gt[0] + c * gt[1] + r * gt[2];
        const double y = gt[3] + c * gt[4] + r * gt[5];
        return zoneGrowthModel->predictAmong(vRowCandidates[int(row)], x, y, density);
      },
      mSimulatedDensity);
  writeLog(orvo::workerPrefix() +
           QStringLiteral("urban development density calculate completed."));
}

void densityCAThread::evaluateAccuracy(QString referencePath) {
  // The reference band is scored in its own type as it is read, block by
  // block: a cell outside it keeps the simulated density as reference.
  orvo::density::DensityErrors e{};
  bool isFloat = false;
  const LoadStatus status =
      orvo::density::scoreAgainstReference(referencePath, mSimulatedDensity, e, isFloat);
  if (status != LoadStatus::Loaded) return logLoadFailure(status, referencePath);
  if (!isFloat)
    return writeLog(orvo::workerPrefix() +
                        QStringLiteral("the reference density %1 is neither Float32 nor Float64; "
                                       "no accuracy is measured.")
                            .arg(referencePath),
                    true, false);
  vMAPE.append(e.mape);
  vMAPEPercent.append(e.mape * 100);
  vMAE.append(e.mae);
  vMSE.append(e.mse);
  vRMSE.append(e.rmse);
  writeLog(orvo::workerPrefix() + QStringLiteral("MAPE = %1, MAE = %2, MSE = %3, RMSE = %4")
                                      .arg(e.mape)
                                      .arg(e.mae)
                                      .arg(e.mse)
                                      .arg(e.rmse));
}

bool densityCAThread::checkSimulationInputs() {
  const Eigen::Index h = mState.rows(), w = mState.cols();
  auto sized = [&](const Eigen::MatrixXd &m) { return m.rows() == h && m.cols() == w; };
  bool ok = h > 0 && w > 0 && sized(mConstraint) && sized(mInitialDensity) &&
            vPgGrids.size() >= 2;
  for (const Eigen::MatrixXd &g : vPgGrids) ok = ok && sized(g);
  if (!ok)
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("the density state, initial density and growth-probability data "
                                "are missing or differ in size; no iteration is run."),
             true, false);
  return ok;
}

bool densityCAThread::stopRequested() {
  if (!isInterruptionRequested()) return false;
  for (const QString &path : vWrittenFiles)
    if (!orvo::removeOutputFile(path))
      writeLog(orvo::workerPrefix() + QStringLiteral("cannot remove %1.").arg(path), true, false);
  vWrittenFiles.clear();
  simulationEnd = SimulationEnd::Stopped;
  return true;
}

bool densityCAThread::anyCellInAZone() const {
  // The curves whose y range holds some row, then whether one of them also
  // holds the x of some column: the same tests the lookups make.
  const orvo::density::GeoTransform &gt = densityGeoTransform;
  const QVector<ZoneCurve> &curves = zoneGrowthModel->curves();
  QVector<bool> holdsAColumn(curves.size(), false);
  for (int k = 0; k < curves.size(); ++k)
    for (Eigen::Index c = 0; c < mState.cols() && !holdsAColumn[k]; ++c)
      holdsAColumn[k] = CZoneGrowthModel::inRange(curves[k].minX, curves[k].maxX,
                                                  gt[0] + double(c) * gt[1]);
  for (const QVector<int> &row : vRowCandidates)
    for (const int k : row)
      if (holdsAColumn[k]) return true;
  return false;
}

void densityCAThread::runDensitySimulation() {
  if (nIterations <= 0) return;
  // The neighbourhood is a square window around its centre cell.
  if (nNeighborhood < 1 || nNeighborhood % 2 == 0) {
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("the neighborhood size %1 is not an odd number of at least 1; no "
                                "iteration is run.")
                     .arg(nNeighborhood),
             true, false);
    return;
  }
  // The run owns its output names: none may be an input (the reference is
  // read again at every iteration, the state raster at every write), and no
  // earlier run's file, nor its statistics, stays under one of them.
  const QStringList outputs = orvo::density::simulationOutputPaths(qstrOutputDir, nIterations);
  const QString clash = orvo::inputInOutputDirMessage(
      {qstrInputPath, qstrReferencePath, qstrDensityPath, qstrPgPath}, outputs, qstrOutputDir);
  if (!clash.isEmpty()) {
    writeLog(orvo::workerPrefix() + clash, true, false);
    return;
  }
  QString stale;
  if (!qstrOutputDir.isEmpty() && !orvo::removeOutputFiles(outputs, &stale)) {
    writeLog(orvo::workerPrefix() + QStringLiteral("cannot remove the earlier result %1.").arg(stale),
             true, false);
    return;
  }
  if (!checkSimulationInputs()) return;
  fitZoneGrowthModel();
  if (zoneGrowthModel)
    vRowCandidates = zoneGrowthModel->rowCandidates(densityGeoTransform, int(mState.rows()));
  // Rows of a rotated grid have no candidate list; its lookups are not checked.
  if (zoneGrowthModel && !zoneGrowthModel->curves().isEmpty() &&
      vRowCandidates.size() == mState.rows() && !anyCellInAZone())
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("no cell of the density rasters lies in a zone of the growth "
                                "curves; every density change is 0."),
             true, false);
  vWrittenFiles.clear();
  // A raster is written beside the next step that neither changes its grid
  // nor sends a line, so the lines keep their order: the change probability
  // beside the random factors, the density beside the accuracy and the next
  // iteration's neighbourhood effect. A pending write is always waited for
  // (a future of std::async waits when it is dropped, also on an exception).
  const QString neighborPath = qstrOutputDir + QStringLiteral("/Neighbor.tif");
  const QString changePath = qstrOutputDir + QStringLiteral("/OP.tif");
  auto writeBeside = [this](OutputKind kind, const QString &outputPath) {
    return std::async(std::launch::async, [this, kind, outputPath] {
      return writeOutput(kind, outputPath, qstrInputPath);
    });
  };
  std::future<orvo::density::WriteStatus> densityWrite;
  QString densityPath;
  auto finishDensityWrite = [&] {
    if (densityWrite.valid())
      logOutput(OutputKind::UrbanDensity, densityWrite.get(), densityPath, qstrInputPath);
  };
  // A stop request ends the run between two steps, once the pending write
  // is done; the rasters of the run then go.
  auto stop = [&] {
    if (!isInterruptionRequested()) return false;
    finishDensityWrite();
    return stopRequested();
  };
  for (int i = 0; i < nIterations; ++i) {
    const int k = i + 1;
    if (stop()) return;
    calculateNeighborhoodEffect();
    finishDensityWrite();
    if (stop()) return;
    saveNeighborhoodEffect(neighborPath, qstrInputPath);
    calculateChangeProbability();
    auto changeWrite = writeBeside(OutputKind::ChangeProbability, changePath);
    calculateRandomFactor();
    logOutput(OutputKind::ChangeProbability, changeWrite.get(), changePath, qstrInputPath);
    if (stop()) return;
    calculateUrbanDevelopment();
    calculateUrbanDensity();
    if (stop()) return;
    densityPath = qstrOutputDir + QStringLiteral("/%1.tif").arg(k);
    densityWrite = writeBeside(OutputKind::UrbanDensity, densityPath);
    evaluateAccuracy(qstrReferencePath);
  }
  // No step is left to stop at: a stop request from here on ends nothing.
  finishDensityWrite();
  simulationEnd = SimulationEnd::Complete;
}
