#pragma once
// Finishing of the GeoTIFFs the program writes, so that a file whose writing
// failed is never left behind looking like a result.

#include <QString>

#include "common/gdalutil.h"

namespace orvo {

// Closes the output ds that createGTiff made for path. When written is true
// it is flushed and closed, and when GDAL reported no error meanwhile the
// file takes path's name (publishOutput) and the result is true. When written
// is false, or the close or the move failed, the file written goes with its
// side files, whatever stood at path stays as it was, and the result is false.
// A null ds has nothing to close: the result is written.
bool closeOutput(GdalDatasetPtr &ds, const QString &path, bool written);

// Closes the output ds that createGTiff made as closeOutput does, but leaves
// the complete file under its temporary name and returns that name: the
// caller moves it onto its own name later (publishOutput) or removes it
// (removeOutputFile). Empty, with nothing left, when written is false or the
// close failed; whatever stands at the output's name stays as it was.
QString closeOutputUnpublished(GdalDatasetPtr &ds, bool written);

// Flushes and closes ds (taking it over) and, when written is true and GDAL
// reported no error, moves the file it wrote under temporary onto path
// (publishOutput); otherwise removes temporary with its side files. With an
// empty temporary (a dataset written in place) it only closes. True when the
// file is complete under path.
bool finishOutput(GDALDataset *ds, const QString &temporary, const QString &path, bool written);

// True when band type code is one of Byte, UInt16, Int16, UInt32, Int32,
// Float32, Float64 (codes 1 to 7).
bool isSupportedBandType(GDALDataType type);

}  // namespace orvo
