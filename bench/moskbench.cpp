// Benchmark of the land-use CA: full iterations of the worker on synthetic
// rasters (6 classes), timed per iteration, beside a NumPy/SciPy peer of the
// same iteration (landuse_peer.py) when python3 with numpy and scipy is there.
//
//   moskbench                       the default matrix, each case in its own
//                                   process (so peak memory is per case):
//                                   1000x1000 n=3; 2000x2000 n=3, 7, 11, 21;
//                                   4000x4000 n=7 on one thread and on every
//                                   core, the latter with the peer
//   moskbench --size N --window n   one case
//   options: --iterations k (3), --threads t (0: every core, the default),
//            --peer (also run the peer of the case), --data DIR (synthetic
//            rasters, default /tmp/orvo-moskbench), --console discard|null-device
//            (discard: the console switch off, the default; null-device:
//            diagnostics formatted and written to /dev/null), --random
//            counter|fast|system (the random scheme, default counter),
//            --peer-script PATH
//
// Per case it prints the load time beside the time GDAL needs to read the same
// three rasters, every iteration's time, the steady time per iteration (median
// of iterations 2 and later), the peak memory of the run, a streaming pass over
// the inputs on one thread (the memory floor), and with --peer the peer's
// steady time (median of its iterations 2 and later) and the ratio of the
// two steady times.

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
#include <cstdio>
#include <memory>
#include <random>
#include <thread>

#include <sys/resource.h>

#include "common/gdalutil.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskparallel.h"
#include "landuse_ca/moskrandom.h"

#ifndef ORVO_MOSK_PEER
#define ORVO_MOSK_PEER "landuse_peer.py"
#endif

namespace {

constexpr int kClasses = 6;

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Patchy start map, a reference with 4 % of the cells changed, random growth
// probabilities; written strip by strip.
bool makeData(const QString &dir, int size) {
  const QString start = dir + "/start.tif", reference = dir + "/reference.tif", pg = dir + "/pg.tif";
  if (QFile::exists(start) && QFile::exists(reference) && QFile::exists(pg)) return true;
  QDir().mkpath(dir);
  std::fprintf(stderr, "writing synthetic %dx%d rasters to %s\n", size, size, qPrintable(dir));
  auto s = orvo::createGTiff(start, size, size, 1, GDT_Byte);
  auto r = orvo::createGTiff(reference, size, size, 1, GDT_Byte);
  auto p = orvo::createGTiff(pg, size, size, kClasses, GDT_Float32, {"BIGTIFF=IF_NEEDED"});
  if (!s || !r || !p) return false;
  double gt[6] = {500000, 30, 0, 4000000, 0, -30};
  for (auto *ds : {s.get(), r.get(), p.get()}) ds->SetGeoTransform(gt);
  for (int b = 1; b <= kClasses; ++b) p->GetRasterBand(b)->SetNoDataValue(-1);
  std::mt19937_64 gen(12345);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::uint8_t> rowS(static_cast<size_t>(size)), rowR(static_cast<size_t>(size));
  std::vector<float> rowP(static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int code = ((x / 53) * 7 + (y / 41) * 3 + (x / 17 + y / 23) % 2) % kClasses + 1;
      if (u(gen) < 0.1) code = int(u(gen) * kClasses) + 1;
      rowS[size_t(x)] = std::uint8_t(code);
      rowR[size_t(x)] = u(gen) < 0.04 ? std::uint8_t(int(u(gen) * kClasses) + 1) : std::uint8_t(code);
    }
    if (s->GetRasterBand(1)->RasterIO(GF_Write, 0, y, size, 1, rowS.data(), size, 1, GDT_Byte, 0, 0) != CE_None ||
        r->GetRasterBand(1)->RasterIO(GF_Write, 0, y, size, 1, rowR.data(), size, 1, GDT_Byte, 0, 0) != CE_None)
      return false;
    for (int b = 1; b <= kClasses; ++b) {
      for (float &v : rowP) v = float(u(gen));
      if (p->GetRasterBand(b)->RasterIO(GF_Write, 0, y, size, 1, rowP.data(), size, 1, GDT_Float32, 0, 0) != CE_None)
        return false;
    }
  }
  return true;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in kilobytes
}

double median(std::vector<double> v) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

