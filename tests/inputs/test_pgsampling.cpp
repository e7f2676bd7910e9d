/*
 * Checks the growth-probability sampling functions against hand-worked or reference results.
 * Uniform sampling takes every step-th valid land-use cell. Random sampling draws indices from an
 * IndexSource and is compared with randomByErasing under the same seeded draws. readSampleCsv
 * turns row,column lines into SampleCell values bounded by the grid, and sampleGeometryKind
 * classifies a vector file by its first feature. samplePolygons turns polygons on the shared 12 x
 * 8 raster into a cell list plus a byte mask, checked cell by cell against bruteForce.
 */
#include <QPolygon>
#include <QTemporaryDir>
#include <cmath>
#include <random>
#include <set>

#include "common/gdalutil.h"
#include "inputs/pgsampling.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo::pg;
using orvo::test::RasterLayout;

// Registering the two vector types lets QTest::addColumn and QFETCH carry them as data-driven
// columns.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)
Q_DECLARE_METATYPE(std::vector<qint64>)

namespace {

// Renders cells as "row,column" strings so a failed QCOMPARE prints both lists readably and checks
// their order.
QStringList text(const std::vector<SampleCell> &cells) {
  QStringList out;
  for (const SampleCell &c : cells) out << QStringLiteral("%1,%2").arg(c.row).arg(c.column);
  return out;
}

// Each int is cast to std::uint8_t, so the rows can write raster codes such as 200 and 255 as
// plain literals.
std::vector<std::uint8_t> bytes(std::initializer_list<int> values) {
  std::vector<std::uint8_t> out;
  for (int v : values) out.push_back(std::uint8_t(v));
  return out;
}

// Half-open: range(0, 500) gives 0 through 499, the every-cell result of the 500-cell uniform row.
std::vector<qint64> range(qint64 first, qint64 last, qint64 step = 1) {
  std::vector<qint64> out;
  for (qint64 i = first; i < last; i += step) out.push_back(i);
  return out;
}

// The straightforward random rule: a list of the valid cells, an index drawn
// from the cells left, the cell erased from the list.
std::vector<qint64> randomByErasing(const std::vector<std::uint8_t> &landUse, double noData,
                                    double rate, const IndexSource &draw) {
  // Positions in landUse are kept only where the byte differs from noData, so the list starts in
  // ascending cell order.
  std::vector<qint64> list;
  for (size_t i = 0; i < landUse.size(); ++i)
    if (double(landUse[i]) != noData) list.push_back(qint64(i));
  // The count floors the product: 7 valid cells at rate 0.5 give 3 draws, at 0.1 none, as
  // randomCount reports.
  const qint64 count = qint64(std::floor(double(list.size()) * rate));
  std::vector<qint64> out;
  for (qint64 k = 0; k < count; ++k) {
    // The bound is the current list length, so each draw names one of the cells still left; count
    // never exceeds the starting length, so the bound stays at least 1.
    const qint64 index = draw(qint64(list.size()));
    out.push_back(list[size_t(index)]);
    // Erasing shifts later entries down one place, so an index drawn again names a different cell
    // and no cell comes out twice; randomSample must match this shifting.
    list.erase(list.begin() + index);
  }
  return out;
}

IndexSource seeded(unsigned seed) {
  // The generator sits in a shared_ptr so every copy of the returned function advances one state;
  // two calls with the same seed yield the same index sequence.
  auto generator = std::make_shared<std::mt19937_64>(seed);
  return [generator](qint64 bound) {
    // uniform_int_distribution is inclusive, hence bound - 1 for an index in [0, bound).
    return std::uniform_int_distribution<qint64>(0, bound - 1)(*generator);
  };
}

// Land-use raster of the polygon tests: 12 columns x 8 rows, origin (0, 100),
// 10 x -10 pixels.
QString landUse(const QString &path, bool georeferenced = true) {
  // All 96 cells hold 1.0, so every grid cell is valid; without the geotransform this is the
  // raster samplePolygons refuses in polygonFailures.
  RasterLayout layout;
  layout.width = 12;
  layout.height = 8;
  layout.geoTransform = {{0.0, 10.0, 0.0, 100.0, 0.0, -10.0}};
  layout.hasGeoTransform = georeferenced;
  layout.values = {std::vector<double>(96, 1.0)};
  return orvo::test::makeRaster(path, layout);
}

// %2 and %4 appear twice to close the ring: square(0, 100, 60, 40) gives POLYGON ((0 100,60 100,60
// 40,0 40,0 100)).
QString square(double x0, double y0, double x1, double y1) {
  return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))").arg(x0).arg(y0).arg(x1).arg(y1);
}

