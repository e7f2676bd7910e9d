#include "tools/rasterbuffer.h"

#include "tools/rasteroutput.h"

namespace orvo {

bool setNoDataAll(GDALDataset *ds, double value) {
  if (!ds) return false;
  for (int b = 1; b <= ds->GetRasterCount(); ++b)
    if (ds->GetRasterBand(b)->SetNoDataValue(value) != CE_None) return false;
  return true;
}

bool keepOrDiscard(GdalDatasetPtr &out, const QString &path, bool ok) {
  if (ok && tools::finishRaster(out)) return true;
  tools::discardRaster(out, path);
  return false;
}

}  // namespace orvo
