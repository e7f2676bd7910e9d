#pragma once
// What the raster symbology window reads of a raster: the description lines
// of its "Property" page and, per band, the range GDAL reports and a
// histogram of the values truncated toward zero.

#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <array>
#include <cmath>
#include <cstddef>
#include <vector>

namespace orvo::symbology {

// Histograms hold at most this many bins (every 8 and 16-bit value fits). A
// band reporting a larger maximum, such as a floating-point or 32-bit band
// without stored statistics that reports its type's limits, is counted up to
// this bin only.
constexpr qint64 kMaxHistogramBins = 65536;

struct BandSummary {
  // As GDAL reports them without computing statistics: the stored statistics
  // when there are any, otherwise the limits of the band's type.
  double minimum = 0.0;
  double maximum = 0.0;
  // counts[k]: pixels whose value truncated toward zero is k.
  std::vector<qint64> counts;
};

struct RasterSummary {
  bool opened = false;
  int columns = 0;
  int rows = 0;
  std::array<double, 6> geoTransform{};
  int typeCode = 0;  // GDAL data-type code of band 1
  QString typeName;  // GDAL's name of that type
  QVector<BandSummary> bands;
  QStringList lines;  // the "Property" page, one paragraph per line
};

// Bins of a band whose reported maximum is `maximum`: its truncated value + 1,
// none when that is negative or not a number, at most `cap`.
qint64 histogramBinCount(double maximum, qint64 cap = kMaxHistogramBins);

// A value truncated toward zero as an int, saturated at the int limits; NaN gives 0.
int truncatedInt(double value);

// Adds every value to the bin of its truncated value; values below 0, at or
// past the last bin, or not a number are skipped.
template <typename T>
void countBins(const T *values, std::size_t n, std::vector<qint64> *counts) {
  const double bins = static_cast<double>(counts->size());
  for (std::size_t i = 0; i < n; ++i) {
    const double k = std::trunc(static_cast<double>(values[i]));
    if (k >= 0.0 && k < bins) ++(*counts)[static_cast<std::size_t>(k)];
  }
}

// Opens the raster read-only and summarises it. Every band is read in the
// form band 1's type selects (Byte as bytes, the 16 and 32-bit integer types
// as 32-bit integers, Float32, Float64); bands of any other type, and bands
// whose read fails, keep zero counts. A raster that does not open gives a
// summary with `opened` false, no band and no line.
RasterSummary summarizeRaster(const QString &path, qint64 binCap = kMaxHistogramBins);

}  // namespace orvo::symbology
