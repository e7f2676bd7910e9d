#pragma once
// The worker thread that estimates growth probability: it loads a land-use
// raster and its driving rasters, samples training cells, trains one random
// forest or neural network per land-use class and writes the
// growth-probability raster (one Float32 band per class, ascending codes).
// Windows create one per run with themselves as parent, call setParameters
// before start() and wait for sig_finished(), which ends every run.

#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <vector>

#include "inputs/pgengine.h"
#include "inputs/pgsampling.h"

class calculatePgThread : public QThread {
  Q_OBJECT

 public:
  explicit calculatePgThread(QObject *parent = nullptr);

  // Stores copies of the run's settings; checks nothing.
  void setParameters(QString landUse, QStringList drivingData, int learner, int samplingMode,
                     double samplingRate, QString sampleFile, QString pgOutput, int decisionTrees,
                     int hiddenLayer, int runningTimes);

  // The refusal line when a file the run writes is one of the run's inputs
  // (the land-use raster, a driving raster or the sample file): the output
  // path, and with polygon sampling the mask at polygonMaskPath. Empty
  // otherwise.
  QString outputClash() const;

  // Where polygon sampling writes its 0/1 mask: "../sample.tif", against the
  // working directory.
  static QString polygonMaskPath();

  // Refuses an output that is an input (outputClash), reads and checks the
  // rasters, builds the training cells and checks the learner settings. On failure it has logged the reason and emitted
  // sig_finished().
  bool loadData();
  // Kind of geometry of the first feature of a shapefile: 1 point, 2 line,
  // 3 polygon, -1 anything else or unreadable.
  int checkSampleShapefile(QString shapefile);
  // Cells inside the polygons of shapefile over the land-use raster, also
  // written as a mask raster to maskPath. Logs "sampling failed" and emits
  // sig_finished() when the raster or shapefile cannot be read.
  std::vector<orvo::pg::SampleCell> sampleByPolygons(QString shapefile, QString landUse,
                                                     QString maskPath);
  // Writes the probability grids to the output path, then emits
  // sig_finished(QString) and sig_finished(); with no grid it writes nothing
  // and emits sig_finished() only.
  void writePgData();

  // Test seams: where the random sampling draws its indices, the seed of
  // each class's forest, and the number of threads (0: the machine's).
  void setIndexSource(orvo::pg::IndexSource source) { indexSource = std::move(source); }
  void setForestSeed(std::function<int(int code)> seed) { options.forestSeed = std::move(seed); }
  void setThreadCount(int threads) { options.threads = threads; }

  // The driving rasters set by setParameters, in their order.
  const QStringList &drivingFiles() const { return drivingData; }

  // What the run loaded; grids are freed when the run ends.
  const orvo::pg::PgData &pgData() const { return data; }

 signals:
  void sig_started();
  void sig_finished();
  void sig_failed();
  void sig_log(QString message, bool ok);
  void sig_finished(QString path);

 protected:
  void run() override;

 private:
  bool fail(const QString &message);
  bool buildSamples();

  QString landUse;
  QStringList drivingData;
  int learner = 0;
  int samplingMode = 0;
  double samplingRate = 0;
  QString sampleFile;
  QString pgOutput;
  int decisionTrees = 80;
  int hiddenLayer = 1;
  int runningTimes = 5;
  double subsampleRatio = 0.05;

  orvo::pg::PgData data;
  orvo::pg::IndexSource indexSource;
  orvo::pg::RunOptions options;
};
