#pragma once
// Whole-raster transfers of the batch tools: every band of a dataset in one
// buffer, band after band, each band row by row (the value of cell c of band b
// lies at b * width * height + c). Sizes are 64-bit.

#include <cstdint>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"

namespace orvo {

// Reads bands 1..count of ds in one call into out, converted to T. False,
// with out emptied, when the bands do not fit in memory (gridFitsInMemory).
template <typename T>
bool readAllBands(GDALDataset *ds, std::vector<T> &out) {
  out.clear();
  if (!ds) return false;
  const std::int64_t w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  const int bands = ds->GetRasterCount();
  if (!gridFitsInMemory(w, h, sizeof(T), bands)) return false;
  try {
    out.assign(size_t(w) * size_t(h) * size_t(bands), T());
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (w == 0 || h == 0 || bands == 0) return true;
  const GSpacing pixel = sizeof(T), line = pixel * w, band = line * h;
  return ds->RasterIO(GF_Read, 0, 0, int(w), int(h), out.data(), int(w), int(h), gdalTypeOf<T>(),
                      bands, nullptr, pixel, line, band, nullptr) == CE_None;
}

// Writes every band of ds in one call from data, laid out as readAllBands reads.
template <typename T>
bool writeAllBands(GDALDataset *ds, const T *data) {
  if (!ds || !data) return false;
  const std::int64_t w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  const int bands = ds->GetRasterCount();
  const GSpacing pixel = sizeof(T), line = pixel * w, band = line * h;
  return ds->RasterIO(GF_Write, 0, 0, int(w), int(h), const_cast<T *>(data), int(w), int(h),
                      gdalTypeOf<T>(), bands, nullptr, pixel, line, band, nullptr) == CE_None;
}

// Sets value as the no-data value of every band; false when one set fails.
bool setNoDataAll(GDALDataset *ds, double value);

}  // namespace orvo
