#include "density_ca/urbancenters.h"

#include <climits>
#include <cmath>

namespace orvo::density {

const double kCellOffset = double(std::sqrt(2.0f));

namespace {

int checkedCell(double v) {
  if (!std::isfinite(v) || v < double(INT_MIN) || v > double(INT_MAX)) return INT_MIN;
  return int(v);
}

void addRun(CenterPoints &points, const QPointF &p, quint32 copies) {
  points.x.push_back(p.x());
  points.y.push_back(p.y());
  points.copies.push_back(copies);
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
  CenterPoints points;
  for (Eigen::Index r = 0; r < state.rows(); ++r)
    for (Eigen::Index c = 0; c < state.cols(); ++c)
      if (state(r, c) >= 1.0) addRun(points, cellToMap(gt, r, c), 1);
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
  CenterPoints points;
  for (Eigen::Index r = 0; r < weights.rows(); ++r)
    for (Eigen::Index c = 0; c < weights.cols(); ++c) {
      const double w = weights(r, c);
      if (!(w >= 1.0)) continue;
      addRun(points, cellToMap(gt, r, c), quint32(std::ceil(w)));
    }
  return points;
}

ClusterStatus clusterCenters(const CenterPoints &points, int k, QVector<QPointF> &centers,
                             int *terminationType, const std::function<bool()> &cancelled) {
  centers.clear();
  if (k < 1) return ClusterStatus::BadCount;
  if (points.points() < k) return ClusterStatus::TooFewPoints;
  const WeightedKMeansResult result = weightedKMeans(points, k, k, cancelled);
  if (result.cancelled) return ClusterStatus::Cancelled;
  if (terminationType) *terminationType = result.terminationType;
  if (result.terminationType <= 0) return ClusterStatus::Failed;
  for (size_t i = 0; i < result.x.size(); ++i) centers.append(QPointF(result.x[i], result.y[i]));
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
