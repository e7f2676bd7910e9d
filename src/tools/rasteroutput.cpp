/*
 * Closes the GeoTIFFs the tools write with GDAL's error state checked, and removes failed ones
 * through the GTiff driver so that side files go too, with a plain file removal when the driver
 * cannot delete.
 */
#include "tools/rasteroutput.h"

#include <QFile>

#include <cpl_error.h>

namespace orvo::tools {

bool finishRaster(GdalDatasetPtr &ds) {
  if (!ds) return false;
  // The error state is cleared first, so only errors raised by the flush and the close decide the
  // result.
  CPLErrorReset();
  ds->FlushCache();
  ds.reset();
  return CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
}

void discardRaster(GdalDatasetPtr &ds, const QString &path) {
  ds.reset();
  if (path.isEmpty()) return;
  const QByteArray local = localPath(path);
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  CPLPushErrorHandler(CPLQuietErrorHandler);
  const bool deleted = drv && drv->Delete(local.constData()) == CE_None;
  CPLPopErrorHandler();
  if (!deleted) QFile::remove(path);
}

bool isSupportedBandType(GDALDataType type) { return type >= GDT_Byte && type <= GDT_Float64; }

}  // namespace orvo::tools