// Seconds GDAL needs to read the three rasters whole (best of three), each in
// the layout of its file (the growth probability pixel-interleaved), and a
// streaming pass over what it read on one thread.
bool gdalReadSeconds(const QString &data, double *readSeconds, double *streamSeconds) {
  *readSeconds = 1e30;
  *streamSeconds = 1e30;
  for (int attempt = 0; attempt < 3; ++attempt) {
    QElapsedTimer clock;
    clock.start();
    std::unique_ptr<std::uint8_t[]> codes[2];
    size_t codeCount = 0, pgCount = 0;
    std::unique_ptr<float[]> pg;
    for (int i = 0; i < 2; ++i) {
      auto ds = orvo::openRaster(data + (i == 0 ? "/start.tif" : "/reference.tif"));
      if (!ds) return false;
      const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
      codeCount = size_t(w) * size_t(h);
      codes[i].reset(new std::uint8_t[codeCount]);
      if (ds->GetRasterBand(1)->RasterIO(GF_Read, 0, 0, w, h, codes[i].get(), w, h, GDT_Byte, 0, 0) != CE_None)
        return false;
    }
    {
      auto ds = orvo::openRaster(data + "/pg.tif");
      if (!ds) return false;
      const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), b = ds->GetRasterCount();
      pgCount = size_t(w) * size_t(h) * size_t(b);
      pg.reset(new float[pgCount]);
      const GSpacing pixel = GSpacing(sizeof(float)) * b;
      if (ds->RasterIO(GF_Read, 0, 0, w, h, pg.get(), w, h, GDT_Float32, b, nullptr, pixel, pixel * w,
                       sizeof(float), nullptr) != CE_None)
        return false;
    }
    *readSeconds = std::min(*readSeconds, clock.nsecsElapsed() / 1e9);
    clock.restart();
    double sum = 0;
    for (size_t i = 0; i < pgCount; ++i) sum += double(pg[i]);
    std::int64_t codeSum = 0;
    for (const auto &c : codes)
      for (size_t i = 0; i < codeCount; ++i) codeSum += c[i];
    *streamSeconds = std::min(*streamSeconds, clock.nsecsElapsed() / 1e9);
    if (sum < 0 || codeSum < 0) std::printf("?");  // keeps the pass
  }
  return true;
}

// Runs the NumPy/SciPy peer of a case for `iterations` iterations; its
// steady seconds per iteration (median of iterations 2 and later, as ours)
// and streaming pass, or false when python3, numpy or scipy is missing.
bool runPeer(const QString &script, int size, int window, int iterations, double *steadySeconds,
             double *streamSeconds, QString *line) {
  const QString python = "/usr/bin/python3";
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) return false;
  QProcess probe;
  probe.start(python, {"-c", "import numpy, scipy"});
  if (!probe.waitForFinished(60000) || probe.exitCode() != 0) return false;
  QProcess peer;
  QProcessEnvironment env = orvo::bench::peerEnvironment();
  env.insert("PEER_ITERS", QString::number(std::max(iterations, 3)));
  peer.setProcessEnvironment(env);
  peer.start(python, {script, QString::number(size), QString::number(kClasses), QString::number(window)});
  if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
    std::fprintf(stderr, "the peer failed: %s\n", peer.readAllStandardError().constData());
    return false;
  }
  *line = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
  const auto m = QRegularExpression("iterations ([0-9. ]+) s;").match(*line);
  const auto s = QRegularExpression("streaming pass ([0-9.]+)").match(*line);
  if (!m.hasMatch()) return false;
  std::vector<double> walls;
  for (const QString &t : m.captured(1).split(' ', Qt::SkipEmptyParts)) walls.push_back(t.toDouble());
  if (walls.empty()) return false;
  *steadySeconds = median(walls.size() > 1 ? std::vector<double>(walls.begin() + 1, walls.end()) : walls);
  *streamSeconds = s.hasMatch() ? s.captured(1).toDouble() : 0.0;
  return true;
}

