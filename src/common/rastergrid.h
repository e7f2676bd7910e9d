#pragma once
// Band I/O between GDAL's row-major buffers and the cell orders used by the
// engines. Sizes and indices are 64-bit.
//
// Row-major:    index = row * width + column   (GDAL's own order)
// Column-major: index = column * height + row  (Eigen's default storage and the
//               land-use CA's cell numbering)
//
// Column-major transfers are done by GDAL itself through pixel/line spacing, so
// no intermediate copy is made.

#include <Eigen/Dense>
#include <QString>
#include <cstdint>
#include <new>
#include <vector>

#include <gdal_priv.h>

namespace orvo {

template <typename T> constexpr GDALDataType gdalTypeOf();
template <> constexpr GDALDataType gdalTypeOf<std::uint8_t>() { return GDT_Byte; }
template <> constexpr GDALDataType gdalTypeOf<std::uint16_t>() { return GDT_UInt16; }
template <> constexpr GDALDataType gdalTypeOf<std::int16_t>() { return GDT_Int16; }
template <> constexpr GDALDataType gdalTypeOf<std::uint32_t>() { return GDT_UInt32; }
template <> constexpr GDALDataType gdalTypeOf<std::int32_t>() { return GDT_Int32; }
template <> constexpr GDALDataType gdalTypeOf<float>() { return GDT_Float32; }
template <> constexpr GDALDataType gdalTypeOf<double>() { return GDT_Float64; }

// Memory the system can still hand out, in bytes (MemAvailable of
// /proc/meminfo); -1 when it cannot be told.
std::int64_t availableMemory();

// True when `copies` grids of width x height cells of bytesPerCell bytes each
// can be held at once: the byte count does not overflow 64 bits and stays
// within availableMemory() (when that is known). Every reader that holds a
// whole raster asks this before it allocates, so a raster too large to hold
// is refused with a message instead of ending the program.
bool gridFitsInMemory(std::int64_t width, std::int64_t height, std::size_t bytesPerCell,
                      int copies = 1);

// gridFitsInMemory for the whole band in bytesPerCell bytes per cell (false
// for a null band).
bool bandFitsInMemory(GDALRasterBand *band, std::size_t bytesPerCell, int copies = 1);

// bandFitsInMemory for band 1 of the raster at path; true when the raster
// does not open or has no band (its reader reports that).
bool rasterFitsInMemory(const QString &path, std::size_t bytesPerCell);

// What a reader of a raster that does not fit in memory says.
inline const char *const kRasterTooLarge = "The raster is too large to be read!";

enum class CellOrder { RowMajor, ColumnMajor };

// Reads the whole band into out (resized to width*height), converted to T.
// False, with out emptied, when the band does not fit in memory
// (bandFitsInMemory) or cannot be read.
template <typename T>
bool readBand(GDALRasterBand *band, std::vector<T> &out, CellOrder order = CellOrder::RowMajor) {
  if (!band) return false;
  const std::int64_t w = band->GetXSize(), h = band->GetYSize();
  out.clear();
  if (!bandFitsInMemory(band, sizeof(T))) return false;
  try {
    out.resize(static_cast<size_t>(w * h));
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (w == 0 || h == 0) return true;
  GSpacing pixel = sizeof(T), line = sizeof(T) * w;
  if (order == CellOrder::ColumnMajor) {
    pixel = sizeof(T) * h;
    line = sizeof(T);
  }
  return band->RasterIO(GF_Read, 0, 0, int(w), int(h), out.data(), int(w), int(h), gdalTypeOf<T>(),
                        pixel, line) == CE_None;
}

// Writes a whole band from data (width*height values in the given order).
template <typename T>
bool writeBand(GDALRasterBand *band, const T *data, CellOrder order = CellOrder::RowMajor) {
  if (!band || !data) return false;
  const std::int64_t w = band->GetXSize(), h = band->GetYSize();
  GSpacing pixel = sizeof(T), line = sizeof(T) * w;
  if (order == CellOrder::ColumnMajor) {
    pixel = sizeof(T) * h;
    line = sizeof(T);
  }
  return band->RasterIO(GF_Write, 0, 0, int(w), int(h), const_cast<T *>(data), int(w), int(h),
                        gdalTypeOf<T>(), pixel, line) == CE_None;
}

// Reads a band into a height x width matrix (m(row, col)); Eigen storage is
// column-major, so m.data() follows the column-major cell numbering. False,
// like the vector form, when it does not fit in memory.
bool readBand(GDALRasterBand *band, Eigen::MatrixXd &m);
// Writes a height x width matrix to the band (sizes must match).
bool writeBand(GDALRasterBand *band, const Eigen::MatrixXd &m);

}  // namespace orvo
