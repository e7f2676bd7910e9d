/*
 * Opens a raster with GDAL's shared read-only open and records its size, band 1's type, no-data
 * value, geotransform and projection. It can then read every band into one byte buffer typed by
 * band 1. loadFrom runs open and then loadData, while loadInfo stops after open so loadData can
 * follow later on the same dataset. readByType and convertToByte turn the runtime GDAL type into
 * the matching template instance, and a failed load or conversion calls close, which puts the
 * object back in its reset state. offset and mirrorOffset address the buffer afterwards.
 */
#include "tools/gdalread.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <new>

namespace {

void say(const char *line) { std::cout << line << std::endl; }

}  // namespace

std::uint64_t gdalTypeBytes(GDALDataType type) {
  switch (type) {
    case GDT_Byte: return 1;
    case GDT_UInt16:
    case GDT_Int16: return 2;
    case GDT_UInt32:
    case GDT_Int32:
    case GDT_Float32: return 4;
    case GDT_Float64: return 8;
    default: return 0;
  }
}

CGDALRead::CGDALRead() = default;

CGDALRead::~CGDALRead() { close(); }

// Puts back the same values the member initializers give, so open and every failed load start
// from, or fall back to, the fresh-object state.
void CGDALRead::close() {
  m_dataset.reset();
  m_data.reset();
  m_rows = m_cols = m_bandCount = kUnset;
  m_dataType = GDT_Byte;
  m_dataSize = -1;
  std::fill(m_geoTransform, m_geoTransform + 6, 0.0);
  m_projection.clear();
  m_filePath.clear();
  m_noDataValue = 0.0;
  m_hasNoData = false;
  m_typeSize = 1;
}

bool CGDALRead::open(const char *path) {
  // Closing first drops any previous dataset and buffer, so a failed open leaves the reset state
  // rather than the old file's.
  close();
  orvo::setupGdal();
  // A null or empty path is refused before GDAL is called.
  GDALDatasetH h = path && *path ? GDALOpenShared(path, GA_ReadOnly) : nullptr;
  if (!h) {
    say("CGDALRead::loadFrom : read file error!");
    return false;
  }
  m_dataset.reset(GDALDataset::FromHandle(h));
  m_filePath = path;
  m_rows = std::uint64_t(m_dataset->GetRasterYSize());
  m_cols = std::uint64_t(m_dataset->GetRasterXSize());
  m_bandCount = std::uint64_t(m_dataset->GetRasterCount());
  // A raster without bands has no band 1: its type stays unknown and is refused.
  GDALRasterBand *band = m_bandCount > 0 ? m_dataset->GetRasterBand(1) : nullptr;
  m_dataType = band ? band->GetRasterDataType() : GDT_Unknown;
  m_noDataValue = orvo::noDataValue(band);
  m_hasNoData = orvo::hasNoData(band);
  m_dataset->GetGeoTransform(m_geoTransform);
  const char *wkt = m_dataset->GetProjectionRef();
  m_projection = wkt ? wkt : "";
  // Until loadData runs, typeSize is at least 1 even for an unknown type, so offset arithmetic
  // never multiplies by 0.
  m_typeSize = std::max<std::uint64_t>(1, gdalTypeBytes(m_dataType));
  return true;
}

bool CGDALRead::loadInfo(const char *path) { return open(path); }

bool CGDALRead::loadFrom(const char *path) { return open(path) && loadData(); }

bool CGDALRead::readByType() {
  switch (m_dataType) {
    case GDT_Byte: return readData<std::uint8_t>();
    case GDT_UInt16: return readData<std::uint16_t>();
    case GDT_Int16: return readData<std::int16_t>();
    case GDT_UInt32: return readData<std::uint32_t>();
    case GDT_Int32: return readData<std::int32_t>();
    case GDT_Float32: return readData<float>();
    case GDT_Float64: return readData<double>();
    default: return false;
  }
}

bool CGDALRead::loadData() {
  // An unknown type (0 bytes) is refused here rather than in open, so loadInfo can still describe
  // such a file.
  if (gdalTypeBytes(m_dataType) == 0) {
    say("CGDALRead::loadFrom : unknown data type!");
    close();
    return false;
  }
  m_typeSize = gdalTypeBytes(m_dataType);
  if (!readByType()) {
    say("CGDALRead::loadFrom : read data error!");
    close();
    return false;
  }
  return true;
}

