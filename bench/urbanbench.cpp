// Benchmark of the two density-state writers on a synthetic square raster: a
// Byte land-use map (codes 1 to 6, no-data 0) for the land-use writer and a
// Float32 density map (no-data -1) for the threshold writer. Each writer runs
// in a child process, so its peak resident memory is measured on its own.
//
//   urbanbench                      4000 x 4000 cells, both writers
//   options: --size N, --writer landuse|threshold|both,
//            --data DIR (synthetic files, default /tmp/orvo-urbanbench)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QStringList>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "common/gdalutil.h"
#include "urban/densitystate.h"

namespace {

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Writes the input row by row, so the parent process stays small.
template <typename T>
bool makeInput(const QString &path, int size, GDALDataType type, double noData,
               T (*cell)(std::mt19937 &, int, int)) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, 1, type);
  if (!ds) return false;
  double gt[6] = {400000.0, 30.0, 0, 3500000.0, 0, -30.0};
  ds->SetGeoTransform(gt);
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(noData);
  std::mt19937 random(11);
  std::vector<T> line(static_cast<size_t>(size));
  for (int r = 0; r < size; ++r) {
    for (int c = 0; c < size; ++c) line[size_t(c)] = cell(random, r, c);
    if (band->RasterIO(GF_Write, 0, r, size, 1, line.data(), size, 1, type, 0, 0) != CE_None)
      return false;
  }
  return true;
}

std::uint8_t landUseCell(std::mt19937 &random, int r, int c) {
  if ((r / 100 + c / 100) % 9 == 0) return 0;
  return std::uint8_t(1 + random() % 6);
}

float densityCell(std::mt19937 &random, int r, int c) {
  if ((r / 100 + c / 100) % 9 == 0) return -1.0f;
  return float(random() % 100000) / 100.0f;
}

long peakKb(const rusage &u) { return u.ru_maxrss; }

// Resident memory of this process now, in MB (from /proc/self/statm).
double residentMb() {
  long pages = 0, resident = 0;
  if (FILE *f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Runs job in a child process; prints its time and peak memory.
void measure(const char *name, int size, const std::function<bool()> &job) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    std::printf("%-10s resident memory of the child before writing: %.1f MB\n", name, residentMb());
    QElapsedTimer timer;
    timer.start();
    const bool ok = job();
    std::printf("%-10s %5d x %-5d %8.3f s  %s\n", name, size, size, timer.elapsed() / 1000.0,
                ok ? "written" : "FAILED");
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  std::printf("%-10s peak resident memory of the child: %.1f MB\n", name, peakKb(usage) / 1024.0);
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int size = argValue(args, "--size", "4000").toInt();
  const QString writer = argValue(args, "--writer", "both");
  const QString data = argValue(args, "--data", "/tmp/orvo-urbanbench");
  QDir().mkpath(data);
  orvo::setupGdal();

  const QString landUse = data + "/landuse.tif", density = data + "/density.tif";
  if (!makeInput<std::uint8_t>(landUse, size, GDT_Byte, 0.0, landUseCell) ||
      !makeInput<float>(density, size, GDT_Float32, -1.0, densityCell)) {
    std::fprintf(stderr, "cannot write the inputs under %s\n", qPrintable(data));
    return 1;
  }
  rusage self{};
  getrusage(RUSAGE_SELF, &self);
  std::printf("parent peak resident memory before the writers: %.1f MB\n", peakKb(self) / 1024.0);

  if (writer == "landuse" || writer == "both")
    measure("landuse", size, [&] {
      const QVector<int> values{1, 2, 3, 4, 5, 6};
      const QVector<bool> urban{true, false, true, false, false, true};
      return orvo::urban::writeLandUseState(landUse, orvo::urban::densityStatePath(data, landUse),
                                            values, urban) == orvo::urban::WriteResult::Written;
    });
  if (writer == "threshold" || writer == "both")
    measure("threshold", size, [&] {
      return orvo::urban::writeThresholdState(density, orvo::urban::densityStatePath(data, density),
                                              500.0) == orvo::urban::WriteResult::Written;
    });
  return 0;
}
