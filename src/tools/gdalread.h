#pragma once
// Whole-raster reader: opens a raster read-only (GDAL's shared open), records
// its layout and georeferencing and reads every band into one block of values
// in band 1's data type.
//
// Buffer layout: band after band, each band row after row; the value at
// (row, col, band) starts at byte (col + cols * (row + band * rows)) * typeSize().
// Diagnostics go to standard output, one line each; failures return false.

#include <cstdint>
#include <memory>
#include <string>

#include <gdal_priv.h>

#include "common/gdalutil.h"

class CGDALRead {
 public:
  CGDALRead();
  ~CGDALRead();
  CGDALRead(const CGDALRead &) = delete;
  CGDALRead &operator=(const CGDALRead &) = delete;

  // Closes the dataset, frees the buffer and resets every field.
  void close();
  bool isValid() const { return m_dataset && m_data; }

  // Opens, describes and reads the whole raster. path: local 8-bit encoding.
  bool loadFrom(const char *path);
  // Opens and describes the raster without reading any value.
  bool loadInfo(const char *path);
  // Reads the values of the dataset that loadInfo opened.
  bool loadData();

  template <typename T>
  bool readData();

  // Turns the buffer into Byte values: 1..255 stays (floats truncated) unless
  // it equals the no-data value; everything else becomes 0.
  bool convertToByte();
  template <typename T>
  bool convertData();

  // Address of the first byte of (row, col, band); no bounds check.
  unsigned char *offset(std::uint64_t row, std::uint64_t col, std::uint64_t band) const;
  // As offset, with row >= rows read as 2*rows-row-1 and col >= cols as
  // 2*cols-col-1 (mirrored past the far edges).
  unsigned char *mirrorOffset(std::uint64_t row, std::uint64_t col, std::uint64_t band) const;

  // Frees the buffer only.
  void freeData();

  GDALDataset *dataset() const { return m_dataset.get(); }
  std::uint64_t rows() const { return m_rows; }
  std::uint64_t cols() const { return m_cols; }
  std::uint64_t bandCount() const { return m_bandCount; }
  // Size in bytes of the buffer as read (rows * cols * bands * bytes per value).
  std::int64_t dataSize() const { return m_dataSize; }
  double noDataValue() const { return m_noDataValue; }
  // Whether band 1 declares a no-data value (noDataValue() is -1e10 otherwise).
  bool hasNoData() const { return m_hasNoData; }
  unsigned char *data() const { return m_data.get(); }
  GDALDataType dataType() const { return m_dataType; }
  const double *geoTransform() const { return m_geoTransform; }
  const char *projection() const { return m_projection.c_str(); }
  std::uint64_t typeSize() const { return m_typeSize; }
  const char *filePath() const { return m_filePath.c_str(); }

  static constexpr std::uint64_t kUnset = ~std::uint64_t(0);

 private:
  bool open(const char *path);
  bool readByType();

  orvo::GdalDatasetPtr m_dataset;
  std::uint64_t m_rows = kUnset;
  std::uint64_t m_cols = kUnset;
  std::uint64_t m_bandCount = kUnset;
  std::unique_ptr<unsigned char[]> m_data;
  GDALDataType m_dataType = GDT_Byte;
  std::int64_t m_dataSize = -1;
  double m_geoTransform[6] = {0, 0, 0, 0, 0, 0};
  std::string m_projection;
  std::string m_filePath;
  double m_noDataValue = 0.0;
  bool m_hasNoData = false;
  std::uint64_t m_typeSize = 1;
};

// Bytes per value of the seven supported GDAL types (codes 1..7); 0 otherwise.
std::uint64_t gdalTypeBytes(GDALDataType type);
