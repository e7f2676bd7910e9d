/*
 * Turns a land-use raster and its driving rasters into one growth-probability grid per land-use
 * code, and writes those grids as a multi-band GeoTIFF. readLandUse must run first: it sets the
 * size and projection that readDrivingData checks each driver against, all in one PgData. The
 * samples in data.samples are flattened into a TrainingSet, and estimate trains one one-vs-rest
 * model per code (random forest or neural network) on threads, logging in code order. predictGrids
 * then evaluates every model over all cells, and writePgRaster stores the grids as bands in
 * ascending code order.
 */
#include "inputs/pgengine.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <limits>
#include <memory>
#include <mutex>
#include <random>
#include <stdexcept>
#include <thread>

#include <cpl_error.h>
#include <dataanalysis.h>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "inputs/pgevaluators.h"
#include "landuse_ca/landuseinputs.h"

namespace orvo::pg {

namespace {

// The message for a raster that cannot be opened or read, used by both readers.
QString openFailText(const QString &path) {
  return QStringLiteral("the data (\"%1\")  open fail").arg(path);
}

}  // namespace

// Fills the land-use grid, its codes, the no-data value, the valid codes, the size and the
// projection WKT. On any failure it logs, returns false and may leave data partly filled.
bool readLandUse(const QString &path, PgData &data, const Log &log) {
  GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    log(openFailText(path), false);
    return false;
  }
  // Only single-band rasters of byte type are accepted as land use.
  if (ds->GetRasterCount() != 1) {
    log(QStringLiteral("the data (\"%1\") is not a land use (single-band) image").arg(path), false);
    return false;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (band->GetRasterDataType() != GDT_Byte) {
    log(QStringLiteral("the data (\"%1\") is not a land use (byte format) image").arg(path), false);
    return false;
  }
  if (!orvo::readBand(band, data.landUse)) {
    log(openFailText(path), false);
    return false;
  }
  // Codes are sorted ascending, so training slots, log order and output bands all follow code
  // order.
  const QVector<int> codes = orvo::landuse::bandCodes(band);
  data.landUseCodes.assign(codes.begin(), codes.end());
  std::sort(data.landUseCodes.begin(), data.landUseCodes.end());
  data.noData = orvo::noDataValue(band);
  // The valid codes are derived from the band's no-data value.
  data.valid = validCodes(data.noData);
  data.width = ds->GetRasterXSize();
  data.height = ds->GetRasterYSize();
  data.projection = QByteArray(ds->GetProjectionRef());
  return true;
}

// Appends one DrivingGrid per path, in path order; that order is the variable order for training,
// importance names and prediction. It stops at the first bad path, keeping the grids already
// appended. An empty list returns true with no grids.
bool readDrivingData(const QStringList &paths, PgData &data, const Log &log) {
  for (const QString &path : paths) {
    log(QStringLiteral("introducing the driver \"%1\"").arg(path), true);
    GdalDatasetPtr ds = orvo::openRaster(path);
    if (!ds) {
      log(openFailText(path), false);
      return false;
    }
    // Size and projection must equal the land-use raster's exactly; the WKT strings are compared
    // byte for byte.
    if (ds->GetRasterXSize() != data.width || ds->GetRasterYSize() != data.height) {
      log(QStringLiteral("row or col numbers do not correspond, please resample in the data "
                         "pre-processing module"),
          false);
      return false;
    }
    if (QByteArray(ds->GetProjectionRef()) != data.projection) {
      log(QStringLiteral("projection do not correspond, please resample in the data "
                         "pre-processing module"),
          false);
      return false;
    }
    if (ds->GetRasterCount() != 1) {
      log(QStringLiteral("the data (\"%1\") is not a driving (single-band) image").arg(path), false);
      return false;
    }
    GDALRasterBand *band = ds->GetRasterBand(1);
    const GDALDataType type = band->GetRasterDataType();
    if (type != GDT_Float32 && type != GDT_Float64) {
      log(QStringLiteral("the data (\"%1\") is not a driving (Float32/64) image").arg(path), false);
      return false;
    }
    // Float32 goes into single and Float64 into dual; predictGrids takes its float path only when
    // every grid's dual is empty.
    DrivingGrid grid;
    const bool read = type == GDT_Float32 ? orvo::readBand(band, grid.single)
                                          : orvo::readBand(band, grid.dual);
    if (!read) {
      log(openFailText(path), false);
      return false;
    }
    data.drivingGrids.push_back(std::move(grid));
  }
  return true;
}

// Removes every sample whose cell has a non-finite value in any driving grid, and returns how many
// were removed (0 when nothing matches).
qint64 dropNonFiniteSamples(PgData &data) {
  const size_t before = data.samples.size();
  data.samples.erase(
      std::remove_if(data.samples.begin(), data.samples.end(),
                     [&](const SampleCell &s) {
                       // The row-major cell index is formed in 64 bits, so row*width cannot
                       // overflow int on large rasters.
                       const qint64 cell = qint64(s.row) * data.width + s.column;
                       for (const DrivingGrid &g : data.drivingGrids)
                         if (!std::isfinite(g.at(cell))) return true;
                       return false;
                     }),
      data.samples.end());
  return qint64(before - data.samples.size());
}

// Flattens the samples row-major: values[i*variables+k] holds driver k at sample i. With 3
// drivers, sample 2's driver 1 sits at index 7. codes[i] is the land-use code at that sample's
// cell.
TrainingSet trainingSet(const PgData &data) {
  TrainingSet set;
  set.variables = int(data.drivingGrids.size());
  set.values.resize(data.samples.size() * size_t(set.variables));
  set.codes.resize(data.samples.size());
  for (size_t i = 0; i < data.samples.size(); ++i) {
    const qint64 cell = qint64(data.samples[i].row) * data.width + data.samples[i].column;
    for (int k = 0; k < set.variables; ++k)
      set.values[i * size_t(set.variables) + size_t(k)] = data.drivingGrids[size_t(k)].at(cell);
    set.codes[i] = data.landUseAt(cell);
  }
  return set;
}

// Builds a one-vs-rest matrix: n driver columns plus a last column that is 1 where the sample's
// code equals code and 0 otherwise. For codes {1,3,1} and code 1, the last column is 1,0,1.
alglib::real_2d_array trainingMatrix(const TrainingSet &set, int code) {
  const int n = set.variables;
  alglib::real_2d_array xy;
  xy.setlength(alglib::ae_int_t(set.rows()), n + 1);
  for (qint64 i = 0; i < set.rows(); ++i) {
    double *row = xy[alglib::ae_int_t(i)];
    const double *values = set.values.data() + size_t(i) * size_t(n);
    for (int k = 0; k < n; ++k) row[k] = values[k];
    row[n] = set.codes[size_t(i)] == code ? 1.0 : 0.0;
  }
  return xy;
}

alglib::real_2d_array trainingMatrix(const PgData &data, int code) {
  return trainingMatrix(trainingSet(data), code);
}

namespace {

// A seed for the library's forest builder: positive, so that the rows each
// tree trains on follow from it.
int forestSeedFor(const RunOptions &options, int code) {
  // A positive seed from options.forestSeed is used as is. Zero, a negative value or no function
  // falls back to a random seed drawn from [1, INT_MAX].
  const int given = options.forestSeed ? options.forestSeed(code) : 0;
  if (given > 0) return given;
  std::random_device device;
  return std::uniform_int_distribution<int>(1, std::numeric_limits<int>::max())(device);
}

// Driver names are matched to importance entries by index; a missing name comes out as an empty
// string from QStringList::value.
void addImportanceLines(LogLines &lines, const QStringList &drivers,
                        const std::vector<double> &importance) {
  lines.add(QStringLiteral("factors influencing each driver:"));
  for (size_t k = 0; k < importance.size(); ++k)
    lines.add(QStringLiteral("\"%1\" : %2")
                  .arg(drivers.value(int(k)), QString::number(importance[k])));
}

QString accuracyLine(const alglib::dfreport &report) {
  // The %1 is filled with an empty string, so the head is just the title line.
  const QString head = QStringLiteral("%1random forest accuracy information:\n").arg(QString());
  return head + QStringLiteral(" relclserror:%1\n avgce:%2\n rmserror:%3\n avgerror:%4\n"
                               " avgrelerror:%5\n oobrmserror:%6\n oobavgerror:%7\n"
                               " oobavgrelerror:%8")
                    .arg(QString::number(report.relclserror), QString::number(report.avgce),
                         QString::number(report.rmserror), QString::number(report.avgerror),
                         QString::number(report.avgrelerror), QString::number(report.oobrmserror),
                         QString::number(report.oobavgerror),
                         QString::number(report.oobavgrelerror));
}

// Logs "train sample %1" into lines and builds the forest of class code,
// always seeded; the library estimates no variable importance
// (forestImportance does, the same numbers). Returns the seed, and the
// accuracy line in accuracy.
int buildForest(const TrainingSet &set, int code, const LearnerSettings &settings,
                const RunOptions &options, alglib::decisionforest &forest, LogLines &lines,
                QString &accuracy) {
  // The line is added before building, so it is already in lines if the build throws.
  lines.add(QStringLiteral("train sample %1").arg(code));
  const int seed = forestSeedFor(options, code);
  alglib::decisionforestbuilder builder;
  alglib::dfbuildercreate(builder);
  {
    const alglib::real_2d_array xy = trainingMatrix(set, code);
    // Two classes, so the last column is read as class 0 or 1 and the forest's second output is
    // the probability of code.
    alglib::dfbuildersetdataset(builder, xy, xy.rows(), set.variables, 2);
  }
  alglib::dfbuildersetsubsampleratio(builder, settings.subsampleRatio);
  // The builder computes no importance; when requested, forestImportance supplies it from the same
  // seed.
  alglib::dfbuildersetimportancenone(builder);
  alglib::dfbuildersetseed(builder, seed);
  alglib::dfreport report;
  alglib::dfbuilderbuildrandomforest(builder, settings.decisionTrees, forest, report);
  accuracy = accuracyLine(report);
  return seed;
}

}  // namespace

// Estimates each driver's importance for code's forest by permutation, using the 0/1 labels and
// the build's seed and subsample ratio. An empty result after stop said so is returned as a stop;
// any other size that differs from the driver count throws.
std::vector<double> forestImportance(const TrainingSet &set, int code,
                                     const LearnerSettings &settings, int seed,
                                     const alglib::decisionforest &forest, int threads,
                                     const std::function<bool()> &stop) {
  std::vector<std::uint8_t> labels(set.codes.size());
  for (size_t i = 0; i < labels.size(); ++i) labels[i] = set.codes[i] == code ? 1 : 0;
  std::vector<double> importance =
      permutationImportance(forest, set.values.data(), labels.data(), set.rows(), set.variables,
                            settings.subsampleRatio, seed, threads, stop);
  if (importance.empty() && stop && stop()) return importance;
  if (importance.size() != size_t(set.variables))
    throw std::runtime_error("the forest's variable importance cannot be estimated");
  return importance;
}

// Single-call form: builds, then adds the importance lines (if requested) and the accuracy line,
// the same order estimate logs per class.
void trainForest(const TrainingSet &set, int code, const LearnerSettings &settings,
                 const RunOptions &options, alglib::decisionforest &forest, LogLines &lines) {
  QString accuracy;
  const int seed = buildForest(set, code, settings, options, forest, lines, accuracy);
  if (options.importance)
    addImportanceLines(lines, settings.drivingData,
                       forestImportance(set, code, settings, seed, forest, options.threads));
  lines.add(accuracy);
}

void trainForest(const PgData &data, int code, const LearnerSettings &settings,
                 const RunOptions &options, alglib::decisionforest &forest, LogLines &lines) {
  trainForest(trainingSet(data), code, settings, options, forest, lines);
}

// Trains a classifier network with n inputs, one hidden layer of settings.hiddenLayer neurons and
// 2 outputs. settings.runningTimes is the restart count given to mlptrainnetwork. No accuracy line
// is logged.
void trainNetwork(const TrainingSet &set, int code, const LearnerSettings &settings,
                  alglib::multilayerperceptron &network, LogLines &lines) {
  lines.add(QStringLiteral("train sample %1").arg(code));
  const alglib::ae_int_t n = set.variables;
  alglib::mlptrainer trainer;
  alglib::mlpcreatetrainercls(n, 2, trainer);
  alglib::mlpcreatec1(n, settings.hiddenLayer, 2, network);
  {
    const alglib::real_2d_array xy = trainingMatrix(set, code);
    alglib::mlpsetdataset(trainer, xy, xy.rows());
  }
  alglib::mlpreport report;
  alglib::mlptrainnetwork(trainer, network, settings.runningTimes, report);
}

void trainNetwork(const PgData &data, int code, const LearnerSettings &settings,
                  alglib::multilayerperceptron &network, LogLines &lines) {
  trainNetwork(trainingSet(data), code, settings, network, lines);
}

namespace {

// One class's trained model and how its cells are evaluated: through the
// flattened evaluators, or, for a model they do not take, the library's own
// per-cell call.
class ClassModel {
 public:
  // forest_ is declared before forestEval_, so it is set before the evaluator is built from
  // *forest_; the shared pointer keeps the model alive as long as the evaluator.
  explicit ClassModel(std::shared_ptr<const alglib::decisionforest> forest)
      : forest_(std::move(forest)), forestEval_(std::make_unique<ForestEvaluator>(*forest_)) {}
  explicit ClassModel(std::shared_ptr<const alglib::multilayerperceptron> network)
      : network_(std::move(network)),
        networkEval_(std::make_unique<NetworkEvaluator>(*network_)) {}

