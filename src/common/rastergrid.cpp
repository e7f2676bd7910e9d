/*
 * Memory checks and Eigen band transfers. The kernel's MemAvailable estimate is read and compared
 * against a 128-bit byte count of the grid. readBand asks that check before resizing the matrix,
 * then has GDAL fill column-major storage directly through its spacing arguments.
 */
#include "common/rastergrid.h"

#include <QByteArray>
#include <QFile>
#include <QList>
#include <limits>

#include "common/gdalutil.h"

namespace orvo {

std::int64_t availableMemory() {
  QFile meminfo(QStringLiteral("/proc/meminfo"));
  if (!meminfo.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : meminfo.readAll().split('\n')) {
    if (!line.startsWith("MemAvailable:")) continue;
    const QList<QByteArray> parts = line.simplified().split(' ');
    bool ok = false;
    const qint64 kb = parts.size() >= 2 ? parts[1].toLongLong(&ok) : 0;
    // The value is in kB: "MemAvailable:  2048000 kB" simplifies to three parts and gives 2048000
    // * 1024 bytes. The first MemAvailable line decides, even when it does not parse.
    return ok ? kb * 1024 : -1;
  }
  return -1;
}

bool gridFitsInMemory(std::int64_t width, std::int64_t height, std::size_t bytesPerCell,
                      int copies) {
  // Negative values are refused before they are widened to unsigned.
  if (width < 0 || height < 0 || copies < 0) return false;
  // For example, 100000 x 100000 cells of 8 bytes times 2 copies is 1.6e11 bytes, and it is
  // checked against the int64 maximum before narrowing.
  const unsigned __int128 bytes = static_cast<unsigned __int128>(width) *
                                  static_cast<unsigned __int128>(height) * bytesPerCell *
                                  static_cast<unsigned>(copies);
  if (bytes > static_cast<unsigned __int128>(std::numeric_limits<std::int64_t>::max()))
    return false;
  const std::int64_t available = availableMemory();
  // When the available memory is unknown (-1), any count that fits in 64 bits passes, and a failed
  // allocation is left to the reader's bad_alloc catch.
  return available < 0 || static_cast<std::int64_t>(bytes) <= available;
}

bool bandFitsInMemory(GDALRasterBand *band, std::size_t bytesPerCell, int copies) {
  return band && gridFitsInMemory(band->GetXSize(), band->GetYSize(), bytesPerCell, copies);
}

bool rasterFitsInMemory(const QString &path, std::size_t bytesPerCell) {
  GdalDatasetPtr ds = openRaster(path);
  if (!ds || ds->GetRasterCount() < 1) return true;
  return bandFitsInMemory(ds->GetRasterBand(1), bytesPerCell);
}

bool readBand(GDALRasterBand *band, Eigen::MatrixXd &m) {
  if (!band) return false;
  const int w = band->GetXSize(), h = band->GetYSize();
  // m is emptied first, so a refusal for size or a failed allocation leaves it 0 x 0.
  m.resize(0, 0);
  if (!bandFitsInMemory(band, sizeof(double))) return false;
  try {
    m.resize(h, w);
  } catch (const std::bad_alloc &) {
    return false;
  }
  if (w == 0 || h == 0) return true;
  // Pixel spacing 8*h and line spacing 8 put cell (row, col) at col*h + row, Eigen's column-major
  // index. For h = 3, cell (1, 2) lands at element 7.
  return band->RasterIO(GF_Read, 0, 0, w, h, m.data(), w, h, GDT_Float64,
                        GSpacing(sizeof(double)) * h, GSpacing(sizeof(double))) == CE_None;
}

bool writeBand(GDALRasterBand *band, const Eigen::MatrixXd &m) {
  if (!band) return false;
  const int w = band->GetXSize(), h = band->GetYSize();
  // A size mismatch is refused before any I/O, so the band is left untouched.
  if (m.rows() != h || m.cols() != w) return false;
  return band->RasterIO(GF_Write, 0, 0, w, h, const_cast<double *>(m.data()), w, h, GDT_Float64,
                        GSpacing(sizeof(double)) * h, GSpacing(sizeof(double))) == CE_None;
}

}  // namespace orvo
