#pragma once
// Checks and sums of the rasters a density CA model is set up with.

#include <QString>

namespace orvo::parameters {

// The GDAL data type code of the band of a one-band raster (6 Float32,
// 7 Float64), -1 when it does not open or has another band count.
int densityDataType(const QString &path);

// 1 when the raster is a density state raster: one Byte band whose every cell
// is 1 (non-urban), 2 (urban) or the band's no-data value; -1 otherwise (it
// does not open, another band count or type, or any other value).
int checkDensityStateData(const QString &path);

// The sum of the cells of band 1, column by column, skipping no-data cells
// and cells that are not finite. 0 when the raster does not open, has no band
// or has no geotransform.
double totalDensity(const QString &path);

}  // namespace orvo::parameters
