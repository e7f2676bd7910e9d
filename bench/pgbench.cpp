// Benchmark of growth-probability estimation on synthetic rasters: a land use
// of 6 classes and 4 Float32 driving rasters (one with a -9999 patch), timed
// phase by phase through the worker's own engine functions.
//
//   pgbench                          1000x1000 and 4000x4000 cells, random forest
//                                    and neural network, each case in its own
//                                    process (so peak memory is per case)
//   pgbench --size N --learner rf|nn one case
//   options: --data DIR (synthetic rasters, default /tmp/orvo-pgbench),
//            --trees N (trees per forest, default 80; fewer for a quick
//            look at memory and the phases other than prediction),
//            --slice ROWS (rows of the one-thread versus all-threads
//            prediction comparison; default 100 for the forest, every row
//            for the network), --no-importance (forests without the
//            permutation importance the worker estimates and logs), --no-peer
//
// After each case the scikit-learn peer (pg_peer.py, same rasters, samples
// and trees) runs in the same invocation when /usr/bin/python3 has NumPy,
// SciPy and scikit-learn; the ratios of its figures to ours follow.
//
// Random forest: 80 trees, uniform sampling at rate 0.01. Neural network:
// 5 hidden neurons, 5 restarts, uniform sampling at rate 0.0025.
// "cores busy" is processor time over wall time: on a shared machine it tells
// how many cores the threads actually got.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include "peerenv.h"
#include <QRegularExpression>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <cstring>
#include <random>

#include <dataanalysis.h>
#include <sys/resource.h>

#include "common/gdalutil.h"
#include "inputs/pgengine.h"
#include "inputs/pgsampling.h"

using namespace orvo::pg;

namespace {

#ifndef ORVO_PG_PEER
#define ORVO_PG_PEER "pg_peer.py"
#endif

constexpr int kClasses = 6;
constexpr int kDrivers = 4;

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Processor seconds this process has used (all threads).
double cpuSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
         usage.ru_stime.tv_usec / 1e6;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;  // kilobytes
}

// Patchy land use (codes 1 to 6, a no-data strip of 255 along the top) and
// four drivers that follow the classes loosely; driver 3 holds -9999 in a
// square of a tenth of the width.
bool makeData(const QString &dir, int size) {
  const QString lu = dir + "/landuse.tif";
  QStringList drivers;
  for (int k = 0; k < kDrivers; ++k) drivers << dir + QStringLiteral("/driver%1.tif").arg(k + 1);
  bool present = QFile::exists(lu);
  for (const QString &d : drivers) present = present && QFile::exists(d);
  if (present) return true;
  QDir().mkpath(dir);
  std::fprintf(stderr, "writing synthetic %dx%d rasters to %s\n", size, size, qPrintable(dir));
  double gt[6] = {500000, 30, 0, 4000000, 0, -30};
  auto landUse = orvo::createGTiff(lu, size, size, 1, GDT_Byte);
  if (!landUse || landUse->SetGeoTransform(gt) != CE_None) return false;
  landUse->GetRasterBand(1)->SetNoDataValue(255);
  std::vector<orvo::GdalDatasetPtr> out;
  for (const QString &d : drivers) {
    out.push_back(orvo::createGTiff(d, size, size, 1, GDT_Float32, {"BIGTIFF=IF_NEEDED"}));
    if (!out.back() || out.back()->SetGeoTransform(gt) != CE_None) return false;
  }
  std::mt19937_64 gen(2024);
  std::normal_distribution<double> noise(0.0, 0.15);
  std::vector<std::uint8_t> codes(static_cast<size_t>(size));
  std::vector<float> values(static_cast<size_t>(size));
  const int patch0 = size / 3, patch1 = patch0 + size / 10;
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      int code = ((x / 61) * 5 + (y / 47) * 3 + (x / 19 + y / 29) % 2) % kClasses + 1;
      if (std::uniform_real_distribution<double>(0, 1)(gen) < 0.08) code = int(gen() % kClasses) + 1;
      codes[size_t(x)] = y < 3 ? 255 : std::uint8_t(code);
    }
    if (landUse->GetRasterBand(1)->RasterIO(GF_Write, 0, y, size, 1, codes.data(), size, 1, GDT_Byte,
                                            0, 0) != CE_None)
      return false;
    for (int k = 0; k < kDrivers; ++k) {
      for (int x = 0; x < size; ++x) {
        const int code = codes[size_t(x)] == 255 ? 1 : codes[size_t(x)];
        const double base = ((code * (k + 2)) % kClasses) / double(kClasses) + 0.05 * k;
        values[size_t(x)] = float(std::max(0.0, base + noise(gen)));
        if (k == 2 && y >= patch0 && y < patch1 && x >= patch0 && x < patch1) values[size_t(x)] = -9999.0f;
      }
      if (out[size_t(k)]->GetRasterBand(1)->RasterIO(GF_Write, 0, y, size, 1, values.data(), size, 1,
                                                     GDT_Float32, 0, 0) != CE_None)
        return false;
    }
  }
  return true;
}

