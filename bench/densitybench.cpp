// Benchmark of the density CA worker.
//
//   densitybench --centers        density-weighted urban centres (mode 3) of a
//                                 synthetic Float32 density raster
//   densitybench --iterations     density CA iterations (mode 2) on synthetic
//                                 rasters: state with urban patches and a
//                                 no-data border, Float32 densities, a
//                                 two-band Pg raster, a reference and a
//                                 four-zone shapefile; sizes 1000 and 4000,
//                                 neighbourhood sizes 3, 7, 15, 31 (--size N
//                                 and --window n run one case; --rounds R,
//                                 default 2)
//   options: --size N (cells per side, default 4000), --k K (default 5),
//            --threshold T (default 100), --data DIR (synthetic files,
//            default /tmp/orvo-densitybench)
//
// It prints the time of the run and the peak memory of the process; the
// iterations also print the peak of the run alone (the loaded grids
// included, the zone fit before it not).

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <vector>

#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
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

// CPU seconds the process has used so far (all threads).
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// Resets the kernel's resident-memory high-water mark of the process, so
// that residentPeakMegabytes() then tells the peak of what follows.
bool resetResidentPeak() {
  QFile file(QStringLiteral("/proc/self/clear_refs"));
  return file.open(QIODevice::WriteOnly) && file.write("5") == 1;
}

// VmHWM of /proc/self/status in MB; -1 when it cannot be read.
double residentPeakMegabytes() {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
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
  {  // counted after the run, so the peak above is the run's own
    Eigen::MatrixXd weights, ones;
    orvo::density::GeoTransform gt{};
    orvo::density::loadWeightGrid(path, threshold, weights, ones, gt);
    std::printf("%lld weighted points\n",
                qlonglong(orvo::density::weightedPointCount(weights, LLONG_MAX)));
  }
  for (int i = 0; i < centers.size(); ++i)
    std::printf("  centre %d: (%.1f, %.1f), density %.1f\n", i, centers[i].x(), centers[i].y(),
                densities.value(i));
  return centers.size() == k ? 0 : 1;
}

