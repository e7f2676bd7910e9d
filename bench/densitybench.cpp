// Benchmark of the density CA worker.
//
//   densitybench --centers        density-weighted urban centres (mode 3) of a
//                                 synthetic Float32 density raster, beside the
//                                 scikit-learn peer (centers_peer.py: KMeans
//                                 with the copies as sample weights, the same
//                                 restarts) when /usr/bin/python3 has NumPy,
//                                 GDAL and scikit-learn (--no-peer skips it)
//   densitybench --iterations     density CA iterations (mode 2) on synthetic
//                                 rasters: state with urban patches and a
//                                 no-data border, Float32 densities, a
//                                 two-band Pg raster, a reference and a
//                                 four-zone shapefile; sizes 1000 and 4000,
//                                 neighbourhood sizes 3, 7, 15, 31 (--size N
//                                 and --window n run one case; --rounds R,
//                                 default 3)
//   options: --size N (cells per side, default 4000), --k K (default 5),
//            --threshold T (default 100), --data DIR (synthetic files,
//            default /tmp/orvo-densitybench), --no-peer (iterations: leave
//            out the NumPy/SciPy peer), --peer-script PATH
//
// It prints the time of the run and the peak memory of the process. The
// iterations print the zone fit and every iteration apart, the steady time
// (median of iterations 2 and later), the kernel's high-water mark of the
// process (VmHWM, never reset) and the largest resident size sampled every
// 5 ms during the fit and during the iterations. When /usr/bin/python3 has
// NumPy, SciPy and GDAL's bindings, the peer (density_peer.py) then runs the
// same case on the same rasters, and the peer's figures and the ratios peer /
// ours are printed beside ours.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "peerenv.h"
#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/resource.h>
#include <unistd.h>

#include "common/gdalutil.h"
#include "density_ca/densitycathread.h"
#include "density_ca/urbancenters.h"

#ifndef ORVO_DENSITY_PEER
#define ORVO_DENSITY_PEER "density_peer.py"
#endif
#ifndef ORVO_CENTERS_PEER
#define ORVO_CENTERS_PEER "centers_peer.py"
#endif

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

// VmHWM of /proc/self/status in MB, the process's resident peak since it
// started; -1 when it cannot be read.
double residentPeakMegabytes() {
  QFile file(QStringLiteral("/proc/self/status"));
  if (!file.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray &line : file.readAll().split('\n'))
    if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
  return -1;
}

// Resident size of the process now, in MB (/proc/self/statm).
double residentMegabytes() {
  std::FILE *file = std::fopen("/proc/self/statm", "r");
  if (!file) return -1;
  long size = 0, resident = 0;
  const int read = std::fscanf(file, "%ld %ld", &size, &resident);
  std::fclose(file);
  return read == 2 ? double(resident) * double(sysconf(_SC_PAGESIZE)) / 1048576.0 : -1;
}

