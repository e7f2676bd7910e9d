/*
 * Re-georeferences or resizes a raster into a new GeoTIFF, one band at a time, once
 * allBandsSupported has confirmed that every band has band 1's supported type. reprojectRaster
 * copies the pixels unchanged under the reference's geotransform and projection. resampleRaster
 * resizes each band with OpenCV nearest neighbour and scales the pixel size so the extent stays
 * the same. Both collect the outcome of every GDAL call in ok and pass it to closeOutput, so a
 * false result leaves no output file.
 */
#include "tools/rasterregrid.h"

#include <exception>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "common/gdalutil.h"
#include "tools/gdalread.h"
#include "common/rasteroutput.h"

namespace orvo::tools {

namespace {

// Every band has band 1's type, one of the seven supported ones. The output
// holds one type for all bands, so bands of other types would be truncated.
bool allBandsSupported(GDALDataset *ds) {
  // A raster with no band has no type to copy, so it is refused.
  if (ds->GetRasterCount() < 1) return false;
  const GDALDataType first = ds->GetRasterBand(1)->GetRasterDataType();
  if (!isSupportedBandType(first)) return false;
  for (int b = 2; b <= ds->GetRasterCount(); ++b)
    if (ds->GetRasterBand(b)->GetRasterDataType() != first) return false;
  return true;
}

// Sample type of the transfer buffer and OpenCV matrix type of a band type.
struct ResizeTypes {
  GDALDataType buffer;
  int matrix;
};

ResizeTypes resizeTypesOf(GDALDataType t) {
  switch (t) {
    case GDT_Byte: return {GDT_Byte, CV_8UC1};
    case GDT_UInt32: return {GDT_UInt32, CV_32SC1};  // bits pass through unchanged
    case GDT_Float32: return {GDT_Float32, CV_32FC1};
    case GDT_Float64: return {GDT_Float64, CV_64FC1};
    // Int32 buffers hold every UInt16 and Int16 value, and GDAL converts to and from the band's
    // own type on each read and write.
    default: return {GDT_Int32, CV_32SC1};  // UInt16, Int16, Int32
  }
}

}  // namespace

bool reprojectRaster(const QString &input, const QString &reference, const QString &output) {
  setupGdal();
  GdalDatasetPtr in = openRaster(input);
  double inGt[6];
  if (!in || in->GetGeoTransform(inGt) != CE_None || !allBandsSupported(in.get())) return false;
  const int width = in->GetRasterXSize(), height = in->GetRasterYSize();
  const int bands = in->GetRasterCount();
  GDALRasterBand *first = in->GetRasterBand(1);
  const GDALDataType type = first->GetRasterDataType();

  double gt[6];
  std::string projection;
  {
    // The reference is opened only for its geotransform and projection, and it is closed when this
    // block ends.
    GdalDatasetPtr ref = openRaster(reference);
    if (!ref || ref->GetGeoTransform(gt) != CE_None) return false;
    const char *wkt = ref->GetProjectionRef();
    projection = wkt ? wkt : "";
  }

  GdalDatasetPtr out = createGTiff(output, width, height, bands, type);
  if (!out) return false;
  bool ok = out->SetGeoTransform(gt) == CE_None;
  if (!projection.empty()) ok = ok && out->SetProjection(projection.c_str()) == CE_None;
  const bool declare = hasNoData(first);
  const double noData = noDataValue(first);
  try {
    // One buffer the size of a band serves every band, because all bands share band 1's type. A
    // failed allocation ends in ok = false through the catch.
    std::vector<unsigned char> buffer(size_t(width) * size_t(height) * gdalTypeBytes(type));
    // The loop stops at the first failed call.
    for (int b = 1; ok && b <= bands; ++b) {
      GDALRasterBand *dst = out->GetRasterBand(b);
      if (declare) ok = dst->SetNoDataValue(noData) == CE_None;
      ok = ok &&
           in->GetRasterBand(b)->RasterIO(GF_Read, 0, 0, width, height, buffer.data(), width,
                                          height, type, 0, 0) == CE_None &&
           dst->RasterIO(GF_Write, 0, 0, width, height, buffer.data(), width, height, type, 0,
                         0) == CE_None;
    }
  } catch (const std::exception &) {
    ok = false;
  }
  return closeOutput(out, output, ok);
}

bool resampleRaster(const QString &input, const QString &output, int width, int height) {
  if (width < 1 || height < 1) return false;
  GdalDatasetPtr in = openRaster(input);
  double gt[6];
  if (!in || in->GetGeoTransform(gt) != CE_None || !allBandsSupported(in.get())) return false;
  const int inWidth = in->GetRasterXSize(), inHeight = in->GetRasterYSize();
  const int bands = in->GetRasterCount();
  const GDALDataType type = in->GetRasterBand(1)->GetRasterDataType();
  const char *wkt = in->GetProjectionRef();
  const std::string projection = wkt ? wkt : "";

  GdalDatasetPtr out = createGTiff(output, width, height, bands, type);
  if (!out) return false;
  bool ok = projection.empty() || out->SetProjection(projection.c_str()) == CE_None;
  // Dividing the pixel size by the scale keeps the extent. For example, 100 columns of 30 units
  // resized to 50 columns give 30 / 0.5 = 60 units, and 50 * 60 = 3000, the same as 100 * 30.
  gt[1] = gt[1] / (double(width) / inWidth);
  gt[5] = gt[5] / (double(height) / inHeight);
  applyEmptyProjectionOrigin(gt, projection.c_str(), height);
  ok = ok && out->SetGeoTransform(gt) == CE_None;
  try {
    for (int b = 1; ok && b <= bands; ++b) {
      GDALRasterBand *src = in->GetRasterBand(b);
      GDALRasterBand *dst = out->GetRasterBand(b);
      const ResizeTypes t = resizeTypesOf(src->GetRasterDataType());
      // A newly allocated matrix is continuous, so a read with spacing 0 fills it row by row.
      cv::Mat from(inHeight, inWidth, t.matrix);
      ok = src->RasterIO(GF_Read, 0, 0, inWidth, inHeight, from.data, inWidth, inHeight, t.buffer,
                         0, 0) == CE_None;
      if (!ok) break;
      cv::Mat to;
      // Nearest neighbour only copies existing cells, so class codes and no-data values stay exact
      // rather than being blended.
      cv::resize(from, to, cv::Size(width, height), 0, 0, cv::INTER_NEAREST);
      // The input band's matrix is freed before the write.
      from.release();
      // A write with spacing 0 expects packed rows, and the clone gives a continuous copy when the
      // resized matrix is not.
      if (!to.isContinuous()) to = to.clone();
      if (hasNoData(src)) ok = dst->SetNoDataValue(noDataValue(src)) == CE_None;
      ok = ok && dst->RasterIO(GF_Write, 0, 0, width, height, to.data, width, height, t.buffer, 0,
                               0) == CE_None;
    }
  } catch (const std::exception &) {
    // OpenCV errors and failed allocations count as a failed run.
    ok = false;
  }
  return closeOutput(out, output, ok);
}

bool opensAsRaster(const QString &path) { return openRaster(path) != nullptr; }

GDALDataType rasterDataType(const QString &path) {
  GdalDatasetPtr ds = openRaster(path);
  // A dataset with no band has no band type to report.
  if (!ds || ds->GetRasterCount() < 1) return GDT_Unknown;
  return ds->GetRasterBand(1)->GetRasterDataType();
}

}  // namespace orvo::tools
