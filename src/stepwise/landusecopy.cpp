#include "stepwise/landusecopy.h"

#include <cstdint>
#include <vector>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"

namespace orvo {

namespace {

// Copies band 1 read as T into a one-band GeoTIFF of the source band's type.
template <typename T> bool copyFirstBand(GDALDataset *src, const QString &target) {
  GDALRasterBand *band = src->GetRasterBand(1);
  std::vector<T> cells;
  if (!readBand(band, cells)) return false;
  band->FlushCache();  // drops the cached blocks: only the buffer is held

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

// Clears target for the copy of source: a target that is the source is
// refused (removing it would lose the source); an earlier file there goes
// with its side files.
bool clearTarget(const QString &source, const QString &target) {
  return inputAmongOutputs({source}, {target}).isEmpty() && removeOutputFile(target);
}

}  // namespace

bool copyLandUseData(const QString &source, const QString &target) {
  if (!clearTarget(source, target)) return false;
  auto src = openRaster(source);
  if (!src || src->GetRasterCount() < 1) return false;
  return copyFirstBand<std::uint8_t>(src.get(), target);
}

bool copyDensityData(const QString &source, const QString &target) {
  if (!clearTarget(source, target)) return false;
  auto src = openRaster(source);
  if (!src || src->GetRasterCount() < 1) return false;
  switch (src->GetRasterBand(1)->GetRasterDataType()) {
    case GDT_Float32: return copyFirstBand<float>(src.get(), target);
    case GDT_Float64: return copyFirstBand<double>(src.get(), target);
    default: return false;
  }
}

}  // namespace orvo
