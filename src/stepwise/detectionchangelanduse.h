#pragma once
// The land-expansion window: two land-use maps picked through their "..."
// buttons and an output path; Run writes the land-expansion raster, reports
// its path through sig_finished and closes the window.

#include <QString>
#include <QWidget>

#include "ui_detectionchangelanduse.h"

class detectionChangeLandUse : public QWidget {
  Q_OBJECT

 public:
  explicit detectionChangeLandUse(QWidget *parent = nullptr);

  // Pickers: an open dialog, then the single-band Byte probe.
  void setPreviousData();
  void setSubsequentData();
  void setOutputPath();
  // Run: the paths the pickers remembered and the output field's text.
  void extractLandExpansion();

  Ui::detectionChangeLandUse &form() { return ui; }
  const QString &previousPath() const { return previousData; }
  const QString &subsequentPath() const { return subsequentData; }

 signals:
  void sig_finished(QString path);

 private:
  // The dialog and the probe of one picker; true when path was replaced.
  bool pickLandUse(QString *path);

  Ui::detectionChangeLandUse ui;
  QString previousData;
  QString subsequentData;
};
