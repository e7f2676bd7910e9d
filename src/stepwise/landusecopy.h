#pragma once
// The copies of a simulated land-use or density raster that a step-wise or
// multi-model run hands on as the next start map or round result.

#include <QString>

namespace orvo {

// Copies band 1 of a single-band raster (read as bytes) into a new GeoTIFF at
// target: same size, one band of the source band's type, no creation options,
// the source's projection, geotransform (when it has one) and no-data value
// (when it declares one). A target that is the source is refused. A file
// already at target is removed first (with its side files), so a failed copy
// never leaves an earlier file standing in for this one. False when the
// target is the source, the source does not open or anything of the target
// cannot be written (nothing is left at target then, but the source).
bool copyLandUseData(const QString &source, const QString &target);

// The same copy for a density raster: band 1 read and written in its own type,
// Float32 or Float64. Any other band type writes nothing and gives false.
bool copyDensityData(const QString &source, const QString &target);

}  // namespace orvo
