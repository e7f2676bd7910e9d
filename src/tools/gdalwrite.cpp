/*
 * Builds a GeoTIFF through GDAL. init creates the file with its size, bands, type, georeferencing
 * and optional no-data on every band, then allocates a zeroed buffer in the same band-after-band
 * layout CGDALRead uses. setValue fills that buffer one value at a time, and nothing reaches the
 * file until close writes the whole buffer in one RasterIO call and closes the output. A failure
 * after the file exists goes through discard, while close and the destructor write whatever the
 * buffer holds.
 */
#include "tools/gdalwrite.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <iostream>
#include <new>

#include "common/rasteroutput.h"
#include "tools/gdalread.h"

namespace {

void say(const char *line) { std::cout << line << std::endl; }

}  // namespace

CGDALWrite::CGDALWrite() = default;

CGDALWrite::~CGDALWrite() { close(); }

void CGDALWrite::reset() {
  // Leaves m_dataset and m_driver as they are; only the description and the buffer are cleared.
  m_rows = m_cols = m_bandCount = kUnset;
  m_data.reset();
  m_dataType = GDT_Byte;
  m_dataSize = 0;
  std::fill(m_geoTransform, m_geoTransform + 6, 0.0);
  m_projection.clear();
  m_filePath.clear();
  m_noDataValue = 0.0;
  m_typeSize = 1;
}

// Closes the dataset and removes the file it was writing.
void CGDALWrite::discard() {
  orvo::closeOutput(m_dataset, QString(), false);
  reset();
}

bool CGDALWrite::close() {
  bool ok = true;
  if (m_dataset) {
    // Without a buffer, as after reset or a failed allocation, the dataset is closed with nothing
    // written.
    if (m_data && m_dataSize > 0)
      ok = m_dataset->RasterIO(GF_Write, 0, 0, int(m_cols), int(m_rows), m_data.get(),
                               int(m_cols), int(m_rows), m_dataType, int(m_bandCount), nullptr,
                               0, 0, 0, nullptr) == CE_None;
    // The write's result goes to closeOutput together with the path, and what closeOutput returns
    // becomes close's result.
    ok = orvo::closeOutput(m_dataset, QString::fromLocal8Bit(m_filePath.c_str()), ok);
  }
  if (!ok) say("CGDALWrite::close : write data error!");
  reset();
  return ok;
}

bool CGDALWrite::init(const char *path, std::int64_t rows, std::int64_t cols, std::int64_t bands,
                      const double *geoTransform, const char *projection, GDALDataType type,
                      double noDataValue, bool declareNoData) {
  // Closing first writes out and closes any file this object was still building.
  close();
  orvo::setupGdal();
  m_driver = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!m_driver) {
    say("CGDALWrite::init : Create poDriver Failed.");
    close();
    return false;
  }
  // The type is checked before anything is created, so a refused type leaves
  // no empty file behind.
  if (gdalTypeBytes(type) == 0) {
    say("CGDALWrite::init : unknown data type!");
    close();
    return false;
  }
  // GDAL takes sizes as int, hence the INT_MAX bounds; a null or empty path or a non-positive size
  // creates no dataset here.
  const bool sizesOk = path && *path && rows > 0 && cols > 0 && bands > 0 && rows <= INT_MAX &&
                       cols <= INT_MAX && bands <= INT_MAX;
  if (sizesOk) {
    m_filePath = path;
    m_rows = std::uint64_t(rows);
    m_cols = std::uint64_t(cols);
    m_bandCount = std::uint64_t(bands);
    if (geoTransform) std::copy(geoTransform, geoTransform + 6, m_geoTransform);
    m_projection = projection ? projection : "";
    m_dataType = type;
    m_noDataValue = noDataValue;
    m_dataset = orvo::createGTiff(QString::fromLocal8Bit(path), int(cols), int(rows), int(bands),
                                  type);
  }
  if (!m_dataset) {
    say("CGDALWrite::init : Create poDataset Failed.");
    reset();
    return false;
  }
  // Without a geoTransform argument, the all-zero transform left by close is set.
  bool ok = m_dataset->SetGeoTransform(m_geoTransform) == CE_None;
  if (!m_projection.empty()) ok = ok && m_dataset->SetProjection(m_projection.c_str()) == CE_None;
  // No-data is declared on each band only when asked; the value is stored in m_noDataValue either
  // way.
  for (int b = 1; ok && declareNoData && b <= int(bands); ++b)
    ok = m_dataset->GetRasterBand(b)->SetNoDataValue(noDataValue) == CE_None;
  if (!ok) {
    say("CGDALWrite::init : Create poDataset Failed.");
    discard();
    return false;
  }
  // The type was checked above, so the default branch is reached only by 8-byte types.
  switch (gdalTypeBytes(type)) {
    case 1: ok = createData<1>(); break;
    case 2: ok = createData<2>(); break;
    case 4: ok = createData<4>(); break;
    default: ok = createData<8>(); break;
  }
  if (!ok) {
    say("CGDALWrite::init : Create data error!");
    discard();
    return false;
  }
  return true;
}

bool CGDALWrite::init(const char *path, const CGDALRead *reader) {
  if (!reader || !reader->dataset()) {
    say("CGDALWrite::init : CGDALRead Point is Null.");
    return false;
  }
  return init(path, std::int64_t(reader->rows()), std::int64_t(reader->cols()),
              std::int64_t(reader->bandCount()), reader->geoTransform(), reader->projection(),
              reader->dataType(), reader->noDataValue(), reader->hasNoData());
}

// Takes the size and georeferencing from the reader, but the band count, type and no-data value
// from the caller.
bool CGDALWrite::init(const char *path, const CGDALRead *reader, std::int64_t bands,
                      GDALDataType type, double noDataValue) {
  if (!reader || !reader->dataset()) {
    say("CGDALWrite::init : CGDALRead Point is Null.");
    return false;
  }
  return init(path, std::int64_t(reader->rows()), std::int64_t(reader->cols()), bands,
              reader->geoTransform(), reader->projection(), type, noDataValue);
}

template <int BytesPerValue>
bool CGDALWrite::createData() {
  if (!m_dataset) return false;
  m_data.reset();
  m_typeSize = BytesPerValue;
  // The buffer is zeroed, so any cell never passed to setValue is written as 0.
  const std::uint64_t bytes = m_rows * m_cols * m_bandCount * m_typeSize;
  m_dataSize = std::int64_t(bytes);
  m_data.reset(new (std::nothrow) unsigned char[bytes]);
  if (!m_data) return false;
  std::memset(m_data.get(), 0, bytes);
  return true;
}

template bool CGDALWrite::createData<1>();
template bool CGDALWrite::createData<2>();
template bool CGDALWrite::createData<4>();
template bool CGDALWrite::createData<8>();

void CGDALWrite::setValue(std::uint64_t row, std::uint64_t col, std::uint64_t band,
                          const void *value) {
  // Copies typeSize bytes from value with no bounds or type check; for example, with cols 4, rows
  // 3 and Float32, (row 2, col 1, band 0) lands at (1 + 4 * 2) * 4 = 36.
  std::memcpy(m_data.get() + (col + m_cols * (row + band * m_rows)) * m_typeSize, value,
              m_typeSize);
}
