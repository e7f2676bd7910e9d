#pragma once
// The land-use accuracy window: FoM, PA, UA, Kappa and OA of a list of
// simulated land-use maps against a previous and a subsequent observed map,
// each measure column coloured from its lowest (green) to its highest (red)
// value.

#include <QColor>
#include <QString>
#include <QVector>
#include <QWidget>

#include "ui_accuracyevaluation.h"

class QKeyEvent;

class accuracyEvaluation : public QWidget {
  Q_OBJECT

 public:
  explicit accuracyEvaluation(QWidget *parent = nullptr);
  ~accuracyEvaluation() override;

  // Button handlers (connected in the constructor).
  void setPreviousData();
  void setSubsequentData();
  void addSimulatedData();
  void calculateLandUseAccuracy();

  // Colour of a value on its column's scale; t = (value - min) / (max - min),
  // a t that is not a number gives the top colour.
  static QColor rampColor(double value, double minimum, double maximum);

  Ui::accuracyEvaluation &form() { return ui; }
  const QVector<QString> &simulatedList() const { return simulatedPaths; }
  const QString &previousMap() const { return previousPath; }
  const QString &subsequentMap() const { return subsequentPath; }

 protected:
  void keyReleaseEvent(QKeyEvent *event) override;

 private:
  void refreshSimulatedTable();
  void colorAccuracyTable();

  Ui::accuracyEvaluation ui;
  QVector<QString> simulatedPaths;
  QString previousPath;
  QString subsequentPath;
};
