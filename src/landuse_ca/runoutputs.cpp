/*
 * Builds the list of files a run writes, then checks that list for clashes or removes its files,
 * handing path comparison and deletion to the shared output-file helpers. Each function rebuilds
 * the list from outputDir and iterations, so the same two values must be passed to all of them for
 * their answers to agree.
 */
#include "landuse_ca/runoutputs.h"

#include <QFileInfo>

#include "common/outputfiles.h"

namespace orvo::landuse {

QStringList runOutputPaths(const QString &outputDir, int iterations) {
  QStringList paths;
  // Example: "/out" with 2 gives "/out/1.tif", "/out/2.tif", "/out/LanduseResult.tif"; zero or
  // negative iterations give only the result file.
  for (int i = 1; i <= iterations; ++i) paths << iterationRasterPath(outputDir, i);
  paths << outputDir + QLatin1Char('/') + runResultFileName();
  return paths;
}

QString inputWrittenByRun(const QStringList &inputs, const QString &outputDir, int iterations) {
  // An empty or non-directory outputDir counts as no clash.
  if (outputDir.isEmpty() || !QFileInfo(outputDir).isDir()) return QString();
  return orvo::inputAmongOutputs(inputs, runOutputPaths(outputDir, iterations));
}

QString runOutputClashMessage(const QStringList &inputs, const QString &outputDir,
                              int iterations) {
  if (outputDir.isEmpty() || !QFileInfo(outputDir).isDir()) return QString();
  return orvo::inputInOutputDirMessage(inputs, runOutputPaths(outputDir, iterations), outputDir);
}

// Unlike the two checks above, there is no directory test here.
bool removeRunOutputs(const QString &outputDir, int iterations, QString *failed) {
  return orvo::removeOutputFiles(runOutputPaths(outputDir, iterations), failed);
}

}  // namespace orvo::landuse
