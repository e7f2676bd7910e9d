// Zones of a density model as raster cells: the vertex rule, feature kinds,
// cells outside the grid (dropped), and agreement with testing every cell of
// each bounding rectangle.
#include <QPolygon>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "parameters/modelparas.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

using Cells = QVector<QPoint>;
using Ring = QVector<QPointF>;  // map coordinates

// A 10 x 10 grid with origin (0, 100) and 10 x -10 cells.
const std::array<double, 6> kTransform{{0.0, 10.0, 0.0, 100.0, 0.0, -10.0}};

// Turns a map point into a cell index minus one on each axis, because one cell size is subtracted
// beyond the origin. For (25, 75): x is floor((25 - 0 - 10) / 10) = floor(1.5) = 1, and y is
// floor((75 - 100 + 10) / -10) = floor(1.5) = 1. That gives (1, 1), not the cell (2, 2) that holds
// the point.
QPoint vertexCell(const QPointF &p) {
  return QPoint(int(std::floor((p.x() - kTransform[0] - kTransform[1]) / kTransform[1])),
                int(std::floor((p.y() - kTransform[3] - kTransform[5]) / kTransform[5])));
}

// Every point of the ring's bounding rectangle, columns outer, tested alone;
// only the points of the 10 x 10 grid are kept.
void appendPerCell(const Ring &ring, Cells &cells) {
  // Vertices are converted first and the test runs in integer cell space. Clipping the bounding
  // rectangle to QRect(0, 0, 10, 10) (right and bottom 9) keeps only grid cells. Columns are outer
  // so the order matches readZonePolygons.
  QPolygon poly;
  for (const QPointF &p : ring) poly << vertexCell(p);
  const QRect box = poly.boundingRect() & QRect(0, 0, 10, 10);
  for (int x = box.left(); x <= box.right(); ++x)
    for (int y = box.top(); y <= box.bottom(); ++y)
      if (poly.containsPoint(QPoint(x, y), Qt::WindingFill)) cells << QPoint(x, y);
}

// 17 significant digits let each double round-trip exactly. The first point is repeated to close
// the ring as GeoJSON requires.
QString ringJson(const Ring &ring) {
  QStringList points;
  for (const QPointF &p : ring) points << QStringLiteral("[%1,%2]").arg(p.x(), 0, 'g', 17).arg(p.y(), 0, 'g', 17);
  points << points.first();
  return "[" + points.join(",") + "]";
}

// id and name become properties; field index 0 selects id and 1 selects name in these tests.
struct Feature {
  QString id;
  QString name;
  QString geometry;  // GeoJSON geometry object, or "null"
};

QByteArray featureCollection(const QVector<Feature> &features) {
  QStringList out;
  for (const Feature &f : features)
    out << QStringLiteral(R"({"type":"Feature","properties":{"id":"%1","name":"%2"},"geometry":%3})")
               .arg(f.id, f.name, f.geometry);
  return QStringLiteral(R"({"type":"FeatureCollection","features":[%1]})").arg(out.join(",")).toUtf8();
}

// The first ring is the outer boundary and any further rings are holes.
QString polygon(const QVector<Ring> &rings) {
  QStringList parts;
  for (const Ring &r : rings) parts << ringJson(r);
  return QStringLiteral(R"({"type":"Polygon","coordinates":[%1]})").arg(parts.join(","));
}

// Each ring becomes its own polygon with no holes.
QString multiPolygon(const QVector<Ring> &polygons) {
  QStringList parts;
  for (const Ring &r : polygons) parts << "[" + ringJson(r) + "]";
  return QStringLiteral(R"({"type":"MultiPolygon","coordinates":[%1]})").arg(parts.join(","));
}

// Corners in order from (x0, y0). With y0 > y1, (x0, y0) is the top-left corner in map terms.
Ring box(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

}  // namespace

