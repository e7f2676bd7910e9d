#include "tools/naturalbreaksthread.h"

#include <algorithm>
#include <cmath>

#include <QFile>

#include "tools/rasterbuffer.h"
#include "tools/sortedkmeans.h"
#include "common/filepaths.h"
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
// Float32 or Float64.
Load loadFloatRaster(const QString &path, FloatRaster &r) {
  r.release();
  r.width = r.height = r.bands = 0;
  r.type = GDT_Unknown;
  r.noData = orvo::kUnsetNoData;
  r.ds = orvo::openRaster(path);
  if (!r.ds) return Load::Failed;
  double gt[6];
  if (r.ds->GetGeoTransform(gt) != CE_None) return Load::Failed;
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
  return read ? Load::Loaded : Load::Failed;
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
                  size_t &p, unsigned char *out) {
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
    classOf = CNaturalBreaks::rankClusters(representative);
  }
  for (size_t i = 0; i < count; ++i) {
    const double v = cells[i];
    out[i] = CNaturalBreaks::isValid(v, noData) ? classOf[clusterOf[p++]]
                                                : CNaturalBreaks::kNoDataClass;
  }
  return true;
}

// Creates the Byte output of r with the input's georeference and writes classes.
bool writeClasses(const FloatRaster &r, const QString &output,
                  const std::vector<unsigned char> &classes) {
  orvo::GdalDatasetPtr out = orvo::createGTiff(output, r.width, r.height, r.bands, GDT_Byte);
  if (!out) return false;
  const bool ok = orvo::copyGeoreference(r.ds.get(), out.get()) &&
                  orvo::setNoDataAll(out.get(), CNaturalBreaks::kNoDataClass) &&
                  orvo::writeAllBands(out.get(), classes.data());
  return orvo::closeOutput(out, output, ok);
}

}  // namespace

bool CNaturalBreaks::isValid(double v, double noData) {
  if (!std::isfinite(v)) return false;
  if (std::isnan(noData)) return true;
  return std::fabs(v - noData) > kNoDataTolerance;
}

std::vector<unsigned char> CNaturalBreaks::rankClusters(const std::vector<double> &representatives) {
  std::vector<double> sorted = representatives;
  std::sort(sorted.begin(), sorted.end());
  std::vector<unsigned char> classOf(representatives.size(), 0);
  for (size_t c = 0; c < representatives.size(); ++c) {
    for (size_t j = 0; j < sorted.size(); ++j) {
      if (std::fabs(sorted[j] - representatives[c]) <= kRankTolerance) {
        classOf[c] = static_cast<unsigned char>(j + 1);
        break;
      }
    }
  }
  return classOf;
}

namespace {

template <typename T>
bool clusterValues(const std::vector<T> &values, int k, std::vector<unsigned char> &clusterOf,
                   std::vector<double> &centres, const std::function<bool()> &cancelled) {
  clusterOf.clear();
  centres.clear();
  if (k < 1 || k > CNaturalBreaks::kMaxClasses) return false;
  return orvo::sortedKMeans(values, k, 5, clusterOf, centres, cancelled) ==
         orvo::SortedKMeansStatus::Clustered;
}

}  // namespace

bool CNaturalBreaks::cluster(const std::vector<double> &values, int k,
                             std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                             const std::function<bool()> &cancelled) {
  return clusterValues(values, k, clusterOf, centres, cancelled);
}

bool CNaturalBreaks::cluster(const std::vector<float> &values, int k,
                             std::vector<unsigned char> &clusterOf, std::vector<double> &centres,
                             const std::function<bool()> &cancelled) {
  return clusterValues(values, k, clusterOf, centres, cancelled);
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
  auto finish = [&](bool ok) {
    if (!ok) done.fill(false);
    if (written) *written = done;
    return ok;
  };
  // Removes what this call wrote: the batch is abandoned or its inputs changed.
  auto discard = [&]() {
    for (int i = 0; i < inputs.size(); ++i)
      if (done[i]) orvo::removeOutputFile(outputs[i]);
    return finish(false);
  };
  auto cancelled = [&]() { return run && run->cancelled && run->cancelled(); };
  auto progress = [&](int d, int total, const char *stage) {
    if (run && run->progress) run->progress(d, total, QString::fromLatin1(stage));
  };
  auto fail = [&](const QString &why) {
    if (run) run->error = why;
    return finish(false);
  };
  if (outputs.size() != inputs.size() || k < 1 || k > kMaxClasses) return finish(false);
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

  // Pass 1: pool the valid values of every band of every input.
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
    const Load load = loadFloatRaster(inputs[i], r);
    if (load == Load::Failed) return finish(false);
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
  const bool clustered = run && run->clusterer ? run->clusterer(pool, k, clusterOf, centres)
                         : floats               ? cluster(floatPool, k, clusterOf, centres, stop)
                                                : cluster(pool, k, clusterOf, centres, stop);
  if (!clustered) return finish(false);
  pool = {};
  floatPool = {};

  // Pass 2: number and write each input, walking the cluster indices in pool order.
  size_t p = 0;
  bool allWritten = true;
  for (int i = 0; i < total; ++i) {
    if (cancelled()) return discard();
    progress(i, total, "Writing");
    const Load load = loadFloatRaster(inputs[i], r);
    if (load == Load::Failed) return finish(false);
    // Another file than pass 1 read: the cluster positions no longer match.
    if (!(seen(load, r) == firstPass[size_t(i)])) {
      r.release();
      if (run)
        run->error = QStringLiteral("The file %1 changed during the natural breaks.").arg(inputs[i]);
      return discard();
    }
    if (load == Load::OtherType) {
      r.release();
      continue;
    }
    std::vector<unsigned char> classes(r.cellsPerBand() * size_t(r.bands));
    bool ok = true;
    for (int b = 0; b < r.bands && ok; ++b)
      withBand(r, b, [&](const auto *cells, size_t n) {
        ok = classifyBand(cells, n, r.noData, clusterOf, centres, p,
                          classes.data() + size_t(b) * n);
      });
    if (!ok) return discard();
    if (!outputs[i].isEmpty()) {
      done[i] = writeClasses(r, outputs[i], classes);
      allWritten = allWritten && done[i];
    }
    r.release();
  }
  if (cancelled()) return discard();
  progress(total, total, "Writing");
  return finish(allWritten);
}

bool CNaturalBreaks::discretizeRaster(const QString &input, const QString &output, int k) {
  FloatRaster r;
  if (loadFloatRaster(input, r) != Load::Loaded) return false;
  std::vector<unsigned char> classes(r.cellsPerBand() * size_t(r.bands));
  for (int b = 0; b < r.bands; ++b) {
    bool ok = true;
    withBand(r, b, [&](const auto *cells, size_t n) {
      std::vector<double> pool;
      poolValid(cells, n, r.noData, pool);
      std::vector<unsigned char> clusterOf;
      std::vector<double> centres;
      size_t p = 0;
      ok = cluster(pool, k, clusterOf, centres) &&
           classifyBand(cells, n, r.noData, clusterOf, centres, p, classes.data() + size_t(b) * n);
    });
    if (!ok) return false;
  }
  return writeClasses(r, output, classes);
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
    if (orvo::sameFile(qstrInputFile, qstrOutputDir)) return;
    if (CNaturalBreaks::discretizeRaster(qstrInputFile, qstrOutputDir, nClassCount))
      emit sig_finished(qstrOutputDir);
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
