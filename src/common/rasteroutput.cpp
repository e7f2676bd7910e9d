#include "common/rasteroutput.h"

#include <utility>

#include <cpl_error.h>

#include "common/outputfiles.h"

namespace orvo {

bool finishOutput(GDALDataset *ds, const QString &temporary, const QString &path, bool written) {
  if (ds) {
    CPLErrorReset();
    ds->FlushCache();
    GDALClose(GDALDataset::ToHandle(ds));
    written = written && CPLGetLastErrorType() != CE_Failure && CPLGetLastErrorType() != CE_Fatal;
  }
  if (temporary.isEmpty()) return written;
  // Only the file this write created goes, never what stands at path: a
  // driver's delete would open whatever lies there and unlink its whole file
  // list (for a VRT, its source rasters; for a shapefile's table, the
  // shapefile).
  if (written) return publishOutput(temporary, path);
  removeOutputFile(temporary);
  return false;
}

bool closeOutput(GdalDatasetPtr &ds, const QString &path, bool written) {
  if (!ds) return written;
  GdalDatasetCloser &closer = ds.get_deleter();
  const QString temporary = std::exchange(closer.temporary, QString());
  closer.result.clear();
  return finishOutput(ds.release(), temporary, path, written);
}

QString closeOutputUnpublished(GdalDatasetPtr &ds, bool written) {
  if (!ds) return QString();
  GdalDatasetCloser &closer = ds.get_deleter();
  const QString temporary = std::exchange(closer.temporary, QString());
  closer.result.clear();
  if (finishOutput(ds.release(), QString(), QString(), written)) return temporary;
  removeOutputFile(temporary);
  return QString();
}

bool isSupportedBandType(GDALDataType type) { return type >= GDT_Byte && type <= GDT_Float64; }

}  // namespace orvo
