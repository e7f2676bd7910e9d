#pragma once
// Makes a density-state raster from a density map: cells above the threshold
// are urban, other valid cells non-urban, no-data cells outside. Run writes
// one raster into a chosen folder and announces its path.

#include <QString>
#include <QWidget>

#include "ui_urbanlandextractionv2.h"

class urbanLandExtractionV2 : public QWidget {
  Q_OBJECT

 public:
  explicit urbanLandExtractionV2(QWidget *parent = nullptr);
  ~urbanLandExtractionV2() override;

  void openDensityData();
  // 6 (Float32) or 7 (Float64) for a one-band raster of these types, -1 otherwise.
  int singleBandFloatType(QString path);
  void setOutputPath();
  void runModel();
  // Writes one density-state raster; false, after the error box saying why,
  // when it was not written.
  bool writeDensityState(QString densityPath, QString outputPath);

  double threshold() const { return densityThreshold; }
  Ui::urbanLandExtractionV2 &form() { return ui; }

 signals:
  void sig_finished(QString path);

 private:
  Ui::urbanLandExtractionV2 ui;
  QString densityPath;
  QString outputDir;
  double densityThreshold = 100.0;
};
