#pragma once
// Finishing of the GeoTIFFs the program writes, so that a file whose writing
// failed is never left behind looking like a result.

#include <QString>

#include "common/gdalutil.h"

namespace orvo {

// Closes the output ds of path. When written is true it is flushed and closed
// and the result is whether GDAL reported no error meanwhile; when written is
// false, or the close failed, the file at path is removed with its side files
// (removeOutputFile) and the result is false.
bool closeOutput(GdalDatasetPtr &ds, const QString &path, bool written);

// True when band type code is one of Byte, UInt16, Int16, UInt32, Int32,
// Float32, Float64 (codes 1 to 7).
bool isSupportedBandType(GDALDataType type);

}  // namespace orvo
