#pragma once
// Urban centres of a density raster: density-weighted k-means of the cells at
// or above a threshold (run by the density CA worker), each centre with the
// mean density around it, plus centres the user digitises on the preview.

#include <QPointF>
#include <QString>
#include <QVector>

#include "ui_urbancenterexcavationv2.h"
#include "urban/urbancenterexcavationbase.h"

class urbanCenterExcavationV2 : public urbanCenterExcavationBase {
  Q_OBJECT

 public:
  explicit urbanCenterExcavationV2(QWidget *parent = nullptr);

  void openDensityData();
  // 6 (Float32) or 7 (Float64) for a one-band raster of these types, -1 otherwise.
  int singleBandFloatType(QString path);
  void generateCenters();

  const QString &densityPath() const { return inputPath(); }
  Ui::urbanCenterExcavationV2 &formUi() { return ui; }

 public slots:
  void getUrbanCenters(QVector<QPointF> centers, QVector<double> densities);

 protected:
  bool accepts(const QString &path) override;

 private:
  Ui::urbanCenterExcavationV2 ui;
};