// The first rows of data, for timing prediction on a part of the grid.
PgData slice(const PgData &data, int rows) {
  PgData part;
  part.width = data.width;
  part.height = std::min(rows, data.height);
  const size_t cells = size_t(part.width) * size_t(part.height);
  for (const DrivingGrid &g : data.drivingGrids) {
    DrivingGrid p;
    p.single.assign(g.single.begin(), g.single.begin() + qint64(cells));
    part.drivingGrids.push_back(std::move(p));
  }
  return part;
}

qint64 usableCells(const PgData &data) {
  qint64 n = 0;
  for (qint64 cell = 0; cell < data.cellCount(); ++cell) {
    bool ok = true;
    for (const DrivingGrid &g : data.drivingGrids) ok = ok && g.at(cell) >= 0.0;
    n += ok ? 1 : 0;
  }
  return n;
}

// The machine's 1-minute load average.
QString loadAverage() {
  QFile f("/proc/loadavg");
  if (!f.open(QIODevice::ReadOnly)) return QStringLiteral("?");
  return QString::fromLatin1(f.readAll()).section(' ', 0, 0);
}

struct PeerFigures {
  double load = 0, train = 0, predict = 0, evalsPerSecond = 0, write = 0;
  QString text;
};

// Runs the scikit-learn peer on the same rasters; false when python3 or one
// of its modules is missing, or the peer fails.
bool runPeer(const QString &dataDir, int size, bool forest, int trees, const QString &ours,
             PeerFigures *figures) {
  const QString python = "/usr/bin/python3";
  const QString script = ORVO_PG_PEER;
  if (!QFileInfo::exists(python) || !QFileInfo::exists(script)) return false;
  QProcess probe;
  probe.start(python, {"-c", "import numpy, scipy, sklearn"});
  if (!probe.waitForFinished(120000) || probe.exitCode() != 0) return false;
  QProcess peer;
  peer.setProcessEnvironment(orvo::bench::peerEnvironment());
  peer.start(python, {script, dataDir, QString::number(size), forest ? "rf" : "nn", "--trees",
                      QString::number(trees), "--ours", ours});
  if (!peer.waitForFinished(-1) || peer.exitCode() != 0) {
    std::fprintf(stderr, "the peer failed: %s\n", peer.readAllStandardError().constData());
    return false;
  }
  figures->text = QString::fromUtf8(peer.readAllStandardOutput()).trimmed();
  auto number = [&](const char *pattern) {
    const auto m = QRegularExpression(QString::fromLatin1(pattern)).match(figures->text);
    return m.hasMatch() ? m.captured(1).toDouble() : -1.0;
  };
  figures->load = number("load ([0-9.]+) s");
  figures->train = number("train ([0-9.]+) s");
  figures->predict = number("predict ([0-9.]+) s");
  figures->evalsPerSecond = number("\\(([0-9.]+) evals/s\\)");
  figures->write = number("write ([0-9.]+) s");
  return figures->load >= 0 && figures->train >= 0 && figures->predict > 0 && figures->write >= 0;
}

