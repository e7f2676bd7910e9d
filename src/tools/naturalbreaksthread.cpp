#include "tools/naturalbreaksthread.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cpl_error.h>

#include "tools/rasterbuffer.h"
#include "tools/sortedkmeans.h"
#include "common/savefailure.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"
#include "common/rastergrid.h"

namespace {

// One Float32 or Float64 raster held whole: every band in one buffer.
struct FloatRaster {
  orvo::GdalDatasetPtr ds;
  int width = 0, height = 0, bands = 0;
  GDALDataType type = GDT_Unknown;
  double noData = orvo::kUnsetNoData;
  std::vector<float> f32;
  std::vector<double> f64;

  size_t cellsPerBand() const { return size_t(width) * size_t(height); }
  bool isFloat() const { return type == GDT_Float32 || type == GDT_Float64; }
  // Closes the file; the buffers keep their memory for the next file (fresh
  // memory costs more than reading into memory already in hand).
  void release() {
    f32.clear();
    f64.clear();
    ds.reset();
  }
};

enum class Load { Failed, OtherType, Loaded };

// Opens the raster, checks its geotransform and reads every band when it is
// Float32 or Float64. why, when given, tells why it Failed.
Load loadFloatRaster(const QString &path, FloatRaster &r, QString *why = nullptr) {
  r.release();
  r.width = r.height = r.bands = 0;
  r.type = GDT_Unknown;
  r.noData = orvo::kUnsetNoData;
  auto failed = [why](const char *reason) {
    if (why) *why = QString::fromLatin1(reason);
    return Load::Failed;
  };
  r.ds = orvo::openRaster(path);
  if (!r.ds) return failed("it does not open as a raster");
  double gt[6];
  if (r.ds->GetGeoTransform(gt) != CE_None) return failed("it has no geotransform");
  r.width = r.ds->GetRasterXSize();
  r.height = r.ds->GetRasterYSize();
  r.bands = r.ds->GetRasterCount();
  if (r.bands < 1) return Load::OtherType;
  GDALRasterBand *band1 = r.ds->GetRasterBand(1);
  r.type = band1->GetRasterDataType();
  r.noData = orvo::noDataValue(band1);
  if (!r.isFloat()) return Load::OtherType;
  const bool read = r.type == GDT_Float32 ? orvo::readAllBands(r.ds.get(), r.f32)
                                          : orvo::readAllBands(r.ds.get(), r.f64);
  return read ? Load::Loaded : failed("its cells could not be read");
}

// An input the natural breaks left out, and why.
QString notClassified(const QString &input, const QString &why) {
  return QStringLiteral("The input %1 was not classified: %2.").arg(input, why);
}

// Calls f(cells, count) for band b of the raster's buffer, typed.
template <typename F>
void withBand(const FloatRaster &r, int b, F &&f) {
  const size_t n = r.cellsPerBand();
  if (r.type == GDT_Float32)
    f(r.f32.data() + size_t(b) * n, n);
  else
    f(r.f64.data() + size_t(b) * n, n);
}

template <typename T, typename P>
void poolValid(const T *cells, size_t count, double noData, std::vector<P> &pool) {
  for (size_t i = 0; i < count; ++i) {
    const double v = cells[i];
    if (CNaturalBreaks::isValid(v, noData)) pool.push_back(P(v));
  }
}

// Writes the class numbers of one band into out. Valid cells take the cluster
// of position p onwards (p advances); others take the no-data class. False when
// the band holds more valid cells than clustered values are left.
template <typename T>
bool classifyBand(const T *cells, size_t count, double noData,
                  const std::vector<unsigned char> &clusterOf, const std::vector<double> &centres,
                  double tolerance, size_t &p, unsigned char *out) {
  const size_t k = centres.size();
  std::vector<double> representative(k);
  std::vector<bool> present(k, false);
  size_t q = p;
  for (size_t i = 0; i < count; ++i) {
    const double v = cells[i];
    if (!CNaturalBreaks::isValid(v, noData)) continue;
    if (q >= clusterOf.size()) return false;
    const unsigned char c = clusterOf[q++];
    representative[c] = v;
    present[c] = true;
  }
  std::vector<unsigned char> classOf;
  if (q > p) {
    for (size_t c = 0; c < k; ++c)
      if (!present[c]) representative[c] = centres[c];
    classOf = CNaturalBreaks::rankClusters(representative, tolerance);
  }
  for (size_t i = 0; i < count; ++i) {
    const double v = cells[i];
    out[i] = CNaturalBreaks::isValid(v, noData) ? classOf[clusterOf[p++]]
                                                : CNaturalBreaks::kNoDataClass;
  }
  return true;
}

// Why nothing can be written at path, as far as it shows before writing: a
// folder of that name, or a folder that is missing or takes no file. Empty
// when a file can be written there.
QString outputObstacle(const QString &path) {
  const QFileInfo file(path);
  if (file.isDir()) return QStringLiteral("a folder of that name is in the way");
  const QString folder = file.absolutePath();
  if (!QFileInfo(folder).isDir()) return QStringLiteral("its folder %1 does not exist").arg(folder);
  if (!orvo::canBeWritten(path)) return QStringLiteral("its folder %1 cannot be written").arg(folder);
  return QString();
}

QString notWritten(const QString &output, const QString &why) {
  return QStringLiteral("The output %1 was not written: %2.").arg(output, why);
}

// GDAL's last message in this thread, or a plain reason.
QString gdalReason() {
  const QString message = QString::fromLocal8Bit(CPLGetLastErrorMsg()).trimmed();
  return message.isEmpty() ? QStringLiteral("writing it failed") : message;
}

// Creates the Byte output of r with the input's georeference and writes
// classes into a file left under a temporary name beside output, which it
// returns; empty, with why when given, when it was not written.
QString writeClassesUnpublished(const FloatRaster &r, const QString &output,
                                const std::vector<unsigned char> &classes, QString *why) {
  CPLErrorReset();
  orvo::GdalDatasetPtr out = orvo::createGTiff(output, r.width, r.height, r.bands, GDT_Byte);
  if (!out) {
    if (why) *why = gdalReason();
    return QString();
  }
  const bool ok = orvo::copyGeoreference(r.ds.get(), out.get()) &&
                  orvo::setNoDataAll(out.get(), CNaturalBreaks::kNoDataClass) &&
                  orvo::writeAllBands(out.get(), classes.data());
  const QString failedStep = ok ? QString() : gdalReason();
  const QString temporary = orvo::closeOutputUnpublished(out, ok);
  if (temporary.isEmpty() && why) *why = ok ? gdalReason() : failedStep;
  return temporary;
}

// Moves a complete output from its temporary name onto output; why, when
// given, tells why it could not.
bool publishClasses(const QString &temporary, const QString &output, QString *why) {
  if (orvo::publishOutput(temporary, output)) return true;
  if (why) *why = orvo::whyNotWritten(output);
  return false;
}

// writeClassesUnpublished, then the file takes output's name.
bool writeClasses(const FloatRaster &r, const QString &output,
                  const std::vector<unsigned char> &classes, QString *why = nullptr) {
  const QString temporary = writeClassesUnpublished(r, output, classes, why);
  return !temporary.isEmpty() && publishClasses(temporary, output, why);
}

// The outputs of a batch, kept under their temporary names until every one
// is written, so that a batch cancelled or failed part way leaves each
// earlier result as it was. What is still unpublished when it goes is
// removed.
struct UnpublishedOutputs {
  QVector<QString> temporaries;
  explicit UnpublishedOutputs(int n) : temporaries(n) {}
  ~UnpublishedOutputs() {
    for (const QString &temporary : temporaries)
      if (!temporary.isEmpty()) orvo::removeOutputFile(temporary);
  }
  UnpublishedOutputs(const UnpublishedOutputs &) = delete;
  UnpublishedOutputs &operator=(const UnpublishedOutputs &) = delete;
};

template <typename P>
void valueRange(const std::vector<P> &values, double &low, double &high) {
  low = high = 0.0;
  if (values.empty()) return;
  const auto [a, b] = std::minmax_element(values.begin(), values.end());
  low = double(*a);
  high = double(*b);
}

}  // namespace

