/*
 * Opens a raster with GDAL, builds the text lines of its property page and, for each band, a
 * histogram of values truncated toward zero. summarizeRaster sizes each band's bins with
 * histogramBinCount from the reported maximum. countBandAs then picks a buffer type from band 1's
 * code, and countBand reads the band in row chunks, feeding each chunk to countBins. A failed read
 * zeroes that band's counts rather than leaving a partial histogram.
 */
#include "symbology/rastersummary.h"

#include <algorithm>
#include <cstdint>
#include <limits>

#include "common/gdalutil.h"

namespace orvo::symbology {

namespace {

QString general(double v) { return QString::number(v, 'g', 6); }

// Reads the band block by block in the buffer type T and counts its values.
// False when a read fails.
template <typename T>
bool countBand(GDALRasterBand *band, GDALDataType bufferType, int columns, int rows,
               std::vector<qint64> *counts) {
  // An empty raster counts nothing and still reports success.
  if (columns <= 0 || rows <= 0) return true;
  constexpr std::size_t kChunkValues = std::size_t(1) << 22;
  // Rows per chunk follow from a budget of 1 << 22 values. For example, 1000 columns give 4194304
  // / 1000 = 4194 rows. The result is clamped to at least 1 row for very wide rasters and at most
  // the raster's row count.
  const int chunkRows = static_cast<int>(
      std::clamp<std::size_t>(kChunkValues / std::size_t(columns), 1, std::size_t(rows)));
  std::vector<T> buffer(std::size_t(columns) * std::size_t(chunkRows));
  for (int row = 0; row < rows; row += chunkRows) {
    // The last chunk may be shorter. With 5000 rows and chunks of 4194, the second chunk starts at
    // row 4194 and reads n = 806 rows.
    const int n = std::min(chunkRows, rows - row);
    if (band->RasterIO(GF_Read, 0, row, columns, n, buffer.data(), columns, n, bufferType, 0, 0,
                       nullptr) != CE_None)
      return false;
    // Only the n rows just read are counted, so leftover values from a previous, larger chunk in
    // the buffer are ignored.
    countBins(buffer.data(), std::size_t(columns) * std::size_t(n), counts);
  }
  return true;
}

bool countBandAs(int typeCode, GDALRasterBand *band, int columns, int rows,
                 std::vector<qint64> *counts) {
  switch (typeCode) {
    case GDT_Byte:
      return countBand<std::uint8_t>(band, GDT_Byte, columns, rows, counts);
    case GDT_UInt16:
    case GDT_Int16:
    case GDT_UInt32:
    case GDT_Int32:
      // All 16 and 32-bit integer types share one Int32 buffer, and GDAL converts the values on
      // read.
      return countBand<std::int32_t>(band, GDT_Int32, columns, rows, counts);
    case GDT_Float32:
      return countBand<float>(band, GDT_Float32, columns, rows, counts);
    case GDT_Float64:
      return countBand<double>(band, GDT_Float64, columns, rows, counts);
    default:
      return true;  // no value is read: the counts stay 0
  }
}

}  // namespace

qint64 histogramBinCount(double maximum, qint64 cap) {
  // For example, a maximum of 254.7 truncates to 254, giving 255 bins for the values 0 to 254.
  const double top = std::trunc(maximum);
  // The negated test also rejects NaN, because every comparison with NaN is false.
  if (!(top >= 0.0)) return 0;
  // The cap is checked in double before the cast, so a huge maximum such as a float type's limit
  // never reaches the conversion to qint64.
  if (top >= static_cast<double>(cap)) return cap;
  return static_cast<qint64>(top) + 1;
}

int truncatedInt(double value) {
  if (std::isnan(value)) return 0;
  const double t = std::trunc(value);
  // The range is compared in double before the cast, so out-of-range values never reach the int
  // conversion.
  if (t <= static_cast<double>(std::numeric_limits<int>::min()))
    return std::numeric_limits<int>::min();
  if (t >= static_cast<double>(std::numeric_limits<int>::max()))
    return std::numeric_limits<int>::max();
  return static_cast<int>(t);
}

RasterSummary summarizeRaster(const QString &path, qint64 binCap) {
  RasterSummary s;
  GdalDatasetPtr ds = openRaster(path);
  if (!ds) return s;
  s.opened = true;
  s.columns = ds->GetRasterXSize();
  s.rows = ds->GetRasterYSize();
  const int bandCount = ds->GetRasterCount();
  // Without a geotransform the coefficients stay 0.
  if (ds->GetGeoTransform(s.geoTransform.data()) != CE_None) s.geoTransform.fill(0.0);
  if (bandCount > 0) {
    // Only band 1's type is recorded, and every band is later read in the buffer type it selects.
    const GDALDataType type = ds->GetRasterBand(1)->GetRasterDataType();
    s.typeCode = static_cast<int>(type);
    s.typeName = dataTypeName(type);
  }

  const auto &g = s.geoTransform;
  // The extent pairs the origin (g[0], g[3]) with the opposite corner. For example, an x origin of
  // 100 with 200 columns of width 30 and no rotation gives 100 + 200 * 30 = 6100.
  s.lines << QStringLiteral("Name: %1").arg(path.section(QLatin1Char('/'), -1))
          << QStringLiteral("Path: %1").arg(path)
          << QStringLiteral("Row Count: %1").arg(s.rows)
          << QStringLiteral("Col Count: %1").arg(s.columns)
          << QStringLiteral("Data Type: %1").arg(s.typeName)
          << QStringLiteral("Extent: ((%1, %2), (%3, %4))")
                 .arg(general(g[0]), general(g[3]),
                      general(g[0] + s.columns * g[1] + s.rows * g[2]),
                      general(g[3] + s.columns * g[4] + s.rows * g[5]))
          << QStringLiteral("Band Count: %1").arg(bandCount);

  for (int b = 1; b <= bandCount; ++b) {
    GDALRasterBand *band = ds->GetRasterBand(b);
    BandSummary summary;
    summary.minimum = band->GetMinimum();
    summary.maximum = band->GetMaximum();
    s.lines << QStringLiteral("Band %1: ").arg(b)
            << QStringLiteral("Minimum Value: %1").arg(general(summary.minimum))
            << QStringLiteral("Maximum Value: %1").arg(general(summary.maximum));
    // Bins are sized before counting, and countBins drops any value that falls past them.
    summary.counts.assign(std::size_t(histogramBinCount(summary.maximum, binCap)), 0);
    // On a failed read, every count is reset so that no partial chunk totals remain.
    if (!countBandAs(s.typeCode, band, s.columns, s.rows, &summary.counts))
      std::fill(summary.counts.begin(), summary.counts.end(), 0);
    s.bands.append(std::move(summary));
  }
  return s;
}

}  // namespace orvo::symbology
