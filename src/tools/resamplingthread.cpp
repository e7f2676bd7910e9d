/*
 * Batch worker that resizes each listed raster to a stored width and height with
 * orvo::tools::resampleRaster, and names each output "<W>_<H>_<name>" in the output folder.
 */
#include "tools/resamplingthread.h"

#include "tools/rasterregrid.h"

resamplingThread::resamplingThread(QObject *parent) : CBatchWorker(parent) {}

void resamplingThread::setInputFiles(QString, QVector<QString> inputFiles) {
  CBatchWorker::setInputFiles(inputFiles);
}

// Set these before the run, because both outputPathFor and resampleRaster read them; 300 and 200
// give "<dir>/300_200_<name>".
void resamplingThread::setTargetSize(int width, int height) {
  nWidth = width;
  nHeight = height;
}

bool resamplingThread::resampleRaster(QString input, QString output) const {
  return orvo::tools::resampleRaster(input, output, nWidth, nHeight);
}

int resamplingThread::rasterDataType(const QString &path) {
  return int(orvo::tools::rasterDataType(path));
}

QString resamplingThread::outputPathFor(const QString &input) const {
  return outputDir() + QStringLiteral("/%1_%2_").arg(QString::number(nWidth), QString::number(nHeight)) + fileNameOf(input);
}

bool resamplingThread::processFile(const QString &input, const QString &output) {
  return resampleRaster(input, output);
}
