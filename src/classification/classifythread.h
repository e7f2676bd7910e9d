#pragma once
// The worker thread that classifies every pixel of one raster with k-means,
// a neural network or a random forest, and writes the class-index or colour
// result raster. Windows create one per run, set it up before start() and
// wait for sig_finished(). A stop request (QThread::requestInterruption, the
// program quitting) ends the run at its next check without a result: a red
// line "The classification was interrupted!", then sig_finished().

#include <QColor>
#include <QPolygonF>
#include <QString>
#include <QThread>
#include <QVector>
#include <utility>

#include "classification/pixelkmeans.h"

class classifyThread : public QThread {
  Q_OBJECT

 public:
  explicit classifyThread(QObject *parent = nullptr);

  void setParameters(QString qstrImage, QString qstrSample, int nMode, int nSupervised,
                     int nClassCount, QVector<QColor> vColors);
  void setOutputPath(QString path);
  // Told of every pass of the k-means iteration, on the thread of its
  // restart (see pixelKMeans).
  void setLloydPassHook(orvo::classify::LloydPassHook hook) { onLloydPass = std::move(hook); }

  // Fills the sample ids and polygons from the sample file; emits
  // sig_failed() when the first polygon has no "sampleId" field.
  void readSamples();

  // The output path as set, or the mode's default name when it is empty.
  QString outputPath() const;
  const QVector<QString> &sampleIds() const { return vSampleIds; }
  const QVector<QVector<QPolygonF>> &samplePolygons() const { return vSamplePolygons; }
  int treeCount() const { return nTreeCount; }
  double subsampleRatio() const { return dSubsampleRatio; }

 signals:
  void sig_started();
  void sig_finished();
  void sig_failed();
  void sig_finished(QString path);
  // Why a run failed (ok false), for the window's log.
  void sig_log(QString message, bool ok);

 protected:
  void run() override;

 private:
  // One run; false with a reason when it cannot produce a result.
  bool classify(QString *error);

  QString qstrImage;
  QString qstrSample;
  QString qstrOutput;
  int nMode = 0;
  int nSupervised = 0;
  int nClassCount = 0;
  QVector<QColor> vColors;
  QVector<QString> vSampleIds;
  QVector<QVector<QPolygonF>> vSamplePolygons;
  orvo::classify::LloydPassHook onLloydPass;
  int nTreeCount = 50;
  double dSubsampleRatio = 0.05;
  bool bFailedSent = false;
};
