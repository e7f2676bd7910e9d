#pragma once
// The natural breaks window: a batch of Float32/Float64 rasters classified
// together into k classes, one <base>_breaks.tif per input.

#include "tools/batchframe.h"
#include "ui_naturalbreaksv2.h"

class naturalBreaksV2 : public CBatchWindow {
  Q_OBJECT

 public:
  explicit naturalBreaksV2(QWidget *parent = nullptr);

  void startProcess();
  // The progress bar: files done out of total in a stage, busy when total is 0.
  void showProgress(int done, int total, const QString &stage);
  Ui::naturalBreaksV2 &form() { return ui; }

 signals:
  void sig_finished(QString);

 public slots:
  void getNaturalBreaksFile(QString qstrFileName);

 protected:
  // Only single-band Float32 or Float64 rasters are listed.
  bool acceptsFile(const QString &path) const override;

 private:
  Ui::naturalBreaksV2 ui;
  QString qstrInputFile;  // never set here; the worker's single-file input
};
