#pragma once
// The files a land-use CA run writes into its output directory ("1.tif" ..
// "N.tif" and "LanduseResult.tif"): which input would be overwritten by
// them, and their removal before a run, so that a run never leaves an
// earlier run's file under a name it owns.

#include <QString>
#include <QStringList>

namespace orvo::landuse {

// The fixed name of the copy of the last iteration.
inline QString runResultFileName() { return QStringLiteral("LanduseResult.tif"); }

// The path of iteration i's raster, spelt as the worker logs it.
inline QString iterationRasterPath(const QString &outputDir, int iteration) {
  return outputDir + QStringLiteral("/%1.tif").arg(iteration);
}

// The files a run of `iterations` iterations writes into outputDir, in
// writing order.
QStringList runOutputPaths(const QString &outputDir, int iterations);

// The first of inputs (empty entries skipped) whose canonical path is one of
// those files; empty when none is. A clash is found through symbolic links,
// "." and ".." and doubled separators.
QString inputWrittenByRun(const QStringList &inputs, const QString &outputDir, int iterations);

// The refusal line for a clash, empty when no input clashes.
QString runOutputClashMessage(const QStringList &inputs, const QString &outputDir,
                              int iterations);

// Removes every existing file of runOutputPaths with its side files; false,
// with the path that stayed in *failed, when one cannot be removed.
bool removeRunOutputs(const QString &outputDir, int iterations, QString *failed);

}  // namespace orvo::landuse
