/*
 * Runs the density accuracy computation off the GUI thread. setInputData stores the paths and the
 * mode. Then run reads the benchmark band and geotransform into benchmarkGrid and
 * benchmarkTransform, rasterises the shapefile's zones against them in zone mode, and scores each
 * simulated raster in list order. A simulated raster must match the benchmark's geotransform
 * exactly and also its size; otherwise, or after any read failure or exception, its result is NaN.
 * Each raster's measures go out with its list index through sig_finished or sig_finished_div,
 * depending on the mode, and failures go to sig_log.
 */
#include "accuracy/densityaccuracythread.h"

#include <QCoreApplication>
#include <new>
#include <stdexcept>

#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/prompt.h"

namespace {

// Band 1 of an open raster into a width x height grid (element (x, y) is
// column x, row y), for the integer and real types Byte to Float64. False,
// leaving the grid unfilled, for other types or a failed read.
bool readGrid(GDALDataset &ds, Eigen::MatrixXd &grid) {
  GDALRasterBand *band = ds.GetRasterCount() > 0 ? ds.GetRasterBand(1) : nullptr;
  if (!band) return false;
  const GDALDataType type = band->GetRasterDataType();
  // Types outside the enum range from Byte to Float64, such as the complex ones, are refused.
  if (type < GDT_Byte || type > GDT_Float64) return false;
  const int width = ds.GetRasterXSize(), height = ds.GetRasterYSize();
  // The caller must size grid as width rows by height columns; Eigen's column-major storage then
  // puts (x, y) at x + y * width, which is GDAL's row-major buffer with the default spacings (the
  // two zeros). A mismatch is refused rather than read past the buffer.
  if (grid.rows() != width || grid.cols() != height) return false;
  // An empty raster has nothing to read and counts as a success.
  if (width == 0 || height == 0) return true;
  // Every listed type converts to double exactly, so GDAL's conversion equals a
  // read in the band's own type followed by a cast.
  return band->RasterIO(GF_Read, 0, 0, width, height, grid.data(), width, height, GDT_Float64, 0,
                        0) == CE_None;
}

}  // namespace

densityAccuracyThread::densityAccuracyThread() : QThread(nullptr) {}

// Each overload sets the mode; the Normal one leaves any earlier zonePath in place, and nothing
// uses it.
void densityAccuracyThread::setInputData(QString benchmark, QVector<QString> files) {
  benchmarkPath = benchmark;
  simulatedFiles = files;
  normalMode = true;
}

void densityAccuracyThread::setInputData(QString benchmark, QString zones,
                                         QVector<QString> files) {
  benchmarkPath = benchmark;
  zonePath = zones;
  simulatedFiles = files;
  normalMode = false;
}

void densityAccuracyThread::askAboutOpenError() {
  // Widgets belong to the GUI thread: post the question there and go on
  // without waiting for the answer, which changes nothing.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [] {
        orvo::prompt().question(nullptr, QStringLiteral("Information"),
                                QStringLiteral("Open file error"),
                                QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
      },
      Qt::QueuedConnection);
}

bool densityAccuracyThread::readBenchmarkData() {
  orvo::setupGdal();
  // Clearing first leaves benchmarkGrid empty after any failure below, including the geotransform
  // failure, which does not reset it itself.
  benchmarkGrid.resize(0, 0);
  orvo::GdalDatasetPtr ds = orvo::openRaster(benchmarkPath);
  if (!ds) {
    askAboutOpenError();
    emit sig_log(orvo::workerPrefix() +
                 QStringLiteral("open benchmark data '%1' error").arg(benchmarkPath));
    return false;
  }
  // The transform is kept both for zone rasterisation and for the exact match each simulated
  // raster must pass.
  if (ds->GetGeoTransform(benchmarkTransform.data()) != CE_None) {
    emit sig_log(orvo::workerPrefix() +
                 QStringLiteral("get affine transformation parameters failed."));
    return false;
  }
  // Rows are the raster width and columns its height, which is the shape readGrid requires.
  benchmarkGrid.resize(ds->GetRasterXSize(), ds->GetRasterYSize());
  // A band of an unsupported type fails here without a log line.
  if (!readGrid(*ds, benchmarkGrid)) {
    benchmarkGrid.resize(0, 0);
    return false;
  }
  return true;
}

