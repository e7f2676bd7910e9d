#include "density_ca/urbancenters.h"

#include <climits>
#include <cmath>

#include <dataanalysis.h>

namespace orvo::density {

const double kCellOffset = double(std::sqrt(2.0f));

namespace {

int checkedCell(double v) {
  if (!std::isfinite(v) || v < double(INT_MIN) || v > double(INT_MAX)) return INT_MIN;
  return int(v);
}

void setPoint(CenterPoints &points, qint64 i, const QPointF &p) {
  points.xy[i][0] = p.x();
  points.xy[i][1] = p.y();
}

}  // namespace

QPointF cellToMap(const GeoTransform &gt, qint64 row, qint64 column) {
  const double s = kCellOffset;
  const double c = double(column), r = double(row);
  const double x = gt[0] + c * gt[1] + r * gt[2] + s * gt[1];
  const double y = gt[3] + c * gt[4] + r * gt[5] + s * gt[5];
  return QPointF(x, y);
}

QPoint mapToCell(const GeoTransform &gt, double x, double y) {
  const double s = kCellOffset;
  const double column = std::floor((x - s * gt[1] - gt[0]) / gt[1]);
  const double row = std::floor((y - s * gt[5] - gt[3]) / gt[5]);
  return QPoint(checkedCell(column), checkedCell(row));
}

CenterPoints urbanCellPoints(const Eigen::MatrixXd &state, const GeoTransform &gt) {
  qint64 n = 0;
  for (Eigen::Index i = 0, size = state.size(); i < size; ++i)
    if (state.data()[i] >= 1.0) ++n;
  CenterPoints points;
  points.xy.setlength(n, 2);
  qint64 next = 0;
  for (Eigen::Index r = 0; r < state.rows(); ++r)
    for (Eigen::Index c = 0; c < state.cols(); ++c)
      if (state(r, c) >= 1.0) setPoint(points, next++, cellToMap(gt, r, c));
  return points;
}

qint64 weightedPointCount(const Eigen::MatrixXd &weights, qint64 limit) {
  qint64 n = 0;
  for (Eigen::Index i = 0, size = weights.size(); i < size; ++i) {
    const double w = weights.data()[i];
    if (!(w >= 1.0)) continue;
    const double copies = std::ceil(w);
    if (copies > double(limit - n)) return -1;
    n += qint64(copies);
  }
  return n;
}

CenterPoints weightedCellPoints(const Eigen::MatrixXd &weights, const GeoTransform &gt) {
  const qint64 n = weightedPointCount(weights, LLONG_MAX);
  CenterPoints points;
  points.xy.setlength(n, 2);
  qint64 next = 0;
  for (Eigen::Index r = 0; r < weights.rows(); ++r)
    for (Eigen::Index c = 0; c < weights.cols(); ++c) {
      const double w = weights(r, c);
      if (!(w >= 1.0)) continue;
      const QPointF p = cellToMap(gt, r, c);
      for (qint64 copy = 0; double(copy) < w; ++copy) setPoint(points, next++, p);
    }
  return points;
}

ClusterStatus clusterCenters(CenterPoints &points, int k, QVector<QPointF> &centers,
                             int *terminationType) {
  centers.clear();
  if (k < 1) return ClusterStatus::BadCount;
  const qint64 n = points.count();
  if (n < k) return ClusterStatus::TooFewPoints;
  alglib::clusterizerstate state;
  alglib::clusterizercreate(state);
  alglib::clusterizersetpoints(state, points.xy, n, 2, 2);
  points.xy.setlength(0, 2);
  alglib::clusterizersetkmeanslimits(state, k, 0);
  alglib::kmeansreport report;
  alglib::clusterizerrunkmeans(state, k, report);
  if (terminationType) *terminationType = int(report.terminationtype);
  if (report.terminationtype <= 0) return ClusterStatus::Failed;
  const qint64 found = qint64(report.k);
  for (qint64 i = 0; i < found; ++i) centers.append(QPointF(report.c[i][0], report.c[i][1]));
  return ClusterStatus::Clustered;
}

QVector<double> centerDensities(const std::vector<double> &values, int width, int height,
                                const GeoTransform &gt, const QVector<QPointF> &centers,
                                int radius) {
  QVector<double> densities(centers.size(), 0.0);
  if (values.size() != size_t(width) * size_t(height)) return densities;
  for (int i = 0; i < centers.size(); ++i) {
    const QPoint cell = mapToCell(gt, centers[i].x(), centers[i].y());
    double sum = 0.0;
    qint64 count = 0;
    for (qint64 dc = -radius; dc <= radius; ++dc) {
      const qint64 c = qint64(cell.x()) + dc;
      if (c < 0 || c >= width) continue;
      for (qint64 dr = -radius; dr <= radius; ++dr) {
        const qint64 r = qint64(cell.y()) + dr;
        if (r < 0 || r >= height) continue;
        const double v = values[size_t(r) * size_t(width) + size_t(c)];
        if (std::isnan(v) || v < 0.0) continue;
        sum += v;
        ++count;
      }
    }
    densities[i] = sum / double(count);
  }
  return densities;
}

}  // namespace orvo::density
