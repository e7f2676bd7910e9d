/*
 * Measures how a simulated density grid agrees with a benchmark, both over single cells and over
 * zones. readZones opens the polygon file through forEachZoneFeature, maps each exterior-ring
 * vertex to a grid cell through the geotransform and fills the ring with appendRingCells, clipped
 * to the grid. The result is names and cell lists that share one index. zoneSums then totals each
 * zone, and zoneMeasures turns the totals into MSE, RMSE, MAE, MAPE and SMAPE. The matrices are
 * indexed (x, y), so a matrix row is a grid column.
 */
#include "accuracy/densityaccuracy.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include <ogrsf_frmts.h>

#include "common/gdalutil.h"

namespace orvo {

// Lets a caller fill all five measures with NaN when no comparison can be made.
DensityMeasures DensityMeasures::notANumber() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  return {nan, nan, nan, nan, nan};
}

DensityMeasures wholeGridMeasures(const Eigen::MatrixXd &benchmark,
                                  const Eigen::MatrixXd &simulated) {
  double squared = 0, absolute = 0, relative = 0, symmetric = 0;
  std::int64_t n = 0;
  const Eigen::Index width = benchmark.rows(), height = benchmark.cols();
  for (Eigen::Index x = 0; x < width; ++x)
    for (Eigen::Index y = 0; y < height; ++y) {
      const double r = benchmark(x, y);
      // Only cells with a positive benchmark count; zero, negative and NaN benchmark cells are
      // skipped, so n counts the cells that took part.
      if (!(r > 0)) continue;
      const double s = simulated(x, y);
      squared += (s - r) * (s - r);
      absolute += std::fabs(s - r);
      relative += std::fabs((s - r) / r);
      // SMAPE per cell: a benchmark of 4 against a simulated 6 adds 2 * 2 / 10 = 0.4, and the mean
      // is scaled to percent below.
      symmetric += 2 * std::fabs(s - r) / (std::fabs(r) + std::fabs(s));
      ++n;
    }
  DensityMeasures m;
  m.mape = relative / double(n) * 100;
  m.mae = absolute / double(n);
  m.mse = squared / double(n);
  m.rmse = std::sqrt(m.mse);
  m.smape = symmetric / double(n) * 100;
  return m;
}

void zoneSums(const Eigen::MatrixXd &benchmark, const Eigen::MatrixXd &simulated,
              const std::vector<std::vector<QPoint>> &zones, std::vector<double> &benchmarkSums,
              std::vector<double> &simulatedSums) {
  // assign resets both vectors to one zero entry per zone, discarding what the caller passed in.
  benchmarkSums.assign(zones.size(), 0.0);
  simulatedSums.assign(zones.size(), 0.0);
  const Eigen::Index width = benchmark.rows(), height = benchmark.cols();
  for (size_t z = 0; z < zones.size(); ++z)
    for (const QPoint &cell : zones[z]) {
      // Cells outside the matrices are skipped, so a zone that runs past the grid adds only its
      // inside cells.
      if (cell.x() < 0 || cell.x() >= width || cell.y() < 0 || cell.y() >= height) continue;
      const double r = benchmark(cell.x(), cell.y());
      // A cell with no positive benchmark is left out of both sums, keeping the two totals of a
      // zone over the same cells.
      if (!(r > 0)) continue;
      benchmarkSums[z] += r;
      simulatedSums[z] += simulated(cell.x(), cell.y());
    }
}

DensityMeasures zoneMeasures(const std::vector<double> &benchmarkSums,
                             const std::vector<double> &simulatedSums) {
  double squared = 0, absolute = 0, relative = 0, symmetric = 0;
  // Only zones present in both vectors are compared; any extra entries of the longer vector are
  // ignored.
  const size_t zones = std::min(benchmarkSums.size(), simulatedSums.size());
  for (size_t z = 0; z < zones; ++z) {
    const double b = benchmarkSums[z], s = simulatedSums[z];
    squared += (s - b) * (s - b);
    absolute += std::fabs(s - b);
    relative += std::fabs(s - b) / std::fabs(b);
    // Dividing by the mean of the two absolute totals is the same as 2|s - b| / (|s| + |b|), the
    // cell formula above.
    symmetric += std::fabs(s - b) / ((std::fabs(s) + std::fabs(b)) / 2);
  }
  const double count = double(zones);
  DensityMeasures m;
  m.mse = squared / count;
  m.rmse = std::sqrt(m.mse);
  m.mae = absolute / count;
  m.mape = relative / count * 100;
  m.smape = symmetric / count * 100;
  return m;
}

namespace {

// One non-horizontal edge, oriented upwards in y (lower point a, upper point b)
// as the winding test orients it; dir is +1 when the ring runs from a to b.
struct Edge {
  // Lower endpoint (xa, ya) and upper endpoint (xb, yb) in cell coordinates.
  double xa, ya, xb, yb;
  int dir;
};

struct Crossing {
  // First column from which this edge's winding contribution counts on the current row, already
  // clamped to the clip's left edge.
  std::int64_t column;
  int dir;
};

}  // namespace

