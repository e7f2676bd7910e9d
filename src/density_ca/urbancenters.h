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

// The points of the weighted search.
struct WeightedPoints {
  CenterPoints points;
  qint64 count = 0;      // the points (copies) of all runs
  bool tooMany = false;  // more than the limit: points and count left empty
};

// Reads band 1 of the density raster at path and makes the points of the
// weighted search: a cell of density v at or above threshold weighs
// w = v / threshold + 1 and gives ceil(w) copies of its map point, rows from
// the top, columns from the left; every other cell (NaN too) gives none. The
// band is read twice in blocks of rows in its own type, the blocks shared
// among the threads (each with a handle of its own): once to count each
// block's runs, once to write them to their place, so no grid of the raster
// is held. A band neither Float32 nor Float64 gives no points. More than limit points give tooMany. gt receives the raster's
// geotransform (only when Loaded); out is emptied first.
LoadStatus loadWeightedPoints(const QString &path, double threshold, qint64 limit,
                              WeightedPoints &out, GeoTransform &gt);

enum class ClusterStatus { Clustered, BadCount, TooFewPoints, Failed, Cancelled };

// ALGLIB's k-means with the Euclidean distance, k restarts and no iteration
// limit, every copy a point (see weightedkmeans.h). k below 1 or fewer than k
// points give no centres; a negative termination type gives Failed, a stop
// asked by cancelled() (between passes and iterations) Cancelled.
ClusterStatus clusterCenters(const CenterPoints &points, int k, QVector<QPointF> &centers,
                             int *terminationType = nullptr,
                             const std::function<bool()> &cancelled = {});

// Mean of the values of band 1 of the density raster at path in the
// (2R+1)^2 window around each centre's cell (summed column by column, each
// from the top), leaving out cells outside the raster, values below 0 and
// NaN; an empty window gives NaN. Only the windows are read, in the band's own
// type. densities gets one value per centre, all 0 when the band is neither
// Float32 nor Float64; gt receives the raster's geotransform (the centres'
// cells are found with it). Unless Loaded, densities is left as it was.
LoadStatus loadCenterDensities(const QString &path, const QVector<QPointF> &centers, int radius,
                               QVector<double> &densities, GeoTransform &gt);

}  // namespace orvo::density
