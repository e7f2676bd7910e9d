/*
 * Opens density rasters through the shared GDAL helpers and answers three questions about them:
 * the band's data type, whether a state raster holds only the codes 1 and 2 besides no-data, and
 * the sum of its usable cells. Each function opens its raster anew and reports failure by a
 * sentinel value (-1 or 0) rather than by an error.
 */
#include "parameters/densityrasterchecks.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"

namespace orvo::parameters {

int densityDataType(const QString &path) { return orvo::singleBandDataType(path); }

int checkDensityStateData(const QString &path) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds || ds->GetRasterCount() != 1) return -1;
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (band->GetRasterDataType() != GDT_Byte) return -1;
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) return -1;
  // Compared in double precision: an unset or out-of-range no-data value
  // matches no cell.
  const double noData = orvo::noDataValue(band);
  for (const std::uint8_t v : cells)
    if (v != 1 && v != 2 && double(v) != noData) return -1;
  return 1;
}

double totalDensity(const QString &path) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds || ds->GetRasterCount() < 1) return 0;
  double gt[6];
  if (ds->GetGeoTransform(gt) != CE_None) return 0;
  GDALRasterBand *band = ds->GetRasterBand(1);
  // Column-major cells, so the sum runs column by column.
  std::vector<double> cells;
  if (!orvo::readBand(band, cells, orvo::CellOrder::ColumnMajor)) return 0;
  const double noData = orvo::noDataValue(band);
  double sum = 0;
  // A NaN no-data value equals nothing, so the isfinite test is what drops NaN cells; infinite
  // cells are dropped as well.
  for (const double v : cells)
    if (v != noData && std::isfinite(v)) sum += v;
  return sum;
}

}  // namespace orvo::parameters