// Writes the mode-2 inputs of one size into dataDir (once).
bool makeSimulationInputs(const QString &dataDir, int size) {
  const QString tag = QStringLiteral("%1/%2_").arg(dataDir).arg(size);
  if (QFile::exists(tag + QStringLiteral("zones.shp"))) return true;
  const double gt[6] = {kX0, kPixel, 0, kY0, 0, -kPixel};
  OGRSpatialReference srs;
  srs.importFromEPSG(32650);
  auto create = [&](const QString &name, int bands, GDALDataType type) {
    orvo::GdalDatasetPtr ds = orvo::createGTiff(tag + name, size, size, bands, type,
                                                {QStringLiteral("BIGTIFF=IF_NEEDED")});
    if (ds) {
      ds->SetGeoTransform(const_cast<double *>(gt));
      ds->SetSpatialRef(&srs);
    }
    return ds;
  };
  auto state = create(QStringLiteral("state.tif"), 1, GDT_Byte);
  auto initial = create(QStringLiteral("initial.tif"), 1, GDT_Float32);
  auto reference = create(QStringLiteral("reference.tif"), 1, GDT_Float32);
  auto pg = create(QStringLiteral("pg.tif"), 2, GDT_Float32);
  if (!state || !initial || !reference || !pg) return false;
  pg->GetRasterBand(1)->SetNoDataValue(-1);
  pg->GetRasterBand(2)->SetNoDataValue(-1);
  state->GetRasterBand(1)->SetNoDataValue(0);
  const std::vector<Blob> blobs = blobsFor(size);
  std::mt19937 random(5);
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  const size_t width = size_t(size);
  std::vector<std::uint8_t> s(width);
  std::vector<float> d(width), ref(width), g1(width), g2(width);
  const int border = size / 50;
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      double v = 0;
      for (const Blob &b : blobs) {
        const double d2 = (r - b.row) * (r - b.row) + (c - b.col) * (c - b.col);
        v += b.peak * std::exp(-d2 / (b.sigma * b.sigma));
      }
      const bool outside = r < border || c < border || r >= size - border || c >= size - border;
      const size_t i = size_t(c);
      s[i] = outside ? 0 : (v > 150 ? 2 : 1);
      d[i] = outside ? -1.0f : float(v) + 5.0f * unit(random);
      ref[i] = outside ? -1.0f : d[i] * (1.05f + 0.1f * unit(random)) + 2.0f;
      g1[i] = unit(random);
      g2[i] = outside ? -1.0f : unit(random);
    }
    auto line = [&](orvo::GdalDatasetPtr &ds, int band, void *data, GDALDataType type) {
      return ds->GetRasterBand(band)->RasterIO(GF_Write, 0, r, size, 1, data, size, 1, type, 0, 0) == CE_None;
    };
    if (!line(state, 1, s.data(), GDT_Byte) || !line(initial, 1, d.data(), GDT_Float32) ||
        !line(reference, 1, ref.data(), GDT_Float32) || !line(pg, 1, g1.data(), GDT_Float32) ||
        !line(pg, 2, g2.data(), GDT_Float32))
      return false;
  }
  // Four zones: the quarters of the raster.
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  orvo::GdalDatasetPtr shp(driver->Create(orvo::localPath(tag + QStringLiteral("zones.shp")).constData(),
                                          0, 0, 0, GDT_Unknown, nullptr));
  if (!shp) return false;
  OGRLayer *layer = shp->CreateLayer("zones", &srs, wkbPolygon, nullptr);
  OGRFieldDefn field("FID", OFTString);
  layer->CreateField(&field);
  const double half = size / 2 * kPixel;
  for (int z = 0; z < 4; ++z) {
    const double x0 = kX0 + (z % 2) * half, y1 = kY0 - (z / 2) * half;
    OGRPolygon polygon;
    OGRLinearRing ring;
    ring.addPoint(x0, y1 - half);
    ring.addPoint(x0 + half, y1 - half);
    ring.addPoint(x0 + half, y1);
    ring.addPoint(x0, y1);
    ring.addPoint(x0, y1 - half);
    polygon.addRing(&ring);
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField(0, QByteArray::number(z).constData());
    feature.SetGeometry(&polygon);
    if (layer->CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return true;
}

int benchIterations(const QString &dataDir, int size, int window, int rounds) {
  if (!makeSimulationInputs(dataDir, size)) {
    std::printf("cannot write the inputs of size %d\n", size);
    return 1;
  }
  const QString tag = QStringLiteral("%1/%2_").arg(dataDir).arg(size);
  const QString out = QStringLiteral("%1/out_%2_%3").arg(dataDir).arg(size).arg(window);
  QDir().mkpath(out);
  densityCAThread worker;
  worker.setIterationRounds(rounds);
  worker.setInputData(tag + QStringLiteral("state.tif"), densityCAThread::DensitySimulation);
  worker.readDensityStateData(tag + QStringLiteral("state.tif"));
  worker.readOriginalDensityData(tag + QStringLiteral("initial.tif"));
  worker.readPgData(tag + QStringLiteral("pg.tif"));
  worker.setNeighborhoodSize(window);
  worker.setProbabilityParas(double(window), 100000.0);
  worker.setOutputDir(out);
  worker.setReferenceData(tag + QStringLiteral("reference.tif"));
  QElapsedTimer timer;
  timer.start();
  worker.buildZoneGrowthModel(tag + QStringLiteral("initial.tif"), tag + QStringLiteral("reference.tif"),
                              tag + QStringLiteral("zones.shp"));
  const double fitSeconds = timer.elapsed() / 1000.0;
  const int curves = worker.zoneModel() ? int(worker.zoneModel()->curves().size()) : 0;
  QObject::connect(
      &worker, &densityCAThread::sig_log, &worker,
      [](QString line, bool ok) {
        if (!ok) std::printf("  log: %s\n", qPrintable(line));
      },
      Qt::DirectConnection);
  timer.restart();
  const double cpuBefore = cpuSeconds();
  const bool ownPeak = resetResidentPeak();
  worker.start();
  worker.wait();
  const double perIteration = timer.elapsed() / 1000.0 / rounds;
  // The main thread only waits meanwhile, so this is the worker's CPU time: on
  // a busy machine it shows the cost better than the wall clock.
  const double cpuPerIteration = (cpuSeconds() - cpuBefore) / rounds;
  const double cells = double(size) * size;
  const double runPeak = ownPeak ? residentPeakMegabytes() : -1;
  std::printf("%d x %d, n = %2d: %.2f s per iteration (%.2f s CPU), %.2e cells/s, zone fit "
              "%.2f s (%d curves), peak memory %.0f MB (%.0f bytes per cell), during the iterations %.0f MB "
              "(%.0f bytes per cell)\n",
              size, size, window, perIteration, cpuPerIteration, cells / perIteration, fitSeconds,
              curves, peakMegabytes(), peakMegabytes() * 1048576.0 / cells, runPeak,
              runPeak * 1048576.0 / cells);
  std::fflush(stdout);
  return 0;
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
  if (args.contains(QStringLiteral("--iterations"))) {
    const int rounds = argValue(args, QStringLiteral("--rounds"), QStringLiteral("2")).toInt();
    if (args.contains(QStringLiteral("--size")) || args.contains(QStringLiteral("--window")))
      return benchIterations(dataDir, size,
                             argValue(args, QStringLiteral("--window"), QStringLiteral("7")).toInt(),
                             rounds);
    // Each case in its own process, so that each peak is its own.
    int failed = 0;
    for (int s : {1000, 4000})
      for (int n : {3, 7, 15, 31}) {
        const QString command = QStringLiteral("\"%1\" --iterations --size %2 --window %3 --rounds %4 --data \"%5\"")
                                    .arg(app.applicationFilePath()).arg(s).arg(n).arg(rounds).arg(dataDir);
        failed += std::system(command.toLocal8Bit().constData()) != 0;
      }
    return failed ? 1 : 0;
  }
  std::printf("usage: densitybench --centers|--iterations [--size N] [--k K] [--threshold T] [--window n] [--rounds R] [--data DIR]\n");
  return 2;
}