bool CNaturalBreaks::isValid(double v, double noData) {
  if (!std::isfinite(v)) return false;
  if (std::isnan(noData)) return true;
  return std::fabs(v - noData) > kNoDataTolerance;
}

double CNaturalBreaks::rankTolerance(double low, double high) {
  return std::min(kRankTolerance, kRankSpanShare * (high - low));
}

std::vector<unsigned char> CNaturalBreaks::rankClusters(const std::vector<double> &representatives,
                                                         double tolerance) {
  std::vector<double> sorted = representatives;
  std::sort(sorted.begin(), sorted.end());
  std::vector<unsigned char> classOf(representatives.size(), 0);
  for (size_t c = 0; c < representatives.size(); ++c) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      if (std::fabs(sorted[j] - representatives[c]) <= tolerance) {
        classOf[c] = static_cast<unsigned char>(j + 1);
        break;
      }
    }
  }
  return classOf;
}

namespace {

QString number(double v) { return QString::number(v, 'g', 10); }

QString classCountRefusal() {
  return QStringLiteral("The number of classes must lie between 1 and %1.")
      .arg(CNaturalBreaks::kMaxClasses);
}

// Why values could not be clustered into k classes (empty when cancelled).
template <typename T>
QString clusterFailure(orvo::SortedKMeansStatus status, const std::vector<T> &values, int k) {
  using orvo::SortedKMeansStatus;
  // The values' range (all are finite then).
  auto range = [&]() {
    double low = 0.0, high = 0.0;
    valueRange(values, low, high);
    return QStringLiteral("from %1 to %2").arg(number(low), number(high));
  };
  switch (status) {
    case SortedKMeansStatus::Clustered:
    case SortedKMeansStatus::Cancelled: return QString();
    case SortedKMeansStatus::BadClassCount: return classCountRefusal();
    case SortedKMeansStatus::TooManyValues:
      return QStringLiteral("There are %1 values to cluster; the natural breaks cluster at most "
                            "%2 values together.")
          .arg(values.size())
          .arg(orvo::kSortedKMeansMaxValues);
    case SortedKMeansStatus::NotFinite:
      return QStringLiteral("The values to cluster include one that is not a finite number.");
    case SortedKMeansStatus::TooFewDistinct:
      return QStringLiteral("The valid cells hold fewer than %1 distinct values, so they can't "
                            "be split into %1 classes.")
          .arg(k);
    case SortedKMeansStatus::TooLarge:
      return QStringLiteral("The valid values (%1) are too large to be clustered: their squared "
                            "distances or their sums leave the range of double precision.")
          .arg(range());
    case SortedKMeansStatus::TooClose:
      return QStringLiteral("The valid values (%1) can't be split into %2 classes: they lie so "
                            "close together that their squared distances vanish in double "
                            "precision.")
          .arg(range())
          .arg(k);
  }
  return QStringLiteral("The valid values could not be clustered into %1 classes.").arg(k);
}

template <typename T>
bool clusterValues(const std::vector<T> &values, int k, std::vector<unsigned char> &clusterOf,
                   std::vector<double> &centres, const std::function<bool()> &cancelled,
                   QString *failure) {
  clusterOf.clear();
  centres.clear();
  const orvo::SortedKMeansStatus status =
      k < 1 || k > CNaturalBreaks::kMaxClasses
          ? orvo::SortedKMeansStatus::BadClassCount
          : orvo::sortedKMeans(values, k, 5, clusterOf, centres, cancelled);
  if (failure) *failure = clusterFailure(status, values, k);
  return status == orvo::SortedKMeansStatus::Clustered;
}

}  // namespace

