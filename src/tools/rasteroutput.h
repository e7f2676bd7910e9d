#pragma once
// Finishing and discarding of the GeoTIFFs the tools write, so that a file
// whose writing failed is never left behind looking like a result.

#include <QString>

#include "common/gdalutil.h"

namespace orvo::tools {

// Flushes and closes ds; false when GDAL reported an error while doing so.
bool finishRaster(GdalDatasetPtr &ds);

// Closes ds (if open) and deletes the file at path with its side files.
void discardRaster(GdalDatasetPtr &ds, const QString &path);

// True when band type code is one of Byte, UInt16, Int16, UInt32, Int32,
// Float32, Float64 (codes 1 to 7).
bool isSupportedBandType(GDALDataType type);

}  // namespace orvo::tools