// Appends the cells inside the ring by non-zero winding, visiting only rows and columns inside
// both the ring's box and the clip. A cell (x, y) is inside when the point (x, y) lies inside the
// ring, with edges counting on the half-open rows ya <= y < yb. For example, the corners (0,0),
// (4,0), (4,3), (0,3) give rows 0 to 2 and columns 0 to 3, 12 cells. New cells go after any
// already in cells, grouped by column.
void appendRingCells(const QPolygon &ring, const QRect &clip, std::vector<QPoint> &cells) {
  if (ring.isEmpty()) return;
  const QRect box = ring.boundingRect();
  const std::int64_t left = std::max(box.left(), clip.left());
  const std::int64_t right = std::min(box.right(), clip.right());
  const std::int64_t top = std::max(box.top(), clip.top());
  const std::int64_t bottom = std::min(box.bottom(), clip.bottom());
  // Returns before any work when the ring lies wholly outside the clip.
  if (left > right || top > bottom) return;

  // The edges of the ring, closed back to its first point.
  std::vector<Edge> edges;
  auto addEdge = [&](const QPoint &p1, const QPoint &p2) {
    if (p1.y() == p2.y()) return;  // horizontal edges never cross a row
    if (p2.y() > p1.y())
      edges.push_back({double(p1.x()), double(p1.y()), double(p2.x()), double(p2.y()), 1});
    else
      edges.push_back({double(p2.x()), double(p2.y()), double(p1.x()), double(p1.y()), -1});
  };
  for (int i = 1; i < ring.size(); ++i) addEdge(ring[i - 1], ring[i]);
  // A ring given already closed does not gain a second zero-length closing edge.
  if (ring.last() != ring.first()) addEdge(ring.last(), ring.first());
  // Sorted by lower y so that each row activates edges by advancing a single index.
  std::sort(edges.begin(), edges.end(), [](const Edge &a, const Edge &b) { return a.ya < b.ya; });

  // Row by row: an edge is active on the rows ya <= y < yb. Its crossing x is
  // computed with the same expression as the point test, and it counts for
  // every column >= x, i.e. from ceil(x) on. Runs of non-zero winding are the
  // row's spans.
  struct Span {
    std::int64_t row, first, last;
  };
  std::vector<Span> spans;
  std::vector<const Edge *> active;
  std::vector<Crossing> crossings;
  size_t next = 0;
  for (std::int64_t y = top; y <= bottom; ++y) {
    // Edges whose ya has been reached join the active list, and edges with yb <= y leave it, so
    // each row sees exactly the edges spanning it.
    const double yy = double(y);
    while (next < edges.size() && edges[next].ya <= yy) active.push_back(&edges[next++]);
    active.erase(std::remove_if(active.begin(), active.end(),
                                [yy](const Edge *e) { return !(yy < e->yb); }),
                 active.end());
    crossings.clear();
    for (const Edge *e : active) {
      // For the square example, the edge from (4,0) up to (4,3) crosses every active row at x = 4
      // with dir +1, and the closing edge crosses at x = 0 with dir -1.
      const double x = e->xa + ((e->xb - e->xa) / (e->yb - e->ya)) * (yy - e->ya);
      const double from = std::ceil(x);
      if (from > double(right)) continue;
      // Crossings left of the clip are moved to its left column so their winding still applies
      // there; crossings right of it are dropped, since they only affect columns beyond the clip.
      crossings.push_back({from < double(left) ? left : std::int64_t(from), e->dir});
    }
    std::sort(crossings.begin(), crossings.end(),
              [](const Crossing &a, const Crossing &b) { return a.column < b.column; });
    int winding = 0;
    // Crossings at one column are summed before the span test, so two edges meeting at a vertex
    // change the winding once; a span runs up to the column before the next crossing, or to the
    // clip's right edge.
    for (size_t i = 0; i < crossings.size();) {
      const std::int64_t column = crossings[i].column;
      while (i < crossings.size() && crossings[i].column == column) winding += crossings[i++].dir;
      const std::int64_t end = i < crossings.size() ? crossings[i].column : right + 1;
      if (winding != 0 && end > column) spans.push_back({y, column, end - 1});
    }
  }

  // Column by column, rows ascending inside each column: a counting sort of
  // the spans' cells by column (spans are already in row order).
  std::vector<std::int64_t> offset(size_t(right - left + 2), 0);
  // offset[x - left + 1] counts the cells of column x, and after the prefix sums offset[x - left]
  // is where column x starts.
  for (const Span &s : spans)
    for (std::int64_t x = s.first; x <= s.last; ++x) ++offset[size_t(x - left + 1)];
  for (size_t i = 1; i < offset.size(); ++i) offset[i] += offset[i - 1];
  const size_t base = cells.size();
  // The whole run of new cells is sized at once from the final total in offset.back().
  cells.resize(base + size_t(offset.back()));
  // Each cell goes to its column's next free slot; spans were made row by row, so rows ascend
  // inside each column.
  for (const Span &s : spans)
    for (std::int64_t x = s.first; x <= s.last; ++x)
      cells[base + size_t(offset[size_t(x - left)]++)] = QPoint(int(x), int(s.row));
}

