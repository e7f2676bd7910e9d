#pragma once
// The land-demand prediction window: dated land-use maps, a table of
// forbidden class changes (saved as the transition-restriction CSV), the
// prediction year and the land-demand CSV that Run writes through the Markov
// engine (common/markovdemand.h).

#include <QPoint>
#include <QString>
#include <QVector>
#include <QWidget>

#include "ui_demandprediction.h"

class QKeyEvent;

class demandPrediction : public QWidget {
  Q_OBJECT

 public:
  explicit demandPrediction(QWidget *parent = nullptr);

  // Button handlers.
  void addLandUseData();
  void saveRestraintFile();
  void setOutputPath();
  void runModel();

  // Estimates the transition matrix from the maps (ascending year order),
  // projects steps steps ahead and writes the land-demand CSV. On failure it
  // shows an information box saying why, writes nothing and returns false.
  bool predictDemand(QVector<QString> paths, QVector<QPoint> restraints, int steps,
                     QString outputPath, QVector<int> years);

  // Table rebuilds and the year check. The map table is built anew, every
  // year at 2021 and checked as an entered year is, then the constraint table.
  // The check paints every year red unless the differences between the years
  // are all multiples of one interval, and a year that two or more maps share
  // red in any case.
  void updateLandUseTable();
  void getLandUseCodes(const QString &path);
  void updateRestraintTable();
  void checkYearInterval();

  // Read access for tests.
  Ui::demandPrediction &form() { return ui; }
  const QVector<QString> &paths() const { return landUsePaths; }
  const QVector<int> &codes() const { return landUseCodes; }
  const QVector<int> &intervals() const { return yearIntervals; }
  int interval() const { return yearInterval; }

 public slots:
  void setYear(int nRow, int nCol);
  void setRestraint(int nRow, int nCol);

 protected:
  void keyReleaseEvent(QKeyEvent *event) override;

 private:
  // The years of column 3, in row order.
  QVector<int> tableYears() const;
  // Shows why path, chosen as an output, is refused when it is one of the
  // listed land-use rasters; true then.
  bool refuseInputAsOutput(const QString &path);

  Ui::demandPrediction ui;
  QVector<QString> landUsePaths;
  QVector<int> landUseCodes;
  QVector<int> yearIntervals;
  int yearInterval = 1;
};