template <typename T>
bool CGDALRead::readData() {
  if (!m_dataset) return false;
  // Counts values over all bands; for example 3 rows, 4 cols and 2 bands of Int16 give 24 values
  // and 48 bytes.
  const std::uint64_t count = m_rows * m_cols * m_bandCount;
  m_dataSize = std::int64_t(count * sizeof(T));
  m_data.reset(new (std::nothrow) unsigned char[count * sizeof(T)]);
  if (!m_data) {
    say("CGDALRead::readData : raster io error!");
    return false;
  }
  // An empty raster keeps a zero-length buffer and succeeds without calling RasterIO.
  if (count == 0) return true;
  // With zero pixel, line and band spacing and no band map, GDAL packs bands 1 to count one after
  // another, row by row, which is the layout offset() assumes; every band is read as band 1's
  // type.
  const CPLErr err = m_dataset->RasterIO(GF_Read, 0, 0, int(m_cols), int(m_rows), m_data.get(),
                                         int(m_cols), int(m_rows), m_dataType, int(m_bandCount),
                                         nullptr, 0, 0, 0, nullptr);
  if (err != CE_None) {
    say("CGDALRead::readData : raster io error!");
    return false;
  }
  return true;
}

template bool CGDALRead::readData<std::uint8_t>();
template bool CGDALRead::readData<std::uint16_t>();
template bool CGDALRead::readData<std::int16_t>();
template bool CGDALRead::readData<std::uint32_t>();
template bool CGDALRead::readData<std::int32_t>();
template bool CGDALRead::readData<float>();
template bool CGDALRead::readData<double>();

namespace {

template <typename T>
unsigned char toByte(T v, double noData) {
  if constexpr (std::is_floating_point_v<T>) {
    // NaN fails every comparison and gives 0.
    if (v > T(0) && v <= T(255) && double(v) != noData) return static_cast<unsigned char>(v);
  } else {
    if (v >= T(1) && v <= T(255) && double(v) != noData) return static_cast<unsigned char>(v);
  }
  return 0;
}

}  // namespace

template <typename T>
bool CGDALRead::convertData() {
  if (!m_dataset || !m_data) return false;
  const std::uint64_t count = m_rows * m_cols * m_bandCount;
  // The new one-byte-per-value buffer replaces the old one only after every value is converted, so
  // a failed allocation leaves the data untouched.
  std::unique_ptr<unsigned char[]> out(new (std::nothrow) unsigned char[count]);
  if (!out) return false;
  const T *in = reinterpret_cast<const T *>(m_data.get());
  for (std::uint64_t i = 0; i < count; ++i) out[i] = toByte(in[i], m_noDataValue);
  m_data = std::move(out);
  // After conversion the no-data value is 0, the value every excluded input became.
  m_typeSize = 1;
  m_dataType = GDT_Byte;
  m_noDataValue = 0.0;
  return true;
}

template bool CGDALRead::convertData<std::uint8_t>();
template bool CGDALRead::convertData<std::uint16_t>();
template bool CGDALRead::convertData<std::int16_t>();
template bool CGDALRead::convertData<std::uint32_t>();
template bool CGDALRead::convertData<std::int32_t>();
template bool CGDALRead::convertData<float>();
template bool CGDALRead::convertData<double>();

// Any failure here closes the whole reader, not only the buffer.
bool CGDALRead::convertToByte() {
  bool ok = false;
  switch (m_dataType) {
    case GDT_Byte: ok = convertData<std::uint8_t>(); break;
    case GDT_UInt16: ok = convertData<std::uint16_t>(); break;
    case GDT_Int16: ok = convertData<std::int16_t>(); break;
    case GDT_UInt32: ok = convertData<std::uint32_t>(); break;
    case GDT_Int32: ok = convertData<std::int32_t>(); break;
    case GDT_Float32: ok = convertData<float>(); break;
    case GDT_Float64: ok = convertData<double>(); break;
    default:
      say("CGDALRead::loadFrom : unknown data type!");
      close();
      return false;
  }
  if (!ok) {
    say("CGDALRead::loadFrom : convert data error!");
    close();
    return false;
  }
  return true;
}

unsigned char *CGDALRead::offset(std::uint64_t row, std::uint64_t col, std::uint64_t band) const {
  // For example, with cols 4, rows 3 and Int16, (row 1, col 2, band 1) starts at (2 + 4 * (1 + 3))
  // * 2 = 36.
  return m_data.get() + (col + m_cols * (row + band * m_rows)) * m_typeSize;
}

unsigned char *CGDALRead::mirrorOffset(std::uint64_t row, std::uint64_t col,
                                       std::uint64_t band) const {
  // Reflects indices past the far edge: with 3 rows, row 3 reads row 2 and row 4 reads row 1; only
  // indices from rows to 2*rows-1 land inside.
  if (row >= m_rows) row = 2 * m_rows - row - 1;
  if (col >= m_cols) col = 2 * m_cols - col - 1;
  return offset(row, col, band);
}

// Keeps the dataset and its description, so isValid turns false while rows(), cols() and the rest
// still answer.
void CGDALRead::freeData() { m_data.reset(); }
