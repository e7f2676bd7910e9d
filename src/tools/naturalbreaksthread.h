#pragma once
// Natural breaks: the valid cells of continuous rasters are clustered by
// one-dimensional k-means and written as Byte rasters of class numbers 1..k,
// numbered in ascending order of value (class 1 holds the lowest values).

#include <QString>
#include <QVector>
#include <vector>

#include "tools/batchframe.h"

// The engine, without widgets or threads.
class CNaturalBreaks {
 public:
  // Output cells that hold no class; also the outputs' no-data value.
  static constexpr unsigned char kNoDataClass = 100;
  // Class counts from 1 up to this are stored (a class 100 would read as no-data).
  static constexpr int kMaxClasses = 99;
  // Cells within this distance of the no-data value are no-data.
  static constexpr double kNoDataTolerance = 1e-6;
  // Representatives within this distance share a class number.
  static constexpr double kRankTolerance = 1e-5;

  // A cell takes part when it is finite and not within 1e-6 of the no-data
  // value; a NaN no-data value marks only NaN cells.
  static bool isValid(double v, double noData);

  // Pools the valid cells of every band of every Float32/Float64 input,
  // clusters them together, and writes outputs[i] for inputs[i]. Returns false
  // when an input does not open or has no geotransform, when k is out of range
  // or the clustering fails (then nothing is written), or when an output could
  // not be written. written[i] tells whether outputs[i] was written (an input of
  // another type gets no output).
  static bool discretizeRasters(const QVector<QString> &inputs, const QVector<QString> &outputs,
                                int k, QVector<bool> *written = nullptr);

  // One raster, each band clustered on its own.
  static bool discretizeRaster(const QString &input, const QString &output, int k);

  // k-means of the values (n x 1) with 5 restarts and no iteration limit.
  // Fills the cluster index of every value (in order) and the centres. An
  // empty set succeeds with no clusters; fewer than k distinct values, an
  // unsuccessful termination or a library error fail.
  static bool cluster(std::vector<double> &values, int k, std::vector<unsigned char> &clusterOf,
                      std::vector<double> &centres);

  // The class number (1..k) of each cluster for one band: a representative
  // per cluster (the band's last valid cell of that cluster, or the centre for
  // a cluster with no cell in the band), numbered by position among the sorted
  // representatives.
  static std::vector<unsigned char> rankClusters(const std::vector<double> &representatives);
};

// Worker of the natural breaks windows. With an input list it discretises the
// list as one batch into the output directory (<base>_breaks.tif per input).
// With no list but a single input file it discretises that file into the
// output path and announces it with sig_finished(QString).
class naturalBreaksThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit naturalBreaksThread(QObject *parent = nullptr);

  void setFilePaths(const QString &qstrInputFile, const QString &qstrOutputPath);
  void setClassCount(int k) { nClassCount = k; }

  // outputDir + "/" + the file name up to its first "." + "_breaks.tif".
  QString outputPathFor(const QString &input) const override;

 protected:
  void runBatch() override;

 private:
  QString qstrInputFile;
  int nClassCount = 3;
};