// The cells the polygon rule takes for one ring, by testing every point of
// its bounding rectangle.
void bruteForce(const std::vector<QPointF> &vertices, std::vector<SampleCell> &out) {
  QPolygon ring;
  // Each vertex is shifted by one pixel size before dividing: x = 25 maps to floor(15 / 10) = 1
  // and y = 75 to floor(-15 / -10) = 1, one column and one row before the pixel (2, 2) holding the
  // point.
  for (const QPointF &v : vertices)
    ring << QPoint(int(std::floor((v.x() - 10.0 - 0.0) / 10.0)),
                   int(std::floor((v.y() - -10.0 - 100.0) / -10.0)));
  // Only integer points within the ring's bounding rectangle can lie inside it, so the search
  // stays in that box.
  const QRect box = ring.boundingRect();
  // Columns outside and rows inside give a column-major order per ring, rings follow feature
  // order, and points off the 12 x 8 grid are dropped; polygonCells expects exactly this order.
  for (int c = box.left(); c <= box.right(); ++c)
    for (int r = box.top(); r <= box.bottom(); ++r)
      if (ring.containsPoint(QPoint(c, r), Qt::WindingFill) && c >= 0 && c < 12 && r >= 0 && r < 8)
        out.push_back({r, c});
}

}  // namespace

class TestPgSampling : public QObject {
  Q_OBJECT

 private slots:
  void uniform_data() {
    QTest::addColumn<std::vector<std::uint8_t>>("landUse");
    QTest::addColumn<double>("noData");
    QTest::addColumn<double>("rate");
    QTest::addColumn<std::vector<qint64>>("expected");
    // none means no no-data value: in the first row all six bytes count and a step of 2 takes
    // indices 0, 2 and 4.
    const double none = orvo::kUnsetNoData;
    // 2 rows x 3 columns: cells (0,0), (0,2), (1,1).
    QTest::newRow("2x3 at 0.5") << bytes({1, 2, 3, 4, 5, 6}) << none << 0.5
                                << std::vector<qint64>{0, 2, 4};
    // Without the no-data cell (1,1) the list is 0,1,2,3,5: cells (0,0), (0,2), (1,2).
    QTest::newRow("2x3 at 0.5, no-data 5") << bytes({1, 2, 3, 4, 5, 6}) << 5.0 << 0.5
                                           << std::vector<qint64>{0, 2, 5};
    // The step is 1 / 0.3 truncated to 3, so indices 0, 3, 6 and 9 of ten cells.
    QTest::newRow("10 cells at 0.3") << std::vector<std::uint8_t>(10, 1) << none << 0.3
                                     << std::vector<qint64>{0, 3, 6, 9};
    // A step of 10 over exactly 10 cells is kept and yields the first cell alone.
    QTest::newRow("step equal to the count") << std::vector<std::uint8_t>(10, 1) << none << 0.1
                                             << std::vector<qint64>{0};
    // 1 / 0.001 = 1000 exceeds the 500 cells, so the step falls back to 1 and every cell is taken.
    QTest::newRow("500 cells at 0.001") << std::vector<std::uint8_t>(500, 7) << none << 0.001
                                        << range(0, 500);
    // Bytes 9 are no-data, leaving cells 0 and 2; a rate of 1 takes both.
    QTest::newRow("rate 1") << bytes({0, 9, 0, 9}) << 9.0 << 1.0 << std::vector<qint64>{0, 2};
    // 255 is no-data, 200 a class.
    QTest::newRow("code 200, no-data 255") << bytes({255, 200, 255, 200, 200, 200}) << 255.0
                                           << 0.5 << std::vector<qint64>{1, 4};
    // With every byte equal to no-data there is nothing to step over and the result is empty.
    QTest::newRow("no valid cell") << bytes({3, 3, 3}) << 3.0 << 0.5 << std::vector<qint64>{};
  }
  void uniform() {
    QFETCH(std::vector<std::uint8_t>, landUse);
    QFETCH(double, noData);
    QFETCH(double, rate);
    QFETCH(std::vector<qint64>, expected);
    // The results are raster indices, not positions in the valid list, as the no-data-5 row shows
    // with 5 where the position is 4.
    QCOMPARE(uniformSample(landUse, noData, rate), expected);
  }

