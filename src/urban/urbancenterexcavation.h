#pragma once
// Urban centres of a density-state raster (2 urban, 1 non-urban): plain
// k-means of the urban cells (run by the density CA worker), every centre
// with the density 100000, plus centres the user digitises on the preview.

#include <QPointF>
#include <QString>
#include <QVector>

#include "ui_urbancenterexcavation.h"
#include "urban/urbancenterexcavationbase.h"

class urbanCenterExcavation : public urbanCenterExcavationBase {
  Q_OBJECT

 public:
  explicit urbanCenterExcavation(QWidget *parent = nullptr);

  void openDensityStateData();
  // 1 for a density-state raster (one Byte band of 1, 2 and no-data), else -1.
  int checkDensityStateData(QString path);
  void generateCenters();

  const QString &densityStatePath() const { return inputPath(); }
  Ui::urbanCenterExcavation &formUi() { return ui; }

 public slots:
  void getUrbanCenters(QVector<QPointF> centers);

 protected:
  bool accepts(const QString &path) override;

 private:
  Ui::urbanCenterExcavation ui;
};
