#pragma once
// How training cells for growth-probability estimation are chosen from a
// land-use raster: uniform and random sampling of the valid cells, cells
// listed in a sample CSV, and cells inside sample polygons. Plain functions:
// the growth-probability worker and the parameter editor's sample writer
// both call them.
//
// Cells are numbered row-major (index = row * width + column), 64-bit. A cell
// is valid when its land-use byte differs from the band's no-data value as
// GDAL reports it (orvo::noDataValue), compared in double precision, so a
// band without a no-data value has every cell valid.

#include <QString>
#include <QtGlobal>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

namespace orvo::pg {

// The sampling modes of the growth-probability worker.
enum SamplingMode : int {
  UniformSampling = 1,
  RandomSampling = 2,
  PolygonSampling = 3,
  ListedSampling = 4,
};

// One training cell: line from the top, pixel from the left, both from 0.
struct SampleCell {
  int row = 0;
  int column = 0;
  bool operator==(const SampleCell &o) const { return row == o.row && column == o.column; }
  bool operator!=(const SampleCell &o) const { return !(*this == o); }
};

// valid[v]: a land-use byte v is a valid cell (differs from noData).
using ValidCodes = std::array<bool, 256>;
ValidCodes validCodes(double noData);

// Number of valid cells of a row-major land-use band.
qint64 validCellCount(const std::vector<std::uint8_t> &landUse, const ValidCodes &valid);

// Uniform step: the integer part of 1 / rate; 1 when that is below 1, larger
// than validCount, or not a number.
qint64 uniformStep(double rate, qint64 validCount);

// Random count: the integer part of validCount * rate, kept within 0 and
// validCount.
qint64 randomCount(double rate, qint64 validCount);

// Uniform sampling: of the valid cells listed row by row (row 0 first, each
// row from column 0), those at positions 0, step, 2 * step, ...
std::vector<qint64> uniformSample(const std::vector<std::uint8_t> &landUse, double noData,
                                  double rate);

// An index drawn uniformly from 0 to bound - 1 (bound >= 1).
using IndexSource = std::function<qint64(qint64 bound)>;
// Each draw comes from the operating system's non-deterministic random
// device (std::random_device).
IndexSource randomDeviceIndexSource();

// Random sampling: randomCount(rate, valid cells) times, an index is drawn
// from the valid cells still listed (row by row, as for uniform sampling);
// that cell is taken and removed from the list, so no cell repeats. The cells
// come in the order of the draws.
std::vector<qint64> randomSample(const std::vector<std::uint8_t> &landUse, double noData,
                                 double rate, const IndexSource &draw);

// The cells of a sample CSV: each line "row,column" (more fields are
// ignored; blanks around the numbers are tolerated), in file order. CRLF, LF
// and a lone CR each end a line. Lines with fewer than two fields, numbers
// that do not read as base-10 integers, or a cell outside width x height are
// skipped and counted in skipped. A file that does not open gives no cell.
// Reading takes time linear in the file's size.
std::vector<SampleCell> readSampleCsv(const QString &path, int width, int height,
                                      qint64 *skipped = nullptr);

// The kind of geometry of the first feature of the first layer of a vector
// file, flattened to 2D: 1 point, 2 line string or multi line string, 3
// polygon or multi polygon, -1 anything else, a missing geometry, or a file
// that does not open or has no layer or feature.
int sampleGeometryKind(const QString &path);

// Cells inside the sample polygons of shapefile over the land-use raster.
// Each exterior ring (of a polygon, or of every part of a multi polygon;
// holes ignored; other and empty geometries skipped) becomes a polygon of
// cells, vertex (x, y) giving column floor((x - W - X0) / W) and row
// floor((y - H - Y0) / H) under the raster's geotransform (origin X0, Y0,
// pixel size W x H). Every integer point of the polygon's bounding rectangle
// that QPolygon::containsPoint (winding fill) takes and that lies on the grid
// is listed, columns outer and rows inner, polygon by polygon, so a cell
// inside two polygons is listed twice. The cells are also written to
// maskPath: one Byte band, 1 at listed cells and 0 elsewhere, no-data 15, no
// projection, the raster's geotransform with the Y origin -(rows * H). A mask
// that cannot be written leaves no file of its own (an earlier file at
// maskPath stays) and does not stop the sampling. False
// (no cell) when the raster does not open or has no geotransform, or the
// shapefile does not open or has no layer.
bool samplePolygons(const QString &shapefile, const QString &landUse, const QString &maskPath,
                    std::vector<SampleCell> &cells);

}  // namespace orvo::pg
