/*
 * Builds the path of every file a multi-model run writes under its output directory, and lists
 * those files per stage and per run so they can be removed before they are written again. Round
 * directories are numbered from 1, while the flat files carry 0-based round and model numbers, and
 * the round result is named by the count of completed rounds. writeCouplingRasters turns each
 * model's round result into a coupling raster, which stageDrivers appends to a stage's driving
 * factors from the second round on. runFiles joins the stage files and coupling rasters in the
 * order a run produces them.
 */
#include "multimodel/roundfiles.h"

#include "common/outputfiles.h"
#include "density_ca/densitycathread.h"
#include "landuse_ca/runoutputs.h"
#include "multimodel/coupling.h"

namespace orvo::multimodel {

QString roundDirectory(const QString &outputDir, int round, int model) {
  // Round 0, model 2 gives outputDir/Iteration1_Model3; this is the only path built with 1-based
  // numbers.
  return outputDir + QStringLiteral("/Iteration%1_Model%2").arg(round + 1).arg(model + 1);
}

QString iterationRasterPath(const QString &outputDir, int round, int model, int iteration) {
  return orvo::landuse::iterationRasterPath(roundDirectory(outputDir, round, model), iteration);
}

QString extractPath(const QString &outputDir, int round, int model) {
  return outputDir + QStringLiteral("/Extract_%1_%2.tif").arg(round).arg(model);
}

QString pgPath(const QString &outputDir, int round, int model) {
  return outputDir + QStringLiteral("/Pg_%1_%2.tif").arg(round).arg(model);
}

// The stage of round 0 writes Vy_1_m, which round 1 reads as Vy_1_m and turns into
// Vy_1_m_normalize.
QString roundResultPath(const QString &outputDir, int completed, int model) {
  return outputDir + QStringLiteral("/Vy_%1_%2.tif").arg(completed).arg(model);
}

QString couplingPath(const QString &outputDir, int round, int model) {
  return outputDir + QStringLiteral("/Vy_%1_%2_normalize.tif").arg(round).arg(model);
}

QStringList stageDrivers(const QStringList &own, const QString &outputDir, int round,
                         int modelCount) {
  QStringList drivers = own;
  // Round 0 has no earlier results, so it gets only its own drivers; round 2 with three models
  // adds Vy_2_0, Vy_2_1 and Vy_2_2 _normalize rasters.
  if (round >= 1)
    for (int j = 0; j < modelCount; ++j) drivers << couplingPath(outputDir, round, j);
  return drivers;
}

bool writeCouplingRasters(const QString &outputDir, int round, const QVector<bool> &isMosk,
                          QString *failed) {
  for (int j = 0; j < isMosk.size(); ++j) {
    const QString input = roundResultPath(outputDir, round, j);
    const QString output = couplingPath(outputDir, round, j);
    // The && stops at a failed removal, so no raster is written over an output that is still
    // there; land-use results go through normalizeCouplingData with 1, density results through
    // normalizeRaster.
    const bool written = orvo::removeOutputFile(output) &&
                         (isMosk[j] ? normalizeCouplingData(input, output, 1)
                                    : normalizeRaster(input, output));
    if (!written) {
      // failed may be null; the loop stops at the first failure and leaves the later models'
      // rasters untouched.
      if (failed) *failed = output;
      return false;
    }
  }
  return true;
}

QStringList stageFiles(const QString &outputDir, int round, int model, bool isMosk,
                       int iterations) {
  const QString dir = roundDirectory(outputDir, round, model);
  QStringList files;
  // Listed in the order the stage writes them: land expansion (land-use only), growth probability,
  // iteration outputs, round result.
  if (isMosk) files << extractPath(outputDir, round, model);
  files << pgPath(outputDir, round, model);
  if (isMosk) {
    files += orvo::landuse::runOutputPaths(dir, iterations);
  } else {
    files += orvo::density::simulationOutputPaths(dir, iterations);
  }
  // round + 1 because the round result is named by completed rounds.
  files << roundResultPath(outputDir, round + 1, model);
  return files;
}

QStringList runFiles(const QString &outputDir, int rounds, const QVector<bool> &isMosk,
                     int iterations) {
  QStringList files;
  for (int r = 0; r < rounds; ++r) {
    if (r >= 1)
      for (int j = 0; j < isMosk.size(); ++j) files << couplingPath(outputDir, r, j);
    for (int m = 0; m < isMosk.size(); ++m)
      files += stageFiles(outputDir, r, m, isMosk[m], iterations);
  }
  return files;
}

}  // namespace orvo::multimodel
