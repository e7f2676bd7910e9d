/*
 * Writes density-state rasters: Byte GeoTIFFs with the input's size and georeference whose cells
 * hold 0, 1 or 2. One path reads a land-use band as bytes and maps each byte through a 256-entry
 * table, so listed values become 1 or 2. The other reads a single Float32 or Float64 band and
 * compares each cell with a threshold. No-data cells become 0, and the output declares 0 as
 * no-data. Both read the whole band, release the input before writing, and return a WriteResult
 * that writeFailureText turns into a message.
 */
#include "urban/densitystate.h"

#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <new>
#include <string>
#include <vector>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"

namespace orvo::urban {

namespace {

// Lets GDAL switch to BigTIFF when the output would pass the classic TIFF size limit.
const QStringList kCreateOptions{QStringLiteral("BIGTIFF=IF_NEEDED")};

GdalDatasetPtr openInput(const QString &path) {
  return openRaster(path);
}

// Geotransform and projection text an output takes from its input.
struct Georeference {
  double gt[6];
  std::string wkt;
};

// The input's georeference, its origin fixed up for an empty projection;
// false when the input has no geotransform.
bool readGeoreference(GDALDataset *in, Georeference &geo) {
  // A missing geotransform is reported by the callers as NoGeoTransform, before any cell is read.
  if (in->GetGeoTransform(geo.gt) != CE_None) return false;
  const char *wkt = in->GetProjectionRef();
  geo.wkt = wkt ? wkt : "";
  applyEmptyProjectionOrigin(geo.gt, geo.wkt.c_str(), in->GetRasterYSize());
  return true;
}

// Creates the Byte output with the input's size and the given georeference,
// writes cells (row-major) and declares noData when set. The result replaces
// an earlier file of that name only when it is complete (that file alone: an
// earlier VRT there keeps its sources); false, with the earlier file kept, on
// any failure.
bool writeState(const QString &outputPath, int width, int height, const Georeference &geo,
                const std::uint8_t *cells, bool declareNoData, double noData) {
  GdalDatasetPtr out = createGTiff(outputPath, width, height, 1, GDT_Byte, kCreateOptions);
  if (!out) return false;
  double gt[6];
  // GDAL's SetGeoTransform takes a non-const array, so a local copy is passed instead of the const
  // member.
  std::copy(geo.gt, geo.gt + 6, gt);
  bool ok = out->SetGeoTransform(gt) == CE_None;
  if (ok && !geo.wkt.empty()) ok = out->SetProjection(geo.wkt.c_str()) == CE_None;
  GDALRasterBand *band = out->GetRasterBand(1);
  // Each step runs only if all earlier ones succeeded; closeOutput gets the outcome and decides
  // whether the new file replaces the old one.
  ok = ok && writeBand(band, cells);
  if (ok && declareNoData) ok = band->SetNoDataValue(noData) == CE_None;
  if (ok) ok = band->FlushCache() == CE_None;
  return closeOutput(out, outputPath, ok);
}

// True only for a value that is exactly one byte: 255.0 gives true, while 2.5, -9999 and 300 give
// false.
bool wholeByte(double v) {
  unsigned char b = 0;
  return toByteChecked(v, &b) && double(b) == v;
}

}  // namespace

// Keeps only the text after the last '/', so input "a/b/lu.tif" with outputDir "out" gives
// "out/Density_init_lu.tif". An input with no '/' is used whole.
QString densityStatePath(const QString &outputDir, const QString &inputPath) {
  const QString name = inputPath.split(QLatin1Char('/'), Qt::KeepEmptyParts).last();
  return outputDir + QStringLiteral("/Density_init_%1").arg(name);
}

// Checks in order: first an output that would overwrite one of the inputs, then two inputs sharing
// one output. An empty result means there is no clash.
QString densityStateClash(const QStringList &inputs, const QString &outputDir) {
  QStringList outputs;
  for (const QString &input : inputs) outputs << densityStatePath(outputDir, input);
  const QString replaced = inputReplacedMessage(inputs, outputs);
  if (!replaced.isEmpty()) return replaced;
  const QString shared = repeatedOutput(outputs);
  if (shared.isEmpty()) return QString();
  return QStringLiteral("Two inputs would be written to the same output %1; rename one of them!")
      .arg(shared);
}

// Returns the GDAL type for Float32 or Float64 and -1 for any other result.
int singleBandFloatType(const QString &path) {
  const int type = singleBandDataType(path);
  return (type == GDT_Float32 || type == GDT_Float64) ? type : -1;
}

// ---- from land use ---------------------------------------------------------

std::uint8_t fillByte(double noData) {
  // A no-data value that is a whole byte is used as itself; any other value falls back to 0.
  return wholeByte(noData) ? std::uint8_t(noData) : std::uint8_t(0);
}

// Every byte starts at fill, and the first occurrence of a value decides its entry: 2 if urban[k],
// else 1. Values outside 0..255, later repeats and missing urban entries (read as false) change
// nothing. Example: values {3,5,3} with urban {true,false,false} gives table[3]=2, table[5]=1, and
// fill everywhere else.
std::array<std::uint8_t, 256> landUseStateTable(const QVector<int> &values,
                                                const QVector<bool> &urban, std::uint8_t fill) {
  std::array<std::uint8_t, 256> table;
  table.fill(fill);
  std::array<bool, 256> decided{};
  for (int k = 0; k < values.size(); ++k) {
    const int v = values[k];
    if (v < 0 || v > 255 || decided[size_t(v)]) continue;
    decided[size_t(v)] = true;
    table[size_t(v)] = urban.value(k, false) ? 2 : 1;
  }
  return table;
}

WriteResult writeLandUseState(const QString &landUsePath, const QString &outputPath,
                              const QVector<int> &values, const QVector<bool> &urban) {
  GdalDatasetPtr in = openInput(landUsePath);
  if (!in) return WriteResult::InputNotOpened;
  if (in->GetRasterCount() < 1) return WriteResult::WrongInput;
  Georeference geo;
  if (!readGeoreference(in.get(), geo)) return WriteResult::NoGeoTransform;
  GDALRasterBand *band = in->GetRasterBand(1);
  // Only the one byte buffer is held per cell.
  if (!bandFitsInMemory(band, sizeof(std::uint8_t))) return WriteResult::TooLarge;
  const int width = in->GetRasterXSize(), height = in->GetRasterYSize();
  const bool declared = hasNoData(band);
  // The fill byte comes from the band's no-data value even when none is declared; declared only
  // decides whether the output marks fill as no-data.
  const std::uint8_t fill = fillByte(noDataValue(band));
  bool ok = false;
  try {
    // The cells are classified in place: one byte buffer for input and output.
    std::vector<std::uint8_t> cells;
    const bool read = readBand(band, cells);
    // The input is closed once read, so only the byte buffer stays alive while the output is
    // written.
    in.reset();
    if (read) {
      const std::array<std::uint8_t, 256> table = landUseStateTable(values, urban, fill);
      // A byte can only index 0..255, so each cell finds an entry in the 256-entry table.
      for (std::uint8_t &c : cells) c = table[c];
      ok = writeState(outputPath, width, height, geo, cells.data(), declared, fill);
    }
  } catch (const std::bad_alloc &) {
    // A failed allocation is reported as NotWritten, like a failed write.
    ok = false;
  }
  return ok ? WriteResult::Written : WriteResult::NotWritten;
}

// ---- by threshold ----------------------------------------------------------

NoDataMatch<float> floatNoData(bool declared, double noData) {
  // A finite value beyond FLT_MAX, such as 1e300, stays inactive because no float cell can equal
  // it. A value in range is rounded to float, so it matches cells stored as floats.
  NoDataMatch<float> m;
  if (!declared) return m;
  if (std::isnan(noData)) {
    m.active = m.nan = true;
  } else if (std::isinf(noData) || std::fabs(noData) <= double(FLT_MAX)) {
    m.active = true;
    m.value = float(noData);
  }
  return m;
}

// Any declared value is kept as a double; NaN sets the nan flag.
NoDataMatch<double> doubleNoData(bool declared, double noData) {
  NoDataMatch<double> m;
  if (!declared) return m;
  m.active = true;
  m.nan = std::isnan(noData);
  m.value = noData;
  return m;
}

// A cell equal to the threshold gives 1: with threshold 0.5, 0.5 gives 1 and 0.6 gives 2. A NaN
// cell that is not declared as no-data fails the comparison and gives 1.
template <typename T>
static void classify(const T *cells, std::uint8_t *out, std::int64_t n, const NoDataMatch<T> &noData,
                     double threshold) {
  for (std::int64_t i = 0; i < n; ++i) {
    const T v = cells[i];
    out[i] = noData(v) ? 0 : (double(v) > threshold ? 2 : 1);
  }
}

void classifyByThreshold(const float *cells, std::uint8_t *out, std::int64_t n,
                         const NoDataMatch<float> &noData, double threshold) {
  classify(cells, out, n, noData, threshold);
}

void classifyByThreshold(const double *cells, std::uint8_t *out, std::int64_t n,
                         const NoDataMatch<double> &noData, double threshold) {
  classify(cells, out, n, noData, threshold);
}

// Reads the band in its own type and sizes out to match it; on a failed read, out is left
// untouched.
template <typename T>
static bool readAndClassify(GDALRasterBand *band, std::vector<std::uint8_t> &out,
                            const NoDataMatch<T> &noData, double threshold) {
  std::vector<T> cells;
  if (!readBand(band, cells)) return false;
  out.resize(cells.size());
  classifyByThreshold(cells.data(), out.data(), std::int64_t(cells.size()), noData, threshold);
  return true;
}

WriteResult writeThresholdState(const QString &densityPath, const QString &outputPath,
                                double threshold) {
  GdalDatasetPtr in = openInput(densityPath);
  if (!in) return WriteResult::InputNotOpened;
  Georeference geo;
  // GDT_Unknown stands for any band count other than one, so multi-band inputs are rejected as
  // WrongInput before the georeference is checked.
  const GDALDataType type =
      in->GetRasterCount() == 1 ? in->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
  if (type != GDT_Float32 && type != GDT_Float64) return WriteResult::WrongInput;
  if (!readGeoreference(in.get(), geo)) return WriteResult::NoGeoTransform;
  GDALRasterBand *band = in->GetRasterBand(1);
  // The band in its own type and the state bytes.
  if (!bandFitsInMemory(band, size_t(GDALGetDataTypeSizeBytes(type)) + 1))
    return WriteResult::TooLarge;
  const int width = in->GetRasterXSize(), height = in->GetRasterYSize();
  const bool declared = hasNoData(band);
  const double nd = noDataValue(band);
  bool ok = false;
  try {
    std::vector<std::uint8_t> state;
    const bool read = type == GDT_Float32
                          ? readAndClassify(band, state, floatNoData(declared, nd), threshold)
                          : readAndClassify(band, state, doubleNoData(declared, nd), threshold);
    in.reset();
    // No-data cells were set to 0 by classify, so the output always declares 0 as no-data.
    ok = read && writeState(outputPath, width, height, geo, state.data(), true, 0.0);
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  return ok ? WriteResult::Written : WriteResult::NotWritten;
}

// Returns empty for Written and the caller's own text for InputNotOpened. For NotWritten it checks
// the output folder: missing first, then not writable, then a general write failure.
QString writeFailureText(WriteResult result, const QString &outputPath,
                         const QString &inputNotOpened) {
  QString reason;
  switch (result) {
    case WriteResult::Written: return QString();
    case WriteResult::InputNotOpened: return inputNotOpened;
    case WriteResult::WrongInput:
      reason = QStringLiteral("its input is not a single-band raster of the expected type");
      break;
    case WriteResult::NoGeoTransform: reason = QStringLiteral("its input has no geotransform"); break;
    case WriteResult::TooLarge: reason = QStringLiteral("its input is too large to be read"); break;
    case WriteResult::NotWritten: {
      const QFileInfo folder(QFileInfo(outputPath).absolutePath());
      reason = !folder.isDir() ? QStringLiteral("its folder does not exist")
               : !folder.isWritable() ? QStringLiteral("its folder cannot be written")
                                      : QStringLiteral("writing it failed");
      break;
    }
  }
  return QStringLiteral("The density-state raster %1 was not written: %2!").arg(outputPath, reason);
}

}  // namespace orvo::urban
