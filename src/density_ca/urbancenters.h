#pragma once
// Urban-centre search of the density CA worker: cells become map points,
// points are grouped by k-means, and each centre gets the mean density of the
// window around its cell.

#include <Eigen/Dense>
#include <QPoint>
#include <QPointF>
#include <QString>
#include <QVector>
#include <functional>
#include <vector>

#include "density_ca/densitycarasters.h"
#include "density_ca/weightedkmeans.h"

namespace orvo::density {

// A cell's map point is its upper-left corner moved by this many pixel widths
// and heights: the square root of 2 in single precision, widened.
extern const double kCellOffset;

// Most points the weighted search hands to the clustering: every copy of a
// cell is one step of its running sums.
constexpr qint64 kMaxCenterPoints = 20000000;

// Map point of cell (row, column).
QPointF cellToMap(const GeoTransform &gt, qint64 row, qint64 column);
// Cell of a map point: x = column, y = row. A coordinate that is not a finite
// number in int range becomes INT_MIN (a cell outside every grid).
QPoint mapToCell(const GeoTransform &gt, double x, double y);

// Points of the clustering: one run per cell, its map point given as many
// times as the cell counts.
using CenterPoints = PointRuns;

// One point (one copy) for each cell whose state is 1 or more, rows from the top.
CenterPoints urbanCellPoints(const Eigen::MatrixXd &state, const GeoTransform &gt);

// Number of points the weights give: ceil(w) for every cell of weight w of 1
// or more. Stops counting and returns -1 once the count passes limit.
qint64 weightedPointCount(const Eigen::MatrixXd &weights, qint64 limit);
// The map point of each cell of weight w of 1 or more, ceil(w) times, rows
// from the top. Call it only after weightedPointCount has found the number
// acceptable.
CenterPoints weightedCellPoints(const Eigen::MatrixXd &weights, const GeoTransform &gt);

enum class ClusterStatus { Clustered, BadCount, TooFewPoints, Failed, Cancelled };

// ALGLIB's k-means with the Euclidean distance, k restarts and no iteration
// limit, every copy a point (see weightedkmeans.h). k below 1 or fewer than k
// points give no centres; a negative termination type gives Failed, a stop
// asked by cancelled() (between passes and iterations) Cancelled.
ClusterStatus clusterCenters(const CenterPoints &points, int k, QVector<QPointF> &centers,
                             int *terminationType = nullptr,
                             const std::function<bool()> &cancelled = {});

// Mean of the values of width x height row-major cells (-dc outer, dr inner)
// in the (2R+1)^2 window around each centre's cell, leaving out cells outside
// the raster, values below 0 and NaN. An empty window gives NaN.
QVector<double> centerDensities(const std::vector<double> &values, int width, int height,
                                const GeoTransform &gt, const QVector<QPointF> &centers,
                                int radius);

}  // namespace orvo::density