  void stepAndCount() {
    // 1/0.3 truncates to 3; a zero, NaN or above-1 rate, and a step beyond the cell count, all
    // give 1.
    QCOMPARE(uniformStep(0.3, 10), qint64(3));
    QCOMPARE(uniformStep(0.001, 500), qint64(1));
    QCOMPARE(uniformStep(0.0, 500), qint64(1));
    QCOMPARE(uniformStep(std::nan(""), 500), qint64(1));
    QCOMPARE(uniformStep(2.0, 500), qint64(1));
    // Counts floor rate times cells within 0 and the cell count: 0.5 x 7 = 3.5 gives 3, 0.1 x 7
    // gives 0, NaN gives 0 and 1e300 is capped at 7.
    QCOMPARE(randomCount(0.5, 7), qint64(3));
    QCOMPARE(randomCount(0.1, 7), qint64(0));
    QCOMPARE(randomCount(1.0, 7), qint64(7));
    QCOMPARE(randomCount(std::nan(""), 7), qint64(0));
    QCOMPARE(randomCount(1e300, 7), qint64(7));
  }

  // The operating system's random device: 3 distinct valid cells out of 7.
  void randomFromDevice() {
    // Three zero bytes leave 7 valid cells under no-data 0; rate 0.5 asks floor(3.5) = 3 of them.
    const std::vector<std::uint8_t> cells = bytes({1, 0, 2, 3, 0, 4, 5, 6, 0, 7});
    // Twenty runs because device draws differ each time; each run must give three different valid
    // cells.
    for (int run = 0; run < 20; ++run) {
      const std::vector<qint64> drawn = randomSample(cells, 0.0, 0.5, randomDeviceIndexSource());
      QCOMPARE(drawn.size(), size_t(3));
      QCOMPARE(std::set<qint64>(drawn.begin(), drawn.end()).size(), size_t(3));
      for (qint64 c : drawn) QVERIFY(cells[size_t(c)] != 0);
    }
    // floor(0.7) = 0, so no index is drawn.
    QVERIFY(randomSample(cells, 0.0, 0.1, randomDeviceIndexSource()).empty());
  }

  // With the same index draws, taking cells through the bit tree equals
  // erasing them from a list, across word boundaries and no-data gaps.
  void randomEqualsErasing_data() {
    // Cell counts around 64 and 4096 probe the bit tree's word boundaries; noDataEvery 0 means no
    // gaps.
    QTest::addColumn<int>("cells");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("noDataEvery");
    QTest::newRow("1 cell") << 1 << 1.0 << 0;
    QTest::newRow("63 cells") << 63 << 0.7 << 0;
    QTest::newRow("64 cells, all") << 64 << 1.0 << 0;
    QTest::newRow("65 cells") << 65 << 0.5 << 5;
    QTest::newRow("1000 cells") << 1000 << 0.9 << 3;
    QTest::newRow("5000 cells, sparse") << 5000 << 0.05 << 2;
    QTest::newRow("4097 cells, every cell") << 4097 << 1.0 << 7;
  }
  void randomEqualsErasing() {
    QFETCH(int, cells);
    QFETCH(double, rate);
    QFETCH(int, noDataEvery);
    std::vector<std::uint8_t> landUse(size_t(cells), 1);
    // A fixed seed keeps the no-data layout the same on every run.
    std::mt19937 layout(11);
    // A cell becomes no-data when its draw is divisible by noDataEvery, about one cell in
    // noDataEvery.
    if (noDataEvery > 0)
      for (auto &v : landUse)
        if (layout() % unsigned(noDataEvery) == 0) v = 0;
    // Each seed is given afresh to both rules so they see identical index sequences.
    for (unsigned seed = 1; seed <= 3; ++seed) {
      const std::vector<qint64> fast = randomSample(landUse, 0.0, rate, seeded(seed));
      QCOMPARE(fast, randomByErasing(landUse, 0.0, rate, seeded(seed)));
      // The drawn indices must also be distinct.
      QCOMPARE(std::set<qint64>(fast.begin(), fast.end()).size(), fast.size());
    }
  }

