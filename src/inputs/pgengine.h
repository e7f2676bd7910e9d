#pragma once
// The numbers behind growth-probability estimation: the land-use and driving
// rasters in memory, the training matrix of a class, one random forest or
// neural network per class (that class against all others), the probability
// grids and the growth-probability raster. No Qt object and no thread of its
// own: calculatePgThread drives these functions, and tests call them
// directly.
//
// Grids are row-major (index = row * width + column, 64-bit). The land use is
// held as bytes with a per-value validity table (a no-data cell reads as -1),
// Float32 driving rasters as floats and Float64 ones as doubles, and the
// probability grids as floats, the type they are written in.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QtGlobal>
#include <cstdint>
#include <functional>
#include <vector>

#include "inputs/pgsampling.h"

namespace alglib {
class decisionforest;
class multilayerperceptron;
class real_2d_array;
}  // namespace alglib

namespace orvo::pg {

// Learners: 0 random forest, 1 neural network.
enum Learner : int { RandomForest = 0, NeuralNetwork = 1 };

// A log line: text and flag (false marks an error).
using Log = std::function<void(const QString &text, bool ok)>;

// One driving raster's values.
struct DrivingGrid {
  std::vector<float> single;   // a Float32 band
  std::vector<double> dual;    // a Float64 band
  double at(qint64 cell) const { return dual.empty() ? double(single[size_t(cell)]) : dual[size_t(cell)]; }
};

struct PgData {
  int width = 0;
  int height = 0;
  QByteArray projection;                // projection text of the land-use raster
  std::vector<std::uint8_t> landUse;    // land-use bytes
  double noData = -1e10;                // the band's no-data value as GDAL reports it
  ValidCodes valid{};                   // which bytes are valid cells (validCodes(noData))
  std::vector<int> landUseCodes;        // distinct codes of the valid cells, ascending
  std::vector<DrivingGrid> drivingGrids;  // in driving-data order
  std::vector<SampleCell> samples;      // training cells, in order
  std::vector<std::vector<float>> pgGrids;  // one per code, in code order

