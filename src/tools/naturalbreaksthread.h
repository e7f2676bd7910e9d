#pragma once
// Natural breaks: the valid cells of continuous rasters are clustered by
// one-dimensional k-means and written as Byte rasters of class numbers 1..k,
// numbered in ascending order of value (class 1 holds the lowest values).

#include <QString>
#include <QVector>
#include <functional>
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
  // Representatives within this distance share a class number, or within
  // kRankSpanShare of the values' span when that is less (values spanning
  // less than 100 keep their classes apart at the same rate).
  static constexpr double kRankTolerance = 1e-5;
  static constexpr double kRankSpanShare = 1e-7;

  // A cell takes part when it is finite and not within 1e-6 of the no-data
  // value; a NaN no-data value marks only NaN cells.
  static bool isValid(double v, double noData);

  // What a caller may watch and steer during discretizeRasters. Every member
  // is optional.
  struct Run {
    // Asked between files and during the clustering (between its passes and
    // iterations, from more than one thread); true abandons the batch.
    std::function<bool()> cancelled;
    // Stage "Reading", "Clustering" or "Writing" with files done out of total
    // (0 of 0 while clustering, which reports nothing until it ends).
    std::function<void(int done, int total, const QString &stage)> progress;
    // The clustering of the pooled values; empty: cluster() (the two forms of
    // one clustering can be compared through it).
    std::function<bool(std::vector<double> &values, int k, std::vector<unsigned char> &clusterOf,
                       std::vector<double> &centres)>
        clusterer;
    // Bytes the batch may still take; < 0 asks the system (MemAvailable).
    qint64 availableBytes = -1;
    // Valid cells the clustering takes at most; < 0: as many as the
    // k-means start can draw from (kSortedKMeansMaxValues).
    qint64 maxValues = -1;
    // Why the batch failed, when it did for a reason the user can act on.
    QString error;
  };

  // Bytes one pooled value takes at most while the clustering runs: the
  // value, its sort key and the sort's second buffer, the prefix count and
  // sum of the sorted values and its cluster number (see the benchmark).
  static constexpr qint64 kClusterBytesPerValue = 48;

  // Pools the valid cells of every band of every Float32/Float64 input,
  // clusters them together, and writes outputs[i] for inputs[i]; an empty
  // outputs[i] pools inputs[i] but writes nothing for it. An input that does
  // not open, has no geotransform or cannot be read is left out (it gets no
  // output) and the others go on without it. Returns false when an input was
  // left out or an output could not be written (the other outputs are kept),
  // when k is out of range, the values cannot fit in memory or the clustering
  // fails (then nothing is written), when a file differs in pass 2 from what
  // pass 1 read (type, size, band count or valid cells), or when the run is
  // cancelled. The outputs are written under temporary names and take their
  // own names only once every one is written, so after a failure of the last
  // two kinds each output's name holds what it held before. written[i] tells whether outputs[i] was written and
  // kept (an input of another type gets no output). An output whose path is
  // a folder, or whose folder is missing or takes no file, is found before
  // anything is read: it is not written, and when no output can be written
  // the batch ends there. Run::error says, a line each, which inputs were
  // left out and why, which outputs were not written and why, and why the
  // clustering failed or a file changed.
  static bool discretizeRasters(const QVector<QString> &inputs, const QVector<QString> &outputs,
                                int k, QVector<bool> *written = nullptr, Run *run = nullptr);

  // One raster, each band clustered on its own. When it fails, *failure
  // (when given) names the input or the output and says why.
  static bool discretizeRaster(const QString &input, const QString &output, int k,
                               QString *failure = nullptr);

  // k-means of the values with 5 restarts and no iteration limit, as ALGLIB's
  // clusterizer runs it (the one-dimensional form in sorted order, see
  // tools/sortedkmeans.h). Fills the cluster index of every value (in order)
  // and the centres. An empty set succeeds with no clusters. It fails, with
  // the reason in *failure, for k outside 1..kMaxClasses, more values than
  // kSortedKMeansMaxValues, a value that is not finite (anywhere), fewer
  // distinct values than k, and values whose squared distances or sums leave
  // the double range or whose squared distances vanish; a run that
  // cancelled() stops fails with an empty reason.
  static bool cluster(const std::vector<double> &values, int k,
                      std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                      const std::function<bool()> &cancelled = {}, QString *failure = nullptr);
  // The same for values held as floats (the batch pools Float32 rasters so).
  static bool cluster(const std::vector<float> &values, int k,
                      std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                      const std::function<bool()> &cancelled = {}, QString *failure = nullptr);

  // The tolerance of rankClusters for values from low to high.
  static double rankTolerance(double low, double high);
  // The class number (1..k) of each cluster for one band: a representative
  // per cluster (the band's last valid cell of that cluster, or the centre for
  // a cluster with no cell in the band), numbered by position among the sorted
  // representatives; representatives within tolerance of each other share
  // the lower number.
  static std::vector<unsigned char> rankClusters(const std::vector<double> &representatives,
                                                 double tolerance = kRankTolerance);
};

// Worker of the natural breaks windows. With an input list it discretises the
// list as one batch into the output directory (<base>_breaks.tif per input).
// With no list but a single input file it discretises that file into the
// output path and announces it with sig_finished(QString), or says why it
// failed with sig_failed.
class naturalBreaksThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit naturalBreaksThread(QObject *parent = nullptr);

  void setFilePaths(const QString &qstrInputFile, const QString &qstrOutputPath);
  void setClassCount(int k) { nClassCount = k; }

  // outputDir + "/" + the file name up to its first "." + "_breaks.tif".
  QString outputPathFor(const QString &input) const override;

 signals:
  // Stage and files done out of total (0 of 0: no measure, e.g. clustering).
  void sig_progress(int done, int total, QString stage);
  // Why the batch or the single file failed, when there is something to
  // tell the user.
  void sig_failed(QString message);

 protected:
  void runBatch() override;

 private:
  QString qstrInputFile;
  int nClassCount = 3;
};
