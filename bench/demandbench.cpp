// Benchmark of the Markov land demand (three dated maps) and of land-expansion
// extraction (one pair), on synthetic Byte maps with six classes.
//
//   demandbench                  4000 x 4000 cells
//   options: --size N, --data DIR (synthetic maps, default /tmp/orvo-demandbench)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <random>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/markovdemand.h"
#include "stepwise/landexpansion.h"

namespace {

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Map k: six classes in bands of rows; class 5 (built-up) grows with k, and a
// few cells change at random.
bool writeMap(const QString &path, int size, int k) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, 1, GDT_Byte);
  if (!ds) return false;
  double gt[6] = {400000.0, 30.0, 0.0, 3500000.0, 0.0, -30.0};
  ds->SetGeoTransform(gt);
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(255);
  std::mt19937 gen(11u + unsigned(k));
  std::uniform_int_distribution<int> noise(0, 999);
  std::vector<std::uint8_t> cells(size_t(size) * size_t(size));
  for (int r = 0; r < size; ++r)
    for (int c = 0; c < size; ++c) {
      const int band6 = (r * 6) / size + 1;
      std::uint8_t v = std::uint8_t(band6);
      if (c < size / 10 * (k + 1)) v = 5;
      if (noise(gen) < 5) v = std::uint8_t(1 + noise(gen) % 6);
      if (r == 0 && c < 10) v = 255;
      cells[size_t(r) * size_t(size) + size_t(c)] = v;
    }
  return orvo::writeBand(band, cells.data());
}

}  // namespace

int main(int argc, char **argv) {
  QApplication app(argc, argv);  // the failure boxes need one (QT_QPA_PLATFORM=offscreen)
  const QStringList args = app.arguments();
  const int size = argValue(args, "--size", "4000").toInt();
  const QString data = argValue(args, "--data", "/tmp/orvo-demandbench");
  QDir().mkpath(data);
  QVector<QString> maps;
  for (int k = 0; k < 3; ++k) {
    maps << data + QString("/map%1.tif").arg(k);
    if (!writeMap(maps.last(), size, k)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(maps.last()));
      return 1;
    }
  }
  QElapsedTimer t;
  t.start();
  QString failure;
  const bool demandOk = orvo::markov::predictDemand(maps, {QPoint(5, 1)}, 2,
                                                    data + "/demand.csv", &failure);
  const qint64 demandMs = t.elapsed();
  t.restart();
  const bool expansionOk =
      orvo::extractLandExpansion(nullptr, maps[0], maps[2], data + "/expansion.tif");
  const qint64 expansionMs = t.elapsed();
  std::printf("demand, three %dx%d maps: %s, %lld ms\n", size, size,
              demandOk ? "ok" : qPrintable(failure), (long long)demandMs);
  std::printf("land expansion, %dx%d pair: %s, %lld ms\n", size, size,
              expansionOk ? "ok" : "failed", (long long)expansionMs);
  return demandOk && expansionOk ? 0 : 1;
}
