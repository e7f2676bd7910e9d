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
  if (path.isEmpty()) return false;
  const QByteArray local = localPath(path);
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const bool deleted = drv && drv->Delete(local.constData()) == CE_None;
  CPLPopErrorHandler();
  if (!deleted) removeOutputFile(path);
  return false;
}

bool isSupportedBandType(GDALDataType type) { return type >= GDT_Byte && type <= GDT_Float64; }

}  // namespace orvo
