#pragma once
// Batch worker that resizes every listed raster to W x H cells by nearest
// neighbour, keeping its extent: "<dir>/<W>_<H>_<name>".

#include "tools/batchframe.h"

class resamplingThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit resamplingThread(QObject *parent = nullptr);

  using CBatchWorker::setInputFiles;
  // The first argument plays no part in resampling.
  void setInputFiles(QString targetPath, QVector<QString> inputFiles);
  void setTargetSize(int width, int height);
  int targetWidth() const { return nWidth; }
  int targetHeight() const { return nHeight; }

  // One file: true when every band was written.
  bool resampleRaster(QString input, QString output) const;
  // GDAL type code of band 1 (0 when the raster does not open).
  static int rasterDataType(const QString &path);

 protected:
  QString outputPathFor(const QString &input) const override;
  bool processFile(const QString &input, const QString &output) override;

 private:
  int nWidth = 0;
  int nHeight = 0;
};
