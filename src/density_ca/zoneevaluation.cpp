/*
 * Puts a partition's zones on the density raster's grid, sums a raster over each zone's cells, and
 * scores simulated totals against reference totals. readZonePixels yields the cell lists that
 * zoneTotals and iterationZoneTotals take, and the per-iteration rows of iterationZoneTotals feed
 * evaluateZoneAccuracy. curveValue and zoneCurveColours turn those totals and zone names into
 * values and pens for the curves.
 */
#include "density_ca/zoneevaluation.h"

#include <cmath>
#include <limits>

#include "common/gdalutil.h"
#include "common/rastergrid.h"

namespace orvo::density {

bool readZonePixels(const QString &partitionPath, int fieldIndex, const QString &densityPath,
                    Zones &zones) {
  // Reset first, so every early return leaves no zones behind.
  zones = Zones();
  std::array<double, 6> gt{};
  int width = 0, height = 0;
  {
    // The raster is opened only for its geotransform and size, and the scope closes it before the
    // shapefile is read.
    GdalDatasetPtr ds = openRaster(densityPath);
    if (!ds || ds->GetGeoTransform(gt.data()) != CE_None) return false;
    width = ds->GetRasterXSize();
    height = ds->GetRasterYSize();
  }
  ZoneNameRule rule;
  rule.fieldIndex = fieldIndex;
  rule.shapeEncoding = kPartitionShapeEncoding;
  // A partition whose features all fall outside the raster gives false as well.
  return readZones(partitionPath, gt, width, height, zones, rule) && !zones.cells.empty();
}

namespace {

// Reads the band in its own type (4 bytes a cell for Float32, 8 for Float64)
// and sums each zone's cells that lie in the grid and differ from the no-data
// value, taken as doubles.
template <typename T>
bool sumZones(GDALRasterBand *band, const std::vector<std::vector<QPoint>> &zones,
              std::vector<double> &totals) {
  std::vector<T> cells;
  if (!readBand(band, cells)) return false;
  const double noData = noDataValue(band);
  const std::int64_t width = band->GetXSize(), height = band->GetYSize();
  totals.assign(zones.size(), 0.0);
  for (size_t z = 0; z < zones.size(); ++z) {
    double sum = 0;
    for (const QPoint &p : zones[z]) {
      // The bounds check comes before indexing. The row times width product is taken in 64 bits:
      // for width 100, cell (x 5, y 2) reads element 205.
      if (p.x() < 0 || p.y() < 0 || p.x() >= width || p.y() >= height) continue;
      const double v = double(cells[size_t(std::int64_t(p.y()) * width + p.x())]);
      if (v != noData) sum += v;
    }
    totals[z] = sum;
  }
  return true;
}

}  // namespace

bool zoneTotals(const QString &rasterPath, const std::vector<std::vector<QPoint>> &zones,
                std::vector<double> &totals) {
  GdalDatasetPtr ds = openRaster(rasterPath);
  if (!ds || ds->GetRasterCount() != 1) return false;
  GDALRasterBand *band = ds->GetRasterBand(1);
  switch (band->GetRasterDataType()) {
    case GDT_Float32:
      return sumZones<float>(band, zones, totals);
    case GDT_Float64:
      return sumZones<double>(band, zones, totals);
    default:
      return false;
  }
}

bool iterationZoneTotals(const QString &outputDir, int rounds,
                         const std::vector<std::vector<QPoint>> &zones,
                         std::vector<std::vector<double>> &totals) {
  totals.clear();
  for (int i = 1; i <= rounds; ++i) {
    std::vector<double> row;
    // Iterations are numbered from 1. A rounds of 0 or less gives no rows and true.
    if (!zoneTotals(outputDir + QStringLiteral("/%1.tif").arg(i), zones, row)) {
      totals.clear();
      return false;
    }
    totals.push_back(std::move(row));
  }
  return true;
}

void evaluateZoneAccuracy(const std::vector<std::vector<double>> &simulated,
                          const std::vector<double> &reference, QVector<double> &mape,
                          QVector<double> &rmse) {
  mape.clear();
  rmse.clear();
  // The divisor is the reference's zone count even when a simulated row is shorter.
  const double zones = double(reference.size());
  for (const std::vector<double> &s : simulated) {
    double relative = 0, squared = 0;
    for (size_t z = 0; z < reference.size() && z < s.size(); ++z) {
      const double d = s[z] - reference[z];
      relative += std::fabs(d) / reference[z];
      squared += d * d;
    }
    mape << 100.0 * relative / zones;
    // For example, squared/zones = 2 gives float sqrt 1.41421354, which is then widened to double.
    rmse << double(std::sqrt(float(squared / zones)));
  }
}

qint64 curveValue(double total) {
  if (std::isnan(total)) return 0;
  // This literal rounds to 2^63 as a double, so every total that truncation could not fit into
  // qint64 is clamped here.
  if (total >= 9223372036854775807.0) return std::numeric_limits<qint64>::max();
  if (total <= -9223372036854775808.0) return std::numeric_limits<qint64>::min();
  return qint64(std::trunc(total));
}

QVector<QColor> zoneCurveColours(const std::vector<QString> &names,
                                 const QVector<QString> &zoneValues,
                                 const QVector<QColor> &zoneColours) {
  QVector<QColor> colours;
  for (const QString &name : names) {
    const int i = zoneValues.indexOf(name);
    // The index check also covers a colour list shorter than the value list.
    colours << (i >= 0 && i < zoneColours.size() ? zoneColours[i] : kUnmatchedZoneColour);
  }
  return colours;
}

}  // namespace orvo::density
