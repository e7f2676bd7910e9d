#pragma once
// The density recovery window: a density raster and the class raster made
// from it give the mean density of each class; every listed class raster is
// written again as densities, one recovering_<name> per input.

#include "tools/batchframe.h"
#include "ui_recoveringdiscretedata.h"

class recoveringDiscreteData : public CBatchWindow {
  Q_OBJECT

 public:
  explicit recoveringDiscreteData(QWidget *parent = nullptr);

  void startProcess();
  Ui::recoveringDiscreteData &form() { return ui; }

 public slots:
  void setDensityData();
  void setDiscreteData();

 private:
  // A raster chosen in the open dialog, or an empty string after the message
  // for a cancelled dialog.
  QString pickRaster();

  Ui::recoveringDiscreteData ui;
};
