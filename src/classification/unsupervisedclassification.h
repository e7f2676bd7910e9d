#pragma once
// The k-means classification window: one image, the expected number of
// categories, an output path and the single-band choice; a legend of random
// class colours; the run happens in a classifyThread.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>
#include <functional>

#include <opencv2/core.hpp>

#include "ui_unsupervisedclassification.h"

class classifyThread;
class QCloseEvent;

class unSupervisedClassification : public QWidget {
  Q_OBJECT

 public:
  explicit unSupervisedClassification(QWidget *parent = nullptr);

  void setImageList(QVector<QString> paths);

  Ui::unSupervisedClassification &form() { return ui; }
  const QVector<QString> &imageList() const { return vImageList; }
  const QVector<QColor> &colorList() const { return vColorList; }
  const QImage &previewImage() const { return imgPreview; }
  bool isRunning() const { return bRunning; }

  // Called on the worker of a run after its settings are set, before it
  // starts.
  std::function<void(classifyThread &)> prepareWorker;

 signals:
  void sig_finished(QString path);
  void sig_finished();

 public slots:
  void classify();
  void getClassifyImg(QString path);
  void updateCurrentImg(int index);
  void setOutputPath();

 protected:
  // A close while the worker runs is ignored; the window closes normally
  // once the run has ended.
  void closeEvent(QCloseEvent *event) override;

 private:
  void updateLegend(int count);
  void loadPreview(QString path);
  QImage matToQImage(const cv::Mat &mat);

  Ui::unSupervisedClassification ui;
  QVector<QString> vImageList;
  QVector<QColor> vColorList;
  classifyThread *pCurrentThread = nullptr;
  cv::Mat matPreview;
  QImage imgPreview;
  bool bRunning = false;
};
