#include <QPolygonF>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include <cpl_conv.h>

#include "accuracy/densityaccuracy.h"
#include "support/fixtures.h"
#include "support/processoption.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

const double kNaN = std::nan("");

bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

QVector<double> asVector(const DensityMeasures &m) {
  return {m.mse, m.rmse, m.mae, m.mape, m.smape};
}

bool sameMeasures(const DensityMeasures &m, const QVector<double> &expected) {
  const QVector<double> v = asVector(m);
  for (int k = 0; k < 5; ++k)
    if (!same(v[k], expected[k])) return false;
  return true;
}

// A width x height grid from row-major values (element (x, y) = values[y * width + x]).
Eigen::MatrixXd grid(int width, int height, const std::vector<double> &values) {
  Eigen::MatrixXd m(width, height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) m(x, y) = values[size_t(y * width + x)];
  return m;
}

// The cells of the point test over the ring's bounding rectangle, column by
// column, restricted to clip.
std::vector<QPoint> pointTestCells(const QPolygon &ring, const QRect &clip) {
  std::vector<QPoint> cells;
  const QRect box = ring.boundingRect();
  for (int x = box.left(); x <= box.right(); ++x)
    for (int y = box.top(); y <= box.bottom(); ++y)
      if (clip.contains(x, y) && ring.containsPoint(QPoint(x, y), Qt::WindingFill))
        cells.push_back(QPoint(x, y));
  return cells;
}

const std::array<double, 6> kTransform{{100.0, 10.0, 0.0, 500.0, 0.0, -10.0}};

// WKT of a ring whose vertices fall in the given cells (centres of the cells).
QString ringWkt(const QVector<QPoint> &cells) {
  QStringList pts;
  for (const QPoint &c : cells)
    pts << QStringLiteral("%1 %2")
               .arg(kTransform[0] + (c.x() + 0.5) * kTransform[1])
               .arg(kTransform[3] + (c.y() + 0.5) * kTransform[5]);
  pts << pts.first();
  return QStringLiteral("(%1)").arg(pts.join(QStringLiteral(",")));
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<double>)

class TestDensityAccuracy : public QObject {
  Q_OBJECT

 private slots:
  void wholeGrid_data() {
    QTest::addColumn<std::vector<double>>("benchmark");
    QTest::addColumn<std::vector<double>>("simulated");
    QTest::addColumn<QVector<double>>("expected");  // MSE, RMSE, MAE, MAPE, SMAPE
    // 3 x 2 grids; only cells with a benchmark value above 0 count.
    QTest::newRow("r = {2, 7}, s = {3, 0}")
        << std::vector<double>{2, 0, -4, kNaN, 7, 0} << std::vector<double>{3, 9, 9, 9, 0, 9}
        << QVector<double>{25, 5, 4, 75, 120};
    QTest::newRow("equal") << std::vector<double>{1, 2, 3, 4, 5, 6}
                           << std::vector<double>{1, 2, 3, 4, 5, 6}
                           << QVector<double>{0, 0, 0, 0, 0};
    QTest::newRow("simulated all 0") << std::vector<double>{1, 2, 3, 4, 5, 6}
                                     << std::vector<double>{0, 0, 0, 0, 0, 0}
                                     << QVector<double>{91.0 / 6, std::sqrt(91.0 / 6), 3.5, 100, 200};
    QTest::newRow("nothing counts") << std::vector<double>{0, -1, kNaN, 0, 0, 0}
                                    << std::vector<double>{1, 2, 3, 4, 5, 6}
                                    << QVector<double>{kNaN, kNaN, kNaN, kNaN, kNaN};
    // A simulated value counts whatever it is, a no-data value included.
    QTest::newRow("simulated -9999") << std::vector<double>{1, 0, 0, 0, 0, 0}
                                     << std::vector<double>{-9999, 0, 0, 0, 0, 0}
                                     << QVector<double>{1e8, 1e4, 1e4, 1e6, 200};
  }
  void wholeGrid() {
    QFETCH(std::vector<double>, benchmark);
    QFETCH(std::vector<double>, simulated);
    QFETCH(QVector<double>, expected);
    const DensityMeasures m = wholeGridMeasures(grid(3, 2, benchmark), grid(3, 2, simulated));
    QVERIFY2(sameMeasures(m, expected), qPrintable(QStringLiteral("%1 %2 %3 %4 %5")
                                                       .arg(m.mse).arg(m.rmse).arg(m.mae)
                                                       .arg(m.mape).arg(m.smape)));
  }

