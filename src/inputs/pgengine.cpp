#include "inputs/pgengine.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>

#include <cpl_error.h>
#include <dataanalysis.h>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "landuse_ca/landuseinputs.h"

namespace orvo::pg {

namespace {

QString openFailText(const QString &path) {
  return QStringLiteral("the data (\"%1\")  open fail").arg(path);
}

}  // namespace

bool readLandUse(const QString &path, PgData &data, const Log &log) {
  GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    log(openFailText(path), false);
    return false;
  }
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
  const QVector<int> codes = orvo::landuse::bandCodes(band);
  data.landUseCodes.assign(codes.begin(), codes.end());
  std::sort(data.landUseCodes.begin(), data.landUseCodes.end());
  data.noData = orvo::noDataValue(band);
  data.valid = validCodes(data.noData);
  data.width = ds->GetRasterXSize();
  data.height = ds->GetRasterYSize();
  data.projection = QByteArray(ds->GetProjectionRef());
  return true;
}

bool readDrivingData(const QStringList &paths, PgData &data, const Log &log) {
  for (const QString &path : paths) {
    log(QStringLiteral("introducing the driver \"%1\"").arg(path), true);
    GdalDatasetPtr ds = orvo::openRaster(path);
    if (!ds) {
      log(openFailText(path), false);
      return false;
    }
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

qint64 dropNonFiniteSamples(PgData &data) {
  const size_t before = data.samples.size();
  data.samples.erase(
      std::remove_if(data.samples.begin(), data.samples.end(),
                     [&](const SampleCell &s) {
                       const qint64 cell = qint64(s.row) * data.width + s.column;
                       for (const DrivingGrid &g : data.drivingGrids)
                         if (!std::isfinite(g.at(cell))) return true;
                       return false;
                     }),
      data.samples.end());
  return qint64(before - data.samples.size());
}

alglib::real_2d_array trainingMatrix(const PgData &data, int code) {
  const int n = int(data.drivingGrids.size());
  alglib::real_2d_array xy;
  xy.setlength(alglib::ae_int_t(data.samples.size()), n + 1);
  for (size_t i = 0; i < data.samples.size(); ++i) {
    const qint64 cell = qint64(data.samples[i].row) * data.width + data.samples[i].column;
    double *row = xy[alglib::ae_int_t(i)];
    for (int k = 0; k < n; ++k) row[k] = data.drivingGrids[size_t(k)].at(cell);
    row[n] = data.landUseAt(cell) == code ? 1.0 : 0.0;
  }
  return xy;
}

void trainForest(const PgData &data, int code, const LearnerSettings &settings,
                 const RunOptions &options, alglib::decisionforest &forest, LogLines &lines) {
  lines.add(QStringLiteral("train sample %1").arg(code));
  const alglib::ae_int_t n = alglib::ae_int_t(data.drivingGrids.size());
  alglib::decisionforestbuilder builder;
  alglib::dfbuildercreate(builder);
  {
    const alglib::real_2d_array xy = trainingMatrix(data, code);
    alglib::dfbuildersetdataset(builder, xy, xy.rows(), n, 2);
  }
  alglib::dfbuildersetsubsampleratio(builder, settings.subsampleRatio);
  alglib::dfbuildersetimportancepermutation(builder);
  if (options.forestSeed) alglib::dfbuildersetseed(builder, options.forestSeed(code));
  alglib::dfreport report;
  alglib::dfbuilderbuildrandomforest(builder, settings.decisionTrees, forest, report);

  lines.add(QStringLiteral("factors influencing each driver:"));
  for (alglib::ae_int_t k = 0; k < n; ++k)
    lines.add(QStringLiteral("\"%1\" : %2")
                  .arg(settings.drivingData.value(int(k)), QString::number(report.varimportances[k])));
  const QString head = QStringLiteral("%1random forest accuracy information:\n").arg(QString());
  lines.add(head + QStringLiteral(" relclserror:%1\n avgce:%2\n rmserror:%3\n avgerror:%4\n"
                                  " avgrelerror:%5\n oobrmserror:%6\n oobavgerror:%7\n"
                                  " oobavgrelerror:%8")
                       .arg(QString::number(report.relclserror), QString::number(report.avgce),
                            QString::number(report.rmserror), QString::number(report.avgerror),
                            QString::number(report.avgrelerror), QString::number(report.oobrmserror),
                            QString::number(report.oobavgerror),
                            QString::number(report.oobavgrelerror)));
}

void trainNetwork(const PgData &data, int code, const LearnerSettings &settings,
                  alglib::multilayerperceptron &network, LogLines &lines) {
  lines.add(QStringLiteral("train sample %1").arg(code));
  const alglib::ae_int_t n = alglib::ae_int_t(data.drivingGrids.size());
  alglib::mlptrainer trainer;
  alglib::mlpcreatetrainercls(n, 2, trainer);
  alglib::mlpcreatec1(n, settings.hiddenLayer, 2, network);
  {
    const alglib::real_2d_array xy = trainingMatrix(data, code);
    alglib::mlpsetdataset(trainer, xy, xy.rows());
  }
  alglib::mlpreport report;
  alglib::mlptrainnetwork(trainer, network, settings.runningTimes, report);
}

namespace {

// Fills a probability grid line-parallel. makeEval() is called once per
// thread and returns a callable giving the probability of label 1 for the
// driving values of a cell.
template <typename MakeEval>
std::vector<float> predictGrid(const PgData &data, int threads, MakeEval makeEval) {
  const qint64 width = data.width;
  const size_t n = data.drivingGrids.size();
  std::vector<float> grid(size_t(data.cellCount()));
  orvo::forEachLineChunk(data.height, threads, [&]() {
    return [&, eval = makeEval(), x = std::vector<double>(n)](qint64 first, qint64 last) mutable {
      for (qint64 row = first; row < last; ++row) {
        for (qint64 cell = row * width, end = cell + width; cell < end; ++cell) {
          bool usable = true;
          for (size_t k = 0; k < n; ++k) {
            const double v = data.drivingGrids[k].at(cell);
            // Negative values mark cells outside the study area; values that
            // are not finite cannot be evaluated either.
            if (!(v >= 0.0 && v <= DBL_MAX)) {
              usable = false;
              break;
            }
            x[k] = v;
          }
          grid[size_t(cell)] = usable ? float(eval(x.data())) : -1.0f;
        }
      }
    };
  });
  return grid;
}

}  // namespace

std::vector<float> predictForest(const alglib::decisionforest &forest, const PgData &data,
                                 int threads) {
  const alglib::ae_int_t n = alglib::ae_int_t(data.drivingGrids.size());
  return predictGrid(data, threads, [&]() {
    struct Eval {
      const alglib::decisionforest *forest;
      std::shared_ptr<alglib::decisionforestbuffer> buffer;
      alglib::real_1d_array x, y;
      double operator()(const double *values) {
        std::copy(values, values + x.length(), x.getcontent());
        alglib::dftsprocess(*forest, *buffer, x, y);
        return y[1];
      }
    };
    Eval eval{&forest, std::make_shared<alglib::decisionforestbuffer>(), {}, {}};
    alglib::dfcreatebuffer(forest, *eval.buffer);
    eval.x.setlength(n);
    eval.y.setlength(2);
    return eval;
  });
}

std::vector<float> predictNetwork(const alglib::multilayerperceptron &network,
                                  const PgData &data, int threads) {
  const alglib::ae_int_t n = alglib::ae_int_t(data.drivingGrids.size());
  return predictGrid(data, threads, [&]() {
    // mlpprocess works in buffers inside the network: one copy per thread.
    struct Eval {
      std::shared_ptr<alglib::multilayerperceptron> net;
      alglib::real_1d_array x, y;
      double operator()(const double *values) {
        std::copy(values, values + x.length(), x.getcontent());
        alglib::mlpprocess(*net, x, y);
        return y[1];
      }
    };
    Eval eval{std::make_shared<alglib::multilayerperceptron>(network), {}, {}};
    eval.x.setlength(n);
    eval.y.setlength(2);
    return eval;
  });
}

namespace {

// One class's training, done by any training thread.
struct ClassSlot {
  LogLines lines;
  std::unique_ptr<alglib::decisionforest> forest;
  std::unique_ptr<alglib::multilayerperceptron> network;
  std::exception_ptr failure;
  bool done = false;
};

void sendLines(const LogLines &lines, const Log &log) {
  for (int i = 0; i < lines.texts.size(); ++i) log(lines.texts[i], lines.flags[i]);
}

}  // namespace

void estimate(PgData &data, const LearnerSettings &settings, const RunOptions &options,
              const Log &log) {
  const bool forest = settings.learner == RandomForest;
  if (!forest && settings.learner != NeuralNetwork) return;
  log(forest ? QStringLiteral("start overall probability mining (RF-Model)")
             : QStringLiteral("start overall probability mining (NN-Model)"),
      true);

  const size_t classes = data.landUseCodes.size();
  std::vector<ClassSlot> perClass(classes);
  std::mutex mutex;
  std::condition_variable changed;
  std::atomic<size_t> next{0};
  std::atomic<bool> stop{false};
  auto train = [&]() {
    for (size_t i = next++; i < classes; i = next++) {
      ClassSlot &slot = perClass[i];
      if (!stop) {
        try {
          const int code = data.landUseCodes[i];
          if (forest) {
            slot.forest = std::make_unique<alglib::decisionforest>();
            trainForest(data, code, settings, options, *slot.forest, slot.lines);
          } else {
            slot.network = std::make_unique<alglib::multilayerperceptron>();
            trainNetwork(data, code, settings, *slot.network, slot.lines);
          }
        } catch (...) {
          slot.failure = std::current_exception();
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      slot.done = true;
      changed.notify_all();
    }
  };

  // Training threads; joined before this function returns, also on failure.
  struct Pool {
    std::vector<std::thread> threads;
    ~Pool() {
      for (std::thread &t : threads)
        if (t.joinable()) t.join();
    }
  } pool;
  const int trainers = orvo::lineThreadCount(options.threads, qint64(classes));
  for (int t = 0; t < trainers && classes > 0; ++t) pool.threads.emplace_back(train);

  // Each class's lines go out together, in code order, as soon as the class
  // and every class before it have been trained.
  for (size_t i = 0; i < classes; ++i) {
    {
      std::unique_lock<std::mutex> lock(mutex);
      changed.wait(lock, [&] { return perClass[i].done; });
    }
    sendLines(perClass[i].lines, log);
    if (perClass[i].failure) {
      stop = true;
      for (std::thread &t : pool.threads) t.join();
      std::rethrow_exception(perClass[i].failure);
    }
  }
  for (std::thread &t : pool.threads) t.join();

  data.pgGrids.clear();
  data.pgGrids.reserve(classes);
  for (ClassSlot &slot : perClass) {
    if (forest) {
      data.pgGrids.push_back(predictForest(*slot.forest, data, options.threads));
      slot.forest.reset();
    } else {
      data.pgGrids.push_back(predictNetwork(*slot.network, data, options.threads));
      slot.network.reset();
    }
  }
}

bool writePgRaster(const PgData &data, const QString &landUse, const QString &path) {
  if (data.pgGrids.empty()) return false;
  orvo::useBundledGdalData();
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
        written = data.pgGrids[b].size() == size_t(data.cellCount()) &&
                  band->SetNoDataValue(-1) == CE_None &&
                  orvo::writeBand(band, data.pgGrids[b].data());
      }
    }
  } catch (...) {
    orvo::closeOutput(out, path, false);
    throw;
  }
  return orvo::closeOutput(out, path, written);
}

}  // namespace orvo::pg
