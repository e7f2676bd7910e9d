#include "common/rasteroutput.h"

#include <cpl_error.h>

#include "common/outputfiles.h"

namespace orvo {

bool closeOutput(GdalDatasetPtr &ds, const QString &path, bool written) {
  if (ds) {
    CPLErrorReset();
    ds->FlushCache();
    ds.reset();
    written = written && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
  }
  if (written) return true;
  // The file and its own side files go, never what it refers to: a driver's
  // delete would open whatever lies at path and unlink its whole file list
  // (for a VRT, its source rasters).
  if (!path.isEmpty()) removeOutputFile(path);
  return false;
}

bool isSupportedBandType(GDALDataType type) { return type >= GDT_Byte && type <= GDT_Float64; }

}  // namespace orvo
