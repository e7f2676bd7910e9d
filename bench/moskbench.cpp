// Benchmark of the land-use CA: full iterations of the worker on synthetic
// rasters (6 classes), timed per iteration.
//
//   moskbench                       the default matrix: 1000x1000 and 4000x4000
//                                   cells, neighbourhood sizes 3 and 7, each case
//                                   in its own process (so peak memory is per case)
//   moskbench --size N --window n   one case
//   options: --iterations k (3), --data DIR (synthetic rasters, default
//            /tmp/orvo-moskbench), --console discard|null-device (null-device:
//            diagnostics are formatted and written to /dev/null, the default),
//            --random fast|system (the random scheme, default fast)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <cstdio>
#include <random>

#include <sys/resource.h>

#include "common/gdalutil.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"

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

int runCase(const QStringList &args) {
  const int size = argValue(args, "--size", "1000").toInt();
  const int window = argValue(args, "--window", "3").toInt();
  const int iterations = argValue(args, "--iterations", "3").toInt();
  const QString data = argValue(args, "--data", "/tmp/orvo-moskbench") + QStringLiteral("/%1").arg(size);
  const QString console = argValue(args, "--console", "null-device");
  const QString randomScheme = argValue(args, "--random", "fast");
  if (!makeData(data, size)) {
    std::fprintf(stderr, "cannot write the synthetic rasters\n");
    return 1;
  }
  const QString out = data + QStringLiteral("/out-%1").arg(window);
  QDir().mkpath(out);

  std::FILE *sink = console == "discard" ? nullptr : std::fopen("/dev/null", "w");
  moskModelThread worker;
  worker.setConsoleOutput(sink);
  if (randomScheme == "system") worker.setRandomSource(std::make_shared<CMoskSystemRandom>());
  worker.setFilePaths(data + "/start.tif", data + "/reference.tif", data + "/pg.tif", QString(), out);
  const QVector<double> ones(kClasses, 1.0);
  worker.setCAParas(window, ones, ones, ones, iterations, 0.9, 400);
  QVector<int> codes;
  for (int c = 1; c <= kClasses; ++c) codes << c;
  worker.setScheme(codes, QVector<QString>(kClasses), QVector<QColor>(kClasses));
  worker.setDemandAndRestraint(QVector<int>(kClasses, 0), {});

  QElapsedTimer clock;
  double loadSeconds = 0, iterationStart = 0, iterationSum = 0;
  QStringList failures;
  QObject::connect(&worker, &moskModelThread::sig_log, [&](QString text, bool ok) {
    if (!ok) failures << text;
    if (text == "Launching the MOSK-CA model..") loadSeconds = clock.nsecsElapsed() / 1e9;
    if (text.startsWith("Iteration ")) iterationStart = clock.nsecsElapsed() / 1e9;
  });
  QObject::connect(&worker, &moskModelThread::sig_process, [&](QString, int) {
    iterationSum += clock.nsecsElapsed() / 1e9 - iterationStart;
  });
  clock.start();
  worker.start();
  worker.wait();
  if (sink) std::fclose(sink);
  if (!worker.runSucceeded()) {
    std::fprintf(stderr, "run failed: %s\n", qPrintable(failures.join("; ")));
    return 1;
  }
  const double perIteration = iterationSum / iterations;
  const double cells = double(size) * size;
  std::printf("%5dx%-5d  n=%-2d  %-6s  load %7.2f s   %7.3f s/iteration   %7.2f Mcells/s   peak %7.0f MB\n",
              size, size, window, qPrintable(randomScheme), loadSeconds, perIteration,
              cells / perIteration / 1e6, peakMegabytes());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  QStringList args = app.arguments();
  if (args.contains("--size")) return runCase(args);

  // The default matrix, one process per case.
  args.removeFirst();
  int status = 0;
  for (int size : {1000, 4000})
    for (int window : {3, 7}) {
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      child.start(app.applicationFilePath(),
                  QStringList(args) << "--size" << QString::number(size) << "--window" << QString::number(window));
      child.waitForFinished(-1);
      status |= child.exitCode();
    }
  return status;
}
