/*
 * Turns density rasters into points for the urban-centre step and reads densities back around the
 * centres found. cellToMap and mapToCell convert between cells and map coordinates with the same
 * kCellOffset shift. urbanCellPoints and loadWeightedPoints collect points as runs of identical
 * copies, clusterCenters passes them to weightedKMeans, and loadCenterDensities maps each centre
 * back to a cell and averages the window around it. loadWeightedPoints reads the raster twice in
 * parallel row blocks: first to count the runs and check the limit, then to fill them in place.
 */
#include "density_ca/urbancenters.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"

namespace orvo::density {

// The square root is taken in single precision and then widened, so the offset is the float value
// of the square root of 2, not the double one.
const double kCellOffset = double(std::sqrt(2.0f));

namespace {

// Non-finite or out-of-range values become INT_MIN. In windowMean such a cell gives an empty
// window, because the 64-bit bounds do not overflow, and so a NaN mean.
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
  // The shift uses only the pixel size terms gt[1] and gt[5], not the rotation terms. Example: gt
  // = (100, 10, 0, 500, 0, -10) at row 2, column 3 gives x = 130 + 10s ≈ 144.14 and y = 480 - 10s
  // ≈ 465.86.
  const double x = gt[0] + c * gt[1] + r * gt[2] + s * gt[1];
  const double y = gt[3] + c * gt[4] + r * gt[5] + s * gt[5];
  return QPointF(x, y);
}

QPoint mapToCell(const GeoTransform &gt, double x, double y) {
  const double s = kCellOffset;
  // With gt[2] = gt[4] = 0 this undoes cellToMap up to rounding: x = 144.14 gives (144.14 - 14.14
  // - 100) / 10 = 3, and y = 465.86 gives row 2.
  const double column = std::floor((x - s * gt[1] - gt[0]) / gt[1]);
  const double row = std::floor((y - s * gt[5] - gt[3]) / gt[5]);
  return QPoint(checkedCell(column), checkedCell(row));
}

CenterPoints urbanCellPoints(const Eigen::MatrixXd &state, const GeoTransform &gt) {
  CenterPoints points;
  // Cells are taken row by row; each cell of state 1 or more is one run of one copy, and NaN
  // states fail the comparison.
  for (Eigen::Index r = 0; r < state.rows(); ++r)
    for (Eigen::Index c = 0; c < state.cols(); ++c)
      if (state(r, c) >= 1.0) addRun(points, cellToMap(gt, r, c), 1);
  return points;
}

namespace {

// Calls visit(row, column, copies) for each cell of the rows [0, rows) of
// values (row-major, width wide) whose density gives it copies, in row order;
// stops, returning false, when visit does.
template <typename T, typename Visit>
bool forWeightedCells(const T *values, qint64 rows, qint64 width, double threshold, Visit visit) {
  for (qint64 r = 0; r < rows; ++r) {
    const T *row = values + r * width;
    for (qint64 c = 0; c < width; ++c) {
      const double v = double(row[c]);
      // The negated test also drops NaN densities.
      if (!(v >= threshold)) continue;
      // A cell gets ceil(v / threshold + 1) copies: with threshold 10, v = 10 gives 2 and v = 25
      // gives 4.
      const double w = v / threshold + 1.0;
      // This can only drop a cell when threshold is 0 or below; for example, v = 0 with threshold
      // 0 gives NaN.
      if (!(w >= 1.0)) continue;
      if (!visit(r, c, std::ceil(w))) return false;
    }
  }
  return true;
}

// Reads band 1 of the raster at path in blocks of blockRows rows in type T,
// the blocks shared among the threads, each with a handle of its own, and
// calls visit(block, top, rows, values) for each (values row-major); once
// visit returns false no further block is read. False when a block could not
// be read.
template <typename T, typename Visit>
bool readRowBlocks(const QString &path, qint64 width, qint64 height, qint64 blockRows,
                   Visit visit) {
  // Rounded-up division, so the last block may be shorter; its row count is taken per block below.
  const qint64 blocks = (height + blockRows - 1) / blockRows;
  std::atomic<bool> failed{false}, ended{false};
  forEachLineChunk(
      blocks, 0,
      [&] {
        GdalDatasetPtr ds = openRaster(path);
        GDALRasterBand *band = ds && ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
        return [&, ds = std::move(ds), band, values = std::vector<T>()](qint64 first,
                                                                         qint64 last) mutable {
          // failed and ended are checked before each block, so other workers stop at their next
          // block, while a block already being read is finished.
          for (qint64 b = first; b < last && !failed && !ended; ++b) {
            const qint64 top = b * blockRows, rows = std::min(blockRows, height - top);
            values.resize(size_t(rows * width));
            const bool read = band && band->RasterIO(GF_Read, 0, int(top), int(width), int(rows),
                                                     values.data(), int(width), int(rows),
                                                     gdalTypeOf<T>(), 0, 0) == CE_None;
            if (band) band->FlushCache(false);  // the blocks just read are not needed again
            if (!read)
              failed = true;
            else if (!visit(b, top, rows, values.data()))
              ended = true;
          }
        };
      },
      1);
  return !failed;
}

// Two readings: the first counts each block's runs (and the points against
// the limit), the second writes them straight to their place in the runs,
// which are then first touched by the threads that fill them.
template <typename T>
LoadStatus readWeightedPoints(const QString &path, qint64 width, qint64 height, double threshold,
                              qint64 limit, const GeoTransform &gt, WeightedPoints &out) {
  // Blocks of about 64 thousand cells.
  const qint64 blockRows = std::max<qint64>(1, (qint64(1) << 16) / std::max<qint64>(1, width));
  // Example: width 1000 gives 65 rows per block, so a raster 1000 rows high has 16 blocks, the
  // last one of 25 rows.
  const qint64 blocks = (height + blockRows - 1) / blockRows;
  // firstRun[b + 1] first holds block b's run count. The prefix sum below turns firstRun[b] into
  // block b's first index: counts 3, 0, 2 become 0, 3, 3, 5.
  std::vector<qint64> firstRun(size_t(blocks) + 1, 0);
  std::atomic<qint64> total{0};
  std::atomic<bool> tooMany{false};
  bool read = readRowBlocks<T>(path, width, height, blockRows,
                               [&](qint64 b, qint64, qint64 rows, const T *values) {
    qint64 runs = 0, points = 0;
    const bool fits = forWeightedCells(values, rows, width, threshold,
                                       [&](qint64, qint64, double copies) {
      // A block stops as soon as its own points would go past the limit.
      if (copies > double(limit - points)) return false;
      ++runs;
      points += qint64(copies);
      return true;
    });
    firstRun[size_t(b) + 1] = runs;
    // fetch_add returns the total before this block, so the test covers every block counted so
    // far: limit 100, an earlier total of 70 and 40 new points give 110, which is too many.
    if (fits && total.fetch_add(points) + points <= limit) return true;
    tooMany = true;
    return false;
  });
  if (!read) return LoadStatus::ReadFailed;
  // Too many points is reported as Loaded with tooMany set and no points.
  if (tooMany) {
    out.tooMany = true;
    return LoadStatus::Loaded;
  }
  for (qint64 b = 0; b < blocks; ++b) firstRun[size_t(b) + 1] += firstRun[size_t(b)];
  const size_t runs = size_t(firstRun.back());
  CenterPoints &p = out.points;
  p.x.resize(runs);
  p.y.resize(runs);
  p.copies.resize(runs);
  // A block that no longer gives the runs counted (the file changed in
  // between) ends the reading.
  std::atomic<bool> changed{false};
  read = readRowBlocks<T>(path, width, height, blockRows,
                          [&](qint64 b, qint64 top, qint64 rows, const T *values) {
    // Each block writes only its own slice from firstRun[b] to firstRun[b + 1], so no two workers
    // write the same index.
    size_t i = size_t(firstRun[size_t(b)]);
    const size_t end = size_t(firstRun[size_t(b) + 1]);
    const bool fits = forWeightedCells(values, rows, width, threshold,
                                       [&](qint64 r, qint64 c, double copies) {
      // More runs than counted, or a count the first reading refused, means the file changed;
      // fewer runs is caught after the walk.
      if (i == end || copies > double(limit)) return false;
      const QPointF point = cellToMap(gt, top + r, c);
      p.x[i] = point.x();
      p.y[i] = point.y();
      p.copies[i] = quint32(copies);
      ++i;
      return true;
    });
    if (fits && i == end) return true;
    changed = true;
    return false;
  });
  if (!read || changed) return LoadStatus::ReadFailed;
  // count is the sum of copies over all runs, not the number of runs.
  out.count = total;
  return LoadStatus::Loaded;
}

}  // namespace

LoadStatus loadWeightedPoints(const QString &path, double threshold, qint64 limit,
                              WeightedPoints &out, GeoTransform &gt) {
  // out is cleared first so that every failure leaves it empty; gt is written only on success.
  out = {};
  GdalDatasetPtr ds;
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  const qint64 width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  const GDALDataType type =
      ds->GetRasterCount() > 0 ? ds->GetRasterBand(1)->GetRasterDataType() : GDT_Unknown;
  ds.reset();
  // A band type other than Float32 or Float64 loads no points but still returns Loaded with the
  // transform.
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
  // Every result other than Clustered leaves centers empty, and terminationType is only written
  // when the run was not cancelled.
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
  // The window is clipped to the raster: radius 1 at cell (0, 0) reads columns 0 to 1 of rows 0 to
  // 1, which is 4 cells.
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
    // Values are summed column by column and NaN or negative values are skipped; with no value
    // left, the mean is 0 / 0, which is NaN.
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
  // The transform is returned even when a later window read fails.
  gt = read;
  QVector<double> means(centers.size(), 0.0);
  GDALRasterBand *band = ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
  const GDALDataType type = band ? band->GetRasterDataType() : GDT_Unknown;
  // With no band, or a band type other than Float32 or Float64, every density stays 0 and the
  // result is still Loaded.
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