// Largest resident size seen between start() and stop(), sampled every 5 ms
// by a thread of its own: the peak of one phase, without touching the
// kernel's high-water mark.
class ResidentSampler {
 public:
  void start() {
    peak = residentMegabytes();
    running = true;
    sampler = std::thread([this] {
      while (running) {
        const double now = residentMegabytes();
        double seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
  }
  double stop() {
    running = false;
    sampler.join();
    return std::max(peak.load(), residentMegabytes());
  }

 private:
  std::atomic<bool> running{false};
  std::atomic<double> peak{0};
  std::thread sampler;
};

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Iterations 2 and later (all of them when there is only one).
std::vector<double> steadyPart(const std::vector<double> &all) {
  return all.size() > 1 ? std::vector<double>(all.begin() + 1, all.end()) : all;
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

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Runs the scikit-learn peer of the urban-centre search; false when python3 or
// one of its modules is missing or the peer fails.
bool runCentersPeer(const QString &dataDir, int size, int k, double threshold, double *seconds,
                    QString *line) {
  const QString python = QStringLiteral("/usr/bin/python3");
  const QString script = QStringLiteral(ORVO_CENTERS_PEER);
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) return false;
  QProcess probe;
  probe.start(python, {"-c", "import numpy, sklearn; from osgeo import gdal"});
  if (!probe.waitForFinished(120000) || probe.exitCode() != 0) return false;
  QProcess peer;
  peer.setProcessEnvironment(orvo::bench::peerEnvironment());
  peer.start(python, {script, dataDir, QString::number(size), QString::number(k),
                      QString::number(threshold, 'g', 17)});
  if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
    std::printf("the peer failed: %s\n", peer.readAllStandardError().constData());
    return false;
  }
  *line = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
  const auto total = QRegularExpression("total ([0-9.]+) s").match(*line);
  if (!total.hasMatch()) return false;
  *seconds = total.captured(1).toDouble();
  return true;
}

int benchCenters(const QString &dataDir, int size, int k, double threshold, bool peer) {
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
              "(%.0f MB before the run), load %s\n",
              size, size, k, threshold, seconds, peakMegabytes(), before, qPrintable(loadAverage()));
  {  // counted after the run, so the peak above is the run's own
    orvo::density::WeightedPoints points;
    orvo::density::GeoTransform gt{};
    orvo::density::loadWeightedPoints(path, threshold, LLONG_MAX, points, gt);
    std::printf("%lld weighted points in %lld cells\n", qlonglong(points.count),
                qlonglong(points.points.runs()));
  }
  for (int i = 0; i < centers.size(); ++i)
    std::printf("  centre %d: (%.1f, %.1f), density %.1f\n", i, centers[i].x(), centers[i].y(),
                densities.value(i));
  double peerSeconds = 0;
  QString line;
  if (peer && runCentersPeer(dataDir, size, k, threshold, &peerSeconds, &line))
    std::printf("peer (scikit-learn): %.2f s, load %s, ratio peer / ours %.2f\n  %s\n", peerSeconds,
                qPrintable(loadAverage()), peerSeconds / seconds, qPrintable(line));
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

// What the peer printed for one case.
struct PeerFigures {
  std::vector<double> iterations;  // seconds, in order
  double fitSeconds = -1;          // zone fit total, -1 when not fitted
  double peakMegabytes = -1;
  QString summary;
};

// Runs the NumPy/SciPy peer on the case's rasters, fitting the zones when
// fit is true; false when python3 with numpy, scipy and osgeo is missing or
// the peer fails.
bool runPeer(const QString &script, const QString &dataDir, int size, int window, int rounds,
             bool fit, PeerFigures &figures) {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) return false;
  QProcess probe;
  probe.start(python, {QStringLiteral("-c"), QStringLiteral("import numpy, scipy, osgeo.gdal")});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return false;
  QProcess peer;
  peer.setProcessEnvironment(orvo::bench::peerEnvironment());
  QStringList args{script, dataDir, QString::number(size), QString::number(window),
                   QString::number(rounds)};
  if (!fit) args << QStringLiteral("--no-fit");
  peer.start(python, args);
  if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
    std::printf("  the peer failed: %s\n", peer.readAllStandardError().constData());
    return false;
  }
  const QString out = QString::fromUtf8(peer.readAllStandardOutput());
  const auto list = QRegularExpression(QStringLiteral("iterations ([0-9. ]+) s;")).match(out);
  if (!list.hasMatch()) return false;
  for (const QString &t : list.captured(1).split(' ', Qt::SkipEmptyParts)) figures.iterations.push_back(t.toDouble());
  const auto fitTotal = QRegularExpression(QStringLiteral("zone fit total ([0-9.]+) s")).match(out);
  if (fitTotal.hasMatch()) figures.fitSeconds = fitTotal.captured(1).toDouble();
  const auto peak = QRegularExpression(QStringLiteral("density peer .*peak ([0-9.]+) MB")).match(out);
  if (peak.hasMatch()) figures.peakMegabytes = peak.captured(1).toDouble();
  figures.summary = out.trimmed().split('\n').last();
  return !figures.iterations.empty();
}

QString secondsList(const std::vector<double> &values) {
  QStringList parts;
  for (double v : values) parts << QString::number(v, 'f', 3);
  return parts.join(' ');
}

