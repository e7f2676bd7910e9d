// Benchmark of the density CA worker.
//
//   densitybench --centers        density-weighted urban centres (mode 3) of a
//                                 synthetic Float32 density raster
//   options: --size N (cells per side, default 4000), --k K (default 5),
//            --threshold T (default 100), --data DIR (synthetic files,
//            default /tmp/orvo-densitybench)
//
// It prints the time of the run and the peak memory of the process.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <ogr_spatialref.h>
#include <sys/resource.h>

#include "common/gdalutil.h"
#include "density_ca/densitycathread.h"
#include "density_ca/urbancenters.h"

namespace {

constexpr double kX0 = 400000.0, kY0 = 3500000.0, kPixel = 30.0;

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

struct Blob {
  double row, col, sigma, peak;
};

// Urban blobs of Gaussian density over a low background (0 to 60).
std::vector<Blob> blobsFor(int size) {
  const double s = size / 4000.0;
  return {{800 * s, 900 * s, 160 * s, 1200}, {1200 * s, 3000 * s, 120 * s, 900},
          {2000 * s, 2000 * s, 220 * s, 1500}, {3100 * s, 700 * s, 100 * s, 700},
          {3300 * s, 3300 * s, 140 * s, 1000}, {2600 * s, 1300 * s, 80 * s, 600}};
}

bool makeDensity(const QString &path, int size) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, 1, GDT_Float32,
                                              {QStringLiteral("BIGTIFF=IF_NEEDED")});
  if (!ds) return false;
  double gt[6] = {kX0, kPixel, 0, kY0, 0, -kPixel};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(32650);
  ds->SetSpatialRef(&srs);
  const std::vector<Blob> blobs = blobsFor(size);
  std::mt19937 random(11);
  std::uniform_real_distribution<float> background(0.0f, 60.0f);
  std::vector<float> line(size_t(size), 0.0f);
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      double v = background(random);
      for (const Blob &b : blobs) {
        const double d2 = (r - b.row) * (r - b.row) + (c - b.col) * (c - b.col);
        v += b.peak * std::exp(-d2 / (b.sigma * b.sigma));
      }
      line[size_t(c)] = float(v);
    }
    if (ds->GetRasterBand(1)->RasterIO(GF_Write, 0, r, size, 1, line.data(), size, 1,
                                       GDT_Float32, 0, 0) != CE_None)
      return false;
  }
  return true;
}

int benchCenters(const QString &dataDir, int size, int k, double threshold) {
  const QString path = dataDir + QStringLiteral("/density_%1.tif").arg(size);
  if (!QFile::exists(path)) {
    std::printf("writing %s ...\n", qPrintable(path));
    if (!makeDensity(path, size)) {
      std::printf("cannot write %s\n", qPrintable(path));
      return 1;
    }
  }
  {
    Eigen::MatrixXd weights, ones;
    orvo::density::GeoTransform gt{};
    orvo::density::loadWeightGrid(path, threshold, weights, ones, gt);
    std::printf("%lld weighted points\n",
                qlonglong(orvo::density::weightedPointCount(weights, LLONG_MAX)));
  }
  const double before = peakMegabytes();
  densityCAThread worker;
  worker.setInputData(path, densityCAThread::WeightedUrbanCenters);
  worker.setCenterNumber(k);
  worker.setCenterSearchParas(threshold, 3);
  QVector<QPointF> centers;
  QVector<double> densities;
  QObject::connect(
      &worker, &densityCAThread::sig_urbanCentersV2, &worker,
      [&](QVector<QPointF> c, QVector<double> d) {
        centers = c;
        densities = d;
      },
      Qt::DirectConnection);
  QObject::connect(
      &worker, &densityCAThread::sig_log, &worker,
      [](QString line, bool ok) {
        if (!ok) std::printf("  log: %s\n", qPrintable(line));
      },
      Qt::DirectConnection);
  QElapsedTimer timer;
  timer.start();
  worker.start();
  worker.wait();
  const double seconds = timer.elapsed() / 1000.0;
  std::printf("mode 3, %d x %d Float32, k = %d, threshold %g: %.2f s, peak memory %.0f MB "
              "(%.0f MB before the run)\n",
              size, size, k, threshold, seconds, peakMegabytes(), before);
  for (int i = 0; i < centers.size(); ++i)
    std::printf("  centre %d: (%.1f, %.1f), density %.1f\n", i, centers[i].x(), centers[i].y(),
                densities.value(i));
  return centers.size() == k ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  orvo::setupGdal();
  const QString dataDir = argValue(args, QStringLiteral("--data"), QStringLiteral("/tmp/orvo-densitybench"));
  QDir().mkpath(dataDir);
  const int size = argValue(args, QStringLiteral("--size"), QStringLiteral("4000")).toInt();
  const int k = argValue(args, QStringLiteral("--k"), QStringLiteral("5")).toInt();
  const double threshold = argValue(args, QStringLiteral("--threshold"), QStringLiteral("100")).toDouble();
  if (args.contains(QStringLiteral("--centers"))) return benchCenters(dataDir, size, k, threshold);
  std::printf("usage: densitybench --centers [--size N] [--k K] [--threshold T] [--data DIR]\n");
  return 2;
}