  // Per-thread state of an evaluation.
  struct Buffers {
    std::vector<double> scratch;
    // The library's per-cell call: its vectors and, for a network (whose
    // mlpprocess works in buffers inside the network), a copy of the model.
    alglib::real_1d_array x, y;
    std::shared_ptr<alglib::multilayerperceptron> network;
    std::shared_ptr<alglib::decisionforestbuffer> forest;
  };

  // Probabilities of count cells whose values are x[k][i] (as doubles) or
  // xf[k][i] (floats, when every driving raster is Float32; else null).
  void evaluate(const double *const *x, const float *const *xf, int count, double *out,
                Buffers &b) const {
    // A float array, when given, selects the evaluator's float overload; an evaluator that reports
    // itself unusable falls through to the library's per-cell path below.
    if (forestEval_ && forestEval_->usable()) {
      if (xf) forestEval_->evaluate(xf, count, out);
      else forestEval_->evaluate(x, count, out);
      return;
    }
    if (networkEval_ && networkEval_->usable()) {
      networkEval_->evaluate(x, count, out, b.scratch);
      return;
    }
    // The per-cell path takes its input count from the model itself.
    const int n = forest_ ? int(forest_->c_ptr()->nvars)
                          : int(network_->c_ptr()->structinfo.ptr.p_int[1]);
    // Per-thread buffers start empty, so the first per-cell call on each thread sizes the vectors
    // and makes its forest buffer or network copy once.
    if (b.x.length() != n) {
      b.x.setlength(n);
      b.y.setlength(2);
      if (forest_) {
        b.forest = std::make_shared<alglib::decisionforestbuffer>();
        alglib::dfcreatebuffer(*forest_, *b.forest);
      } else {
        b.network = std::make_shared<alglib::multilayerperceptron>(*network_);
      }
    }
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < n; ++k) b.x[k] = x[k][i];
      if (forest_) alglib::dftsprocess(*forest_, *b.forest, b.x, b.y);
      else alglib::mlpprocess(*b.network, b.x, b.y);
      // y[1] is the probability of the class labelled 1, i.e. of code.
      out[i] = b.y[1];
    }
  }

