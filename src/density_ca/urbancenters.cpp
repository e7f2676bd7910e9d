#include "density_ca/urbancenters.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"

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

namespace {

// The runs of one block of rows and the points they hold.
struct BlockRuns {
  CenterPoints points;
  qint64 count = 0;
};

// Runs of the rows [top, top + rows) of a band read into values (row-major,
// width wide); false once they pass limit points.
template <typename T>
bool blockRuns(const T *values, qint64 top, qint64 rows, qint64 width, double threshold,
               qint64 limit, const GeoTransform &gt, BlockRuns &out) {
  for (qint64 r = 0; r < rows; ++r) {
    const T *row = values + r * width;
    for (qint64 c = 0; c < width; ++c) {
      const double v = double(row[c]);
      if (!(v >= threshold)) continue;
      const double w = v / threshold + 1.0;
      if (!(w >= 1.0)) continue;
      const double copies = std::ceil(w);
      if (copies > double(limit - out.count)) return false;
      addRun(out.points, cellToMap(gt, top + r, c), quint32(copies));
      out.count += qint64(copies);
    }
  }
  return true;
}

template <typename T>
LoadStatus readWeightedPoints(const QString &path, qint64 width, qint64 height, double threshold,
                              qint64 limit, const GeoTransform &gt, WeightedPoints &out) {
  // Blocks of about a quarter of a million cells.
  const qint64 blockRows = std::max<qint64>(1, (qint64(1) << 18) / std::max<qint64>(1, width));
  const qint64 blocks = (height + blockRows - 1) / blockRows;
  std::vector<BlockRuns> parts(static_cast<size_t>(blocks));
  std::atomic<qint64> total{0};
  std::atomic<bool> tooMany{false}, failed{false};
  forEachLineChunk(
      blocks, 0,
      [&] {
        GdalDatasetPtr ds = openRaster(path);
        GDALRasterBand *band = ds && ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
        return [&, ds = std::move(ds), band, values = std::vector<T>()](qint64 first,
                                                                         qint64 last) mutable {
          for (qint64 b = first; b < last; ++b) {
            if (tooMany || failed) return;
            if (!band) {
              failed = true;
              return;
            }
            const qint64 top = b * blockRows, rows = std::min(blockRows, height - top);
            values.resize(size_t(rows * width));
            const bool read = band->RasterIO(GF_Read, 0, int(top), int(width), int(rows),
                                             values.data(), int(width), int(rows),
                                             gdalTypeOf<T>(), 0, 0) == CE_None;
            band->FlushCache(false);  // the blocks just read are not needed again
            if (!read) {
              failed = true;
              return;
            }
            BlockRuns &part = parts[size_t(b)];
            if (!blockRuns(values.data(), top, rows, width, threshold, limit, gt, part) ||
                total.fetch_add(part.count) + part.count > limit) {
              tooMany = true;
              return;
            }
          }
        };
      },
      1);
  if (failed) return LoadStatus::ReadFailed;
  if (tooMany) {
    out.tooMany = true;
    return LoadStatus::Loaded;
  }
  size_t runs = 0;
  for (const BlockRuns &part : parts) runs += part.points.x.size();
  out.points.x.reserve(runs);
  out.points.y.reserve(runs);
  out.points.copies.reserve(runs);
  for (BlockRuns &part : parts) {
    auto append = [](auto &to, auto &from) {
      to.insert(to.end(), from.begin(), from.end());
      from = {};
    };
    append(out.points.x, part.points.x);
    append(out.points.y, part.points.y);
    append(out.points.copies, part.points.copies);
    out.count += part.count;
  }
  return LoadStatus::Loaded;
}

}  // namespace

LoadStatus loadWeightedPoints(const QString &path, double threshold, qint64 limit,
                              WeightedPoints &out, GeoTransform &gt) {
  out = {};
  GdalDatasetPtr ds;
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  const qint64 width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  const GDALDataType type =
      ds->GetRasterCount() > 0 ? ds->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
  ds.reset();
  LoadStatus status = LoadStatus::Loaded;
  if (type == GDT_Float32)
    status = readWeightedPoints<float>(path, width, height, threshold, limit, read, out);
  else if (type == GDT_Float64)
    status = readWeightedPoints<double>(path, width, height, threshold, limit, read, out);
  if (status != LoadStatus::Loaded) {
    out = {};
    return status;
  }
  gt = read;
  return status;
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

namespace {

// Mean of the window around cell in band (see loadCenterDensities); false
// when the window cannot be read.
template <typename T>
bool windowMean(GDALRasterBand *band, const QPoint &cell, int radius, double &mean) {
  const qint64 width = band->GetXSize(), height = band->GetYSize();
  const qint64 left = std::max<qint64>(0, qint64(cell.x()) - radius);
  const qint64 right = std::min<qint64>(width - 1, qint64(cell.x()) + radius);
  const qint64 top = std::max<qint64>(0, qint64(cell.y()) - radius);
  const qint64 bottom = std::min<qint64>(height - 1, qint64(cell.y()) + radius);
  double sum = 0.0;
  qint64 count = 0;
  if (left <= right && top <= bottom) {
    const qint64 w = right - left + 1, h = bottom - top + 1;
    if (!gridFitsInMemory(w, h, sizeof(T))) return false;
    std::vector<T> values(size_t(w * h));
    const bool read = band->RasterIO(GF_Read, int(left), int(top), int(w), int(h), values.data(),
                                     int(w), int(h), gdalTypeOf<T>(), 0, 0) == CE_None;
    band->FlushCache(false);
    if (!read) return false;
    for (qint64 c = 0; c < w; ++c)
      for (qint64 r = 0; r < h; ++r) {
        const double v = double(values[size_t(r * w + c)]);
        if (std::isnan(v) || v < 0.0) continue;
        sum += v;
        ++count;
      }
  }
  mean = sum / double(count);
  return true;
}

}  // namespace

LoadStatus loadCenterDensities(const QString &path, const QVector<QPointF> &centers, int radius,
                               QVector<double> &densities, GeoTransform &gt) {
  GdalDatasetPtr ds;
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  gt = read;
  QVector<double> means(centers.size(), 0.0);
  GDALRasterBand *band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
  const GDALDataType type = band ? band->GetRasterDataType() : GDT_Unknown;
  if (type == GDT_Float32 || type == GDT_Float64) {
    for (int i = 0; i < centers.size(); ++i) {
      const QPoint cell = mapToCell(read, centers[i].x(), centers[i].y());
      const bool ok = type == GDT_Float32 ? windowMean<float>(band, cell, radius, means[i])
                                          : windowMean<double>(band, cell, radius, means[i]);
      if (!ok) return LoadStatus::ReadFailed;
    }
  }
  densities = means;
  return LoadStatus::Loaded;
}

}  // namespace orvo::density
