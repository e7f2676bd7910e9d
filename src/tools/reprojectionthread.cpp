/*
 * Batch worker whose per-file step passes each input, the stored target raster and the output path
 * to orvo::tools::reprojectRaster. Outputs are named by prefixedOutputPath with "reprojection".
 */
#include "tools/reprojectionthread.h"

#include "tools/rasterregrid.h"

reprojectionThread::reprojectionThread(QObject *parent) : CBatchWorker(parent) {}

// The target must be stored here before the run, since processFile reads it for every file.
void reprojectionThread::setInputFiles(QString targetPath, QVector<QString> inputFiles) {
  qstrTargetFile = targetPath;
  CBatchWorker::setInputFiles(inputFiles);
}

bool reprojectionThread::reprojectRaster(const QString &input, const QString &reference,
                                         const QString &output) {
  return orvo::tools::reprojectRaster(input, reference, output);
}

int reprojectionThread::rasterDataType(const QString &path) {
  return int(orvo::tools::rasterDataType(path));
}

QString reprojectionThread::outputPathFor(const QString &input) const {
  return prefixedOutputPath(QStringLiteral("reprojection"), input);
}

bool reprojectionThread::processFile(const QString &input, const QString &output) {
  return reprojectRaster(input, qstrTargetFile, output);
}