  qint64 cellCount() const { return qint64(width) * height; }
  // The land-use code of a cell, -1 at a no-data cell.
  int landUseAt(qint64 cell) const {
    const std::uint8_t v = landUse[size_t(cell)];
    return valid[v] ? int(v) : -1;
  }
};

// Reads the land-use raster (one Byte band): codes, bytes, size and
// projection. False after logging the reason ("the data ("%1")  open fail",
// "... is not a land use (single-band) image", "... (byte format) image").
bool readLandUse(const QString &path, PgData &data, const Log &log);

// Reads each driving raster in order, logging "introducing the driver "%1""
// first; the first that fails (open, size, projection, band count, type) is
// logged and ends the reading.
bool readDrivingData(const QStringList &paths, PgData &data, const Log &log);

// Removes the samples at which any driving value is not finite; returns how
// many were removed.
qint64 dropNonFiniteSamples(PgData &data);

// The training cells' driving values (row-major, one row per sample) and
// land-use codes (-1 at a no-data cell), taken once for every class.
struct TrainingSet {
  int variables = 0;
  std::vector<double> values;
  std::vector<int> codes;
  qint64 rows() const { return qint64(codes.size()); }
};
TrainingSet trainingSet(const PgData &data);

// The training matrix of class code: one row per sample, the driving values,
// then the label (1 when the sample's land use is code, else 0).
alglib::real_2d_array trainingMatrix(const TrainingSet &set, int code);
alglib::real_2d_array trainingMatrix(const PgData &data, int code);

struct LearnerSettings {
  int learner = RandomForest;
  int decisionTrees = 80;
  double subsampleRatio = 0.05;
  int hiddenLayer = 1;
  int runningTimes = 5;
  QStringList drivingData;  // named in the importance lines
};

struct RunOptions {
  // Threads for training (classes at once) and prediction; 0: the machine's.
  int threads = 0;
  // The seed of a class's forest (dfbuildersetseed). Unset, or for a value
  // below 1, each forest gets a seed drawn from std::random_device: forests
  // are always seeded, so that the rows each tree trained on, which the
  // importance estimate needs, follow from the seed.
  std::function<int(int code)> forestSeed;
  // Whether the permutation variable importance of each forest is estimated
  // (on every thread) and logged: "factors influencing each driver:" and one
  // line per driver, between "train sample %1" and the accuracy line.
  bool importance = true;
  // Asked between classes and between row blocks; true stops the run.
  std::function<bool()> stopRequested;
};

// The log lines of a class's training, kept together.
struct LogLines {
  QStringList texts;
  QVector<bool> flags;
  void add(const QString &text, bool ok = true) {
    texts << text;
    flags << ok;
  }
};

// Builds the forest of one class; logs "train sample %1", the importance
// lines (when options.importance) and the accuracy line into lines. The
// importances are the library's permutation importances for the same seed
// (dfbuildersetimportancepermutation), bit for bit, estimated on
// options.threads threads.
void trainForest(const TrainingSet &set, int code, const LearnerSettings &settings,
                 const RunOptions &options, alglib::decisionforest &forest, LogLines &lines);
void trainForest(const PgData &data, int code, const LearnerSettings &settings,
                 const RunOptions &options, alglib::decisionforest &forest, LogLines &lines);
// The permutation variable importance of each driver for the forest of class
// code that the library built from set with settings.subsampleRatio and the
// positive seed: the numbers its dfbuildersetimportancepermutation gives for
// that forest, bit for bit, estimated on threads threads (0: the machine's).
// Empty when stop (asked between chunks of rows) said so.
std::vector<double> forestImportance(const TrainingSet &set, int code,
                                     const LearnerSettings &settings, int seed,
                                     const alglib::decisionforest &forest, int threads = 0,
                                     const std::function<bool()> &stop = {});
// Trains the network of one class; logs "train sample %1" into lines.
void trainNetwork(const TrainingSet &set, int code, const LearnerSettings &settings,
                  alglib::multilayerperceptron &network, LogLines &lines);
void trainNetwork(const PgData &data, int code, const LearnerSettings &settings,
                  alglib::multilayerperceptron &network, LogLines &lines);

// Probability of label 1 at every cell; -1 where a driving value is negative
// or not finite. Row blocks run on threads (0: the machine's); the grid does
// not depend on the thread count and equals the library's own dfprocess /
// mlpprocess of every cell, bit for bit.
std::vector<float> predictForest(const alglib::decisionforest &forest, const PgData &data,
                                 int threads = 0);
std::vector<float> predictNetwork(const alglib::multilayerperceptron &network,
                                  const PgData &data, int threads = 0);

// Trains one learner per code and fills pgGrids in code order. Classes train
// concurrently; each class's log lines are sent together, in code order, a
// forest's once its importance has been estimated on every thread. All
// classes are then predicted in one pass over the grid. A learner other than
// the two known ones trains nothing. Returns false, with pgGrids empty, when
// options.stopRequested said so: training threads still running are left to
// end on their own (they hold their own copy of the training set). Throws
// what the learners throw.
bool estimate(PgData &data, const LearnerSettings &settings, const RunOptions &options,
              const Log &log);

// Writes pgGrids as the growth-probability raster at path: GeoTIFF
// (BIGTIFF=IF_NEEDED), one Float32 band per grid, no-data -1, the land-use
// raster's geotransform (with the Y origin -(rows * pixel height) when its
// projection text is empty) and projection text. False when the file cannot
// be created, the land-use raster does not reopen or has no geotransform, or
// a write fails, or when stop (asked between bands) says so; no file is left
// behind then.
bool writePgRaster(const PgData &data, const QString &landUse, const QString &path,
                   const std::function<bool()> &stop = {});

}  // namespace orvo::pg