  void sampleCsv() {
    QTemporaryDir dir;
    const QString path = orvo::test::writeText(dir.filePath("s.csv"), "3,5\n0,0\n");
    // Starting at -1 shows that readSampleCsv writes the count, even when it is 0.
    qint64 skipped = -1;
    // The first bound limits the second field, the next the first: with 10 and 6, "3,5" passes as
    // row 3 below 6 and column 5 below 10.
    QCOMPARE(text(readSampleCsv(path, 10, 6, &skipped)), QStringList({"3,5", "0,0"}));
    QCOMPARE(skipped, qint64(0));

    // Blanks, carriage returns and further fields are tolerated; the rest is
    // skipped and counted.
    const QString mixed = orvo::test::writeText(
        dir.filePath("m.csv"),
        " 2 , 4 \r\n7\n\n1,2,9\nx,1\n6,0\n-1,3\n0,10\n5,9\n2.5,1\n");
    // Skipped are "7" (one field), the empty line, "x,1", "6,0" (row 6 not below 6), "-1,3",
    // "0,10" (column 10 not below 10) and "2.5,1", seven in all; "5,9" passes because columns
    // reach 9.
    QCOMPARE(text(readSampleCsv(mixed, 10, 6, &skipped)), QStringList({"2,4", "1,2", "5,9"}));
    QCOMPARE(skipped, qint64(7));

    // A file that cannot be opened gives no cells and resets the count from the previous 7 to 0.
    QVERIFY(readSampleCsv(dir.filePath("missing.csv"), 10, 6, &skipped).empty());
    QCOMPARE(skipped, qint64(0));

    // A lone CR ends a line as LF and CRLF do; an empty line between two
    // ends is skipped and counted; a last line without its end is read.
    const QString cr = orvo::test::writeText(dir.filePath("cr.csv"), "3,5\r0,0\r\r9,9\r\n1,1\n2,2");
    // The lines are 3,5, 0,0, an empty one, 9,9 with row 9 out of range, 1,1 and the unterminated
    // 2,2; the two skips are the empty line and 9,9.
    QCOMPARE(text(readSampleCsv(cr, 10, 6, &skipped)), QStringList({"3,5", "0,0", "1,1", "2,2"}));
    QCOMPARE(skipped, qint64(2));

    // Fields beyond ASCII are read as before: a no-break space is a blank, a
    // sign is taken, a number too long for 64 bits is not.
    const QString wide = orvo::test::writeText(
        dir.filePath("w.csv"), QString::fromUtf8("\u00a04\u00a0,+3\n-0,1\n99999999999999999999,1\n").toUtf8());
    // Row 4 and column +3 pass, -0 reads as row 0, and the 20-digit row is the single skip.
    QCOMPARE(text(readSampleCsv(wide, 10, 6, &skipped)), QStringList({"4,3", "0,1"}));
    QCOMPARE(skipped, qint64(1));
  }

  // Three million lines are all read, in order.
  void largeSampleCsv() {
    QTemporaryDir dir;
    QByteArray lines;
    // The longest line, "999,996\n", takes 8 bytes, so 9 a line avoids regrowing.
    lines.reserve(3000000 * 9);
    for (int i = 0; i < 3000000; ++i) {
      lines += QByteArray::number(i % 1000);
      lines += ',';
      lines += QByteArray::number(i % 997);
      lines += '\n';
    }
    const QString path = orvo::test::writeText(dir.filePath("big.csv"), lines);
    qint64 skipped = -1;
    // Fields never exceed 999 and 996, so the 1000 x 1000 bounds admit every line.
    const std::vector<SampleCell> cells = readSampleCsv(path, 1000, 1000, &skipped);
    QCOMPARE(cells.size(), size_t(3000000));
    QCOMPARE(skipped, qint64(0));
    // The first, a middle and the last line are checked against the formula that wrote them, so
    // order holds across the file.
    for (const size_t i : {size_t(0), size_t(1234567), size_t(2999999)})
      QCOMPARE(cells[i], SampleCell({int(i % 1000), int(i % 997)}));
  }

