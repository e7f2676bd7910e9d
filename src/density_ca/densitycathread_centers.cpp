// Modes 1 and 3 of the density CA worker: urban centres by k-means.
#include <cmath>
#include <limits>
#include <vector>

#include "common/logformat.h"
#include "density_ca/densitycathread.h"
#include "density_ca/urbancenters.h"

using orvo::density::ClusterStatus;
using orvo::density::LoadStatus;

void densityCAThread::emitCenters(const QVector<QPointF> &centers,
                                  const QVector<double> &densities) {
  // The flag is raised whatever the run mode, so in mode 2 it is set although neither signal goes
  // out; mode 1 sends only the points, mode 3 pairs them with their densities.
  bCentersSent = true;
  if (nRunMode == UrbanCenters)
    emit sig_urbanCenters(centers);
  else if (nRunMode == WeightedUrbanCenters)
    emit sig_urbanCentersV2(centers, densities);
}

void densityCAThread::endSearchEmpty(const QString &reason, bool tellWindow) {
  // The line goes out with the flag false (a red line); the optional reason signal follows it and
  // comes before the empty centres, so a receiver hears why before it sees no centres.
  writeLog(orvo::workerPrefix() + reason, true, false);
  if (tellWindow) emit sig_searchFailed(reason);
  emitCenters({}, {});
}

void densityCAThread::logCenters(const QVector<QPointF> &centers) {
  QString text = orvo::workerPrefix() + QString::fromUtf8("urban center\xEF\xBC\x9A\\n");
  // One line per centre, with its index in both labels: centre 0 at (3.5, 7) gives " X0: 3.5; Y0:
  // 7".
  for (int i = 0; i < centers.size(); ++i)
    text += QStringLiteral(" X%1: %2; Y%1: %3\n").arg(i).arg(centers[i].x()).arg(centers[i].y());
  writeLog(text);
}

// Ends the search after a clustering that gave no centres.
static QString clusterFailure(ClusterStatus status, qint64 points, int k, int termination) {
  // Every status not named here, Failed included, falls to the default, which reports the
  // clustering's termination code.
  switch (status) {
    case ClusterStatus::BadCount:
      return QStringLiteral("the number of urban centers must be at least 1.");
    case ClusterStatus::TooFewPoints:
      return QStringLiteral("%1 points are fewer than the %2 urban centers.").arg(points).arg(k);
    case ClusterStatus::Cancelled:
      return QStringLiteral("The simulation was interrupted!");
    default:
      return QStringLiteral("k-means clustering failed (termination type %1).").arg(termination);
  }
}

// Too few urban cells (or too few distinct ones: termination type -3) is what
// the window says by itself.
static bool windowNeedsReason(ClusterStatus status, int termination) {
  // Three cases return false: Failed with termination -3 (too few distinct points), TooFewPoints,
  // and Cancelled. Any other failure, BadCount included, returns true and sends sig_searchFailed.
  if (status == ClusterStatus::Failed && termination == -3) return false;
  return status != ClusterStatus::TooFewPoints && status != ClusterStatus::Cancelled;
}

void densityCAThread::readDensityData(QString path) {
  try {
    // The loader fills weightedPoints and adfGeoTransform. logLoadFailure writes nothing when it
    // returns Loaded. An exception becomes a red line naming the path and is not rethrown.
    logLoadFailure(orvo::density::loadWeightedPoints(path, dDensityThreshold,
                                                     orvo::density::kMaxCenterPoints,
                                                     weightedPoints, adfGeoTransform),
                   path);
  } catch (const std::exception &e) {
    writeLog(orvo::workerPrefix() +
                 QStringLiteral("reading %1 stopped: %2").arg(path, QString::fromLocal8Bit(e.what())),
             true, false);
  }
}

void densityCAThread::renewUrbanCenter() {
  writeLog(orvo::workerPrefix() +
           QStringLiteral("renew the urban center(center number = %1).").arg(nCenters));
  const orvo::density::CenterPoints points =
      orvo::density::urbanCellPoints(mState, adfGeoTransform);
  // Counted before clustering so the failure text can quote how many urban cells there were.
  const qint64 count = points.points();
  QVector<QPointF> centers;
  int termination = 0;
  // The callback lets a stop request cancel the k-means, which then reports Cancelled.
  const ClusterStatus status = orvo::density::clusterCenters(
      points, nCenters, centers, &termination, [this] { return isInterruptionRequested(); });
  if (status != ClusterStatus::Clustered)
    return endSearchEmpty(clusterFailure(status, count, nCenters, termination),
                          windowNeedsReason(status, termination));
  logCenters(centers);
  emitCenters(centers, {});
}

void densityCAThread::renewWeightedUrbanCenter() {
  // This line carries the window stamp ("yyyy-MM-dd hh:mm:ss").
  writeLog(orvo::stamp(orvo::kLogStamp) + QStringLiteral(" >> ") +
           QStringLiteral("renew the urban center(center number = %1).").arg(nCenters));
  // Written as a negated comparison so that a NaN threshold is rejected too.
  if (!(dDensityThreshold > 0.0))
    return endSearchEmpty(QStringLiteral("the density threshold must be greater than 0."), true);
  if (nCenters < 1)
    return endSearchEmpty(clusterFailure(ClusterStatus::BadCount, 0, nCenters, 0), true);
  // Set by the loader when the raster holds more than kMaxCenterPoints cells above the threshold.
  if (weightedPoints.tooMany)
    return endSearchEmpty(QStringLiteral("the density raster gives more than %1 weighted points; "
                                         "raise the density threshold.")
                              .arg(orvo::density::kMaxCenterPoints),
                          true);
  const qint64 count = weightedPoints.count;
  QVector<QPointF> centers;
  int termination = 0;
  ClusterStatus status = ClusterStatus::TooFewPoints;
  // With fewer points than centres the clustering is skipped and status stays TooFewPoints. For
  // example, 3 points with k = 5 give "3 points are fewer than the 5 urban centers." and no
  // sig_searchFailed.
  if (count >= nCenters)
    status = orvo::density::clusterCenters(weightedPoints.points, nCenters, centers, &termination,
                                           [this] { return isInterruptionRequested(); });
  // Past this point the copies are dropped on every path, so another search needs readDensityData
  // again.
  weightedPoints = {};
  if (status != ClusterStatus::Clustered)
    return endSearchEmpty(clusterFailure(status, count, nCenters, termination),
                          windowNeedsReason(status, termination));
  logCenters(centers);
  calculateCenterDensity(centers);
  QVector<double> densities = vCenterDensities;
  // Densities that could not be measured are NaN, so both lists pair up.
  densities.resize(centers.size());
  // calculateCenterDensity may leave fewer densities than centres. With 5 centres and 3 densities,
  // indices 3 and 4 become NaN.
  for (int i = vCenterDensities.size(); i < centers.size(); ++i)
    densities[i] = std::numeric_limits<double>::quiet_NaN();
  emitCenters(centers, densities);
}

void densityCAThread::calculateCenterDensity(QVector<QPointF> centers) {
  // Reads the input raster again around each centre within nSearchRadius cells; on failure a line
  // is logged and vCenterDensities stays as the loader left it.
  logLoadFailure(orvo::density::loadCenterDensities(qstrInputPath, centers, nSearchRadius,
                                                    vCenterDensities, adfGeoTransform),
                 qstrInputPath);
}
