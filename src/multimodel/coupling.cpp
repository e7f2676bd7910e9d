/*
 * Rescales every band of a raster by the largest valid value in that band, in two forms.
 * normalizeCouplingData writes a new Float32 or Float64 raster; normalizeRaster writes the
 * quotients back in the input's own cell type. Both open the input into a Source and dispatch on
 * band 1's data type to a template. That template reads all bands into one buffer laid out band
 * after band, takes the per-band maxima with bandMaxima and divides only the valid cells of bands
 * whose maximum passes divides. writeOutput then copies the input's projection, geotransform and
 * no-data value onto a new GeoTiff.
 */
#include "multimodel/coupling.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <vector>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"
#include "tools/normalizethread.h"
#include "tools/rasterbuffer.h"

namespace orvo::multimodel {

namespace {

// The largest valid value of each band, from the lowest starting maximum.
template <typename T>
std::vector<double> bandMaxima(const std::vector<T> &cells, std::int64_t perBand, int bands,
                               double noData) {
  // Every band starts from the same floor, so a band with no valid cell ends with that starting
  // value as its maximum, and divides decides whether it is used.
  std::vector<double> maxima(size_t(bands), CRasterNormalizer::kLowestMaximum);
  for (int b = 0; b < bands; ++b) {
    // Bands are stored one after another, perBand cells each, so band b starts at b * width *
    // height.
    const T *band = cells.data() + size_t(b) * size_t(perBand);
    double &maximum = maxima[size_t(b)];
    for (std::int64_t i = 0; i < perBand; ++i) {
      const double v = static_cast<double>(band[i]);
      // A no-data cell never raises the maximum, even when it is the largest value present: in a
      // Byte band with no-data 255 and real values up to 200, the maximum is 200.
      if (v > maximum && isCouplingValid(v, noData)) maximum = v;
    }
  }
  return maxima;
}

// A band is divided only by a usable maximum.
bool divides(double maximum) { return maximum != 0.0 && std::isfinite(maximum); }

// The quotient q stored in T: integers truncated toward zero with the low bits
// of T kept, floating types rounded.
template <typename T> T storeQuotient(double q) {
  // A floating output type takes the quotient by a plain cast, so a Float32 band rounds it to the
  // nearest float.
  if constexpr (std::is_floating_point_v<T>) {
    return static_cast<T>(q);
  } else {
    // With a UInt8 band whose maximum is 200, 150/200 = 0.75 truncates to 0 and 200/200 gives 1,
    // so an integer band mostly ends up holding 0 and 1.
    const auto whole = static_cast<std::int64_t>(std::trunc(q));
    using U = std::make_unsigned_t<T>;
    // Passing through int64 and then the unsigned type keeps the low bits: -1.5 truncates to -1
    // and is stored in a UInt8 band as 255.
    return static_cast<T>(static_cast<U>(static_cast<std::uint64_t>(whole)));
  }
}

// What both paths need from the input: the open dataset, its size and band count, band 1's no-data
// value and type (used for every band), and the geotransform.
struct Source {
  GdalDatasetPtr ds;
  std::int64_t width = 0, height = 0;
  int bands = 0;
  double noData = 0;
  GDALDataType type = GDT_Unknown;
  double gt[6] = {0, 1, 0, 0, 0, 1};
  bool hasGeoTransform = false;
};

bool openSource(const QString &input, Source &s) {
  s.ds = openRaster(input);
  if (!s.ds) return false;
  // A missing geotransform is not an error here: the identity coefficients are written over
  // whatever the failed call left, and each caller decides whether to go on.
  s.hasGeoTransform = s.ds->GetGeoTransform(s.gt) == CE_None;
  if (!s.hasGeoTransform) {
    const double identity[6] = {0, 1, 0, 0, 0, 1};
    std::copy(identity, identity + 6, s.gt);
  }
  s.width = s.ds->GetRasterXSize();
  s.height = s.ds->GetRasterYSize();
  s.bands = s.ds->GetRasterCount();
  // A raster without bands keeps GDT_Unknown and no-data 0; both callers refuse bands < 1 before
  // either is used.
  if (s.bands >= 1) {
    GDALRasterBand *band1 = s.ds->GetRasterBand(1);
    s.noData = noDataValue(band1);
    s.type = band1->GetRasterDataType();
  }
  return true;
}

template <typename Out>
bool writeOutput(const Source &s, const QString &output, const std::vector<Out> &cells) {
  // The output has the input's size and band count, with cells of type Out.
  GdalDatasetPtr out =
      createGTiff(output, int(s.width), int(s.height), s.bands, gdalTypeOf<Out>());
  if (!out) return false;
  // Each step runs only when the earlier ones succeeded, and closeOutput receives the combined
  // flag.
  bool ok = out->SetProjection(s.ds->GetProjectionRef()) == CE_None;
  ok = ok && out->SetGeoTransform(const_cast<double *>(s.gt)) == CE_None;
  ok = ok && setNoDataAll(out.get(), s.noData);
  ok = ok && writeAllBands(out.get(), cells.data());
  return closeOutput(out, output, ok);
}

// Keeps the input array and one output array of the output type.
template <typename T, typename Out>
bool coupleAs(const Source &s, const QString &output) {
  // The memory check counts both arrays for every cell and band, because the input buffer and the
  // result are held together until the division ends.
  if (!gridFitsInMemory(s.width, s.height, (sizeof(T) + sizeof(Out)) * size_t(s.bands)))
    return false;
  std::vector<T> cells;
  if (!readAllBands(s.ds.get(), cells)) return false;
  s.ds->FlushCache();  // the blocks just read are not needed again
  const std::int64_t perBand = s.width * s.height;
  const std::vector<double> maxima = bandMaxima(cells, perBand, s.bands, s.noData);
  std::vector<Out> result(cells.size());
  for (int b = 0; b < s.bands; ++b) {
    const size_t first = size_t(b) * size_t(perBand);
    const double maximum = maxima[size_t(b)];
    const bool divide = divides(maximum);
    for (std::int64_t i = 0; i < perBand; ++i) {
      const double v = static_cast<double>(cells[first + size_t(i)]);
      // The Float32 output starts from the value already rounded to float.
      const double start = std::is_same_v<Out, float> ? double(float(v)) : v;
      // Invalid cells, and every cell of a band that does not divide, are copied with only the
      // type change: a no-data value of -9999 stays -9999.
      result[first + size_t(i)] = (divide && isCouplingValid(v, s.noData))
                                      ? static_cast<Out>(start / maximum)
                                      : static_cast<Out>(start);
    }
  }
  // Releasing the input buffer first leaves only the result in memory while the GeoTiff is
  // written.
  cells.clear();
  cells.shrink_to_fit();
  return writeOutput(s, output, result);
}

// Reads and takes maxima as coupleAs does, but divides inside the input buffer itself, so only one
// array is held; bands whose maximum fails divides are written back unchanged.
template <typename T>
bool normalizeInPlace(const Source &s, const QString &output) {
  std::vector<T> cells;
  if (!readAllBands(s.ds.get(), cells)) return false;
  s.ds->FlushCache();  // the blocks just read are not needed again
  const std::int64_t perBand = s.width * s.height;
  const std::vector<double> maxima = bandMaxima(cells, perBand, s.bands, s.noData);
  for (int b = 0; b < s.bands; ++b) {
    const double maximum = maxima[size_t(b)];
    if (!divides(maximum)) continue;
    T *band = cells.data() + size_t(b) * size_t(perBand);
    for (std::int64_t i = 0; i < perBand; ++i) {
      const double v = static_cast<double>(band[i]);
      if (isCouplingValid(v, s.noData)) band[i] = storeQuotient<T>(v / maximum);
    }
  }
  return writeOutput(s, output, cells);
}

template <typename Out>
bool coupleByType(const Source &s, const QString &output) {
  // Any band type outside these seven gives false with nothing written.
  switch (s.type) {
    case GDT_Byte: return coupleAs<std::uint8_t, Out>(s, output);
    case GDT_UInt16: return coupleAs<std::uint16_t, Out>(s, output);
    case GDT_Int16: return coupleAs<std::int16_t, Out>(s, output);
    case GDT_UInt32: return coupleAs<std::uint32_t, Out>(s, output);
    case GDT_Int32: return coupleAs<std::int32_t, Out>(s, output);
    case GDT_Float32: return coupleAs<float, Out>(s, output);
    case GDT_Float64: return coupleAs<double, Out>(s, output);
    default: return false;
  }
}

}  // namespace

// The comparison is strictly greater with a 1e-6 tolerance; a NaN value or a NaN no-data makes the
// difference NaN and the result false.
bool isCouplingValid(double v, double noData) {
  return std::fabs(v - noData) > CRasterNormalizer::kNoDataTolerance;
}

bool normalizeCouplingData(const QString &input, const QString &output, int outputType) {
  // The output path is compared with the input before anything is opened.
  if (!inputAmongOutputs({input}, {output}).isEmpty()) return false;
  Source s;
  if (!openSource(input, s)) {
    std::printf("File: %s不能打开！\n", localPath(input).constData());
    std::fflush(stdout);
    return false;
  }
  // Only a console line: the run goes on, and the output gets the identity coefficients that
  // openSource set.
  if (!s.hasGeoTransform) {
    std::printf("获取仿射变换参数失败");
    std::fflush(stdout);
  }
  if (s.bands < 1 || !isSupportedBandType(s.type)) return false;
  // Output type 1 gives a Float32 raster and 2 gives a Float64 raster; any other value returns
  // false.
  if (outputType == 1) return coupleByType<float>(s, output);
  if (outputType == 2) return coupleByType<double>(s, output);
  return false;
}

bool normalizeRaster(const QString &input, const QString &output) {
  if (!inputAmongOutputs({input}, {output}).isEmpty()) return false;
  Source s;
  // Unlike the coupling path, a raster without a geotransform is refused here, with no console
  // line.
  if (!openSource(input, s) || !s.hasGeoTransform || s.bands < 1) return false;
  switch (s.type) {
    case GDT_Byte: return normalizeInPlace<std::uint8_t>(s, output);
    case GDT_UInt16: return normalizeInPlace<std::uint16_t>(s, output);
    case GDT_Int16: return normalizeInPlace<std::int16_t>(s, output);
    case GDT_UInt32: return normalizeInPlace<std::uint32_t>(s, output);
    case GDT_Int32: return normalizeInPlace<std::int32_t>(s, output);
    case GDT_Float32: return normalizeInPlace<float>(s, output);
    case GDT_Float64: return normalizeInPlace<double>(s, output);
    default: return false;
  }
}

}  // namespace orvo::multimodel
