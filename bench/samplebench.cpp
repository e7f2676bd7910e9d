// Benchmark of the parameter editor's sample CSV: a 4000 x 4000 Byte land use
// (6 classes, a no-data frame), sampled at the editor's default rate 300/1000
// with both rules, timed from opening the raster to the closed CSV.
//
//   samplebench [--size N] [--data DIR]   default 4000, /tmp/orvo-samplebench

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <cstdio>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "inputs/pgparameterfile.h"

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int sizeAt = args.indexOf("--size"), dataAt = args.indexOf("--data");
  // Index 0 is the program name, so a flag counts only after it and with a value following;
  // otherwise the default applies.
  const int n = sizeAt > 0 && sizeAt + 1 < args.size() ? args[sizeAt + 1].toInt() : 4000;
  const QString dir = dataAt > 0 && dataAt + 1 < args.size() ? args[dataAt + 1]
                                                             : QStringLiteral("/tmp/orvo-samplebench");
  QDir().mkpath(dir + "/work");
  orvo::setupGdal();

  const QString landUse = dir + "/landuse.tif";
  {
    orvo::GdalDatasetPtr ds = orvo::createGTiff(landUse, n, n, 1, GDT_Byte);
    if (!ds) return 1;
    // Sized in size_t so that n*n cannot overflow int; at 4000 this is 16,000,000 bytes.
    std::vector<std::uint8_t> cells(size_t(n) * size_t(n));
    for (qint64 r = 0; r < n; ++r)
      for (qint64 c = 0; c < n; ++c)
        cells[size_t(r * n + c)] = (r < 10 || c < 10) ? 255 : std::uint8_t(1 + (r / 50 + c / 70) % 6);
    GDALRasterBand *band = ds->GetRasterBand(1);
    band->SetNoDataValue(255);
    // The braces end ds here, before the sampling opens the same file.
    if (!orvo::writeBand(band, cells.data())) return 1;
  }

  QDir::setCurrent(dir + "/work");
  for (const int method : {orvo::pg::RandomSampling, orvo::pg::UniformSampling}) {
    QElapsedTimer timer;
    timer.start();
    QString name;
    // 300 / 1000.0 is floating division, giving the rate 0.3.
    const auto status = orvo::pg::writeSampleFile(landUse, method, 300 / 1000.0,
                                                  QDateTime::currentDateTime(), &name);
    const double seconds = timer.nsecsElapsed() / 1e9;
    std::printf("%s sampling, %d x %d, rate 0.3: %s %.2f s, %lld bytes\n",
                method == orvo::pg::RandomSampling ? "random" : "uniform", n, n,
                status == orvo::pg::SampleFileStatus::Written ? "written" : "FAILED", seconds,
                static_cast<long long>(QFile(name).size()));
    // The size is read first; removing the CSV keeps one rule's file from lingering into the
    // other's pass.
    QFile::remove(name);
  }
  return 0;
}
