#pragma once
// Batch worker that gives every listed raster the projection and geotransform
// of one reference raster, pixels unchanged: "<dir>/reprojection_<name>".

#include "tools/batchframe.h"

class reprojectionThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit reprojectionThread(QObject *parent = nullptr);

  using CBatchWorker::setInputFiles;
  void setInputFiles(QString targetPath, QVector<QString> inputFiles);
  const QString &targetFile() const { return qstrTargetFile; }

  // One file: true when the output was written.
  static bool reprojectRaster(const QString &input, const QString &reference,
                              const QString &output);
  // GDAL type code of band 1 (0 when the raster does not open).
  static int rasterDataType(const QString &path);

 protected:
  QString outputPathFor(const QString &input) const override;
  // The reference raster whose grid the outputs take.
  QStringList extraInputs() const override { return {qstrTargetFile}; }
  bool processFile(const QString &input, const QString &output) override;

 private:
  QString qstrTargetFile;
};
