#pragma once
// Density-state rasters: one Byte band in which 2 marks urban cells, 1
// non-urban cells and any other value cells outside the study area. They are
// made from land-use maps (values the user marks as urban) or from a density
// map and a threshold, and they start the density CA.
//
// Both writers share the file rules: GeoTIFF with BIGTIFF=IF_NEEDED, the
// input's size, geotransform and projection text (without a projection the
// origin Y becomes -(rows * pixel height)), and the output path
// "<dir>/Density_init_<input file name>". A writer that fails leaves no raster
// at its output path: neither a half-made file nor an older file of that name.

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

namespace orvo::urban {

// outputDir + "/Density_init_" + the part of inputPath after its last "/"
// (the extension is kept: ".../lu.tiff" gives "Density_init_lu.tiff").
QString densityStatePath(const QString &outputDir, const QString &inputPath);

// Why the density-state rasters of inputs cannot be written into outputDir:
// an output that is one of the inputs, or one output shared by two inputs
// (the same file name in two folders). Empty when every output is its own
// file and no input.
QString densityStateClash(const QStringList &inputs, const QString &outputDir);

// The GDAL type code of band 1 (6 Float32, 7 Float64) of a raster that opens
// and has exactly one band of one of these types; -1 otherwise.
int singleBandFloatType(const QString &path);

// ---- from land use ---------------------------------------------------------
// The values are listed by orvo::landuse::collectPixelValues.

// The byte written for a cell outside the listed values: the no-data value
// when it is a whole number from 0 to 255, else 0.
std::uint8_t fillByte(double noData);

// The cell rule as a table over all 256 byte values: the first entry k of
// values equal to the byte decides (2 when urban[k] is true, 1 otherwise; a
// missing mark counts as false); a byte not listed gives fill.
std::array<std::uint8_t, 256> landUseStateTable(const QVector<int> &values,
                                                const QVector<bool> &urban, std::uint8_t fill);

enum class WriteResult {
  Written,
  InputNotOpened,
  WrongInput,      // not a single-band raster of the type the writer reads
  NoGeoTransform,  // the input has no geotransform
  TooLarge,        // the input cannot be held in memory
  NotWritten,      // the output could not be created or written
};

// Why the write of outputPath ended with result, as the windows show it:
// inputNotOpened for InputNotOpened, else "The density-state raster <path>
// was not written: <reason>!" (an unwritable folder is named as such). Empty
// for Written.
QString writeFailureText(WriteResult result, const QString &outputPath,
                         const QString &inputNotOpened);

// Writes the density-state raster of one land-use raster. The output declares
// a no-data value only when the input declares one: the fill byte. Every
// result but Written leaves the earlier file at outputPath as it was.
WriteResult writeLandUseState(const QString &landUsePath, const QString &outputPath,
                              const QVector<int> &values, const QVector<bool> &urban);

// ---- by threshold ----------------------------------------------------------

// Which cells of a float band are no-data. The test is made in the band's own
// precision (a Float32 band compares with the no-data value rounded to
// float); a NaN no-data value matches NaN cells; a band without a declared
// value, or with one its type cannot hold, matches nothing.
template <typename T>
struct NoDataMatch {
  bool active = false;
  bool nan = false;
  T value = T(0);
  bool operator()(T v) const { return active && (nan ? v != v : v == value); }
};
NoDataMatch<float> floatNoData(bool declared, double noData);
NoDataMatch<double> doubleNoData(bool declared, double noData);

// The threshold rule for n cells: 0 for no-data, 2 above threshold (strictly),
// 1 otherwise (NaN cells that are not no-data included).
void classifyByThreshold(const float *cells, std::uint8_t *out, std::int64_t n,
                         const NoDataMatch<float> &noData, double threshold);
void classifyByThreshold(const double *cells, std::uint8_t *out, std::int64_t n,
                         const NoDataMatch<double> &noData, double threshold);

// Writes the density-state raster of a one-band Float32 or Float64 density
// raster; the output declares 0 as no-data. Every result but Written leaves
// the earlier file at outputPath as it was.
WriteResult writeThresholdState(const QString &densityPath, const QString &outputPath,
                                double threshold);

}  // namespace orvo::urban