int runCase(const QStringList &args) {
  const int size = argValue(args, "--size", "1000").toInt();
  const int window = argValue(args, "--window", "3").toInt();
  const int iterations = std::max(1, argValue(args, "--iterations", "3").toInt());
  const int threads = argValue(args, "--threads", "0").toInt();
  const QString data = argValue(args, "--data", "/tmp/orvo-moskbench") + QStringLiteral("/%1").arg(size);
  const QString console = argValue(args, "--console", "discard");
  const QString randomScheme = argValue(args, "--random", "counter");
  const QString peerScript = argValue(args, "--peer-script", ORVO_MOSK_PEER);
  if (!makeData(data, size)) {
    std::fprintf(stderr, "cannot write the synthetic rasters\n");
    return 1;
  }
  const QString out = data + QStringLiteral("/out-%1").arg(window);
  QDir().mkpath(out);

  std::FILE *sink = console == "discard" ? nullptr : std::fopen("/dev/null", "w");
  std::vector<double> perIteration;
  double loadSeconds = 0;
  double peak = 0;
  {
    moskModelThread worker;
    worker.setConsoleOutput(sink);
    worker.setThreadCount(threads);
    if (randomScheme == "system") worker.setRandomSource(std::make_shared<CMoskSystemRandom>());
    if (randomScheme == "fast") worker.setRandomSource(std::make_shared<CMoskFastRandom>());
    worker.setFilePaths(data + "/start.tif", data + "/reference.tif", data + "/pg.tif", QString(), out);
    const QVector<double> ones(kClasses, 1.0);
    worker.setCAParas(window, ones, ones, ones, iterations, 0.9, 400);
    QVector<int> codes;
    for (int c = 1; c <= kClasses; ++c) codes << c;
    worker.setScheme(codes, QVector<QString>(kClasses), QVector<QColor>(kClasses));
    worker.setDemandAndRestraint(QVector<int>(kClasses, 0), {});

    QElapsedTimer clock;
    double iterationStart = 0;
    QStringList failures;
    // Direct connections: the slots run in the worker thread, on time.
    QObject::connect(&worker, &moskModelThread::sig_log, [&](QString text, bool ok) {
      if (!ok) failures << text;
      if (text == "Launching the MOSK-CA model..") loadSeconds = clock.nsecsElapsed() / 1e9;
      if (text.startsWith("Iteration ")) iterationStart = clock.nsecsElapsed() / 1e9;
    });
    QObject::connect(&worker, &moskModelThread::sig_process, [&](QString, int) {
      perIteration.push_back(clock.nsecsElapsed() / 1e9 - iterationStart);
    });
    clock.start();
    worker.start();
    worker.wait();
    if (!worker.runSucceeded()) {
      std::fprintf(stderr, "run failed: %s\n", qPrintable(failures.join("; ")));
      return 1;
    }
    peak = peakMegabytes();
  }
  if (sink) std::fclose(sink);

  const double steady =
      median(perIteration.size() > 1 ? std::vector<double>(perIteration.begin() + 1, perIteration.end())
                                     : perIteration);
  double gdalSeconds = 0, streamSeconds = 0;
  const bool gdalOk = gdalReadSeconds(data, &gdalSeconds, &streamSeconds);
  QString iterationList;
  for (double s : perIteration) iterationList += QString::asprintf(" %.3f", s);
  const double cells = double(size) * size;
  std::printf("%5dx%-5d n=%-2d threads %-2d %-7s load %6.2f s (GDAL read %5.2f s, %4.1fx)  steady %7.3f "
              "s/iteration (iterations%s)  %7.1f Mcells/s  peak %6.0f MB  floor %.3f s\n",
              size, size, window, moskThreadCount(threads), qPrintable(randomScheme), loadSeconds,
              gdalOk ? gdalSeconds : 0.0, gdalOk && gdalSeconds > 0 ? loadSeconds / gdalSeconds : 0.0, steady,
              qPrintable(iterationList), cells / steady / 1e6, peak, gdalOk ? streamSeconds : 0.0);
  std::fflush(stdout);

  if (args.contains("--peer")) {
    double peerSteady = 0, peerStream = 0;
    QString line;
    if (runPeer(peerScript, size, window, iterations, &peerSteady, &peerStream, &line)) {
      std::printf("            %s\n            peer steady (median of iterations 2 and later) %.3f s; "
                  "ratio peer steady / ours steady: %.1f\n",
                  qPrintable(line), peerSteady, peerSteady / steady);
    } else {
      std::printf("            peer not run (needs /usr/bin/python3 with numpy and scipy, and %s)\n",
                  qPrintable(peerScript));
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.contains("--size")) return runCase(args);

  // The default matrix, one process per case.
  args.removeFirst();
  struct Case {
    int size, window, threads;
    bool peer;
  };
  const Case cases[] = {{1000, 3, 0, false}, {2000, 3, 0, false}, {2000, 7, 0, false},
                        {2000, 11, 0, false}, {2000, 21, 0, false}, {4000, 7, 1, false},
                        {4000, 7, 0, true}};
  int status = 0;
  for (const Case &c : cases) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    QStringList childArgs = QStringList(args) << "--size" << QString::number(c.size) << "--window"
                                              << QString::number(c.window) << "--threads"
                                              << QString::number(c.threads);
    if (c.peer) childArgs << "--peer";
    child.start(app.applicationFilePath(), childArgs);
    child.waitForFinished(-1);
    status |= child.exitCode();
  }
  return status;
}
