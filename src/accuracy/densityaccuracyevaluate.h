#pragma once
// The first density accuracy window. Beside densityAccuracyEvaluateV2 it hides
// (rather than disables) the shapefile inputs in "Normal" mode, rebuilds the
// table header on every mode click, lists one row per raster and zone in
// "Partitioned" mode, checks no input and stays enabled during a run. It does
// not keep the program running. No command opens it.

#include <QString>
#include <QVector>
#include <QWidget>
#include <vector>

#include "ui_densityaccuracyevaluatev2.h"

class densityAccuracyEvaluate : public QWidget {
  Q_OBJECT

 public:
  explicit densityAccuracyEvaluate(QWidget *parent = nullptr);
  ~densityAccuracyEvaluate() override;

  Ui::densityAccuracyEvaluateV2 &form() { return ui; }
  const QVector<QString> &rasterList() const { return rasterPaths; }
  const QVector<QString> &zoneNameList() const { return zoneNames; }
  const QString &benchmarkFile() const { return benchmarkPath; }
  const QString &zoneFile() const { return zonePath; }

  // Empties the table (header labels included) and the raster list.
  void clearTable();

 public slots:
  void changeType();
  void setBenchmarkData();
  void setAdministrationData();
  void addCalculateData();
  void calculateAccuracy();
  void setSigValue(int index, double mse, double rmse, double mae, double mape, double smape);
  // Writes a raster's measures across its zones into every row of that raster.
  void setSigValue_div(int index, double mse, double rmse, double mae, double mape, double smape);
  void outputLog(QString line);

 private:
  void fillFileRows();
  void fillZoneRows();
  void readZoneNames();
  void setZoneInputsVisible(bool visible);

  Ui::densityAccuracyEvaluateV2 ui;
  QVector<QString> rasterPaths;
  QVector<QString> zoneNames;
  QString benchmarkPath;
  QString zonePath;
};
