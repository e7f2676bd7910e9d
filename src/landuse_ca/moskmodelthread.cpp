/*
 * Runs one land-use CA simulation on a Qt worker thread. The setters store paths, parameters,
 * demand, forbidden transitions, the type scheme, the random source, the console and the thread
 * count. run calls runModel, which copies these into a fresh CMoskCAModel, loads the rasters in
 * the order the engine needs, checks the state and iterates. Progress and errors go out as sig_log
 * and each finished iteration as sig_process. Every run ends with sig_finished and then
 * sig_accurary.
 */
#include "landuse_ca/moskmodelthread.h"

#include <QFile>
#include <QMetaType>
#include <algorithm>
#include <cstring>
#include <exception>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "ap.h"
#include "common/console.h"
#include "common/gdalutil.h"
#include "landuse_ca/moskcamodel.h"
#include "landuse_ca/moskconsole.h"
#include "landuse_ca/moskparallel.h"
#include "landuse_ca/moskrandom.h"
#include "landuse_ca/runoutputs.h"

// Registering QVector<double> by name lets the accuracy series travel through queued signals
// between threads.
moskModelThread::moskModelThread(QObject *parent)
    : QThread(parent), consoleOutput(orvo::consoleOutput()) {
  qRegisterMetaType<QVector<double>>("QVector<double>");
}

moskModelThread::~moskModelThread() = default;

void moskModelThread::setFilePaths(QString landUseFile, QString referenceFile, QString pgFile,
                                   QString constraintFile, QString outputDir) {
  qstrLandUseFile = landUseFile;
  qstrReferenceFile = referenceFile;
  qstrPgFile = pgFile;
  qstrConstraintFile = constraintFile;
  qstrOutputDir = outputDir;
}

void moskModelThread::setCAParas(int neighborSize, QVector<double> neighborWeights,
                                 QVector<double> dkWeights, QVector<double> seedWeights,
                                 int iterations, double patchGenerate, int stepSize) {
  nNeighborSize = neighborSize;
  vNeighborWeights = neighborWeights;
  vDkWeights = dkWeights;
  vSeedWeights = seedWeights;
  nIterations = iterations;
  dPatchGenerate = patchGenerate;
  nStepSize = stepSize;
}

void moskModelThread::setDemandAndRestraint(QVector<int> landDemand, QVector<QPoint> restraints) {
  vLandDemand = landDemand;
  vRestraints = restraints;
}

void moskModelThread::setScheme(QVector<int> typeCodes, QVector<QString> typeNames,
                                QVector<QColor> typeColors) {
  vTypeCodes = typeCodes;
  vTypeNames = typeNames;
  vTypeColors = typeColors;
}

void moskModelThread::setRandomSource(std::shared_ptr<CMoskRandom> source) {
  randomSource = std::move(source);
}

void moskModelThread::setConsoleOutput(std::FILE *output) { consoleOutput = output; }

void moskModelThread::setThreadCount(int threads) { nThreads = threads; }

