#pragma once
// The checks the density CA window makes on its inputs before a run, in
// their fixed order. Plain code: the window turns the finding into its red
// log line.

#include <QString>

namespace orvo::density {

struct DensityCaInputs {
  int iterations = 10;
  QString density;     // initial density raster
  QString reference;   // reference density raster
  QString state;       // density state raster
  QString pg;          // two-band growth-probability raster
  QString constraint;  // constraint raster; empty skips its checks
  int neighborhoodSize = 3;
  double demand = 100000.0;
  int cellRadius = 1;
  QString outputDir;
};

// The message of the first check the inputs fail, empty when all pass. Each
// raster is opened, read and closed before the next one; a valid cell is one
// that differs from the band's no-data value as GDAL reports it.
QString densityInputProblem(const DensityCaInputs &in);

// GDAL data type code of band 1 of a raster with exactly two bands; -1 when
// it does not open or has another band count.
int twoBandDataType(const QString &path);

// The sum of the cells of band 1 that differ from its no-data value, in row
// order; a NaN cell makes the sum NaN. 0 when the raster does not open or has
// no geotransform.
double rasterTotal(const QString &path);

}  // namespace orvo::density
