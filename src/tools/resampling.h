#pragma once
// Batch window that resizes a list of rasters to one width and height in
// cells without changing the area they cover.

#include "tools/batchframe.h"
#include "ui_resampling.h"

class resampling : public CBatchWindow {
  Q_OBJECT

 public:
  explicit resampling(QWidget *parent = nullptr);

  Ui::resampling &form() { return ui; }
  void startProcess();

 public slots:
  // Takes the target width and height from the double-clicked row.
  void changeCurrentCheckState(int _nrow, int _ncol) override;

 protected:
  bool acceptsFile(const QString &path) const override;

 private:
  Ui::resampling ui;
};