 private:
  std::shared_ptr<const alglib::decisionforest> forest_;
  std::unique_ptr<ForestEvaluator> forestEval_;
  std::shared_ptr<const alglib::multilayerperceptron> network_;
  std::unique_ptr<NetworkEvaluator> networkEval_;
};

// Cells per block of a row handed to the evaluators.
constexpr int kBlock = 4096;

// Fills one probability grid per model in one pass over the rows, row blocks
// on threads. A cell with a driving value below 0 or not finite gets -1 in
// every grid; the others get each model's probability. False when stop said
// so between two row blocks (the grids are then incomplete).
bool predictGrids(const std::vector<const ClassModel *> &models, const PgData &data, int threads,
                  const std::function<bool()> &stop, std::vector<std::vector<float>> &grids) {
  // Every grid is sized width*height before threads start, so workers only write disjoint cells
  // and never resize.
  const size_t n = data.drivingGrids.size();
  const qint64 width = data.width;
  grids.assign(models.size(), std::vector<float>(size_t(data.cellCount())));
  bool allFloat = true;
  // With no driving grids at all, allFloat stays true.
  for (const DrivingGrid &g : data.drivingGrids) allFloat = allFloat && g.dual.empty();
  std::atomic<bool> stopped{false};
  // Rows per chunk are height/64 clamped to 1..16: 640 rows give 10, 5000 give 16, 30 give 1.
  const qint64 chunkRows = std::max<qint64>(1, std::min<qint64>(16, data.height / 64));
  // Each call of the outer lambda makes a fresh Worker that the returned chunk function holds
  // through w, so scratch space is never shared between two chunk functions.
  orvo::forEachLineChunk(
      data.height, threads,
      [&]() {
        struct Worker {
          std::vector<double> values, out;
          std::vector<float> floats;
          std::vector<const double *> columns;
          std::vector<const float *> floatColumns;
          std::vector<int> usable;  // positions in the block of the cells evaluated
          std::vector<ClassModel::Buffers> buffers;
        };
        auto w = std::make_shared<Worker>();
        w->values.resize(n * kBlock);
        w->floats.resize(n * kBlock);
        w->out.resize(kBlock);
        w->columns.resize(n);
        w->floatColumns.resize(n);
        w->usable.resize(kBlock);
        w->buffers.resize(models.size());
        return [&, w](qint64 first, qint64 last) {
          // Once any chunk has seen a stop, every later chunk returns at once without touching its
          // rows.
          if (stopped.load(std::memory_order_relaxed) || (stop && stop())) {
            stopped = true;
            return;
          }
          for (qint64 row = first; row < last; ++row) {
            // A row is handled in blocks of up to kBlock cells; a 10000-cell row gives blocks of
            // 4096, 4096 and 1808.
            for (qint64 start = row * width, end = start + width; start < end; start += kBlock) {
              const int count = int(std::min<qint64>(kBlock, end - start));
              // The evaluated cells, packed: every driving value at least 0
              // and finite.
              int m = 0;
              for (int i = 0; i < count; ++i) {
                bool ok = true;
                for (size_t k = 0; k < n && ok; ++k) {
                  const double v = data.drivingGrids[k].at(start + i);
                  // v >= 0 rejects negatives and -inf; v <= DBL_MAX rejects +inf; NaN fails both
                  // comparisons.
                  ok = v >= 0.0 && v <= DBL_MAX;
                }
                if (ok) w->usable[size_t(m++)] = i;
              }
              // Only usable cells are packed, column per driver, so each model sees m contiguous
              // values per variable.
              for (size_t k = 0; k < n; ++k) {
                const DrivingGrid &g = data.drivingGrids[k];
                double *column = w->values.data() + k * kBlock;
                float *floats = w->floats.data() + k * kBlock;
                for (int j = 0; j < m; ++j) {
                  const qint64 cell = start + w->usable[size_t(j)];
                  column[j] = g.at(cell);
                  if (allFloat) floats[j] = g.single[size_t(cell)];
                }
                w->columns[k] = column;
                w->floatColumns[k] = floats;
              }
              for (size_t c = 0; c < models.size(); ++c) {
                float *grid = grids[c].data() + start;
                // The whole block is set to -1 first; only usable positions are overwritten, and a
                // block with m == 0 stays all -1.
                std::fill(grid, grid + count, -1.0f);
                if (m == 0) continue;
                models[c]->evaluate(w->columns.data(), allFloat ? w->floatColumns.data() : nullptr,
                                    m, w->out.data(), w->buffers[c]);
                for (int j = 0; j < m; ++j) grid[w->usable[size_t(j)]] = float(w->out[size_t(j)]);
              }
            }
          }
        };
      },
      chunkRows);
  // A stopped run leaves no grids, so estimate returns false with empty pgGrids, and writePgRaster
  // refuses those.
  if (stopped) grids.clear();
  return !stopped;
}

