#pragma once
// Makes density-state rasters from two land-use maps: lists every value of
// both maps, lets the user mark the urban ones with a double-click on the
// "Urban Land" column, and writes one raster per map into a chosen folder,
// announcing each path.

#include <QString>
#include <QVector>
#include <QWidget>

#include "ui_urbanlandextraction.h"

class urbanLandExtraction : public QWidget {
  Q_OBJECT

 public:
  explicit urbanLandExtraction(QWidget *parent = nullptr);
  ~urbanLandExtraction() override;

  void openPreviousLandUseData();
  void openSubsequentLandUseData();
  // The GDAL type code of band 1 of a one-band raster, -1 otherwise.
  int singleBandDataType(QString path);
  void updatePixelValueTable();
  void collectPixelValues(QString path);
  void setOutputPath();
  void runModel();
  // Writes one density-state raster; false, after the error box saying why,
  // when it was not written.
  bool writeDensityState(QString landUsePath, QString outputPath);

  const QVector<int> &values() const { return pixelValues; }
  Ui::urbanLandExtraction &form() { return ui; }

 public slots:
  void changeCurrentCheckState(int row, int column);

 signals:
  void sig_finished(QString path);

 private:
  bool chooseLandUse(QLineEdit *edit, QString &member);

  Ui::urbanLandExtraction ui;
  QString previousLandUsePath;
  QString subsequentLandUsePath;
  QString outputDir;
  QVector<int> pixelValues;
};
