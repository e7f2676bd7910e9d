#pragma once
// The single-file natural breaks window: one input raster, one output raster
// and a class count; each band of the input is classified on its own. The
// written raster is announced with sig_finished(QString).

#include "tools/batchframe.h"
#include "ui_naturalbreaks.h"

class naturalBreaks : public CBatchWindow {
  Q_OBJECT

 public:
  explicit naturalBreaks(QWidget *parent = nullptr);

  void setInputImage();
  void setOutputImage();
  void startProcess();
  Ui::naturalBreaks &form() { return ui; }

 signals:
  void sig_finished(QString);

 public slots:
  void getNaturalBreaksFile(QString qstrFileName);

 private:
  Ui::naturalBreaks ui;
  QString qstrInputFile;
  QString qstrOutputFile;
  bool bAnnounced = false;
};