std::vector<float> predictOne(const ClassModel &model, const PgData &data, int threads) {
  std::vector<std::vector<float>> grids;
  // No stop function is passed, so the single grid is always complete.
  predictGrids({&model}, data, threads, {}, grids);
  return std::move(grids.front());
}

}  // namespace

std::vector<float> predictForest(const alglib::decisionforest &forest, const PgData &data,
                                 int threads) {
  // The model is only read: an aliasing pointer that owns nothing.
  const ClassModel model(std::shared_ptr<const alglib::decisionforest>(
      std::shared_ptr<void>(), &forest));
  return predictOne(model, data, threads);
}

std::vector<float> predictNetwork(const alglib::multilayerperceptron &network,
                                  const PgData &data, int threads) {
  // The same non-owning alias as for the forest.
  const ClassModel model(std::shared_ptr<const alglib::multilayerperceptron>(
      std::shared_ptr<void>(), &network));
  return predictOne(model, data, threads);
}

namespace {

// The training of every class, shared by the training threads and estimate;
// a stopped run leaves it to the threads still training.
struct Training {
  // Held by shared_ptr in estimate and in each thread's lambda, so released threads can finish
  // with it after estimate has returned.
  TrainingSet set;
  LearnerSettings settings;
  RunOptions options;
  std::vector<int> codes;
  struct Slot {
    LogLines lines;
    std::shared_ptr<alglib::decisionforest> forest;
    int seed = 0;      // the forest's
    QString accuracy;  // the forest's accuracy line
    std::shared_ptr<alglib::multilayerperceptron> network;
    std::exception_ptr failure;
    bool done = false;
  };
  std::vector<Slot> perClass;
  std::mutex mutex;
  std::condition_variable changed;
  // Each thread claims the next class index with next++, so each class is trained by exactly one
  // thread.
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};