  void geometryKind_data() {
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("kind");
    // Kinds are 1 for points, 2 for lines and 3 for polygons, with multi and Z variants folded
    // into their base kind.
    QTest::newRow("point") << "POINT" << 1;
    QTest::newRow("line") << "LINE" << 2;
    QTest::newRow("multi line") << "MULTILINE" << 2;
    QTest::newRow("polygon") << "POLYGON" << 3;
    QTest::newRow("multi polygon") << "MULTIPOLYGON" << 3;
    QTest::newRow("polygon z") << "POLYGONZ" << 3;
    // An empty layer, a null first geometry, a geometry collection and a missing file give -1; the
    // null-first case shows the first feature decides although the second is a polygon.
    QTest::newRow("no feature") << "EMPTY" << -1;
    QTest::newRow("missing geometry first") << "NULLFIRST" << -1;
    QTest::newRow("collection") << "COLLECTION" << -1;
    QTest::newRow("no file") << "MISSING" << -1;
  }
  void geometryKind() {
    QFETCH(QString, file);
    QFETCH(int, kind);
    QTemporaryDir dir;
    const QString shp = dir.filePath("g.shp");
    const QString json = dir.filePath("g.geojson");
    QString path;
    if (file == "POINT")
      path = orvo::test::makeShapefile(shp, wkbPoint, {}, {{"POINT (1 2)", {}}});
    else if (file == "LINE")
      path = orvo::test::makeShapefile(shp, wkbLineString, {}, {{"LINESTRING (1 2,3 4)", {}}});
    else if (file == "MULTILINE")
      path = orvo::test::makeShapefile(shp, wkbMultiLineString, {},
                                       {{"MULTILINESTRING ((1 2,3 4),(5 6,7 8))", {}}});
    else if (file == "POLYGON")
      path = orvo::test::makeShapefile(shp, wkbPolygon, {}, {{square(0, 0, 5, 5), {}}});
    else if (file == "MULTIPOLYGON")
      path = orvo::test::makeShapefile(
          shp, wkbMultiPolygon, {},
          {{"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", {}}});
    else if (file == "POLYGONZ")
      path = orvo::test::makeShapefile(shp, wkbPolygon25D, {},
                                       {{"POLYGON Z ((0 0 1,5 0 1,5 5 1,0 0 1))", {}}});
    else if (file == "EMPTY")
      path = orvo::test::makeShapefile(shp, wkbPolygon, {}, {});
    else if (file == "NULLFIRST")
      path = orvo::test::writeText(
          json, R"({"type":"FeatureCollection","features":[
            {"type":"Feature","properties":{},"geometry":null},
            {"type":"Feature","properties":{},"geometry":{"type":"Polygon","coordinates":[[[0,0],[1,0],[1,1],[0,0]]]}}]})");
    else if (file == "COLLECTION")
      path = orvo::test::writeText(
          json, R"({"type":"FeatureCollection","features":[
            {"type":"Feature","properties":{},"geometry":{"type":"GeometryCollection","geometries":[{"type":"Point","coordinates":[1,2]}]}}]})");
    else
      path = dir.filePath("missing.shp");
    QCOMPARE(sampleGeometryKind(path), kind);
  }

  // The vertex (25, 75) lies in column 2, row 2 (origin (0, 100), 10 x -10
  // pixels) and becomes column 1, row 1: a one-cell square there gives that
  // cell alone. Cells and mask follow the straightforward point test.
  void polygonCells() {
    QTemporaryDir dir;
    const QString raster = landUse(dir.filePath("lu.tif"));
    // The second ring is an irregular quadrilateral, testing the inside rule beyond rectangles.
    const std::vector<std::vector<QPointF>> rings = {
        {{25, 75}, {35, 75}, {35, 65}, {25, 65}, {25, 75}},
        {{12, 98}, {58, 91}, {71, 33}, {30, 41}, {12, 98}},
        {{30, 70}, {44, 70}, {44, 50}, {30, 50}, {30, 70}},        // overlaps the one before
        {{-30, 120}, {25, 120}, {25, 70}, {-30, 70}, {-30, 120}},  // partly off the grid
    };
    std::vector<orvo::test::FeatureLayout> features;
    for (const auto &ring : rings) {
      QString wkt = QStringLiteral("POLYGON ((");
      for (size_t i = 0; i < ring.size(); ++i)
        wkt += QStringLiteral("%1%2 %3").arg(i ? "," : "").arg(ring[i].x()).arg(ring[i].y());
      features.push_back({wkt + "))", {}});
    }
    const QString shp = orvo::test::makeShapefile(dir.filePath("p.shp"), wkbPolygon, {}, features);
    const QString mask = dir.filePath("mask.tif");

    std::vector<SampleCell> cells;
    // samplePolygons fills cells, writes the mask raster at the given path and returns true.
    QVERIFY(samplePolygons(shp, raster, mask, cells));
    std::vector<SampleCell> expected;
    for (const auto &ring : rings) bruteForce(ring, expected);
    // Comparing text lists checks order as well as membership: cells come ring by ring in
    // bruteForce's column-major order.
    QCOMPARE(text(cells), text(expected));
    // The one-cell square (25..35, 65..75) maps to columns 1..2 and rows 1..2, of which only 1,1
    // is taken.
    QCOMPARE(text({cells.front()}), QStringList({"1,1"}));
    // Cells inside two polygons are listed twice.
    QVERIFY(text(cells).removeDuplicates() > 0);

    // The mask is row-major with 12 columns, index row * 12 + column; a cell listed twice is still
    // a single 1.
    std::vector<double> expectedMask(96, 0.0);
    for (const SampleCell &c : expected) expectedMask[size_t(c.row * 12 + c.column)] = 1.0;
    QCOMPARE(orvo::test::readRaster(mask), expectedMask);
    orvo::GdalDatasetPtr ds = orvo::openRaster(mask);
    QVERIFY(ds);
    // The mask is a byte raster with no-data 15 and an empty projection string.
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    QCOMPARE(orvo::noDataValue(ds->GetRasterBand(1)), 15.0);
    QCOMPARE(QByteArray(ds->GetProjectionRef()), QByteArray());
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    // Its top edge is 80, eight rows of -10 negated, not the land-use origin 100, while x starts
    // at 0 and pixel height stays -10.
    QCOMPARE(gt[3], 80.0);  // -(8 rows * -10)
    QCOMPARE(gt[0], 0.0);
    QCOMPARE(gt[5], -10.0);
  }

  // Every part of a multi polygon counts, 3D vertices are taken in 2D, and
  // missing or non-polygon geometries are passed over.
  void polygonGeometries() {
    QTemporaryDir dir;
    const QString raster = landUse(dir.filePath("lu.tif"));
    const QString json = orvo::test::writeText(dir.filePath("s.geojson"), R"({"type":"FeatureCollection","features":[
      {"type":"Feature","properties":{},"geometry":null},
      {"type":"Feature","properties":{},"geometry":{"type":"LineString","coordinates":[[0,100],[100,0]]}},
      {"type":"Feature","properties":{},"geometry":{"type":"MultiPolygon","coordinates":[
        [[[25,75,3],[35,75,3],[35,65,3],[25,65,3],[25,75,3]]],
        [[[85,45,3],[95,45,3],[95,35,3],[85,35,3],[85,45,3]]]]}}]})");
    std::vector<SampleCell> cells;
    // The null and LineString features are passed over without failing the call.
    QVERIFY(samplePolygons(json, raster, dir.filePath("mask.tif"), cells));
    // The first part gives 1,1 as in polygonCells; the second maps (85, 45) to floor(75 / 10) = 7
    // and floor(-45 / -10) = 4, giving 4,7; the Z of 3 plays no part.
    QCOMPARE(text(cells), QStringList({"1,1", "4,7"}));
  }

  void polygonFailures() {
    QTemporaryDir dir;
    const QString raster = landUse(dir.filePath("lu.tif"));
    const QString bare = landUse(dir.filePath("bare.tif"), false);
    const QString shp =
        orvo::test::makeShapefile(dir.filePath("p.shp"), wkbPolygon, {}, {{square(0, 100, 60, 40), {}}});
    // A stale entry shows that a failing call empties the list.
    std::vector<SampleCell> cells{{1, 1}};
    // A missing raster, a raster without geotransform and a missing vector file each make the call
    // fail and leave no mask file.
    QVERIFY(!samplePolygons(shp, dir.filePath("none.tif"), dir.filePath("m.tif"), cells));
    QVERIFY(cells.empty());
    QVERIFY(!samplePolygons(shp, bare, dir.filePath("m.tif"), cells));
    QVERIFY(!samplePolygons(dir.filePath("none.shp"), raster, dir.filePath("m.tif"), cells));
    QVERIFY(!QFile::exists(dir.filePath("m.tif")));
    // A polygon wholly off the grid gives no cell, and an empty mask.
    const QString away = orvo::test::makeShapefile(dir.filePath("a.shp"), wkbPolygon, {},
                                                   {{square(500, 100, 600, 40), {}}});
    // x from 500 maps to column 49 or beyond, outside the 12 columns, so no cell; the call still
    // succeeds with an all-zero mask.
    QVERIFY(samplePolygons(away, raster, dir.filePath("m.tif"), cells));
    QVERIFY(cells.empty());
    QCOMPARE(orvo::test::readRaster(dir.filePath("m.tif")), std::vector<double>(96, 0.0));
  }
};

ORVO_TEST_MAIN(TestPgSampling)
#include "test_pgsampling.moc"
