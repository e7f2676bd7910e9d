#pragma once
// Normalising: every valid cell of each band is divided by the largest valid
// value of its band; one GeoTIFF normalize_<name> per input.

#include <QString>
#include <QVector>

#include "tools/batchframe.h"

// The engine, without widgets or threads.
class CRasterNormalizer {
 public:
  // Cells within this distance of the no-data value are no-data.
  static constexpr double kNoDataTolerance = 1e-6;
  // The starting maximum of a band.
  static constexpr double kLowestMaximum = -999999999999999.0;

  // A cell is divided unless it lies within 1e-6 of the no-data value; a NaN
  // no-data value marks only NaN cells.
  static bool isValid(double v, double noData);

  // Normalises every band of input into output. Float32 and Float64 inputs
  // keep their type; integer inputs are computed in double and written as
  // Float64. Band 1's no-data value stands for every band and is set on every
  // output band. False when the input does not open, has no geotransform or
  // another type, or when a read or write fails.
  static bool normalizeRaster(const QString &input, const QString &output);
};

class normalizeThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit normalizeThread(QObject *parent = nullptr);

  using CBatchWorker::setInputFiles;
  // The string is not used.
  void setInputFiles(const QString &unused, const QVector<QString> &files);

  // Band 1's GDAL type code, or -1 when the raster does not open.
  static int rasterDataType(const QString &path);

 protected:
  QString outputPathFor(const QString &input) const override;
  bool processFile(const QString &input, const QString &output) override;
};