bool CNaturalBreaks::cluster(const std::vector<double> &values, int k,
                             std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                             const std::function<bool()> &cancelled, QString *failure) {
  return clusterValues(values, k, clusterOf, centres, cancelled, failure);
}

bool CNaturalBreaks::cluster(const std::vector<float> &values, int k,
                             std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                             const std::function<bool()> &cancelled, QString *failure) {
  return clusterValues(values, k, clusterOf, centres, cancelled, failure);
}

namespace {

// What pass 1 saw of one file; pass 2 must find the same.
struct FileSeen {
  Load load = Load::Failed;
  GDALDataType type = GDT_Unknown;
  int width = 0, height = 0, bands = 0;
  size_t valid = 0;
  bool operator==(const FileSeen &o) const {
    return load == o.load && type == o.type && width == o.width && height == o.height &&
           bands == o.bands && valid == o.valid;
  }
};

size_t countValid(const FloatRaster &r) {
  size_t valid = 0;
  for (int b = 0; b < r.bands; ++b)
    withBand(r, b, [&](const auto *cells, size_t n) {
      for (size_t i = 0; i < n; ++i) valid += CNaturalBreaks::isValid(cells[i], r.noData) ? 1 : 0;
    });
  return valid;
}

FileSeen seen(Load load, const FloatRaster &r) {
  FileSeen f;
  f.load = load;
  if (load == Load::Failed) return f;
  f.type = r.type;
  f.width = r.width;
  f.height = r.height;
  f.bands = r.bands;
  if (load == Load::Loaded) f.valid = countValid(r);
  return f;
}

QString megabytes(qint64 bytes) { return QString::number((bytes + (1 << 20) - 1) >> 20); }

}  // namespace

