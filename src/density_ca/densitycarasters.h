#pragma once
// Reading and writing the rasters of the density CA: the density state raster,
// the initial density raster, the growth-probability raster and the three
// output rasters of an iteration (the urban-centre search reads its density
// raster itself, see urbancenters.h). Grids are height x width matrices: cell (row,
// column) is the raster's pixel (line, pixel), row 0 at the top. Every band is
// read with one RasterIO call, except the reference density of the accuracy
// step; that one and the output bands go in blocks of rows, each dropped from
// GDAL's cache at once.

#include <Eigen/Dense>
#include <QString>
#include <QVector>
#include <array>

#include <gdal.h>

#include "common/gdalutil.h"

#include "density_ca/densityiteration.h"

namespace orvo::density {

// GDAL's six geotransform coefficients.
using GeoTransform = std::array<double, 6>;

enum class LoadStatus {
  Loaded,
  CannotOpen,      // the raster does not open
  NoGeoTransform,  // the raster has no geotransform
  ReadFailed,      // GDAL reported an error while reading a band
  TooLarge,        // the grids of the raster cannot be held in memory
};

// Density state raster: state becomes height x width with 1 where band 1 holds
// 2 (urban), 0 where it holds 1 (non-urban) and -1 elsewhere; constraint the
// same size, all 1; gt the raster's geotransform. Band 1 is read as Byte
// whatever its type (GDAL converts). Unless Loaded, the three outputs are left
// as they were.
LoadStatus loadStateGrid(const QString &path, Eigen::MatrixXd &state, Eigen::MatrixXd &constraint,
                         GeoTransform &gt);

// Initial density raster: initial becomes a copy of state; when band 1 is
// Float32 or Float64 every value of it that falls inside the state grid is
// copied over (no-data values included). Another band type leaves the copy of
// the state grid and counts as Loaded.
// isFloat, when given, tells whether band 1 was Float32 or Float64; gt, when
// given, receives the raster's geotransform once it has been read.
LoadStatus loadInitialDensity(const QString &path, const Eigen::MatrixXd &state,
                              Eigen::MatrixXd &initial, bool *isFloat = nullptr,
                              GeoTransform *gt = nullptr);

// Growth-probability raster: grids is emptied, then receives one grid per
// band, band 1 first. A working grid starts at 0; each band read in band 1's
// type (when that is Float32 or Float64) overwrites the cells that differ from
// the band's no-data value, and a copy of the working grid is appended. gt
// becomes the raster's geotransform once it has been read.
LoadStatus loadPgGrids(const QString &path, QVector<Eigen::MatrixXd> &grids, GeoTransform &gt);

// Opens the raster at path read-only and reads its geotransform into gt
// (Loaded, CannotOpen or NoGeoTransform; ds is null unless Loaded).
LoadStatus openWithGeoTransform(const QString &path, GdalDatasetPtr &ds, GeoTransform &gt);

enum class WriteStatus {
  Saved,
  CannotOpenSource,   // the georeference source does not open
  NoGeoTransform,     // the georeference source has no geotransform
  NotSaved,           // creating, georeferencing, writing or closing failed
};

// Which grid cells are written; the others hold -1, the band's no-data value.
enum class CellRule { Every, NonNegative };

// Writes grid as a one-band GeoTIFF ("BIGTIFF=IF_NEEDED") of the given type
// (Float32 or Float64) with no-data -1, georeferenced like sourcePath. The
// source is checked before the output is created; a failed write leaves no
// file at outputPath.
WriteStatus writeGrid(const Eigen::MatrixXd &grid, const QString &outputPath,
                      const QString &sourcePath, GDALDataType type, CellRule rule);

// Errors of simulated against band 1 of the reference density raster at
// path (densityErrors): the raster is opened, its geotransform checked, and
// the band read in its own type in blocks of rows, each dropped from GDAL's
// cache once read. isFloat is false, and errors untouched, when the band is
// neither Float32 nor Float64.
LoadStatus scoreAgainstReference(const QString &path, const Eigen::MatrixXd &simulated,
                                 DensityErrors &errors, bool &isFloat);

}  // namespace orvo::density