// Reads every band as float into a cells x bands grid whose row x * H + y holds pixel (row y,
// column x). On any failure it sets *error and returns an empty grid, so callers test size() == 0.
// Unlike the land-use rasters, a missing geotransform is an error here.
MoskPgGrid moskModelThread::readPgData(const QByteArray &localPath, QString *error,
                                       CMoskConsole *console, int threads) {
  auto failWith = [&](const QString &why) {
    if (error) *error = why;
    return MoskPgGrid();
  };
  const QString name = QFile::decodeName(localPath);
  orvo::setupGdal();
  orvo::GdalDatasetPtr ds(
      localPath.isEmpty()
          ? nullptr
          : GDALDataset::FromHandle(GDALOpenEx(localPath.constData(),
                                               GDAL_OF_RASTER | GDAL_OF_READONLY, nullptr,
                                               nullptr, nullptr)));
  if (!ds) return failWith(QStringLiteral("Cannot open the growth-probability raster %1").arg(name));
  double gt[6];
  if (ds->GetGeoTransform(gt) != CE_None)
    return failWith(QStringLiteral("The growth-probability raster %1 has no geotransform").arg(name));
  const int W = ds->GetRasterXSize(), H = ds->GetRasterYSize(), B = ds->GetRasterCount();
  if (W <= 0 || H <= 0 || B <= 0)
    return failWith(QStringLiteral("The growth-probability raster %1 is empty").arg(name));

  // Strips of rows, every band of a cell side by side as in the grid (and in
  // a pixel-interleaved file), each cell placed at its column-major index by
  // bands of columns on several threads. GDAL's block cache is emptied after
  // every strip, so it never holds more than one strip beside the grid.
  MoskPgGrid grid(std::int64_t(W) * H, B);
  moskAdviseHugePages(grid.data(), size_t(grid.size()) * sizeof(float));
  // Rows per strip are chosen so that one strip of all bands is about 4 MiB. For example, W =
  // 10000 and B = 6 gives 240000 bytes a row, hence 17 rows. A row larger than 4 MiB is still read
  // one row at a time.
  const int strip = std::max(1, std::min(H, int((std::int64_t(4) << 20) / (std::int64_t(W) * B * 4))));
  std::unique_ptr<float[]> buffer(new float[size_t(strip) * size_t(W) * size_t(B)]);
  std::vector<int> bandMap(static_cast<size_t>(B));
  for (int b = 0; b < B; ++b) bandMap[size_t(b)] = b + 1;
  // Pixel-interleaved layout: the bands of one pixel are adjacent floats, a pixel spans B floats
  // and a line spans W * B floats.
  const GSpacing pixelSpace = GSpacing(sizeof(float)) * B;
  bool readOk = true;
  for (int y0 = 0; y0 < H && readOk; y0 += strip) {
    const int rows = std::min(strip, H - y0);
    readOk = ds->RasterIO(GF_Read, 0, y0, W, rows, buffer.get(), W, rows, GDT_Float32, B,
                          bandMap.data(), pixelSpace, pixelSpace * W, GSpacing(sizeof(float)),
                          nullptr) == CE_None;
    ds->FlushCache();
    if (!readOk) break;
    const size_t cellBytes = size_t(B) * sizeof(float);
    moskParallelBlocks(W, 64, threads, [&](std::int64_t, std::int64_t first, std::int64_t last) {
      for (std::int64_t x = first; x < last; ++x) {
        // Column x of the strip starts at grid row x * H + y0. Its successive rows are successive
        // cells, B floats apart in the grid but one line, W * B floats, apart in the buffer.
        float *dst = &grid(x * H + y0, 0);
        const float *src = buffer.get() + size_t(x) * size_t(B);
        for (int yy = 0; yy < rows; ++yy)
          std::memcpy(dst + size_t(yy) * size_t(B), src + size_t(yy) * size_t(W) * size_t(B), cellBytes);
      }
    });
  }
  ds.reset();
  buffer.reset();
#ifdef __GLIBC__
  // The freed cache blocks and strip go back to the system, not only to the
  // heap, before the run allocates its other grids.
  malloc_trim(0);
#endif
  if (!readOk) return failWith(QStringLiteral("Cannot read the growth-probability raster %1").arg(name));

  CMoskConsole defaultOutput;
  CMoskConsole &out = console ? *console : defaultOutput;
  // The dump prints one line per cell with every band's value, so it runs only when the console
  // has an output.
  if (out.enabled()) {
    const std::int64_t cells = grid.rows();
    for (std::int64_t c = 0; c < cells; ++c) {
      const float *v = &grid(c, 0);
      for (int b = 0; b < B; ++b) out << v[b] << " ";
      out << "\n";
    }
    out.flush();
  }
  return grid;
}

