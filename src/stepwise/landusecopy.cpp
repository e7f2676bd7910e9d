#include "stepwise/landusecopy.h"

#include <QFile>
#include <cstdint>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"

namespace orvo {

bool copyLandUseData(const QString &source, const QString &target) {
  if (QFile::exists(target) && !QFile::remove(target)) return false;
  auto src = openRaster(source);
  if (!src || src->GetRasterCount() < 1) return false;
  GDALRasterBand *band = src->GetRasterBand(1);
  std::vector<std::uint8_t> cells;
  if (!readBand(band, cells)) return false;

  auto dst = createGTiff(target, src->GetRasterXSize(), src->GetRasterYSize(), 1,
                         band->GetRasterDataType());
  if (!dst) return false;
  bool ok = dst->SetProjection(src->GetProjectionRef()) == CE_None;
  double gt[6];
  if (src->GetGeoTransform(gt) == CE_None) ok = ok && dst->SetGeoTransform(gt) == CE_None;
  GDALRasterBand *out = dst->GetRasterBand(1);
  if (hasNoData(band)) ok = ok && out->SetNoDataValue(band->GetNoDataValue()) == CE_None;
  ok = ok && writeBand(out, cells.data());
  return closeOutput(dst, target, ok);
}

}  // namespace orvo