  void train() {
    const bool forest = settings.learner == RandomForest;
    for (size_t i = next++; i < perClass.size(); i = next++) {
      Slot &slot = perClass[i];
      // After a stop, the remaining slots are marked done without training, so no waiter blocks on
      // them.
      if (!stop) {
        try {
          if (forest) {
            // The importance and accuracy lines follow once the importance
            // has been estimated, on every thread (estimate).
            auto model = std::make_shared<alglib::decisionforest>();
            slot.seed = buildForest(set, codes[i], settings, options, *model, slot.lines,
                                    slot.accuracy);
            slot.forest = model;
          } else {
            auto model = std::make_shared<alglib::multilayerperceptron>();
            trainNetwork(set, codes[i], settings, *model, slot.lines);
            slot.network = model;
          }
        } catch (...) {
          slot.failure = std::current_exception();
        }
      }
      // done is set under the mutex, so estimate's wait predicate cannot miss it; notify_all wakes
      // that wait.
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = true;
      changed.notify_all();
    }
  }
};

void sendLines(const LogLines &lines, const Log &log) {
  for (int i = 0; i < lines.texts.size(); ++i) log(lines.texts[i], lines.flags[i]);
}

}  // namespace

// Clears pgGrids first. A learner other than forest or network returns true with no grids.
// Otherwise it returns false on a stop, rethrows the first failing class in code order, or returns
// predictGrids' result.
bool estimate(PgData &data, const LearnerSettings &settings, const RunOptions &options,
              const Log &log) {
  data.pgGrids.clear();
  const bool forest = settings.learner == RandomForest;
  if (!forest && settings.learner != NeuralNetwork) return true;
  log(forest ? QStringLiteral("start overall probability mining (RF-Model)")
             : QStringLiteral("start overall probability mining (NN-Model)"),
      true);
  const auto stopRequested = [&] { return options.stopRequested && options.stopRequested(); };

  const size_t classes = data.landUseCodes.size();
  auto training = std::make_shared<Training>();
  training->set = trainingSet(data);
  training->settings = settings;
  training->options = options;
  // The copy given to the threads has no stop function, so threads that outlive this call never
  // call the caller's; they see stop only through training->stop.
  training->options.stopRequested = {};
  training->codes = data.landUseCodes;
  training->perClass.resize(classes);

  // Training threads, joined before this function returns, unless the run
  // is stopped: then they are let go, and end once their class is trained.
  struct Pool {
    std::vector<std::thread> threads;
    bool release = false;
    // Joins all threads on a normal or failing exit; detaches them on a stop, relying on the
    // shared Training.
    ~Pool() {
      for (std::thread &t : threads)
        if (t.joinable()) release ? t.detach() : t.join();
    }
  } pool;
  // The thread count comes from lineThreadCount with the class count as the number of items; no
  // threads are started for zero classes.
  const int trainers = orvo::lineThreadCount(options.threads, qint64(classes));
  for (int t = 0; t < trainers && classes > 0; ++t)
    pool.threads.emplace_back([training] { training->train(); });

  // Each class's lines go out together, in code order, as soon as the class
  // and every class before it have been trained; a forest's importance is
  // estimated here meanwhile, on every thread, while later classes train.
  for (size_t i = 0; i < classes; ++i) {
    Training::Slot &slot = training->perClass[i];
    bool done = false;
    while (!done) {
      std::unique_lock<std::mutex> lock(training->mutex);
      // The wait polls every 50 ms, so a stop request is noticed while a class is still training.
      done = training->changed.wait_for(lock, std::chrono::milliseconds(50),
                                        [&] { return slot.done; });
      if (!done && stopRequested()) {
        training->stop = true;
        pool.release = true;
        return false;
      }
    }
    // The forest's importance runs here on the caller's thread, using options.threads and the
    // caller's stop, while later classes keep training.
    if (!slot.failure && slot.forest) {
      std::vector<double> importance;
      try {
        if (options.importance)
          importance = forestImportance(training->set, training->codes[i], settings, slot.seed,
                                        *slot.forest, options.threads, stopRequested);
      } catch (...) {
        slot.failure = std::current_exception();
      }
      // A stop during importance abandons the run; lines of this class are not sent.
      if (stopRequested()) {
        training->stop = true;
        pool.release = true;
        return false;
      }
      if (!slot.failure) {
        if (options.importance) addImportanceLines(slot.lines, settings.drivingData, importance);
        slot.lines.add(slot.accuracy);
      }
    }
    sendLines(slot.lines, log);
    // On failure the class's lines are already sent. The others are stopped and joined rather than
    // detached, then the failure is rethrown.
    if (slot.failure) {
      training->stop = true;
      for (std::thread &t : pool.threads) t.join();
      std::rethrow_exception(slot.failure);
    }
  }
  for (std::thread &t : pool.threads) t.join();

  std::vector<std::unique_ptr<ClassModel>> models;
  std::vector<const ClassModel *> order;
  // Models follow perClass order, i.e. ascending code, so output band b+1 belongs to
  // landUseCodes[b].
  for (Training::Slot &slot : training->perClass) {
    models.push_back(forest ? std::make_unique<ClassModel>(std::move(slot.forest))
                            : std::make_unique<ClassModel>(std::move(slot.network)));
    order.push_back(models.back().get());
  }
  // The caller's own stop function is passed here, checked between row blocks.
  return predictGrids(order, data, options.threads, options.stopRequested, data.pgGrids);
}