int benchIterations(const QString &dataDir, int size, int window, int rounds, bool withPeer,
                    bool peerFits, const QString &peerScript) {
  if (!makeSimulationInputs(dataDir, size)) {
    std::printf("cannot write the inputs of size %d\n", size);
    return 1;
  }
  const QString tag = QStringLiteral("%1/%2_").arg(dataDir).arg(size);
  const QString out = QStringLiteral("%1/out_%2_%3").arg(dataDir).arg(size).arg(window);
  QDir().mkpath(out);
  ResidentSampler sampler;
  std::vector<double> iterations;
  double fitSeconds = 0, fitPeak = 0, runPeak = 0, cpuPerIteration = 0;
  int curves = 0;
  {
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
    worker.buildZoneGrowthModel(tag + QStringLiteral("initial.tif"),
                                tag + QStringLiteral("reference.tif"), tag + QStringLiteral("zones.shp"));
    // The fit is timed on its own here; the run would otherwise do it first.
    QElapsedTimer timer;
    timer.start();
    sampler.start();
    worker.fitZoneGrowthModel();
    fitPeak = sampler.stop();
    fitSeconds = timer.elapsed() / 1000.0;
    curves = worker.zoneModel() ? int(worker.zoneModel()->curves().size()) : 0;
    // Every digit of the coefficients, to compare fits between builds.
    if (worker.zoneModel())
      for (const ZoneCurve &curve : worker.zoneModel()->curves())
        std::printf("  zone %s: a %.17g, b %.17g, c %.17g, shift %.17g\n", curve.zoneId.constData(),
                    curve.coefficients[0], curve.coefficients[1], curve.coefficients[2], curve.shift);
    QObject::connect(
        &worker, &densityCAThread::sig_log, &worker,
        [&](QString line, bool ok) {
          if (!ok) std::printf("  log: %s\n", qPrintable(line));
          if (line.contains(QStringLiteral("urban density file")))
            iterations.push_back(timer.nsecsElapsed() / 1e9);
        },
        Qt::DirectConnection);
    const double cpuBefore = cpuSeconds();
    sampler.start();
    timer.restart();
    worker.start();
    worker.wait();
    runPeak = sampler.stop();
    // The main thread only waits meanwhile, so this is the worker's CPU time.
    cpuPerIteration = (cpuSeconds() - cpuBefore) / std::max(rounds, 1);
  }
  for (size_t i = iterations.size(); i-- > 1;) iterations[i] -= iterations[i - 1];
  const double steady = median(steadyPart(iterations));
  const double cells = double(size) * size;
  const double hwm = residentPeakMegabytes();
  std::printf("%d x %d, n = %2d: iterations %s s, steady %.3f s (%.2e cells/s; %.2f s CPU per "
              "iteration), zone fit %.2f s (%d curves); peak memory: process %.0f MB (%.0f bytes "
              "per cell), sampled during the fit %.0f MB, during the iterations %.0f MB\n",
              size, size, window, qPrintable(secondsList(iterations)), steady, cells / steady,
              cpuPerIteration, fitSeconds, curves, hwm, hwm * 1048576.0 / cells, fitPeak, runPeak);
  std::fflush(stdout);
  if (withPeer) {
    PeerFigures peer;
    if (runPeer(peerScript, dataDir, size, window, std::max(rounds, 2), peerFits, peer)) {
      const double peerSteady = median(steadyPart(peer.iterations));
      std::printf("  peer: iterations %s s, steady %.3f s", qPrintable(secondsList(peer.iterations)),
                  peerSteady);
      if (peer.fitSeconds >= 0) std::printf(", zone fit %.2f s", peer.fitSeconds);
      std::printf(", peak %.0f MB\n  ratio peer / ours: steady iteration %.1f", peer.peakMegabytes,
                  peerSteady / steady);
      if (peer.fitSeconds >= 0) std::printf(", zone fit %.1f", peer.fitSeconds / fitSeconds);
      std::printf("\n");
    } else {
      std::printf("  peer not run (needs /usr/bin/python3 with numpy, scipy and GDAL's bindings, "
                  "and %s)\n", qPrintable(peerScript));
    }
    std::fflush(stdout);
  }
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
  if (args.contains(QStringLiteral("--centers")))
    return benchCenters(dataDir, size, k, threshold, !args.contains(QStringLiteral("--no-peer")));
  if (args.contains(QStringLiteral("--iterations"))) {
    const int rounds = argValue(args, QStringLiteral("--rounds"), QStringLiteral("3")).toInt();
    const bool peer = !args.contains(QStringLiteral("--no-peer"));
    const QString peerScript =
        argValue(args, QStringLiteral("--peer-script"), QStringLiteral(ORVO_DENSITY_PEER));
    if (args.contains(QStringLiteral("--size")) || args.contains(QStringLiteral("--window"))) {
      const int window = argValue(args, QStringLiteral("--window"), QStringLiteral("7")).toInt();
      // The peer fits the zones once per size, in the n = 7 case (the fit does not depend on n).
      const bool peerFits = !args.contains(QStringLiteral("--peer-no-fit"));
      return benchIterations(dataDir, size, window, rounds, peer, peerFits, peerScript);
    }
    // Each case in its own process, so that each peak is its own.
    int failed = 0;
    for (int s : {1000, 4000})
      for (int n : {3, 7, 15, 31}) {
        QString command = QStringLiteral("\"%1\" --iterations --size %2 --window %3 --rounds %4 --data \"%5\" --peer-script \"%6\"")
                              .arg(app.applicationFilePath()).arg(s).arg(n).arg(rounds).arg(dataDir, peerScript);
        if (!peer) command += QStringLiteral(" --no-peer");
        if (n != 7) command += QStringLiteral(" --peer-no-fit");
        failed += std::system(command.toLocal8Bit().constData()) != 0;
      }
    return failed ? 1 : 0;
  }
  std::printf("usage: densitybench --centers|--iterations [--size N] [--k K] [--threshold T] [--window n] [--rounds R] [--data DIR] [--no-peer] [--peer-script PATH]\n");
  return 2;
}
