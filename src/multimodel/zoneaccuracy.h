#pragma once
// Zone accuracy of a density model in a multi-model run: the density sums of
// every zone in each iteration raster of every round and in the reference
// raster, and MAPE and RMSE across zones per iteration raster. Plain
// functions; the results display of the multi-model window shows them.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <vector>

struct densityModelParas;

namespace orvo::multimodel {

// The iteration rasters of model (orvo::multimodel::iterationRasterPath) of
// every round, each with iterations 1..iterations, in that order.
QStringList iterationRasters(const QString &outputDir, int model, int rounds, int iterations);

// The zone cells of a density model's zone shapefile on its start raster's
// grid (densityModelParas::readZonePolygons), one list per zone.
std::vector<std::vector<QPoint>> modelZoneCells(const densityModelParas &paras);

struct ZoneAccuracy {
  QVector<double> mape, rmse;  // one entry per simulated raster
  QString failedRaster;        // the raster that could not be summed; empty when all were
};

// Sums the K zones of each simulated raster, then of the reference raster,
// one raster in memory at a time (orvo::density::zoneTotals), and gives per
// simulated raster MAPE = 100 * sum(|s - ref| / ref) / K and RMSE = the
// single-precision root of the mean square, as a float
// (orvo::density::evaluateZoneAccuracy). No zones give NaN entries; a zone
// whose reference sum is 0 an infinite MAPE (NaN when its sum is 0 too).
// At the first raster that does not open, has more or fewer than one band,
// or is neither Float32 nor Float64, nothing is computed and that raster is
// named in failedRaster.
ZoneAccuracy zoneAccuracy(const std::vector<std::vector<QPoint>> &zones,
                          const QStringList &simulated, const QString &reference);

}  // namespace orvo::multimodel