class TestZonePolygons : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString grid;

  // initialFile supplies the grid that maps coordinates to cells. zoneFieldIndex picks the
  // property written to values.
  densityModelParas model(const QString &zones, int field = 1) {
    densityModelParas d;
    d.initialFile = grid;
    d.zoneFile = zones;
    d.zoneFieldIndex = field;
    return d;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    RasterLayout layout;
    layout.width = 10;
    layout.height = 10;
    layout.type = GDT_Float32;
    layout.geoTransform = kTransform;
    grid = orvo::test::makeRaster(dir.filePath("grid.tif"), layout);
    QVERIFY(!grid.isEmpty());
  }

  void vertexGoesOneCellLeftAndUp() {
    // (25, 75) lies in column 2, row 2, and becomes the point (1, 1).
    const Ring square = box(25, 75, 65, 35);
    QCOMPARE(vertexCell(square[0]), QPoint(1, 1));
    const QString path = orvo::test::writeText(
        dir.filePath("square.geojson"), featureCollection({{"1", "sq", polygon({square})}}));
    Cells expected;
    appendPerCell(square, expected);
    QVector<QVector<QPoint>> cells;
    QVector<QString> values;
    model(path).readZonePolygons(cells, values);
    QCOMPARE(values, QVector<QString>{"sq"});
    QCOMPARE(cells.size(), 1);
    QCOMPARE(cells[0].first(), QPoint(1, 1));
    // For this square, readZonePolygons agrees with the per-cell test.
    QCOMPARE(cells[0], expected);
    // Column by column: the integer square from (1, 1) to (5, 5) without its
    // right column and bottom row.
    Cells literal;
    for (int x = 1; x <= 4; ++x)
      for (int y = 1; y <= 4; ++y) literal << QPoint(x, y);
    QCOMPARE(cells[0], literal);
  }

  // The line, the null geometry and the point give no zone. The four polygonal features keep their
  // file order in values.
  void featureKinds() {
    const Ring a = box(5, 95, 35, 65), b = box(65, 35, 95, 5);
    const Ring outer = box(5, 95, 95, 5), hole = box(35, 65, 65, 35);
    const Ring outside = box(-45, 95, -5, 65);  // left of the grid
    // Its vertex at 1e12 makes this triangle cover much of the grid, yet `near` expects only the
    // cells of `a`, so this part contributes none.
    const Ring far = {{5, 95}, {1e12, 95}, {5, 5}};
    const QVector<Feature> features = {
        {"1", "two parts", multiPolygon({a, b})},
        {"2", "line", R"({"type":"LineString","coordinates":[[5,95],[95,5]]})"},
        {"3", "no geometry", "null"},
        {"4", "holed", polygon({outer, hole})},
        {"5", "point", R"({"type":"Point","coordinates":[5,5]})"},
        {"6", "outside", polygon({outside})},
        {"7", "far and near", multiPolygon({far, a})},
    };
    const QString path =
        orvo::test::writeText(dir.filePath("kinds.geojson"), featureCollection(features));
    Cells parts, holed, left, near;
    appendPerCell(a, parts);
    appendPerCell(b, parts);
    appendPerCell(outer, holed);  // holes are ignored
    appendPerCell(outside, left);
    appendPerCell(a, near);
    QVERIFY(left.isEmpty());  // the zone keeps its value, with no cell

    QVector<QVector<QPoint>> cells;
    QVector<QString> values;
    model(path).readZonePolygons(cells, values);
    QCOMPARE(values, (QVector<QString>{"two parts", "holed", "outside", "far and near"}));
    QCOMPARE(cells, (QVector<Cells>{parts, holed, left, near}));

    // Another field, and a field the layer lacks.
    model(path, 0).readZonePolygons(cells, values);
    QCOMPARE(values, (QVector<QString>{"1", "4", "6", "7"}));
    model(path, 2).readZonePolygons(cells, values);
    QCOMPARE(values, (QVector<QString>{"", "", "", ""}));
    model(path, -1).readZonePolygons(cells, values);
    QCOMPARE(values, (QVector<QString>{"", "", "", ""}));
  }

  // The zone is clipped to the grid, leaving all 100 cells in column-major order.
  void zoneFarLargerThanTheGrid() {
    // About 10^12 cells around a 10 x 10 grid: only the grid's own are listed.
    const QString path = orvo::test::writeText(
        dir.filePath("huge.geojson"),
        featureCollection({{"1", "huge", polygon({box(-1e7, 1e7, 1e7, -1e7)})}}));
    QVector<QVector<QPoint>> cells;
    QVector<QString> values;
    model(path).readZonePolygons(cells, values);
    QCOMPARE(values, QVector<QString>{"huge"});
    Cells whole;
    for (int x = 0; x < 10; ++x)
      for (int y = 0; y < 10; ++y) whole << QPoint(x, y);
    QCOMPARE(cells, QVector<Cells>{whole});
  }

  void filesThatDoNotOpen() {
    const QString zones = orvo::test::writeText(
        dir.filePath("one.geojson"), featureCollection({{"1", "z", polygon({box(5, 95, 35, 65)})}}));
    // Stale contents are filled in beforehand to show that a missing zone file, or a missing grid,
    // leaves both vectors empty.
    QVector<QVector<QPoint>> cells{{QPoint(1, 1)}};
    QVector<QString> values{"stale"};
    model(dir.filePath("missing.shp")).readZonePolygons(cells, values);
    QVERIFY(cells.isEmpty() && values.isEmpty());
    densityModelParas d = model(zones);
    d.initialFile = dir.filePath("missing.tif");
    cells = {{QPoint(1, 1)}};
    values = {"stale"};
    d.readZonePolygons(cells, values);
    QVERIFY(cells.isEmpty() && values.isEmpty());
  }

  void randomPolygonsMatchThePerCellTest() {
    // The fixed seed makes the 200 polygons the same on every run.
    std::mt19937 rng(20261212);
    // Coordinates span -30 to 130, beyond the grid's 0 to 100 on every side, so clipping is
    // exercised.
    std::uniform_real_distribution<double> coord(-30.0, 130.0);
    std::uniform_int_distribution<int> count(3, 12);
    QVector<Feature> features;
    QVector<Cells> expected;
    for (int i = 0; i < 200; ++i) {
      // Random vertex orders give self-crossing rings and every winding.
      QVector<Ring> parts(i % 5 == 0 ? 2 : 1);
      Cells cells;
      for (Ring &r : parts) {
        const int n = count(rng);
        for (int k = 0; k < n; ++k) r << QPointF(coord(rng), coord(rng));
        appendPerCell(r, cells);
      }
      features << Feature{QString::number(i), QStringLiteral("z%1").arg(i),
                          parts.size() == 1 ? polygon(parts) : multiPolygon(parts)};
      expected << cells;
    }
    const QString path =
        orvo::test::writeText(dir.filePath("random.geojson"), featureCollection(features));
    QVector<QVector<QPoint>> cells;
    QVector<QString> values;
    model(path).readZonePolygons(cells, values);
    QCOMPARE(values.size(), 200);
    QCOMPARE(values[7], QString("z7"));
    QCOMPARE(cells.size(), 200);
    for (int i = 0; i < 200; ++i) QVERIFY2(cells[i] == expected[i], qPrintable(QString::number(i)));
  }
};

ORVO_TEST_MAIN(TestZonePolygons)
#include "test_zonepolygons.moc"
