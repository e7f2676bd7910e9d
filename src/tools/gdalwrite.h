#pragma once
// GeoTIFF writer: creates the file with its georeferencing at init, keeps a
// zeroed buffer of the whole raster for the caller to fill (same layout as
// CGDALRead) and writes the buffer into the file when closed or destroyed.
// The file is written under a temporary name beside its path (createGTiff)
// and takes the path's name once written and closed, so an earlier file
// there stays until then. Diagnostics go to standard output, one line each;
// failures return false.

#include <cstdint>
#include <memory>
#include <string>

#include <gdal_priv.h>

#include "common/gdalutil.h"

class CGDALRead;

class CGDALWrite {
 public:
  CGDALWrite();
  ~CGDALWrite();
  CGDALWrite(const CGDALWrite &) = delete;
  CGDALWrite &operator=(const CGDALWrite &) = delete;

  // Creates the file and its zeroed buffer. path: local 8-bit encoding. The
  // no-data value is set on every band when declareNoData is true. A file
  // initialised earlier is written and closed first.
  bool init(const char *path, std::int64_t rows, std::int64_t cols, std::int64_t bands,
            const double *geoTransform, const char *projection, GDALDataType type,
            double noDataValue, bool declareNoData = true);
  // Layout, georeferencing, type and no-data of the reader (no-data declared
  // only when the reader's file declares one).
  bool init(const char *path, const CGDALRead *reader);
  // Size and georeferencing of the reader; bands, type and no-data given.
  bool init(const char *path, const CGDALRead *reader, std::int64_t bands, GDALDataType type,
            double noDataValue);

  template <int BytesPerValue>
  bool createData();

  // Copies typeSize() bytes from value to (row, col, band); no bounds check.
  void setValue(std::uint64_t row, std::uint64_t col, std::uint64_t band, const void *value);

  // Writes the buffer into the file, flushes and closes it, gives it its
  // path's name, and resets. False when the write failed; the incomplete file
  // is then removed and an earlier file at the path stays.
  bool close();

  GDALDriver *driver() const { return m_driver; }
  GDALDataset *dataset() const { return m_dataset.get(); }
  std::uint64_t rows() const { return m_rows; }
  std::uint64_t cols() const { return m_cols; }
  std::uint64_t bandCount() const { return m_bandCount; }
  std::int64_t dataSize() const { return m_dataSize; }
  double noDataValue() const { return m_noDataValue; }
  unsigned char *data() const { return m_data.get(); }
  GDALDataType dataType() const { return m_dataType; }
  const double *geoTransform() const { return m_geoTransform; }
  const char *projection() const { return m_projection.c_str(); }
  std::uint64_t typeSize() const { return m_typeSize; }

  static constexpr std::uint64_t kUnset = ~std::uint64_t(0);

 private:
  void reset();
  void discard();

  GDALDriver *m_driver = nullptr;
  orvo::GdalDatasetPtr m_dataset;
  std::uint64_t m_rows = kUnset;
  std::uint64_t m_cols = kUnset;
  std::uint64_t m_bandCount = kUnset;
  std::unique_ptr<unsigned char[]> m_data;
  GDALDataType m_dataType = GDT_Byte;
  std::int64_t m_dataSize = 0;
  double m_geoTransform[6] = {0, 0, 0, 0, 0, 0};
  std::string m_projection;
  std::string m_filePath;
  double m_noDataValue = 0.0;
  std::uint64_t m_typeSize = 1;
};
