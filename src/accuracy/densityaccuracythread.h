#pragma once
// Worker that scores simulated density rasters against a benchmark density
// raster with MSE, RMSE, MAE, MAPE and SMAPE, over the whole raster ("Normal")
// or across the zones of a polygon shapefile ("Partitioned").

#include <Eigen/Dense>
#include <QString>
#include <QThread>
#include <QVector>
#include <array>
#include <exception>
#include <vector>

#include "accuracy/densityaccuracy.h"

class densityAccuracyThread : public QThread {
  Q_OBJECT

 public:
  densityAccuracyThread();

  // "Normal": measures over the cells of the whole benchmark.
  void setInputData(QString benchmarkPath, QVector<QString> simulatedFiles);
  // "Partitioned": measures across the zones of the shapefile.
  void setInputData(QString benchmarkPath, QString zonePath, QVector<QString> simulatedFiles);

  bool isNormalMode() const { return normalMode; }
  const orvo::Zones &zones() const { return zoneData; }

 signals:
  // Per simulated file, in list order: its index, MSE, RMSE, MAE, MAPE, SMAPE.
  // A file (or a benchmark) that could not be read gets NaN for all five.
  void sig_finished(int index, double mse, double rmse, double mae, double mape, double smape);
  void sig_finished_div(int index, double mse, double rmse, double mae, double mape, double smape);
  void sig_log(QString line);
  // Always emitted once, after the last result.
  void sig_finished();

 protected:
  void run() override;

 private:
  bool readBenchmarkData();
  void readAdministrationData();
  bool readSimulatedData(Eigen::MatrixXd &grid, const QString &path);
  orvo::DensityMeasures scoreFile(const QString &path, std::vector<double> &benchmarkSums,
                                  std::vector<double> &simulatedSums);
  void logFailure(const std::exception &e);
  void emitResult(int index, const orvo::DensityMeasures &m);
  // The "Open file error" question, shown by the GUI thread (never from here).
  void askAboutOpenError();

  Eigen::MatrixXd benchmarkGrid;
  QString benchmarkPath;
  QString zonePath;
  QVector<QString> simulatedFiles;
  std::array<double, 6> benchmarkTransform{};
  bool normalMode = true;
  orvo::Zones zoneData;
};
