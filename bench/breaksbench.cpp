// Benchmark of the natural breaks batch: one synthetic Float32 raster of N x N
// cells (about 5% no-data) classified into k classes by
// CNaturalBreaks::discretizeRasters, as the batch window runs it.
//
//   breaksbench                 every case (1000, 2000 and 4000 cells a side,
//                               k = 3 and 7), each in a process of its own
//   breaksbench --size N --k K  one case
//   options: --data DIR (synthetic files, default /tmp/orvo-breaksbench),
//            --no-peer (skip the peer), --peer-script PATH
//
// Prints seconds and the peak resident memory of the process per case, the
// machine's load, and, when /usr/bin/python3 has NumPy, GDAL and scikit-learn,
// the same case run by the scikit-learn peer (breaks_peer.py: KMeans with
// the same restarts, no iteration limit) with its seconds, its peak memory and
// the ratio peer / ours.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "peerenv.h"
#include <QRegularExpression>
#include <QStringList>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <sys/resource.h>

#include "common/gdalutil.h"
#include "tools/naturalbreaksthread.h"

#ifndef ORVO_BREAKS_PEER
#define ORVO_BREAKS_PEER "breaks_peer.py"
#endif

namespace {

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Smooth hills with noise; every 20th cell is no-data (-9999).
bool makeRaster(const QString &path, int size) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, 1, GDT_Float32);
  if (!ds) return false;
  double gt[6] = {400000.0, 30.0, 0, 3500000.0, 0, -30.0};
  ds->SetGeoTransform(gt);
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(-9999.0);
  std::mt19937 random(3);
  std::normal_distribution<float> noise(0.0f, 4.0f);
  std::vector<float> line(static_cast<size_t>(size));
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) {
      const double x = double(c) / size, y = double(r) / size;
      const float v = float(100.0 * (std::sin(6.0 * x) * std::cos(5.0 * y) + 1.0)) + noise(random);
      line[size_t(c)] = (size_t(r) * size_t(size) + size_t(c)) % 20 == 7 ? -9999.0f : v;
    }
    if (band->RasterIO(GF_Write, 0, r, size, 1, line.data(), size, 1, GDT_Float32, 0, 0) !=
        CE_None)
      return false;
  }
  return true;
}

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

QString loadAverage() {
  QFile file(QStringLiteral("/proc/loadavg"));
  if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(file.readAll()).section(QLatin1Char(' '), 0, 2);
}

// Runs the scikit-learn peer on the case's raster; false when python3 or one
// of its modules is missing or the peer fails.
bool runPeer(const QString &script, const QString &dir, int size, int k, double *seconds,
             double *peakMb, QString *line) {
  const QString python = QStringLiteral("/usr/bin/python3");
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) return false;
  QProcess probe;
  probe.start(python, {"-c", "import numpy, sklearn; from osgeo import gdal"});
  if (!probe.waitForFinished(120000) || probe.exitCode() != 0) return false;
  QProcess peer;
  peer.setProcessEnvironment(orvo::bench::peerEnvironment());
  peer.start(python, {script, dir, QString::number(size), QString::number(k), "sklearn"});
  if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
    std::fprintf(stderr, "the peer failed: %s\n", peer.readAllStandardError().constData());
    return false;
  }
  *line = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
  const auto total = QRegularExpression("total ([0-9.]+) s").match(*line);
  const auto peak = QRegularExpression("peak ([0-9.]+) MB").match(*line);
  if (!total.hasMatch()) return false;
  *seconds = total.captured(1).toDouble();
  *peakMb = peak.hasMatch() ? peak.captured(1).toDouble() : 0.0;
  return true;
}

int runCase(const QString &dir, int size, int k, const QString &peerScript) {
  const QString input = QStringLiteral("%1/hills_%2.tif").arg(dir).arg(size);
  if (!QFile::exists(input) && !makeRaster(input, size)) {
    std::fprintf(stderr, "cannot write %s\n", input.toUtf8().constData());
    return 1;
  }
  const QString output = QStringLiteral("%1/hills_%2_k%3_breaks.tif").arg(dir).arg(size).arg(k);
  const long before = peakKb();
  QElapsedTimer timer;
  timer.start();
  CNaturalBreaks::Run run;
  const bool ok = CNaturalBreaks::discretizeRasters({input}, {output}, k, nullptr, &run);
  const double seconds = timer.elapsed() / 1000.0;
  std::printf("%5d x %-5d k = %d  %8.2f s  peak %6ld MB (%ld MB before the run)  load %s%s%s\n",
              size, size, k, seconds, peakKb() / 1024, before / 1024, qPrintable(loadAverage()),
              ok ? "" : "  FAILED ", run.error.toUtf8().constData());
  std::fflush(stdout);
  double peerSeconds = 0, peerPeak = 0;
  QString line;
  if (!peerScript.isEmpty() && runPeer(peerScript, dir, size, k, &peerSeconds, &peerPeak, &line)) {
    std::printf("      peer (scikit-learn): %8.2f s  peak %6.0f MB  load %s  ratio peer / ours %.1f\n",
                peerSeconds, peerPeak, qPrintable(loadAverage()), peerSeconds / seconds);
    std::printf("      %s\n", qPrintable(line));
    std::fflush(stdout);
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const QString dir = argValue(args, "--data", "/tmp/orvo-breaksbench");
  QDir().mkpath(dir);
  orvo::setupGdal();
  const QString peerScript =
      args.contains("--no-peer") ? QString() : argValue(args, "--peer-script", ORVO_BREAKS_PEER);
  if (args.contains("--size"))
    return runCase(dir, argValue(args, "--size", "1000").toInt(), argValue(args, "--k", "3").toInt(),
                   peerScript);
  int failures = 0;
  for (int size : {1000, 2000, 4000}) {
    for (int k : {3, 7}) {
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      QStringList childArgs{"--size", QString::number(size), "--k", QString::number(k), "--data", dir};
      if (peerScript.isEmpty())
        childArgs << "--no-peer";
      else
        childArgs << "--peer-script" << peerScript;
      child.start(app.applicationFilePath(), childArgs);
      child.waitForFinished(-1);
      failures += child.exitCode() != 0;
    }
  }
  return failures == 0 ? 0 : 1;
}