// Writes one Float32 band per grid, with BigTIFF when needed. Geotransform and projection come
// from the land-use raster. A missing source, no geotransform, a wrong grid size, a failed write
// or a stop leaves written false for closeOutput.
bool writePgRaster(const PgData &data, const QString &landUse, const QString &path,
                   const std::function<bool()> &stop) {
  // Empty grids, as after a stop, are never written.
  if (data.pgGrids.empty()) return false;
  GdalDatasetPtr out = orvo::createGTiff(path, data.width, data.height, int(data.pgGrids.size()),
                                         GDT_Float32, {QStringLiteral("BIGTIFF=IF_NEEDED")});
  if (!out) return false;
  bool written = false;
  try {
    GdalDatasetPtr source = orvo::openRaster(landUse);
    double gt[6];
    if (source && source->GetGeoTransform(gt) == CE_None) {
      const char *wkt = source->GetProjectionRef();
      orvo::applyEmptyProjectionOrigin(gt, wkt, data.height);
      written = out->SetGeoTransform(gt) == CE_None &&
                out->SetProjection(wkt ? wkt : "") == CE_None;
      for (size_t b = 0; written && b < data.pgGrids.size(); ++b) {
        GDALRasterBand *band = out->GetRasterBand(int(b) + 1);
        // Each grid must hold exactly width*height values. No-data -1 matches the marker
        // predictGrids puts in skipped cells.
        written = data.pgGrids[b].size() == size_t(data.cellCount()) &&
                  band->SetNoDataValue(-1) == CE_None &&
                  orvo::writeBand(band, data.pgGrids[b].data());
        // Written blocks leave GDAL's cache band by band, so the cache never
        // holds a second copy of every grid.
        if (written) written = band->FlushCache(false) == CE_None;
        // Stop is checked after each band, so a stop ends the write at the next band.
        if (stop && stop()) written = false;
      }
    }
  } catch (...) {
    // On an exception the output is closed as not written before rethrowing.
    orvo::closeOutput(out, path, false);
    throw;
  }
  return orvo::closeOutput(out, path, written);
}

}  // namespace orvo::pg
