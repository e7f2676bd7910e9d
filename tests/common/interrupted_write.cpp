// A write that never finishes: the process is ended by a signal between
// creating a GeoTIFF and closing it, after half of its rows are written and
// flushed to disk, as a run stopped from outside would be.
//
//   interrupted_write <path>

#include <QString>
#include <csignal>
#include <cstdio>
#include <vector>

#include "common/gdalutil.h"

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: interrupted_write <path>\n");
    return 2;
  }
  constexpr int kSize = 64;
  orvo::GdalDatasetPtr ds =
      orvo::createGTiff(QString::fromLocal8Bit(argv[1]), kSize, kSize, 1, GDT_Byte);
  if (!ds) {
    std::fprintf(stderr, "not created\n");
    return 1;
  }
  std::vector<unsigned char> rows(size_t(kSize) * kSize / 2, 7);
  if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, kSize, kSize / 2, rows.data(), kSize,
                                     kSize / 2, GDT_Byte, 0, 0) != CE_None) {
    std::fprintf(stderr, "not written\n");
    return 1;
  }
  ds->FlushCache();
  std::raise(SIGTERM);
  return 1;  // not reached: SIGTERM ends the process
}
