#pragma once
// Density recovery: the mean density of every class code is taken from a pair
// of rasters (a density raster and the class raster made from it), and every
// listed class raster is rewritten with each cell's class mean.

#include <Eigen/Dense>
#include <QPointF>
#include <QString>
#include <QVector>
#include <array>

#include "tools/batchframe.h"

// The engine, without widgets or threads.
class CDensityRecovery {
 public:
  // Line by line grids (cell (r, c) is line r, column c of band 1); -1 marks a
  // cell without a value.
  using Grid = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;
  static constexpr double kMissing = -1.0;

  // Band 1's GDAL type code of a raster that opens with exactly one band; -1 otherwise.

  // Load band 1 of a Float32/Float64 (density) or Byte (class) raster; cells
  // equal to the no-data value (NaN cells when it is NaN) hold -1. False when
  // the raster does not open, has no geotransform, another type or a failed
  // read; the grid is then left as it was.
  bool readDensityData(const QString &path);
  bool readDiscreteData(const QString &path);

  // Builds the class-mean table from the pair: one entry per class code in the
  // order first met line by line, the mean of the densities of its cells.
  // Cells whose density is missing (-1 or not finite) are left out. False when
  // the density raster is not one Float32/Float64 band, the class raster not
  // one Byte band, either fails to load, or their sizes differ.
  bool calculateClassMeans(const QString &densityPath, const QString &discretePath);

  // Writes a Float64 copy of the Byte class raster input with each cell's
  // class mean; cells equal to the input's no-data value and codes without a
  // mean hold -1, band 1's no-data value. False when the input does not open,
  // has no geotransform, is not one Byte band, or the output was not written.
  bool recoverDensityData(const QString &input, const QString &output) const;

  // x = class code, y = mean density.
  const QVector<QPointF> &classMeans() const { return vClassMeans; }
  const Grid &densityGrid() const { return matDensityData; }
  const Grid &discreteGrid() const { return matDiscreteData; }

 private:
  QVector<QPointF> vClassMeans;
  Grid matDiscreteData;
  Grid matDensityData;
};

class recoveringThread : public CBatchWorker {
  Q_OBJECT

 public:
  explicit recoveringThread(QObject *parent = nullptr);

  using CBatchWorker::setInputFiles;
  void setInputFiles(const QString &densityPath, const QString &discretePath,
                     const QVector<QString> &files);

  const CDensityRecovery &engine() const { return recovery; }

 protected:
  // A failed class-mean table reports every file as not written.
  bool prepare() override;
  QString outputPathFor(const QString &input) const override;
  // The density and class rasters the class means come from.
  QStringList extraInputs() const override { return {qstrDensityData, qstrDiscreteData}; }
  bool processFile(const QString &input, const QString &output) override;

 private:
  QString qstrDensityData;
  QString qstrDiscreteData;
  CDensityRecovery recovery;
};