bool CNaturalBreaks::discretizeRasters(const QVector<QString> &inputs,
                                       const QVector<QString> &outputs, int k,
                                       QVector<bool> *written, Run *run) {
  QVector<bool> done(inputs.size(), false);
  // Outputs written but not yet under their names; what is left there when
  // this call returns is removed.
  UnpublishedOutputs unpublished(inputs.size());
  auto finish = [&](bool ok) {
    if (!ok) done.fill(false);
    if (written) *written = done;
    return ok;
  };
  // Drops what this call wrote, before any of it took an output's name: the
  // batch is abandoned or its inputs changed.
  auto discard = [&]() { return finish(false); };
  auto cancelled = [&]() { return run && run->cancelled && run->cancelled(); };
  auto progress = [&](int d, int total, const char *stage) {
    if (run && run->progress) run->progress(d, total, QString::fromLatin1(stage));
  };
  // Inputs left out and outputs not written, one line each.
  QStringList failures;
  // The batch's error: the failures so far, then why when given.
  auto report = [&](const QString &why) {
    if (!run) return;
    QStringList lines = failures;
    if (!why.isEmpty()) lines << why;
    run->error = lines.join(QLatin1Char('\n'));
  };
  auto fail = [&](const QString &why) {
    report(why);
    return finish(false);
  };
  if (outputs.size() != inputs.size()) return finish(false);
  if (k < 1 || k > kMaxClasses) return fail(classCountRefusal());
  // Outputs that can't be written fail the batch before anything is read.
  for (const QString &output : outputs)
    if (!output.isEmpty())
      if (const QString why = outputObstacle(output); !why.isEmpty())
        failures << notWritten(output, why);
  if (!failures.isEmpty()) return fail(QString());
  const qint64 available =
      run && run->availableBytes >= 0 ? run->availableBytes : orvo::availableMemory();
  const int total = inputs.size();

  // Before reading anything: the pool is sized once for every cell of every
  // float input, which must fit beside the largest file's buffer.
  size_t cellsAtMost = 0, largestBuffer = 0;
  // Values of Float32 rasters only are pooled as floats.
  bool floats = !(run && run->clusterer);
  for (const QString &input : inputs) {
    orvo::GdalDatasetPtr ds = orvo::openRaster(input);
    if (!ds || ds->GetRasterCount() < 1) continue;  // pass 1 reports it
    const GDALDataType type = ds->GetRasterBand(1)->GetRasterDataType();
    if (type != GDT_Float32 && type != GDT_Float64) continue;
    if (type == GDT_Float64) floats = false;
    const size_t cells = size_t(ds->GetRasterXSize()) * size_t(ds->GetRasterYSize()) *
                         size_t(ds->GetRasterCount());
    cellsAtMost += cells;
    largestBuffer = std::max(largestBuffer, cells * size_t(GDALGetDataTypeSizeBytes(type)));
  }
  const auto tooLarge = [&](qint64 need) { return available >= 0 && need > available; };
  const auto memoryMessage = [&](qint64 need) {
    return QStringLiteral("The natural breaks of these rasters need about %1 MB of memory, but "
                          "only %2 MB are available. Please use fewer or smaller rasters.")
        .arg(megabytes(need), megabytes(available));
  };
  const size_t valueBytes = floats ? sizeof(float) : sizeof(double);
  const qint64 poolBytes = qint64(cellsAtMost * valueBytes + largestBuffer);
  if (tooLarge(poolBytes)) return fail(memoryMessage(poolBytes));

  const size_t maxValues =
      run && run->maxValues >= 0 ? size_t(run->maxValues) : orvo::kSortedKMeansMaxValues;
  const auto tooMany = [&]() {
    return QStringLiteral("These rasters hold more than %1 valid cells; the natural breaks "
                          "cluster at most %1 values together. Please use fewer or smaller "
                          "rasters.")
        .arg(maxValues);
  };

  // Pass 1: pool the valid values of every band of every input. An input
  // that cannot be read is left out; the others go on without it.
  std::vector<double> pool;
  std::vector<float> floatPool;
  if (floats)
    floatPool.reserve(cellsAtMost);
  else
    pool.reserve(cellsAtMost);
  auto poolSize = [&]() { return floats ? floatPool.size() : pool.size(); };
  std::vector<FileSeen> firstPass;
  FloatRaster r;
  for (int i = 0; i < total; ++i) {
    if (cancelled()) return finish(false);
    progress(i, total, "Reading");
    QString why;
    const Load load = loadFloatRaster(inputs[i], r, &why);
    if (load == Load::Failed) failures << notClassified(inputs[i], why);
    firstPass.push_back(seen(load, r));
    if (load == Load::Loaded) {
      if (poolSize() + firstPass.back().valid > cellsAtMost) return finish(false);  // grew
      for (int b = 0; b < r.bands; ++b)
        withBand(r, b, [&](const auto *cells, size_t n) {
          if (floats)
            poolValid(cells, n, r.noData, floatPool);
          else
            poolValid(cells, n, r.noData, pool);
        });
    }
    r.release();
    if (poolSize() > maxValues) return fail(tooMany());
  }

  // The clustering keeps the pool and the file buffer and adds its own
  // buffers per value.
  const qint64 clusterBytes = qint64(poolSize()) * kClusterBytesPerValue + qint64(largestBuffer);
  if (tooLarge(clusterBytes)) return fail(memoryMessage(clusterBytes));
  if (cancelled()) return finish(false);
  progress(0, 0, "Clustering");
  std::vector<unsigned char> clusterOf;
  std::vector<double> centres;
  const std::function<bool()> stop = run ? run->cancelled : std::function<bool()>();
  // Class numbers of representatives closer than this are shared.
  double low = 0.0, high = 0.0;
  if (floats)
    valueRange(floatPool, low, high);
  else
    valueRange(pool, low, high);
  const double tolerance = rankTolerance(low, high);
  QString failure;
  bool clustered;
  if (run && run->clusterer) {
    clustered = run->clusterer(pool, k, clusterOf, centres);
    if (!clustered)
      failure = QStringLiteral("The valid values could not be clustered into %1 classes.").arg(k);
  } else {
    clustered = floats ? cluster(floatPool, k, clusterOf, centres, stop, &failure)
                       : cluster(pool, k, clusterOf, centres, stop, &failure);
  }
  if (!clustered) return failure.isEmpty() ? finish(false) : fail(failure);
  pool = {};
  floatPool = {};

  // Pass 2: number and write each input, walking the cluster indices in pool order.
  size_t p = 0;
  bool allWritten = true;
  for (int i = 0; i < total; ++i) {
    if (cancelled()) return discard();
    progress(i, total, "Writing");
    const Load load = loadFloatRaster(inputs[i], r);
    // Another file than pass 1 read: the cluster positions no longer match.
    if (!(seen(load, r) == firstPass[size_t(i)])) {
      r.release();
      report(QStringLiteral("The file %1 changed during the natural breaks.").arg(inputs[i]));
      return discard();
    }
    if (load != Load::Loaded) {
      r.release();
      continue;
    }
    std::vector<unsigned char> classes(r.cellsPerBand() * size_t(r.bands));
    bool ok = true;
    for (int b = 0; b < r.bands && ok; ++b)
      withBand(r, b, [&](const auto *cells, size_t n) {
        ok = classifyBand(cells, n, r.noData, clusterOf, centres, tolerance, p,
                          classes.data() + size_t(b) * n);
      });
    if (!ok) return discard();
    if (!outputs[i].isEmpty()) {
      QString why;
      unpublished.temporaries[i] = writeClassesUnpublished(r, outputs[i], classes, &why);
      done[i] = !unpublished.temporaries[i].isEmpty();
      if (!done[i]) failures << notWritten(outputs[i], why);
      allWritten = allWritten && done[i];
    }
    r.release();
  }
  if (cancelled()) return discard();
  // Every output is complete: each takes its name.
  for (int i = 0; i < total; ++i) {
    if (!done[i]) continue;
    QString why;
    done[i] = publishClasses(std::exchange(unpublished.temporaries[i], QString()), outputs[i], &why);
    if (!done[i]) failures << notWritten(outputs[i], why);
    allWritten = allWritten && done[i];
  }
  progress(total, total, "Writing");
  if (!failures.isEmpty()) {
    // The outputs written are kept and reported as written.
    report(QString());
    if (written) *written = done;
    return false;
  }
  return finish(allWritten);
}