  void acrossZones_data() {
    QTest::addColumn<std::vector<double>>("benchmarkSums");
    QTest::addColumn<std::vector<double>>("simulatedSums");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("B = {2, 7}, S = {3, 0}") << std::vector<double>{2, 7} << std::vector<double>{3, 0}
                                            << QVector<double>{25, 5, 4, 75, 120};
    QTest::newRow("a zone without counted cells")
        << std::vector<double>{2, 0} << std::vector<double>{3, 0}
        << QVector<double>{0.5, std::sqrt(0.5), 0.5, kNaN, kNaN};
    QTest::newRow("no zone") << std::vector<double>{} << std::vector<double>{}
                             << QVector<double>{kNaN, kNaN, kNaN, kNaN, kNaN};
  }
  void acrossZones() {
    QFETCH(std::vector<double>, benchmarkSums);
    QFETCH(std::vector<double>, simulatedSums);
    QFETCH(QVector<double>, expected);
    QVERIFY(sameMeasures(zoneMeasures(benchmarkSums, simulatedSums), expected));
  }

  // Two zones on a 4 x 3 grid: repeats count twice, cells outside the grid and
  // cells whose benchmark is not above 0 add nothing.
  void partitionedSums() {
    const Eigen::MatrixXd bench = grid(4, 3, {1, 2, 3, 4, 0, 6, 7, 8, -1, 10, 11, 12});
    const Eigen::MatrixXd sim = grid(4, 3, {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120});
    const std::vector<std::vector<QPoint>> zones{
        {QPoint(0, 0), QPoint(1, 0), QPoint(1, 0), QPoint(0, 1), QPoint(-1, 0), QPoint(4, 0)},
        {QPoint(3, 2), QPoint(0, 2), QPoint(1, 2), QPoint(2, 2), QPoint(0, 3)}};
    std::vector<double> b, s;
    zoneSums(bench, sim, zones, b, s);
    QCOMPARE(b, (std::vector<double>{1 + 2 + 2, 12 + 10 + 11}));
    QCOMPARE(s, (std::vector<double>{10 + 20 + 20, 120 + 100 + 110}));
  }

  void vertexCells_data() {
    QTest::addColumn<double>("X");
    QTest::addColumn<double>("Y");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QPoint>("cell");
    const auto &g = kTransform;
    QTest::newRow("2.5, 3.5") << g[0] + 2.5 * g[1] << g[3] + 3.5 * g[5] << true << QPoint(2, 3);
    QTest::newRow("origin") << g[0] << g[3] << true << QPoint(0, 0);
    QTest::newRow("left of origin") << g[0] - 0.1 << g[3] - 0.1 << true << QPoint(-1, 0);
    QTest::newRow("NaN") << kNaN << g[3] << false << QPoint();
    QTest::newRow("far out") << 1e300 << g[3] << false << QPoint();
  }
  void vertexCells() {
    QFETCH(double, X);
    QFETCH(double, Y);
    QFETCH(bool, ok);
    QFETCH(QPoint, cell);
    QPoint got(-99, -99);
    QCOMPARE(cellOfPoint(X, Y, kTransform, got), ok);
    if (ok) QCOMPARE(got, cell);
  }

  // The corners' cells (5, y) and (x, 5) are outside: edges are half-open.
  void squareRingGivesNineCells() {
    const QPolygon square({QPoint(2, 2), QPoint(5, 2), QPoint(5, 5), QPoint(2, 5)});
    std::vector<QPoint> cells;
    appendRingCells(square, square.boundingRect(), cells);
    std::vector<QPoint> expected;
    for (int x = 2; x <= 4; ++x)
      for (int y = 2; y <= 4; ++y) expected.push_back(QPoint(x, y));
    QCOMPARE(cells, expected);
  }

  // The scanline fill gives the cells of the winding point test, in the same
  // column-by-column order, on random (also self-intersecting, repeated-vertex
  // and degenerate) rings, with and without a clip rectangle.
  void scanlineMatchesPointTest() {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> coord(-6, 30), count(1, 14), pick(0, 9);
    for (int round = 0; round < 3000; ++round) {
      QPolygon ring;
      const int n = count(gen);
      for (int i = 0; i < n; ++i) {
        if (i > 0 && pick(gen) == 0)
          ring << ring.last();  // repeated vertex
        else if (i > 0 && pick(gen) == 1)
          ring << QPoint(coord(gen), ring.last().y());  // horizontal edge
        else
          ring << QPoint(coord(gen), coord(gen));
      }
      if (pick(gen) < 3) ring << ring.first();  // explicitly closed
      const QRect clips[] = {ring.boundingRect(), QRect(0, 0, 17, 11), QRect(40, 40, 5, 5)};
      for (const QRect &clip : clips) {
        const std::vector<QPoint> expected = pointTestCells(ring, clip);
        std::vector<QPoint> cells{QPoint(-100, -100)};  // appends after what is there
        appendRingCells(ring, clip, cells);
        QCOMPARE(cells.front(), QPoint(-100, -100));
        cells.erase(cells.begin());
        if (cells != expected) {
          QString text;
          for (const QPoint &p : ring) text += QStringLiteral("(%1,%2) ").arg(p.x()).arg(p.y());
          QFAIL(qPrintable(QStringLiteral("ring %1: %2 cells, point test %3")
                               .arg(text).arg(cells.size()).arg(expected.size())));
        }
        // The real-valued polygon test agrees on integer points.
        const QPolygonF ringF(ring);
        for (const QPoint &p : expected) QVERIFY(ringF.containsPoint(p, Qt::WindingFill));
      }
    }
  }

