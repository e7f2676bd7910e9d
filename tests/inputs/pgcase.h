#pragma once
// A growth-probability case of a realistic size, written into a folder: a
// patchy land use of six classes (a no-data strip along the top) and four
// Float32 driving rasters that follow the classes loosely.
#include <QDir>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <random>

#include "support/fixtures.h"

namespace orvo::test {

struct PgCase {
  QString landUse;
  QStringList drivers;
};

inline PgCase makePgCase(const QDir &dir, int width, int height) {
  RasterLayout lu;
  lu.width = width;
  lu.height = height;
  lu.noData = 255;
  lu.values.resize(1);
  lu.values[0].reserve(size_t(width) * size_t(height));
  std::mt19937 gen(7);
  std::normal_distribution<double> noise(0.0, 0.15);
  for (int r = 0; r < height; ++r)
    for (int c = 0; c < width; ++c)
      lu.values[0].push_back(r < 2 ? 255 : ((c / 61) * 5 + (r / 47) * 3 + (c / 19 + r / 29) % 2) % 6 + 1);
  PgCase out;
  out.landUse = makeRaster(dir.filePath("landuse.tif"), lu);
  for (int k = 0; k < 4; ++k) {
    RasterLayout d = lu;
    d.noData.reset();
    d.type = GDT_Float32;
    for (double &v : d.values[0]) {
      const int code = v == 255 ? 1 : int(v);
      v = std::max(0.0, ((code * (k + 2)) % 6) / 6.0 + 0.05 * k + noise(gen));
    }
    out.drivers << makeRaster(dir.filePath(QStringLiteral("driver%1.tif").arg(k + 1)), d);
  }
  return out;
}

}  // namespace orvo::test