bool CNaturalBreaks::discretizeRaster(const QString &input, const QString &output, int k,
                                      QString *failure) {
  auto fail = [failure](const QString &why) {
    if (failure) *failure = why;
    return false;
  };
  FloatRaster r;
  QString why;
  switch (loadFloatRaster(input, r, &why)) {
    case Load::Failed: return fail(notClassified(input, why));
    case Load::OtherType:
      return fail(notClassified(input, QStringLiteral("it is not a Float32 or Float64 raster")));
    case Load::Loaded: break;
  }
  std::vector<unsigned char> classes(r.cellsPerBand() * size_t(r.bands));
  for (int b = 0; b < r.bands; ++b) {
    bool ok = true;
    withBand(r, b, [&](const auto *cells, size_t n) {
      std::vector<double> pool;
      poolValid(cells, n, r.noData, pool);
      std::vector<unsigned char> clusterOf;
      std::vector<double> centres;
      double low = 0.0, high = 0.0;
      valueRange(pool, low, high);
      size_t p = 0;
      ok = cluster(pool, k, clusterOf, centres, {}, &why) &&
           classifyBand(cells, n, r.noData, clusterOf, centres, rankTolerance(low, high), p,
                        classes.data() + size_t(b) * n);
    });
    if (!ok)
      return fail(QStringLiteral("The input %1 was not classified. Band %2: %3")
                      .arg(input, QString::number(b + 1),
                           why.isEmpty() ? QStringLiteral("its values could not be classified.")
                                         : why));
  }
  if (!writeClasses(r, output, classes, &why)) return fail(notWritten(output, why));
  return true;
}

