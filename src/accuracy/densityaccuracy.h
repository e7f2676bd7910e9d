#pragma once
// Error measures of simulated density grids against a benchmark grid, over the
// whole grid or summed per zone, and the zone rasterisation they use. Plain
// functions: the worker thread densityAccuracyThread drives them.
//
// Grids are W x H Eigen matrices: element (x, y) is the cell in column x and
// row y, so the matrix storage is GDAL's row-major buffer order.

#include <Eigen/Dense>
#include <QPoint>
#include <QPolygon>
#include <QRect>
#include <QString>
#include <array>
#include <functional>
#include <vector>

class OGRFeature;
class OGRGeometry;

namespace orvo {

struct DensityMeasures {
  double mse = 0, rmse = 0, mae = 0, mape = 0, smape = 0;  // MAPE and SMAPE in percent
  static DensityMeasures notANumber();
};

// Over every element whose benchmark value is greater than 0, visited x outer,
// y inner: MSE, RMSE, MAE, MAPE and SMAPE of the simulated values. No counted
// element gives NaN for all five. The grids must have equal sizes.
DensityMeasures wholeGridMeasures(const Eigen::MatrixXd &benchmark,
                                  const Eigen::MatrixXd &simulated);

// Per zone, the sums of benchmark and simulated values over the zone's cells
// (in list order, repeats included) that lie in the grid and whose benchmark
// value is greater than 0.
void zoneSums(const Eigen::MatrixXd &benchmark, const Eigen::MatrixXd &simulated,
              const std::vector<std::vector<QPoint>> &zones, std::vector<double> &benchmarkSums,
              std::vector<double> &simulatedSums);

// The five measures across zones from their sums (no zone gives NaN).
DensityMeasures zoneMeasures(const std::vector<double> &benchmarkSums,
                             const std::vector<double> &simulatedSums);

// Appends the cells (x, y) of clip for which ring.containsPoint(QPoint(x, y),
// Qt::WindingFill) holds, ordered column by column (x ascending, then y
// ascending), exactly as testing every point of the ring's bounding rectangle
// would, but by a scanline fill: each row costs its crossing edges, not every
// vertex per cell. Edges are half-open as in Qt (a crossing at x counts for the
// cells x' >= x; horizontal edges are ignored).
void appendRingCells(const QPolygon &ring, const QRect &clip, std::vector<QPoint> &cells);

// The cell (floor((X - gt0) / gt1), floor((Y - gt3) / gt5)) holding a point
// under a geotransform (rotation terms unused). False when it is not finite or
// lies too far out to be held as an int cell index.
bool cellOfPoint(double X, double Y, const std::array<double, 6> &gt, QPoint &cell);

// The cell (floor(column), floor(row)) of real cell coordinates; false when
// either is not finite or too far out to be held as an int cell index (the
// check behind cellOfPoint).
bool cellOfCoordinates(double column, double row, QPoint &cell);

struct Zones {
  std::vector<QString> names;               // text of the name field, per zone
  std::vector<std::vector<QPoint>> cells;   // per zone, its cells within the grid
};

// How a zone's name is read from its feature: the text of attribute field
// fieldIndex (empty when the feature has no such field), with the GDAL option
// SHAPE_ENCODING set to shapeEncoding while the file is read.
struct ZoneNameRule {
  int fieldIndex = 0;
  const char *shapeEncoding = "GB2312";
};

// GDAL's string form of a feature's field, decoded from the local 8-bit
// encoding; empty for a field index the feature does not have. Every reader of
// zone names and zone values decodes through this.
QString featureFieldText(const OGRFeature &feature, int fieldIndex);

// Zones of a polygon shapefile under a benchmark geotransform: one zone per
// Polygon or MultiPolygon feature (exterior rings only, parts appended in
// order), other features skipped, named by rule. Only cells inside a grid of
// gridWidth x gridHeight are kept: cells outside it would add nothing to the
// sums. False when the file does not open (no zones).
bool readZones(const QString &path, const std::array<double, 6> &gt, int gridWidth,
               int gridHeight, Zones &zones, const ZoneNameRule &rule = ZoneNameRule());

// Visits the features of the first layer of a shapefile that have a geometry,
// in layer order, with featureFieldText of attribute `field` (empty when the
// layer has no such field), read with SHAPE_ENCODING set to shapeEncoding (by
// default the attribute texts are taken as GB2312). False when it does not
// open.
bool forEachZoneFeature(const QString &path, int field,
                        const std::function<void(const QString &, const OGRGeometry &)> &visit,
                        const char *shapeEncoding = "GB2312");

// Maps a vertex (X, Y) to its cell; false when it maps to none.
using VertexCell = std::function<bool(double X, double Y, QPoint &cell)>;

// The cells of the exterior rings of a Polygon or MultiPolygon (every part in
// order) appended through appendRingCells within clip, each ring's vertices
// mapped by toCell; a ring with a vertex that maps to no cell adds none. False
// (nothing appended) for any other geometry type.
bool appendZoneCells(const OGRGeometry &g, const VertexCell &toCell, const QRect &clip,
                     std::vector<QPoint> &cells);

// Names (attribute field 0) of the Polygon features of a shapefile, in layer
// order; empty when it does not open.
std::vector<QString> polygonZoneNames(const QString &path);

}  // namespace orvo