void densityAccuracyThread::readAdministrationData() {
  // The result is ignored: a shapefile that does not open leaves no zones, and zoneMeasures then
  // reports NaN for every raster.
  orvo::readZones(zonePath, benchmarkTransform, int(benchmarkGrid.rows()),
                  int(benchmarkGrid.cols()), zoneData);
}

bool densityAccuracyThread::readSimulatedData(Eigen::MatrixXd &grid, const QString &path) {
  orvo::setupGdal();
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    askAboutOpenError();
    emit sig_log(orvo::workerPrefix() + QStringLiteral("open  '%1' error").arg(path));
    return false;
  }
  double transform[6];
  if (ds->GetGeoTransform(transform) != CE_None) {
    emit sig_log(orvo::workerPrefix() +
                 QStringLiteral("get affine transformation parameters failed."));
    return false;
  }
  for (int i = 0; i < 6; ++i)
    if (!(transform[i] == benchmarkTransform[size_t(i)])) {
      emit sig_log(orvo::workerPrefix() +
                   QStringLiteral("the affine transformation parameters of Benchmark File are "
                                  "differ from '%1'.")
                       .arg(path));
      return false;
    }
  // grid was sized from the benchmark, so this compares the raster with the benchmark's width and
  // height.
  if (ds->GetRasterXSize() != grid.rows() || ds->GetRasterYSize() != grid.cols()) {
    emit sig_log(orvo::workerPrefix() +
                 QStringLiteral("the size of '%1' differs from Benchmark File.").arg(path));
    return false;
  }
  // An unsupported band type fails here without a log line, and the caller reports NaN for the
  // file.
  return readGrid(*ds, grid);
}

void densityAccuracyThread::emitResult(int index, const orvo::DensityMeasures &m) {
  // The mode set by the last setInputData call picks the signal; both carry the same values.
  if (normalMode)
    emit sig_finished(index, m.mse, m.rmse, m.mae, m.mape, m.smape);
  else
    emit sig_finished_div(index, m.mse, m.rmse, m.mae, m.mape, m.smape);
}

orvo::DensityMeasures densityAccuracyThread::scoreFile(const QString &path,
                                                     std::vector<double> &benchmarkSums,
                                                     std::vector<double> &simulatedSums) {
  // A fresh grid for each file, shaped like the benchmark, which is the shape readSimulatedData
  // checks the file against.
  Eigen::MatrixXd grid(benchmarkGrid.rows(), benchmarkGrid.cols());
  if (!readSimulatedData(grid, path)) return orvo::DensityMeasures::notANumber();
  if (normalMode) return orvo::wholeGridMeasures(benchmarkGrid, grid);
  // The per-zone sums go through vectors owned by run, one call per raster, and the measures
  // across zones are then formed from them.
  orvo::zoneSums(benchmarkGrid, grid, zoneData.cells, benchmarkSums, simulatedSums);
  return orvo::zoneMeasures(benchmarkSums, simulatedSums);
}

void densityAccuracyThread::logFailure(const std::exception &e) {
  emit sig_log(orvo::wrapColour(orvo::workerPrefix() + QString::fromLocal8Bit(e.what()),
                                orvo::kRed));
}

void densityAccuracyThread::run() {
  // Every file gets its result signal and sig_finished() always comes last;
  // whatever could not be scored reports NaN.
  bool benchmarkRead = false;
  try {
    // If the benchmark fails to read, the zones are skipped and every raster stays at NaN, but the
    // loop still emits one result for each file.
    benchmarkRead = readBenchmarkData();
    if (!normalMode && benchmarkRead) readAdministrationData();
  } catch (const std::exception &e) {
    logFailure(e);
    benchmarkRead = false;
  }
  std::vector<double> benchmarkSums, simulatedSums;
  for (int i = 0; i < simulatedFiles.size(); ++i) {
    // m starts as NaN, so a throw inside scoreFile, which happens before the assignment, still
    // reports NaN for this file.
    orvo::DensityMeasures m = orvo::DensityMeasures::notANumber();
    if (benchmarkRead) {
      try {
        m = scoreFile(simulatedFiles[i], benchmarkSums, simulatedSums);
      } catch (const std::exception &e) {
        logFailure(e);
      }
    }
    // The index is the file's position in simulatedFiles, which the windows use to find its table
    // row.
    emitResult(i, m);
  }
  // The sig_finished with no arguments marks the end, after every file's result.
  emit sig_finished();
}
