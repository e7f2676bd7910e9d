/*
 * Scores a density model's simulated rasters against its reference by summing density over each
 * zone. iterationRasters gives the simulated paths in run order, modelZoneCells supplies the cell
 * lists of the zones, and zoneAccuracy sums every simulated raster and then the reference before
 * computing MAPE and RMSE per raster.
 */
#include "multimodel/zoneaccuracy.h"

#include "density_ca/zoneevaluation.h"
#include "multimodel/roundfiles.h"
#include "parameters/modelparas.h"

namespace orvo::multimodel {

QStringList iterationRasters(const QString &outputDir, int model, int rounds, int iterations) {
  QStringList paths;
  for (int r = 0; r < rounds; ++r)
    for (int t = 1; t <= iterations; ++t) paths << iterationRasterPath(outputDir, r, model, t);
  return paths;
}

std::vector<std::vector<QPoint>> modelZoneCells(const densityModelParas &paras) {
  QVector<QVector<QPoint>> cells;
  QVector<QString> labels;
  paras.readZonePolygons(cells, labels);
  std::vector<std::vector<QPoint>> zones;
  zones.reserve(size_t(cells.size()));
  // Each list moves over and its source goes at once, so the two forms are
  // never held whole at the same time.
  for (QVector<QPoint> &zone : cells) {
    // Copies one zone's points into a std::vector; the next line frees the QVector right away.
    zones.emplace_back(zone.cbegin(), zone.cend());
    zone = QVector<QPoint>();
  }
  return zones;
}

ZoneAccuracy zoneAccuracy(const std::vector<std::vector<QPoint>> &zones,
                          const QStringList &simulated, const QString &reference) {
  ZoneAccuracy result;
  std::vector<std::vector<double>> sums;
  sums.reserve(size_t(simulated.size()));
  for (const QString &path : simulated) {
    std::vector<double> row;
    // The first raster that cannot be summed ends the work with mape and rmse left empty.
    if (!orvo::density::zoneTotals(path, zones, row)) {
      result.failedRaster = path;
      return result;
    }
    sums.push_back(std::move(row));
  }
  std::vector<double> referenceSums;
  // The reference is summed only after every simulated raster succeeded.
  if (!orvo::density::zoneTotals(reference, zones, referenceSums)) {
    result.failedRaster = reference;
    return result;
  }
  orvo::density::evaluateZoneAccuracy(sums, referenceSums, result.mape, result.rmse);
  return result;
}

}  // namespace orvo::multimodel