  // Zones from a shapefile: polygons and multipolygons make one zone each,
  // holes are ignored, cells outside the grid are dropped.
  void zonesFromShapefile() {
    QTemporaryDir dir;
    const QString square = ringWkt({QPoint(2, 2), QPoint(5, 2), QPoint(5, 5), QPoint(2, 5)});
    const QString hole = ringWkt({QPoint(3, 3), QPoint(4, 3), QPoint(4, 4), QPoint(3, 4)});
    const QString a = ringWkt({QPoint(0, 0), QPoint(2, 0), QPoint(2, 1), QPoint(0, 1)});
    const QString b = ringWkt({QPoint(0, 4), QPoint(2, 4), QPoint(2, 5), QPoint(0, 5)});
    const QString past = ringWkt({QPoint(5, 0), QPoint(9, 0), QPoint(9, 2), QPoint(5, 2)});
    const QString path = test::makeShapefile(
        dir.filePath("zones.shp"), wkbUnknown, {{"name", OFTString, 20}},
        {{QStringLiteral("POLYGON (%1, %2)").arg(square, hole), {"square"}},
         {QStringLiteral("MULTIPOLYGON ((%1), (%2))").arg(a, b), {"two parts"}},
         {QStringLiteral("POLYGON (%1)").arg(past), {"past the edge"}}});
    QVERIFY(!path.isEmpty());
    Zones zones;
    {
      // The reader's encoding holds for its read only: the process-wide setting stays.
      const test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
      QVERIFY(readZones(path, kTransform, 7, 6, zones));
      QCOMPARE(QString(CPLGetConfigOption("SHAPE_ENCODING", "unset")), QString("ISO-8859-1"));
    }
    QCOMPARE(zones.names,
             (std::vector<QString>{"square", "two parts", "past the edge"}));
    std::vector<QPoint> nine;
    for (int x = 2; x <= 4; ++x)
      for (int y = 2; y <= 4; ++y) nine.push_back(QPoint(x, y));
    QCOMPARE(zones.cells[0], nine);
    // Part a gives (0,0), (1,0); part b gives (1,0), (2,0): (1,0) twice.
    // Parts are appended part by part: (0,0), (1,0), then (0,4), (1,4).
    QCOMPARE(zones.cells[1],
             (std::vector<QPoint>{QPoint(0, 0), QPoint(1, 0), QPoint(0, 4), QPoint(1, 4)}));
    QCOMPARE(zones.cells[2],
             (std::vector<QPoint>{QPoint(5, 0), QPoint(5, 1), QPoint(6, 0), QPoint(6, 1)}));
    QCOMPARE(polygonZoneNames(path), (std::vector<QString>{"square", "past the edge"}));

    Zones none;
    QVERIFY(!readZones(dir.filePath("missing.shp"), kTransform, 7, 6, none));
    QVERIFY(none.names.empty());
    QVERIFY(polygonZoneNames(dir.filePath("missing.shp")).empty());
  }

  // Empty polygons and empty parts are not read as rings; other geometry
  // types make no zone; overlapping parts give a cell twice.
  void zonesFromWktTable() {
    QTemporaryDir dir;
    const QString path = test::writeText(
        dir.filePath("zones.csv"),
        "name,WKT\n"
        "empty,POLYGON EMPTY\n"
        "point,POINT (120 480)\n"
        "no parts,MULTIPOLYGON EMPTY\n"
        "one empty part,\"MULTIPOLYGON (EMPTY,((125 485,145 485,145 465,125 465,125 485)))\"\n"
        "overlapping parts,\"MULTIPOLYGON (((105 495,125 495,125 485,105 485,105 495)),"
        "((115 495,135 495,135 485,115 485,115 495)))\"\n");
    Zones zones;
    {
      // The reader's encoding holds for its read only: the process-wide setting stays.
      const test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
      QVERIFY(readZones(path, kTransform, 7, 6, zones));
      QCOMPARE(QString(CPLGetConfigOption("SHAPE_ENCODING", "unset")), QString("ISO-8859-1"));
    }
    QCOMPARE(zones.names, (std::vector<QString>{"empty", "no parts", "one empty part",
                                                "overlapping parts"}));
    QVERIFY(zones.cells[0].empty());
    QVERIFY(zones.cells[1].empty());
    QCOMPARE(zones.cells[2],
             (std::vector<QPoint>{QPoint(2, 1), QPoint(2, 2), QPoint(3, 1), QPoint(3, 2)}));
    QCOMPARE(zones.cells[3],
             (std::vector<QPoint>{QPoint(0, 0), QPoint(1, 0), QPoint(1, 0), QPoint(2, 0)}));
  }
};

ORVO_TEST_MAIN(TestDensityAccuracy)
#include "test_densityaccuracy.moc"