// Logs the reason and returns false on failure. fom, pa and ua gain one entry per finished
// iteration, so after a failure they hold the iterations done so far.
bool moskModelThread::runModel(QVector<double> &fom, QVector<double> &pa, QVector<double> &ua) {
  auto fail = [&](const QString &why) {
    emit sig_log(why, false);
    return false;
  };
  if (qstrOutputDir.isEmpty()) return fail(QStringLiteral("No output directory is set"));
  // The run owns its output names: none may be an input, and no earlier
  // run's file stays under one of them.
  const QString clash = orvo::landuse::runOutputClashMessage(
      {qstrLandUseFile, qstrReferenceFile, qstrPgFile, qstrConstraintFile}, qstrOutputDir,
      nIterations);
  if (!clash.isEmpty()) return fail(clash);
  // Outputs of an earlier run under this run's names are deleted before any computation. A file
  // that cannot be removed ends the run, and its name is reported.
  QString stale;
  if (!orvo::landuse::removeRunOutputs(qstrOutputDir, nIterations, &stale))
    return fail(QStringLiteral("Cannot remove the earlier result %1").arg(stale));

  CMoskCAModel engine;
  engine.console().setOutput(consoleOutput);
  engine.setRandomSource(randomSource ? randomSource : std::make_shared<CMoskCounterRandom>());
  engine.setThreadCount(nThreads);
  engine.strLandUseFile = orvo::localPath(qstrLandUseFile);
  engine.strReferenceFile = orvo::localPath(qstrReferenceFile);
  engine.strOutputDir = orvo::localPath(qstrOutputDir);
  engine.strValidationFile.clear();
  engine.nIterations = nIterations;
  engine.dPatchGenerate = dPatchGenerate;
  engine.nStepSize = nStepSize;
  engine.nNeighborSize = nNeighborSize;
  engine.vNeighborWeights.assign(vNeighborWeights.begin(), vNeighborWeights.end());
  engine.vDkValues.assign(vDkWeights.begin(), vDkWeights.end());
  engine.vSeedWeights.assign(vSeedWeights.begin(), vSeedWeights.end());

  const int types = vTypeCodes.size();
  // Every transition starts at 1.0, and each restraint (x, y) sets only that entry to 0. For
  // example, with 4 types, (1, 3) zeroes mTransition(1, 3), while (4, 0) ends the run.
  engine.mTransition = Eigen::MatrixXd::Ones(types, types);
  for (const QPoint &p : vRestraints) {
    if (p.x() < 0 || p.x() >= types || p.y() < 0 || p.y() >= types)
      return fail(QStringLiteral("The forbidden transition (%1, %2) names no land-use type")
                      .arg(QString::number(p.x()), QString::number(p.y())));
    engine.mTransition(p.x(), p.y()) = 0.0;
  }

  // loadLandUseData clears vTypeCodes, so the codes can only be inserted after it.
  if (!engine.loadLandUseData()) return fail(engine.lastError());
  engine.vTypeCodes.insert(engine.vTypeCodes.end(), vTypeCodes.begin(), vTypeCodes.end());

  {
    // the cell count alone would let a transposed raster through
    auto pgRaster = orvo::openRaster(qstrPgFile);
    // A raster that cannot be opened here passes this check and is reported by readPgData.
    if (pgRaster && (pgRaster->GetRasterXSize() != engine.nWidth ||
        pgRaster->GetRasterYSize() != engine.nHeight))
      return fail(QStringLiteral("The growth-probability raster %1 differs in size from the land-use rasters")
                      .arg(qstrPgFile));
  }
  QString why;
  engine.mPg = readPgData(orvo::localPath(qstrPgFile), &why, &engine.console(), nThreads);
  if (engine.mPg.size() == 0) return fail(why);

  engine.strConstraintFile = orvo::localPath(qstrConstraintFile);
  // This must follow readPgData, because loadConstraintData sizes the constraint grid from mPg's
  // row count.
  if (!engine.loadConstraintData()) return fail(engine.lastError());
  engine.collectTypeGaps(false);

  // The user demand replaces the observed gains only when some entry is positive; an empty or
  // all-zero demand keeps the gains. Entries are matched by index to the codes as sorted by
  // collectTypeGaps, so codes given as {3, 1} take demand[0] for code 1.
  if (std::any_of(vLandDemand.begin(), vLandDemand.end(), [](int d) { return d > 0; })) {
    if (vLandDemand.size() != int(engine.vIterationQuota.size()))
      return fail(QStringLiteral("The land demand has %1 entries for %2 land-use codes")
                      .arg(QString::number(vLandDemand.size()),
                           QString::number(engine.vIterationQuota.size())));
    for (int i = 0; i < vLandDemand.size(); ++i) engine.vIterationQuota[size_t(i)] = vLandDemand[i];
  }
  // The demand is compared with the cell count here, before limitIterationChanges turns it into
  // per-iteration quotas.
  if (!engine.checkRunState()) return fail(engine.lastError());
  engine.limitIterationChanges();

  // A stop request (the program is quitting) ends the run between two
  // phases of an iteration; the rasters written so far go with it.
  auto stopRequested = [&] {
    if (!isInterruptionRequested()) return false;
    QString unused;
    // A removal failure is ignored here; the run ends either way.
    orvo::landuse::removeRunOutputs(qstrOutputDir, nIterations, &unused);
    return true;
  };
  emit sig_log(QStringLiteral("Launching the MOSK-CA model.."), true);
  // Each iteration counts the remaining gap per type, lists it in code order, computes the
  // neighbourhood effect, the Dk term for iteration i and the overall probability, then allocates
  // and evaluates. Stop requests are honoured only between these phases.
  for (int i = 1; i <= engine.nIterations; ++i) {
    if (stopRequested()) return false;
    emit sig_log(QStringLiteral("Iteration %1").arg(i), true);
    if (!engine.countRemainingGap()) return fail(engine.lastError());
    engine.collectTypeGaps(true);
    if (!engine.calculateNeighborhood()) return fail(engine.lastError());
    if (stopRequested()) return false;
    engine.calculateDk(i);
    if (!engine.calculateOP()) return fail(engine.lastError());
    if (stopRequested()) return false;
    if (!engine.allocateLandUse() || !engine.evaluateAndSave(i)) return fail(engine.lastError());
    fom.append(engine.vFoMSeries.back());
    pa.append(engine.vPASeries.back());
    ua.append(engine.vUASeries.back());
    const QString path = qstrOutputDir + QStringLiteral("/%1.tif").arg(i);
    emit sig_log(QStringLiteral("Result is saved to %1").arg(path), true);
    emit sig_process(path, i);
  }
  return true;
}

// bSucceeded stays false unless runModel returns true. An alglib or standard exception is logged
// instead of leaving the thread. Both closing signals are sent after every run, carrying whatever
// series were gathered.
void moskModelThread::run() {
  QVector<double> fom, pa, ua;
  bSucceeded = false;
  emit sig_log(QStringLiteral("Initialising the model.."), true);
  try {
    bSucceeded = runModel(fom, pa, ua);
  } catch (const alglib::ap_error &e) {
    emit sig_log(QStringLiteral("The land-use CA stopped: %1").arg(QString::fromStdString(e.msg)),
                 false);
  } catch (const std::exception &e) {
    emit sig_log(QStringLiteral("The land-use CA stopped: %1").arg(QString::fromLocal8Bit(e.what())),
                 false);
  }
  emit sig_finished();
  emit sig_accurary(fom, pa, ua);
}
