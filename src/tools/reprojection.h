#pragma once
// Batch window that gives a list of rasters the projection and geotransform
// of one target raster, pixels unchanged.

#include "tools/batchframe.h"
#include "ui_reprojection.h"

class reprojection : public CBatchWindow {
  Q_OBJECT

 public:
  explicit reprojection(QWidget *parent = nullptr);

  Ui::reprojection &form() { return ui; }
  void setTargetFile();
  void startProcess();

 protected:
  bool acceptsFile(const QString &path) const override;

 private:
  Ui::reprojection ui;
  QString qstrTargetFile;
};