int runCase(const QStringList &args) {
  const int size = argValue(args, "--size", "1000").toInt();
  const bool forest = argValue(args, "--learner", "rf") != "nn";
  // The network is fast enough to compare thread counts on the whole grid.
  const int sliceRows = argValue(args, "--slice", forest ? "100" : QString::number(size)).toInt();
  const QString dir = argValue(args, "--data", "/tmp/orvo-pgbench") + QStringLiteral("/%1").arg(size);
  if (args.contains("--make-data")) return makeData(dir, size) ? 0 : 1;
  // The rasters are written by a process of their own, so that peak memory
  // is the estimation's alone.
  if (!QFile::exists(dir + "/landuse.tif") ||
      !QFile::exists(dir + QStringLiteral("/driver%1.tif").arg(kDrivers))) {
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), args.mid(1) << "--make-data");
    child.waitForFinished(-1);
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) {
      std::fprintf(stderr, "cannot write the synthetic rasters\n");
      return 1;
    }
  }
  QStringList drivers;
  for (int k = 0; k < kDrivers; ++k) drivers << dir + QStringLiteral("/driver%1.tif").arg(k + 1);
  const QString landUse = dir + "/landuse.tif";
  const QString output = dir + (forest ? "/pg-rf.tif" : "/pg-nn.tif");

  QStringList failures;
  const Log log = [&](const QString &text, bool ok) {
    if (!ok) failures << text;
  };
  QElapsedTimer clock;
  clock.start();

  // Load: the land use, the drivers and the uniform sample.
  PgData data;
  if (!readLandUse(landUse, data, log) || !readDrivingData(drivers, data, log)) {
    std::fprintf(stderr, "load failed: %s\n", qPrintable(failures.join("; ")));
    return 1;
  }
  const double rate = forest ? 0.01 : 0.0025;
  for (const qint64 cell : uniformSample(data.landUse, data.noData, rate))
    data.samples.push_back({int(cell / data.width), int(cell % data.width)});
  dropNonFiniteSamples(data);
  const double loadSeconds = clock.nsecsElapsed() / 1e9;

  LearnerSettings settings;
  settings.learner = forest ? RandomForest : NeuralNetwork;
  settings.decisionTrees = argValue(args, "--trees", "80").toInt();
  settings.hiddenLayer = 5;
  settings.runningTimes = 5;
  settings.drivingData = drivers;
  RunOptions options;
  options.importance = !args.contains("--no-importance");

  // One-thread against all-threads prediction on the same rows, with one
  // class's model trained here.
  double oneRate = 0, allRate = 0, allCores = 0;
  int partRows = 0;
  {
    // The slice is a copy of the rows it covers: it goes before the run below,
    // so the peak reported is the worker's, not this comparison's.
    const PgData part = slice(data, sliceRows);
    partRows = part.height;
    LogLines lines;
    QElapsedTimer t;
    if (forest) {
      // What permutation importance costs one class: its forest alone, the
      // library's own estimate (one thread, inside the forest's training),
      // and ours on every thread, which must be the same numbers; one seed.
      const TrainingSet set = trainingSet(data);
      const int code = data.landUseCodes.front();
      const int seed = 17;
      RunOptions seeded = options;
      seeded.forestSeed = [](int) { return seed; };
      seeded.importance = false;
      alglib::decisionforest model;
      t.start();
      trainForest(set, code, settings, seeded, model, lines);
      const double plain = t.nsecsElapsed() / 1e9;
      t.restart();
      const std::vector<double> ours = forestImportance(set, code, settings, seed, model, 0);
      const double oursSeconds = t.nsecsElapsed() / 1e9;
      alglib::decisionforestbuilder builder;
      alglib::dfbuildercreate(builder);
      {
        const alglib::real_2d_array xy = trainingMatrix(set, code);
        alglib::dfbuildersetdataset(builder, xy, xy.rows(), set.variables, 2);
      }
      alglib::dfbuildersetsubsampleratio(builder, settings.subsampleRatio);
      alglib::dfbuildersetseed(builder, seed);
      alglib::dfbuildersetimportancepermutation(builder);
      alglib::decisionforest libraryModel;
      alglib::dfreport report;
      t.restart();
      alglib::dfbuilderbuildrandomforest(builder, settings.decisionTrees, libraryModel, report);
      const double librarySeconds = t.nsecsElapsed() / 1e9 - plain;
      bool same = int(ours.size()) == set.variables;
      for (int k = 0; same && k < set.variables; ++k)
        same = std::memcmp(&ours[size_t(k)], &report.varimportances[k], sizeof(double)) == 0;
      if (!same) failures << "our permutation importances differ from the library's";
      std::printf("one class's forest: %.2f s; its permutation importance: the library's %.2f s, "
                  "ours %.2f s on %d threads (the same numbers: %s)\n",
                  plain, librarySeconds, oursSeconds, QThread::idealThreadCount(),
                  same ? "yes" : "NO");
      t.restart();
      const std::vector<float> a = predictForest(model, part, 1);
      oneRate = usableCells(part) / (t.nsecsElapsed() / 1e9);
      t.restart();
      const double cpu = cpuSeconds();
      const std::vector<float> b = predictForest(model, part, 0);
      allCores = (cpuSeconds() - cpu) / (t.nsecsElapsed() / 1e9);
      allRate = usableCells(part) / (t.nsecsElapsed() / 1e9);
      if (a != b) failures << "one-thread and all-thread forest predictions differ";
    } else {
      alglib::multilayerperceptron model;
      trainNetwork(data, data.landUseCodes.front(), settings, model, lines);
      t.start();
      const std::vector<float> a = predictNetwork(model, part, 1);
      oneRate = usableCells(part) / (t.nsecsElapsed() / 1e9);
      t.restart();
      const double cpu = cpuSeconds();
      const std::vector<float> b = predictNetwork(model, part, 0);
      allCores = (cpuSeconds() - cpu) / (t.nsecsElapsed() / 1e9);
      allRate = usableCells(part) / (t.nsecsElapsed() / 1e9);
      if (a != b) failures << "one-thread and all-thread network predictions differ";
    }
  }

  // Training (classes side by side, then each forest's importance on every
  // thread) and prediction, as the worker runs them: the last class's lines
  // arrive once every class has been trained and its importance estimated.
  double trainedAt = 0, trainedCpu = 0;
  int classesLogged = 0;
  const Log timing = [&](const QString &text, bool ok) {
    if (!ok) failures << text;
    if (text.startsWith("train sample ") && ++classesLogged == int(data.landUseCodes.size())) {
      trainedAt = clock.nsecsElapsed() / 1e9;
      trainedCpu = cpuSeconds();
    }
  };
  const QString loadBefore = loadAverage();
  const double estimateStart = clock.nsecsElapsed() / 1e9;
  const double estimateCpu = cpuSeconds();
  estimate(data, settings, options, timing);
  const double estimateEnd = clock.nsecsElapsed() / 1e9;
  const double estimateCores = (cpuSeconds() - estimateCpu) / (estimateEnd - estimateStart);
  const double predictCores = (cpuSeconds() - trainedCpu) / (estimateEnd - trainedAt);
  // As the worker does: only the probability grids are kept for writing.
  const qint64 usable = usableCells(data);
  data.drivingGrids = {};
  data.landUse = {};
  const bool written = writePgRaster(data, landUse, output);
  const double writeEnd = clock.nsecsElapsed() / 1e9;
  if (!written) failures << "save Pg failed";
  if (!failures.isEmpty()) {
    std::fprintf(stderr, "run failed: %s\n", qPrintable(failures.join("; ")));
    return 1;
  }
  const double evaluations = double(usable) * double(data.landUseCodes.size());
  const double predictSeconds = estimateEnd - trainedAt;
  std::printf(
      "%5dx%-5d %-2s samples %7zu  load %6.2f s  train %7.2f s  predict %7.2f s (%9.0f evals/s, "
      "%.1f cores busy)  write %5.2f s  (%.1f cores busy)  | %d rows: 1 thread %8.0f evals/s, %d "
      "threads %9.0f evals/s (x%.1f, %.1f cores busy)  peak %6.0f MB  machine load %s-%s\n",
      size, size, forest ? "rf" : "nn", data.samples.size(), loadSeconds, trainedAt - estimateStart,
      predictSeconds, evaluations / predictSeconds, predictCores, writeEnd - estimateEnd,
      estimateCores, partRows, oneRate, QThread::idealThreadCount(), allRate, allRate / oneRate,
      allCores, peakMegabytes(), qPrintable(loadBefore), qPrintable(loadAverage()));
  std::fflush(stdout);

  if (!args.contains("--no-peer")) {
    PeerFigures peer;
    if (runPeer(QFileInfo(dir).path(), size, forest, settings.decisionTrees, output, &peer)) {
      const double ours = loadSeconds + (writeEnd - estimateStart);  // load to write
      const double theirs = peer.load + peer.train + peer.predict + peer.write;
      std::printf("%s\n  ours / peer: prediction throughput x%.2f, whole estimation %.2f s vs %.2f s "
                  "(x%.2f)  machine load %s\n",
                  qPrintable(peer.text), (evaluations / predictSeconds) / peer.evalsPerSecond, ours,
                  theirs, theirs / ours, qPrintable(loadAverage()));
    } else {
      std::printf("  peer not run (needs /usr/bin/python3 with numpy, scipy and sklearn, and %s)\n",
                  ORVO_PG_PEER);
    }
    std::fflush(stdout);
  }
  return 0;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  if (args.contains("--size")) return runCase(args);
  int status = 0;
  for (const int size : {1000, 4000}) {
    for (const char *learner : {"rf", "nn"}) {
      QProcess child;
      child.setProcessChannelMode(QProcess::ForwardedChannels);
      QStringList childArgs = args.mid(1);
      childArgs << "--size" << QString::number(size) << "--learner" << learner;
      child.start(app.applicationFilePath(), childArgs);
      child.waitForFinished(-1);
      if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0) status = 1;
    }
  }
  return status;
}
