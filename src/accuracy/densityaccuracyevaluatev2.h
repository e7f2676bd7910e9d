#pragma once
// The density accuracy window: MSE, RMSE, MAE, MAPE and SMAPE of simulated
// density rasters against a benchmark, over the whole raster ("Normal") or
// across the zones of a shapefile ("Partitioned"), one row per raster.
// It sets no window attributes, so while it is open the program keeps running.

#include <QString>
#include <QVector>
#include <QWidget>

#include "ui_densityaccuracyevaluatev2.h"

class densityAccuracyEvaluateV2 : public QWidget {
  Q_OBJECT

 public:
  explicit densityAccuracyEvaluateV2(QWidget *parent = nullptr);
  ~densityAccuracyEvaluateV2() override;

  Ui::densityAccuracyEvaluateV2 &form() { return ui; }
  const QVector<QString> &simulatedFileList() const { return simulatedFiles; }
  const QString &benchmarkFile() const { return benchmarkPath; }
  const QString &zoneFile() const { return zonePath; }

 public slots:
  void changeType();
  void setBenchmarkData();
  void setAdministrationData();
  void addCalculateData();
  void calculateAccuracy();
  void setSigValue(int index, double mse, double rmse, double mae, double mape, double smape);
  void outputLog(QString line);

 private:
  void fillFileRows();

  Ui::densityAccuracyEvaluateV2 ui;
  QVector<QString> simulatedFiles;
  QString benchmarkPath;
  QString zonePath;
};
