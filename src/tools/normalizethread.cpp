/*
 * Divides every band of a raster by that band's largest valid value and writes a GeoTIFF with the
 * input's georeference and no-data value. normalizeRaster takes band 1's type and no-data value
 * and works in float for Float32, in double otherwise. normalizeAs reads all bands into one
 * buffer, scales it in place and writes it. normalizeThread calls normalizeRaster once for each
 * batch file.
 */
#include "tools/normalizethread.h"

#include <cmath>
#include <vector>

#include "tools/rasterbuffer.h"
#include "common/rasteroutput.h"

namespace {

// Divides each band of ds by its own maximum in the type T and writes the result.
template <typename T>
bool normalizeAs(GDALDataset *in, const QString &output, double noData) {
  std::vector<T> cells;
  if (!orvo::readAllBands(in, cells)) return false;
  const int width = in->GetRasterXSize(), height = in->GetRasterYSize();
  const int bands = in->GetRasterCount();
  // Multiplied as size_t, so large rasters do not overflow int.
  const size_t perBand = size_t(width) * size_t(height);
  for (int b = 0; b < bands; ++b) {
    T *band = cells.data() + size_t(b) * perBand;
    // Only valid cells above this start raise the maximum. For example, cells 2, 4 and -9999 with
    // no-data -9999 give a maximum of 4 and become 0.5, 1 and -9999.
    double maximum = CRasterNormalizer::kLowestMaximum;
    for (size_t i = 0; i < perBand; ++i) {
      const double v = band[i];
      if (v > maximum && CRasterNormalizer::isValid(v, noData)) maximum = v;
    }
    for (size_t i = 0; i < perBand; ++i) {
      const double v = band[i];
      // No-data cells keep their value, so the no-data value set below still marks them.
      if (CRasterNormalizer::isValid(v, noData)) band[i] = static_cast<T>(v / maximum);
    }
  }
  orvo::GdalDatasetPtr out =
      orvo::createGTiff(output, width, height, bands, orvo::gdalTypeOf<T>());
  if (!out) return false;
  const bool ok = orvo::copyGeoreference(in, out.get()) &&
                  orvo::setNoDataAll(out.get(), noData) &&
                  orvo::writeAllBands(out.get(), cells.data());
  return orvo::closeOutput(out, output, ok);
}

}  // namespace

bool CRasterNormalizer::isValid(double v, double noData) {
  // Any cell within kNoDataTolerance of the no-data value is invalid. With no-data -9999, a cell
  // of -9999.0000001 counts as no-data.
  if (std::isnan(noData)) return !std::isnan(v);
  return std::fabs(v - noData) > kNoDataTolerance;
}

bool CRasterNormalizer::normalizeRaster(const QString &input, const QString &output) {
  orvo::GdalDatasetPtr in = orvo::openRaster(input);
  if (!in) return false;
  double gt[6];
  // A raster with no geotransform or no bands is refused before anything is read.
  if (in->GetGeoTransform(gt) != CE_None || in->GetRasterCount() < 1) return false;
  GDALRasterBand *band1 = in->GetRasterBand(1);
  const double noData = orvo::noDataValue(band1);
  const GDALDataType type = band1->GetRasterDataType();
  if (!orvo::isSupportedBandType(type)) return false;
  if (type == GDT_Float32) return normalizeAs<float>(in.get(), output, noData);
  // Float64 as it is; quotients of integers keep their precision in double.
  return normalizeAs<double>(in.get(), output, noData);
}

// ---------------------------------------------------------------------------

normalizeThread::normalizeThread(QObject *parent) : CBatchWorker(parent) {}

void normalizeThread::setInputFiles(const QString &, const QVector<QString> &files) {
  CBatchWorker::setInputFiles(files);
}

int normalizeThread::rasterDataType(const QString &path) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds || ds->GetRasterCount() < 1) return -1;
  return int(ds->GetRasterBand(1)->GetRasterDataType());
}

QString normalizeThread::outputPathFor(const QString &input) const {
  return prefixedOutputPath(QStringLiteral("normalize"), input);
}

bool normalizeThread::processFile(const QString &input, const QString &output) {
  return CRasterNormalizer::normalizeRaster(input, output);
}