// ---------------------------------------------------------------------------

naturalBreaksThread::naturalBreaksThread(QObject *parent) : CBatchWorker(parent) {}

void naturalBreaksThread::setFilePaths(const QString &inputFile, const QString &outputPath) {
  qstrInputFile = inputFile;
  qstrOutputDir = outputPath;
}

QString naturalBreaksThread::outputPathFor(const QString &input) const {
  const QString base = fileNameOf(input).section(QLatin1Char('.'), 0, 0);
  return qstrOutputDir + QLatin1Char('/') + base + QStringLiteral("_breaks.tif");
}

void naturalBreaksThread::runBatch() {
  // Without a folder (or an output file) the outputs would land in "/".
  if (qstrOutputDir.isEmpty()) return;
  if (vqstrInputFiles.isEmpty() && !qstrInputFile.isEmpty()) {
    // One file: the output path names the output raster itself.
    const QString clash = orvo::inputReplacedMessage({qstrInputFile}, {qstrOutputDir});
    if (!clash.isEmpty()) {
      emit sig_failed(clash);
      return;
    }
    QString failure;
    if (CNaturalBreaks::discretizeRaster(qstrInputFile, qstrOutputDir, nClassCount, &failure))
      emit sig_finished(qstrOutputDir);
    else
      emit sig_failed(failure);
    return;
  }
  // Colliding rows are pooled like the others but get no output.
  QVector<QString> outputs = outputPaths();
  const QVector<bool> colliding = collidingRows();
  for (int i = 0; i < outputs.size(); ++i)
    if (colliding[i]) outputs[i].clear();
  CNaturalBreaks::Run control;
  control.cancelled = [this]() { return isInterruptionRequested(); };
  control.progress = [this](int done, int total, const QString &stage) {
    emit sig_progress(done, total, stage);
  };
  QVector<bool> written;
  CNaturalBreaks::discretizeRasters(vqstrInputFiles, outputs, nClassCount, &written, &control);
  if (!control.error.isEmpty() && !isInterruptionRequested()) emit sig_failed(control.error);
  for (int i = 0; i < vqstrInputFiles.size(); ++i) report(i, written[i]);
}