// Only the origin and pixel-size terms gt[0], gt[1], gt[3] and gt[5] are used: with gt[0] = 1000,
// gt[1] = 30 and X = 1075, the column is floor(2.5) = 2.
bool cellOfPoint(double X, double Y, const std::array<double, 6> &gt, QPoint &cell) {
  return cellOfCoordinates((X - gt[0]) / gt[1], (Y - gt[3]) / gt[5], cell);
}

bool cellOfCoordinates(double column, double row, QPoint &cell) {
  column = std::floor(column);
  row = std::floor(row);
  // Cell indices stay well inside int so that ring arithmetic cannot overflow.
  const double limit = double(1 << 30);
  // Rejects NaN, infinities and any index whose magnitude exceeds 2^30.
  if (!std::isfinite(column) || !std::isfinite(row) || std::fabs(column) > limit ||
      std::fabs(row) > limit)
    return false;
  cell = QPoint(int(column), int(row));
  return true;
}

bool forEachZoneFeature(const QString &path, int field,
                        const std::function<void(const QString &, const OGRGeometry &)> &visit,
                        const char *shapeEncoding) {
  // Returns false only when the file cannot be opened; a file without a first layer visits nothing
  // and still returns true.
  GdalDatasetPtr ds = openVector(path, false, shapeEncoding);
  if (!ds) return false;
  OGRLayer *layer = ds->GetLayer(0);
  if (!layer) return true;
  layer->ResetReading();
  for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
    const OGRGeometry *g = f->GetGeometryRef();
    // Features without a geometry are skipped, so visit calls need not match the feature count.
    if (!g) continue;
    visit(featureFieldText(*f, field), *g);
  }
  return true;
}

namespace {

// Appends the cells of a polygon's exterior ring; an empty polygon or a ring
// with a vertex that maps to no cell adds none.
void appendExteriorRing(const OGRPolygon &polygon, const VertexCell &toCell, const QRect &clip,
                        std::vector<QPoint> &cells) {
  // Holes are not read, so cells inside an interior ring still belong to the zone.
  const OGRLinearRing *ring = polygon.getExteriorRing();
  if (!ring || ring->IsEmpty()) return;
  QPolygon points;
  points.reserve(ring->getNumPoints());
  for (int i = 0; i < ring->getNumPoints(); ++i) {
    QPoint cell;
    // One vertex that cannot be mapped drops the whole ring, and no partial polygon is filled.
    if (!toCell(ring->getX(i), ring->getY(i), cell)) return;
    points << cell;
  }
  appendRingCells(points, clip, cells);
}

}  // namespace

QString featureFieldText(const OGRFeature &feature, int fieldIndex) {
  // An index outside the feature's fields yields an empty string, and the value is decoded with
  // the local 8-bit codec.
  if (fieldIndex < 0 || fieldIndex >= feature.GetFieldCount()) return QString();
  return QString::fromLocal8Bit(feature.GetFieldAsString(fieldIndex));
}

bool appendZoneCells(const OGRGeometry &g, const VertexCell &toCell, const QRect &clip,
                     std::vector<QPoint> &cells) {
  const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
  // Polygons and multipolygons are filled; any other geometry returns false so that the caller can
  // skip it.
  if (type == wkbPolygon) {
    appendExteriorRing(*g.toPolygon(), toCell, clip, cells);
    return true;
  }
  if (type != wkbMultiPolygon) return false;
  // The cells of all parts go into one list, each part grouped by column on its own.
  for (const OGRPolygon *part : *g.toMultiPolygon())
    if (part) appendExteriorRing(*part, toCell, clip, cells);
  return true;
}

bool readZones(const QString &path, const std::array<double, 6> &gt, int gridWidth,
               int gridHeight, Zones &zones, const ZoneNameRule &rule) {
  // zones is cleared first, so a call that fails to open the file leaves it empty.
  zones = Zones();
  const QRect clip(0, 0, gridWidth, gridHeight);
  const VertexCell toCell = [&gt](double X, double Y, QPoint &cell) {
    return cellOfPoint(X, Y, gt, cell);
  };
  return forEachZoneFeature(
      path, rule.fieldIndex,
      [&](const QString &name, const OGRGeometry &g) {
        std::vector<QPoint> cells;
        // Only features of other geometry types are dropped; a polygon whose ring could not be
        // mapped still adds its name, with an empty cell list.
        if (!appendZoneCells(g, toCell, clip, cells)) return;
        zones.names.push_back(name);
        zones.cells.push_back(std::move(cells));
      },
      rule.shapeEncoding);
}

std::vector<QString> polygonZoneNames(const QString &path) {
  std::vector<QString> names;
  // Names come from field 0 and only plain polygons count, so a file holding multipolygons gives
  // fewer names than readZones gives zones.
  forEachZoneFeature(path, 0, [&](const QString &name, const OGRGeometry &g) {
    if (wkbFlatten(g.getGeometryType()) == wkbPolygon) names.push_back(name);
  });
  return names;
}

}  // namespace orvo
