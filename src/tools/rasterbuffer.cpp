/*
 * Sets one no-data value on every band of ds, stopping at the first band that refuses it.
 */
#include "tools/rasterbuffer.h"

namespace orvo {

bool setNoDataAll(GDALDataset *ds, double value) {
  if (!ds) return false;
  for (int b = 1; b <= ds->GetRasterCount(); ++b)
    if (ds->GetRasterBand(b)->SetNoDataValue(value) != CE_None) return false;
  return true;
}

}  // namespace orvo
