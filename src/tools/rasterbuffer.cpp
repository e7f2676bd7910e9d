#include "tools/rasterbuffer.h"

#include <cpl_error.h>

namespace orvo {

bool setNoDataAll(GDALDataset *ds, double value) {
  if (!ds) return false;
  for (int b = 1; b <= ds->GetRasterCount(); ++b)
    if (ds->GetRasterBand(b)->SetNoDataValue(value) != CE_None) return false;
  return true;
}

bool closeWritten(GdalDatasetPtr &ds) {
  if (!ds) return false;
  CPLErrorReset();
  bool ok = true;
  for (int b = 1; b <= ds->GetRasterCount(); ++b)
    if (ds->GetRasterBand(b)->FlushCache(false) != CE_None) ok = false;
  ds->FlushCache(false);
  if (CPLGetLastErrorType() >= CE_Failure) ok = false;
  ds.reset();
  if (CPLGetLastErrorType() >= CE_Failure) ok = false;
  return ok;
}

}  // namespace orvo
