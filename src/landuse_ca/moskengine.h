#pragma once
// Constants and helpers shared by the source files of CMoskCAModel (loading,
// transition potential, allocation, output and scoring). Not for use outside
// the engine.

#include <QFile>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "common/gdalutil.h"
#include "landuse_ca/moskparallel.h"

namespace moskengine {


// Reference codes at or above this value are no codes.
constexpr int kReferenceCodeLimit = 15;
// Current codes at or above this value never change and are not counted.
constexpr int kActiveCodeLimit = 100;
// Codes up to this value (inclusive) take part in the accuracy counts.
constexpr int kScoredCodeLimit = 100;
// Cells per block of the passes over all cells.
constexpr std::int64_t kCellBlock = std::int64_t(1) << 15;

inline orvo::GdalDatasetPtr openLocal(const QByteArray &path, bool update = false) {
  orvo::setupGdal();
  if (path.isEmpty()) return nullptr;
  const unsigned flags = GDAL_OF_RASTER | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY);
  return orvo::GdalDatasetPtr(
      GDALDataset::FromHandle(GDALOpenEx(path.constData(), flags, nullptr, nullptr, nullptr)));
}

// Blocked transpose of a row-major rows x cols array: dst[c * rows + r] =
// src[r * cols + c]. Row-major rasters (rows = height) become the engine's
// column-major grids, and the engine's grids (rows = width) become rasters.
// Bands of source columns go to different threads.
template <typename T>
void transposeBlocked(const T *src, T *dst, std::int64_t rows, std::int64_t cols, int threads) {
  constexpr std::int64_t kBlock = 64;
  moskParallelBlocks(cols, 4 * kBlock, threads, [&](std::int64_t, std::int64_t first, std::int64_t last) {
    for (std::int64_t r0 = 0; r0 < rows; r0 += kBlock) {
      const std::int64_t r1 = std::min(rows, r0 + kBlock);
      for (std::int64_t c0 = first; c0 < last; c0 += kBlock) {
        const std::int64_t c1 = std::min(last, c0 + kBlock);
        for (std::int64_t c = c0; c < c1; ++c)
          for (std::int64_t r = r0; r < r1; ++r) dst[c * rows + r] = src[r * cols + c];
      }
    }
  });
}

inline QString pathText(const QByteArray &path) { return QFile::decodeName(path); }

// pick ? a : b without a branch (the choice is unpredictable per cell).
inline double selectBits(bool pick, double a, double b) {
  std::uint64_t x, y;
  std::memcpy(&x, &a, sizeof x);
  std::memcpy(&y, &b, sizeof y);
  const std::uint64_t mask = std::uint64_t(0) - std::uint64_t(pick);
  const std::uint64_t z = (x & mask) | (y & ~mask);
  double r;
  std::memcpy(&r, &z, sizeof r);
  return r;
}

}  // namespace moskengine
