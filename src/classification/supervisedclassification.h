#pragma once
// The supervised classification window: categories with colours, sample
// polygons digitised on a map canvas into the sample shapefile, and a random
// forest or neural network run in a classifyThread.

#include <QColor>
#include <QImage>
#include <QString>
#include <QVector>
#include <QWidget>

#include <qgsfeature.h>
#include <opencv2/core.hpp>

#include "classification/classifysamplefile.h"
#include "ui_supervisedclassification.h"

class QgsMapCanvas;
class QgsAdvancedDigitizingDockWidget;
class QgsMapToolDigitizeFeature;
class QgsVectorLayer;
class QgsRasterLayer;
class QCloseEvent;

class supervisedClassification : public QWidget {
  Q_OBJECT

 public:
  explicit supervisedClassification(QWidget *parent = nullptr);
  ~supervisedClassification() override;

  void setImageList(QVector<QString> paths);

  // Kept from the window's interface; nothing calls it.
  bool unusedOperation(QString) { return false; }

  Ui::supervisedClassification &form() { return ui; }
  QgsMapCanvas *canvas() const { return pMapCanvas; }
  QgsMapToolDigitizeFeature *digitizeTool() const { return pDigitizeTool; }
  QgsVectorLayer *sampleLayer() const { return pSampleLayer; }
  const QString &samplePath() const { return qstrSamplePath; }
  const QVector<QString> &imageList() const { return vImageList; }
  const QVector<QColor> &categoryColors() const { return vCategoryColors; }
  const QVector<QString> &categoryNames() const { return vCategoryNames; }
  int currentCategory() const { return nCurrentCategory; }
  const QImage &resultImage() const { return imgResult; }
  bool isRunning() const { return bRunning; }
  // The colour drawn for a "sampleId" text: its category's colour, or a
  // fixed grey for an id that names no category (an untagged sample too).
  QColor sampleColor(const QString &id) const;
  static QColor fallbackColor() { return QColor(160, 160, 160); }

 signals:
  void sig_finished_sv(QString path);

 public slots:
  void updateCurrentImg(int _nIndex);
  void changeCurrentCheckState(int _nrow, int _ncol);
  void addOneCategory();
  void deleteOneCategory();
  void classify();
  void getClassifyImg(QString qstrTempImg);
  void AddFeature(QgsFeature feature);
  void setOutputPath();
  void outputLog(QString message, bool ok);

 protected:
  void closeEvent(QCloseEvent *event) override;

 private:
  void showCurrentImg(QString path);
  void updateCategoryTable();
  void updateSampleRenderer();
  void createSampleFile(QString path);
  void checkClassifyImg();
  QImage matToQImage(const cv::Mat &mat);
  void setSwatch(int row);
  void log(const char *format, const QString &text);
  // Ends editing (the edit buffer is empty between samples) so that a direct
  // write to the file is not overwritten, and returns whether it was on.
  bool suspendEditing();
  // Rereads the file after a direct write.
  void reloadSamples();

  Ui::supervisedClassification ui;
  QVector<QString> vImageList;
  cv::Mat matResult;
  QImage imgResult;
  QVector<QColor> vCategoryColors;
  QVector<QString> vCategoryNames;
  int nCurrentCategory = 0;
  QgsMapCanvas *pMapCanvas = nullptr;
  QgsAdvancedDigitizingDockWidget *pCadDockWidget = nullptr;
  QgsMapToolDigitizeFeature *pDigitizeTool = nullptr;
  QgsVectorLayer *pSampleLayer = nullptr;
  QgsRasterLayer *pImageLayer = nullptr;
  QString qstrSamplePath;
  bool bRunning = false;
};
