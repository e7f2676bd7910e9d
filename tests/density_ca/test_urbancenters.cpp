/*
 * Exercises the density CA worker's urban-centre search and the density helpers it uses: map and
 * cell conversion, loading of weighted points, k-means centres matched against ALGLIB, window
 * means of densities, and the signals each run mode sends. runWorker connects recorders to the
 * worker's signals, starts the thread and waits, so each run's signals are kept in the order they
 * were sent. makeGrid writes small rasters in which the listed cells hold values and every other
 * cell is 0. The geotransform is 30 m and north-up unless one is given. All files live in one
 * temporary folder, and a name used by several rows is written again for each row.
 */
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <random>

#include <dataanalysis.h>

#include "density_ca/densitycathread.h"
#include "common/gdalutil.h"
#include "density_ca/urbancenters.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace orvo;
using Values = std::vector<double>;
// Lets data rows carry a vector of raster values.
Q_DECLARE_METATYPE(Values)

namespace {

const double kNaN = std::nan("");
// Must equal density::kCellOffset exactly, as cellToMapAndBack checks; the expected map
// coordinates there are built from it.
const double kS = 1.4142135381698608;
// Size of most clustering rasters: 63 cells, row-major.
constexpr int kGridWidth = 9, kGridHeight = 7;

// What one run sent, in order, recorded in the worker thread.
struct RunRecord {
  // Each signal appends its tag when it is sent; an accuracy signal appends "acc" with the sizes
  // of its two vectors.
  QStringList order;  // "centers", "centersV2", "finished", "acc"
  QVector<QPointF> centers;
  QVector<double> densities;
  QList<QPair<QString, bool>> logs;
};

// Every lambda is connected with Qt::DirectConnection, so it runs in the worker's thread at the
// moment the signal is sent, and the record keeps the true order. The record is returned only
// after wait() comes back. If the worker has not ended within kPatienceMs, there is only a
// warning, and the record holds what arrived so far.
RunRecord runWorker(densityCAThread &worker) {
  RunRecord rec;
  QObject::connect(
      &worker, &densityCAThread::sig_urbanCenters, &worker,
      [&](QVector<QPointF> c) {
        rec.order << "centers";
        rec.centers = c;
      },
      Qt::DirectConnection);
  QObject::connect(
      &worker, &densityCAThread::sig_urbanCentersV2, &worker,
      [&](QVector<QPointF> c, QVector<double> d) {
        rec.order << "centersV2";
        rec.centers = c;
        rec.densities = d;
      },
      Qt::DirectConnection);
  QObject::connect(
      &worker, &densityCAThread::sig_finished, &worker, [&] { rec.order << "finished"; },
      Qt::DirectConnection);
  QObject::connect(
      &worker, &densityCAThread::sig_acc, &worker,
      [&](QVector<double> a, QVector<double> b) {
        rec.order << QStringLiteral("acc %1 %2").arg(a.size()).arg(b.size());
      },
      Qt::DirectConnection);
  QObject::connect(
      &worker, &densityCAThread::sig_log, &worker,
      [&](QString line, bool ok) { rec.logs << qMakePair(line, ok); }, Qt::DirectConnection);
  worker.start();
  if (!worker.wait(orvo::test::kPatienceMs)) qWarning("worker did not end");
  return rec;
}

// Mean map point of the given cells, each counted copies[i] times.
QPointF weightedMean(const density::GeoTransform &gt, const QVector<QPoint> &cells,
                     const QVector<int> &copies) {
  // Copies act as weights: for cells (1, 1) and (2, 1) with 2 and 5 copies, x is (2 x1 + 5 x2) /
  // 7.
  double x = 0, y = 0, n = 0;
  for (int i = 0; i < cells.size(); ++i) {
    // QPoint keeps the column in x and the row in y, while cellToMap takes the row first.
    const QPointF p = density::cellToMap(gt, cells[i].y(), cells[i].x());
    x += p.x() * copies[i];
    y += p.y() * copies[i];
    n += copies[i];
  }
  return QPointF(x / n, y / n);
}

// True when some centre lies within one cell (pixel size) of p.
bool hasCenterNear(const QVector<QPointF> &centers, const QPointF &p, double cell) {
  // Each axis is checked on its own, so the tolerance is a square reaching one cell either way
  // from p, not a circle.
  for (const QPointF &c : centers)
    if (std::fabs(c.x() - p.x()) <= cell && std::fabs(c.y() - p.y()) <= cell) return true;
  return false;
}

// True when some log line contains the text and carries the given flag; the tests pass false for
// the lines their comments call red.
bool logged(const RunRecord &rec, const QString &text, bool ok) {
  for (const auto &l : rec.logs)
    if (l.first.contains(text) && l.second == ok) return true;
  return false;
}

}  // namespace

class TestUrbanCenters : public QObject {
  Q_OBJECT

 private:
  // Lives as long as the test object, so a file name used by several data rows is overwritten row
  // by row.
  QTemporaryDir dir;
  QString path(const QString &name) const { return dir.filePath(name); }

  // width x height raster with the given cells set, 0 elsewhere.
  QString makeGrid(const QString &name, int width, int height, GDALDataType type,
                   const QVector<QPoint> &cells, const QVector<double> &values,
                   std::array<double, 6> gt = {{1000.0, 30.0, 0.0, 5000.0, 0.0, -30.0}}) {
    // cells and values are parallel lists. A QPoint gives the column, then the row, and its value
    // is stored at row * width + column. The default geotransform puts the corner at (1000, 5000)
    // with 30 m cells and y decreasing downwards.
    test::RasterLayout layout;
    layout.width = width;
    layout.height = height;
    layout.type = type;
    layout.geoTransform = gt;
    Values v(size_t(width * height), 0.0);
    for (int i = 0; i < cells.size(); ++i) v[size_t(cells[i].y() * width + cells[i].x())] = values[i];
    layout.values = {v};
    return test::makeRaster(path(name), layout);
  }

 private slots:
  // Pins the worker's defaults, and checks that each setter lands in the getter read back here.
  void defaultsAndSetters() {
    densityCAThread worker;
    QCOMPARE(worker.iterationRounds(), 10);
    QCOMPARE(worker.neighborhoodSize(), 3);
    QCOMPARE(worker.centerNumber(), 5);
    QCOMPARE(worker.cellRadius(), 1.0);
    QCOMPARE(worker.densityThreshold(), 100.0);
    QCOMPARE(worker.searchRadius(), 3);
    QCOMPARE(worker.attenuationFactor(), 0.005);
    QCOMPARE(worker.runMode(), 0);
    // The pi value is exactly 3.1415926535, so it differs from M_PI; both checks hold only for
    // that constant.
    QVERIFY(worker.piValue() == 3.1415926535);
    QVERIFY(worker.piValue() != M_PI);
    // The second argument becomes the attenuation factor.
    worker.setAttenuationParas(80000.0, 0.02);
    QCOMPARE(worker.attenuationFactor(), 0.02);
    worker.setProbabilityParas(7.0, 100000.0);
    QCOMPARE(worker.probabilityWindowSize(), 7.0);
    QCOMPARE(worker.defaultMaxDensity(), 100000.0);
    worker.setCenterSearchParas(250.0, 4);
    QCOMPARE(worker.densityThreshold(), 250.0);
    QCOMPARE(worker.searchRadius(), 4);
    // WeightedUrbanCenters is run mode 3.
    worker.setInputData(QStringLiteral("in.tif"), densityCAThread::WeightedUrbanCenters);
    QCOMPARE(worker.runMode(), 3);
    QCOMPARE(worker.inputPath(), QStringLiteral("in.tif"));
  }

  void addUrbanCenter() {
    densityCAThread worker;
    // Only the geotransform of this all-zero 6 x 5 raster is used: corner (100, 500) and 10 m
    // cells.
    worker.readDensityStateData(makeGrid(QStringLiteral("gt.tif"), 6, 5, GDT_Byte, {}, {},
                                         {{100.0, 10.0, 0.0, 500.0, 0.0, -10.0}}));
    // Worked example: (135 - 100) / 10 = 3.5 and (500 - 465) / 10 = 3.5. Less 1.414 gives 2.09,
    // and the floor is 2, so the cell is (2, 2). The corner itself gives -1.41, floor -2, so cells
    // outside the raster are kept, not clamped.
    worker.addUrbanCenter(135.0, 465.0, 2000.0);
    worker.addUrbanCenter(100.0, 500.0, 10.0);
    worker.addUrbanCenter(160.0, 450.0, 30.0);
    const QVector<densityCAThread::UrbanCenter> &list = worker.urbanCenterList();
    QCOMPARE(list.size(), 3);
    // The offset moves the point about 1.41 cells before the floor.
    QCOMPARE(list[0].cell, QPoint(2, 2));
    QCOMPARE(list[1].cell, QPoint(-2, -2));
    QCOMPARE(list[2].cell, QPoint(4, 3));
    // Ids follow the order of the calls, starting at 0.
    for (int i = 0; i < 3; ++i) QCOMPARE(list[i].id, i);
    QCOMPARE(list[0].density, 2000.0);
    QCOMPARE(list[2].density, 30.0);
    QCOMPARE(list[0].mapX, 135.0);
    QCOMPARE(list[0].mapY, 465.0);
  }

  void cellToMapAndBack_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    // cellToMap adds kS to both the column and the row before scaling. Column 0 gives 30 kS and
    // row 0 gives -30 kS; row 2, column 3 gives (3 + kS) * 30 and (2 + kS) * -30.
    QTest::newRow("origin") << 0 << 0 << 30.0 * kS << -30.0 * kS;
    QTest::newRow("row 2, column 3") << 2 << 3 << 90.0 + 30.0 * kS << -60.0 - 30.0 * kS;
  }
  void cellToMapAndBack() {
    QFETCH(int, row);
    QFETCH(int, column);
    QFETCH(double, x);
    QFETCH(double, y);
    QCOMPARE(density::kCellOffset, kS);
    const density::GeoTransform gt{{0.0, 30.0, 0.0, 0.0, 0.0, -30.0}};
    const QPointF p = density::cellToMap(gt, row, column);
    QCOMPARE(p.x(), x);
    QCOMPARE(p.y(), y);
    // mapToCell subtracts the same offset before taking the floor, so each point maps back to its
    // own (column, row).
    QCOMPARE(density::mapToCell(gt, p.x(), p.y()), QPoint(column, row));
    // A point that is no number, or a zero pixel size, maps to no cell.
    QCOMPARE(density::mapToCell(gt, kNaN, 0.0).x(), std::numeric_limits<int>::min());
    const density::GeoTransform flat{{0.0, 0.0, 0.0, 0.0, 0.0, 0.0}};
    QCOMPARE(density::mapToCell(flat, 5.0, 5.0), QPoint(std::numeric_limits<int>::min(),
                                                         std::numeric_limits<int>::min()));
  }

  // Weight v/T + 1 from T on, ceil(w) copies of the cell's point, in either
  // float type; other band types give no points.
  void weightedCopies_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("density");
    QTest::addColumn<int>("copies");
    // With T = 40, a density of 40 weighs 2, giving two copies. A density of 100 weighs 3.5,
    // rounded up to 4 copies.
    const double t = 40.0;
    for (GDALDataType type : {GDT_Float32, GDT_Float64}) {
      const QString name = dataTypeName(type);
      QTest::newRow(qPrintable(name + ", T")) << int(type) << t << 2;
      QTest::newRow(qPrintable(name + ", 2.5 T")) << int(type) << 2.5 * t << 4;
      // The step below T is taken in float, so the value is the same in a Float32 or a Float64
      // raster.
      QTest::newRow(qPrintable(name + ", just below T"))
          << int(type) << double(std::nextafter(float(t), 0.0f)) << 0;
      QTest::newRow(qPrintable(name + ", negative")) << int(type) << -t << 0;
      QTest::newRow(qPrintable(name + ", NaN")) << int(type) << kNaN << 0;
    }
    // An integer raster gets no points, even well above T.
    QTest::newRow("Int16, 2.5 T") << int(GDT_Int16) << 2.5 * t << 0;
  }
  // One cell, column 1 and row 1 of a 3 x 2 raster, holds the density. Points are kept as runs,
  // one per cell with its copy count: runs() counts cells and points() counts copies.
  void weightedCopies() {
    QFETCH(int, type);
    QFETCH(double, density);
    QFETCH(int, copies);
    const QString file = makeGrid(QStringLiteral("w.tif"), 3, 2, GDALDataType(type),
                                  {QPoint(1, 1)}, {density});
    densityCAThread worker;
    worker.setCenterSearchParas(40.0, 1);
    // Reading the density data fills the weighted points that weightedCenterPoints() returns.
    worker.readDensityData(file);
    const density::WeightedPoints &weighted = worker.weightedCenterPoints();
    QVERIFY(!weighted.tooMany);
    QCOMPARE(weighted.count, qint64(copies));
    QCOMPARE(weighted.points.points(), qint64(copies));
    QCOMPARE(weighted.points.runs(), qint64(copies > 0 ? 1 : 0));
    const QPointF p = density::cellToMap(worker.geoTransform(), 1, 1);
    if (copies > 0) {
      QCOMPARE(weighted.points.x[0], p.x());
      QCOMPARE(weighted.points.y[0], p.y());
      QCOMPARE(weighted.points.copies[0], quint32(copies));
    }
  }

  // The points read block by block on several threads are the straightforward
  // walk's: every cell in row order, its copies counted from its weight; more
  // points than the limit give none.
  void weightedPointsOfAWideRaster() {
    const int width = 2000, height = 400;  // several blocks of rows
    // With a fixed seed, about one cell in a hundred is drawn between 0 and 900, so some fall
    // under the threshold and are skipped.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> density(0.0, 900.0);
    std::uniform_int_distribution<int> dense(0, 99);
    Values values(size_t(width) * height, 0.0);
    for (double &v : values)
      if (dense(random) == 0) v = density(random);
    test::RasterLayout layout;
    layout.width = width;
    layout.height = height;
    layout.type = GDT_Float32;
    layout.values = {values};
    const QString file = test::makeRaster(path(QStringLiteral("wide.tif")), layout);
    const double threshold = 100.0;
    density::CenterPoints expected;
    qint64 count = 0;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        // The raster is Float32, so the expected walk rounds each value through float, as the
        // loader sees it. The double value could differ near the threshold and in the copy count.
        const double v = double(float(values[size_t(r) * width + c]));
        // Written as !(v >= T), so NaN would be skipped too.
        if (!(v >= threshold)) continue;
        // For v = 250 and T = 100, the weight is 3.5, giving 4 copies.
        const quint32 copies = quint32(std::ceil(v / threshold + 1.0));
        const QPointF p = density::cellToMap(layout.geoTransform, r, c);
        expected.x.push_back(p.x());
        expected.y.push_back(p.y());
        expected.copies.push_back(copies);
        count += copies;
      }
    // Guards that the random draw gave enough runs for the comparison to cover many cells.
    QVERIFY(expected.runs() > 1000);
    density::WeightedPoints read;
    density::GeoTransform gt{};
    // A limit equal to the exact copy total still loads everything, and gt receives the file's
    // geotransform.
    QCOMPARE(density::loadWeightedPoints(file, threshold, count, read, gt),
             density::LoadStatus::Loaded);
    QVERIFY(gt == layout.geoTransform);
    QVERIFY(!read.tooMany);
    QCOMPARE(read.count, count);
    QVERIFY(read.points.x == expected.x);
    QVERIFY(read.points.y == expected.y);
    QVERIFY(read.points.copies == expected.copies);
    // With a limit one below the total, the call still reports Loaded but sets tooMany and keeps
    // no points.
    QCOMPARE(density::loadWeightedPoints(file, threshold, count - 1, read, gt),
             density::LoadStatus::Loaded);
    QVERIFY(read.tooMany);
    QCOMPARE(read.points.runs(), qint64(0));
    // A missing file is reported as CannotOpen, not as an empty load.
    QCOMPARE(density::loadWeightedPoints(path(QStringLiteral("absent.tif")), threshold, count, read,
                                         gt),
             density::LoadStatus::CannotOpen);
  }

  // The search's points and clustering give the centres that ALGLIB's
  // clusterizer gives on the copies written out one by one (k restarts), to
  // the last bit.
  void centresAreTheLibrarysOnTheCopies_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<Values>("densities");  // row-major, T = 10
    QTest::addColumn<int>("k");
    const int w = kGridWidth;
    std::mt19937 random(5);
    std::uniform_real_distribution<double> density(-30.0, 80.0);
    Values scattered(size_t(kGridWidth * kGridHeight));
    for (double &v : scattered) v = density(random);
    // With T = 10, a density of 2995 weighs 300.5, so each such cell gives 301 copies.
    Values heavy = scattered;  // a few cells weigh a lot: long runs of copies
    for (size_t i = 0; i < heavy.size(); i += 17) heavy[i] = 2995.0;
    // Only the four corners hold 20, which weighs 3, so each gives three copies.
    Values symmetric(size_t(kGridWidth * kGridHeight), 0.0);  // equal distances everywhere
    for (int c : {0, kGridWidth - 1, (kGridHeight - 1) * kGridWidth, kGridWidth * kGridHeight - 1})
      symmetric[size_t(c)] = 20.0;
    // Two distinct points: index 3 (row 0, column 3) with 2 copies, and index 40 (row 4, column 4)
    // with 5 copies.
    Values twoCells(size_t(kGridWidth * kGridHeight), 0.0);
    twoCells[3] = 10.0;
    twoCells[40] = 40.0;
    // Enough cells for the start's distances and draws to be shared among
    // threads.
    const int bigWidth = 450;
    // Every cell lies between 10 and 45, so all 180000 cells pass T = 10.
    Values big(size_t(bigWidth) * 400);
    std::uniform_real_distribution<double> bigDensity(10.0, 45.0);
    for (double &v : big) v = bigDensity(random);
    for (int k : {1, 2, 5, 8})
      QTest::newRow(qPrintable(QString("scattered, k = %1").arg(k))) << w << scattered << k;
    QTest::newRow("heavy cells, k = 4") << w << heavy << 4;
    QTest::newRow("four corners, k = 3") << w << symmetric << 3;
    QTest::newRow("four corners, k = 4") << w << symmetric << 4;
    QTest::newRow("two cells, k = 2") << w << twoCells << 2;
    QTest::newRow("two cells, k = 3 (fewer distinct points)") << w << twoCells << 3;
    QTest::newRow("180000 cells, k = 3") << bigWidth << big << 3;
    // A cluster empties during the iteration and gets the farthest point.
    std::mt19937 emptying(184);
    std::uniform_real_distribution<double> emptyingDensity(-60.0, 60.0);
    Values refilled(6 * 5);
    for (double &v : refilled) v = emptyingDensity(emptying);
    QTest::newRow("a cluster emptied and refilled, k = 8") << 6 << refilled << 8;
  }
  void centresAreTheLibrarysOnTheCopies() {
    QFETCH(int, width);
    QFETCH(Values, densities);
    QFETCH(int, k);
    // The number of rows follows from the vector length: 63 / 9 = 7, 30 / 6 = 5 and 180000 / 450 =
    // 400.
    const int height = int(densities.size()) / width;
    const double threshold = 10.0;
    test::RasterLayout layout;
    layout.width = width;
    layout.height = height;
    layout.type = GDT_Float64;
    layout.values = {densities};
    layout.geoTransform = {{400000.0, 30.0, 0.0, 3500000.0, 0.0, -30.0}};
    const QString file = test::makeRaster(path(QStringLiteral("copies.tif")), layout);
    density::WeightedPoints points;
    density::GeoTransform gt{};
    QCOMPARE(density::loadWeightedPoints(file, threshold, density::kMaxCenterPoints, points, gt),
             density::LoadStatus::Loaded);

    // The library on the copies, as the search ran before: a weight per
    // cell, then each copy of each cell written out.
    std::vector<double> x, y;
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) {
        const double v = densities[size_t(r * width + c)];
        // The loop n < w writes ceil(w) copies. A density of 25 weighs 3.5 and gives n = 0..3,
        // four copies, as the loader's rounding up does. The raster is Float64, so no float
        // rounding is needed here.
        const double w = v >= threshold ? v / threshold + 1.0 : 0.0;
        const QPointF p = density::cellToMap(layout.geoTransform, r, c);
        for (int n = 0; n < w; ++n) {
          x.push_back(p.x());
          y.push_back(p.y());
        }
      }
    // The loader's copy total must equal the length of the reference list.
    QCOMPARE(points.count, qint64(x.size()));
    const alglib::ae_int_t n = alglib::ae_int_t(x.size());
    alglib::real_2d_array xy;
    xy.setlength(n, 2);
    for (alglib::ae_int_t i = 0; i < n; ++i) {
      xy[i][0] = x[size_t(i)];
      xy[i][1] = y[size_t(i)];
    }
    alglib::clusterizerstate state;
    alglib::clusterizercreate(state);
    alglib::clusterizersetpoints(state, xy, n, 2, 2);
    // k restarts and an iteration limit of 0, which ALGLIB takes as no limit.
    alglib::clusterizersetkmeanslimits(state, k, 0);
    alglib::kmeansreport report;
    alglib::clusterizerrunkmeans(state, k, report);

    QVector<QPointF> centers;
    int termination = 0;
    // clusterCenters must report the same termination code as ALGLIB. The status is Clustered only
    // when the code is 1, and only then are the centres compared.
    const density::ClusterStatus status =
        density::clusterCenters(points.points, k, centers, &termination);
    QCOMPARE(termination, int(report.terminationtype));
    QCOMPARE(status == density::ClusterStatus::Clustered, report.terminationtype == 1);
    if (report.terminationtype != 1) return;
    QCOMPARE(centers.size(), k);
    for (int c = 0; c < k; ++c) {
      // This is exact equality, not a fuzzy compare; the message prints 17 significant digits so
      // that a last-bit difference is visible.
      QVERIFY2(centers[c].x() == report.c[c][0] && centers[c].y() == report.c[c][1],
               qPrintable(QString("centre %1: %2 %3 against %4 %5").arg(c)
                              .arg(centers[c].x(), 0, 'g', 17).arg(centers[c].y(), 0, 'g', 17)
                              .arg(report.c[c][0], 0, 'g', 17).arg(report.c[c][1], 0, 'g', 17)));
    }
  }

  // A search asked to stop (the program quits) ends at its next check with
  // a red line and no centres.
  void interruptedSearchStops() {
    // 19200 cells hold values from 100 to 999. With threshold 1, each cell gives v + 1 copies, so
    // the search has millions of points to work through.
    QVector<QPoint> cells;
    QVector<double> values;
    for (int r = 0; r < 120; ++r)
      for (int c = 0; c < 160; ++c) {
        cells << QPoint(c, r);
        values << 100.0 + double((r * 31 + c * 17) % 900);
      }
    const QString file = makeGrid(QStringLiteral("busy.tif"), 160, 120, GDT_Float32, cells, values);
    densityCAThread worker;
    worker.setInputData(file, densityCAThread::WeightedUrbanCenters);
    worker.setCenterNumber(40);
    worker.setCenterSearchParas(1.0, 1);
    // QThread emits started() in the new thread before run(), so the direct connection sets the
    // interruption flag before the search begins.
    QObject::connect(
        &worker, &QThread::started, &worker, [&worker] { worker.requestInterruption(); },
        Qt::DirectConnection);
    const RunRecord rec = runWorker(worker);
    // Even when interrupted, the empty centre signal comes before sig_finished().
    QCOMPARE(rec.order, (QStringList{"centersV2", "finished"}));
    QVERIFY(rec.centers.isEmpty());
    QVERIFY2(logged(rec, QStringLiteral("The simulation was interrupted!"), false),
             qPrintable(worker.logText()));
  }

  // Two separated blobs of unequal densities: each centre lies within one
  // cell of its blob's copy-weighted mean, and gets its window's mean density.
  void weightedBlobs() {
    // Blob one covers columns 1-2 and rows 1-2; blob two is (9, 6), (10, 6) and (10, 7) of a 12 x
    // 9 raster. With T = 100, all seven cells pass.
    const QVector<QPoint> cells{{1, 1}, {2, 1}, {1, 2}, {2, 2}, {9, 6}, {10, 6}, {10, 7}};
    const QVector<double> values{100, 350, 120, 100, 500, 260, 1000};
    const QString file = makeGrid(QStringLiteral("blobs.tif"), 12, 9, GDT_Float32, cells, values);
    densityCAThread worker;
    worker.setInputData(file, densityCAThread::WeightedUrbanCenters);
    worker.setCenterNumber(2);
    // Threshold 100, and a window radius of 1 for the centre densities.
    worker.setCenterSearchParas(100.0, 1);
    const RunRecord rec = runWorker(worker);
    QCOMPARE(rec.order, (QStringList{"centersV2", "finished"}));
    QCOMPARE(rec.centers.size(), 2);
    QCOMPARE(rec.densities.size(), 2);
    const density::GeoTransform gt{{1000.0, 30.0, 0.0, 5000.0, 0.0, -30.0}};
    // copies: weights 2, 4.5, 2.2, 2 -> 2, 5, 3, 2; 6, 3.6, 11 -> 6, 4, 11
    const QPointF a = weightedMean(gt, cells.mid(0, 4), {2, 5, 3, 2});
    const QPointF b = weightedMean(gt, cells.mid(4), {6, 4, 11});
    QVERIFY(hasCenterNear(rec.centers, a, 30.0));
    QVERIFY(hasCenterNear(rec.centers, b, 30.0));
    for (int i = 0; i < 2; ++i) {
      // The window mean of the centre's own cell, recomputed here.
      const QPoint c = density::mapToCell(gt, rec.centers[i].x(), rec.centers[i].y());
      double sum = 0;
      int n = 0;
      for (int dc = -1; dc <= 1; ++dc)
        for (int dr = -1; dr <= 1; ++dr) {
          const QPoint q(c.x() + dc, c.y() + dr);
          const int k = cells.indexOf(q);
          // Unlisted cells hold 0, which is not below 0, so they count: n includes every window
          // cell.
          sum += k >= 0 ? values[k] : 0.0;
          ++n;
        }
      QCOMPARE(rec.densities[i], sum / n);
    }
    QVERIFY(logged(rec, QStringLiteral("renew the urban center(center number = 2)."), true));
    // Matched as raw UTF-8 bytes; the \\n is a backslash followed by an n in the log text, not a
    // line break.
    QVERIFY(logged(rec, QString::fromUtf8("urban center\xEF\xBC\x9A\\n X0: "), true));
    QVERIFY(worker.stateGrid().size() == 0);  // grids are freed when the run ends
  }

  // Means over the window around a centre's cell: values below 0 and NaN are
  // left out, cells outside the raster too; an empty window is NaN.
  void centerDensity_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("radius");
    QTest::addColumn<QPoint>("cell");
    QTest::addColumn<double>("expected");
    // 4 x 3 values, row-major:
    //   1   2  -1   4
    //   5 NaN   7   8
    //  -3  10  11  12
    const int f32 = GDT_Float32, f64 = GDT_Float64;
    // R = 0 takes the cell alone, 7. R = 1 at (1, 1) drops -1, NaN and -3, and averages 1, 2, 5,
    // 7, 10 and 11 to 6. At (3, 0) the window is clipped to columns 2-3 and rows 0-1, leaving 4, 7
    // and 8.
    QTest::newRow("R = 0") << f32 << 0 << QPoint(2, 1) << 7.0;
    QTest::newRow("R = 1, inside") << f32 << 1 << QPoint(1, 1) << (1 + 2 + 5 + 7 + 10 + 11) / 6.0;
    QTest::newRow("R = 1, clipped corner") << f32 << 1 << QPoint(3, 0) << (4 + 7 + 8) / 3.0;
    QTest::newRow("R = 0 on NaN") << f32 << 0 << QPoint(1, 1) << kNaN;
    QTest::newRow("outside the raster") << f32 << 1 << QPoint(8, 8) << kNaN;
    // Column by column, each from the top: 1, 5, -3 skipped, 2, NaN, 10, ...
    QTest::newRow("Float64, R above the raster") << f64 << 1000 << QPoint(1, 1)
                                                 << (1 + 5 + 2 + 10 + 7 + 11 + 4 + 8 + 12) / 9.0;
    QTest::newRow("Float64, R = 1, clipped corner") << f64 << 1 << QPoint(0, 2) << (5 + 10) / 2.0;
    // An integer band reads no densities and gives 0, not the NaN of an empty window.
    QTest::newRow("Int16: no densities") << int(GDT_Int16) << 1 << QPoint(1, 1) << 0.0;
  }
  void centerDensity() {
    QFETCH(int, type);
    QFETCH(int, radius);
    QFETCH(QPoint, cell);
    QFETCH(double, expected);
    test::RasterLayout layout;
    layout.width = 4;
    layout.height = 3;
    layout.type = GDALDataType(type);
    layout.values = {{1, 2, -1, 4, 5, kNaN, 7, 8, -3, 10, 11, 12}};
    layout.geoTransform = {{0.0, 10.0, 0.0, 0.0, 0.0, -10.0}};
    const QString file = test::makeRaster(path(QStringLiteral("d.tif")), layout);
    densityCAThread worker;
    worker.setInputData(file, densityCAThread::WeightedUrbanCenters);
    // The second argument sets the window radius R.
    worker.setCenterSearchParas(1.0, radius);
    const density::GeoTransform gt{{0.0, 10.0, 0.0, 0.0, 0.0, -10.0}};
    // The centre is passed as the map point that cellToMap gives, which maps back to the wanted
    // cell.
    worker.calculateCenterDensity({density::cellToMap(gt, cell.y(), cell.x())});
    QCOMPARE(worker.centerDensityList().size(), 1);
    const double got = worker.centerDensityList()[0];
    // NaN never equals itself, so an expected NaN is checked with isnan.
    if (std::isnan(expected))
      QVERIFY(std::isnan(got));
    else
      QCOMPARE(got, expected);
  }

  // Mode 1 on a state raster: two far-apart groups of three cells with value 2. Each point counts
  // once, so each centre must be its group's plain mean.
  void urbanCentersOfStateRaster() {
    // Cells of 2 give points; 1 and other values do not.
    QVector<QPoint> cells{{0, 0}, {1, 0}, {0, 1}, {7, 5}, {8, 5}, {8, 6}, {3, 3}, {4, 3}};
    QVector<double> values{2, 2, 2, 2, 2, 2, 1, 255};
    const QString file = makeGrid(QStringLiteral("state.tif"), 10, 8, GDT_Byte, cells, values);
    densityCAThread worker;
    worker.setInputData(file, densityCAThread::UrbanCenters);
    worker.setCenterNumber(2);
    const RunRecord rec = runWorker(worker);
    QCOMPARE(rec.order, (QStringList{"centers", "finished"}));
    QCOMPARE(rec.centers.size(), 2);
    const density::GeoTransform gt{{1000.0, 30.0, 0.0, 5000.0, 0.0, -30.0}};
    const QPointF a = weightedMean(gt, cells.mid(0, 3), {1, 1, 1});
    const QPointF b = weightedMean(gt, cells.mid(3, 3), {1, 1, 1});
    QVERIFY(hasCenterNear(rec.centers, a, 1e-6));
    QVERIFY(hasCenterNear(rec.centers, b, 1e-6));
  }

  // Searches that cannot give k centres send empty centres, a red line, then
  // sig_finished().
  void searchWithoutCenters_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("k");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<double>("density");
    QTest::addColumn<QString>("line");
    // Mode 1 uses a Byte raster with one cell of 2, hence 1 point. Mode 3 has one cell of 200 with
    // T = 100: weight 3, so three copies. A density of 1e12 with T = 1 asks for more copies than
    // the loader allows. A negative density makes the test use a file that does not exist, which
    // gives 0 points.
    QTest::newRow("mode 1, k above the points") << 1 << 3 << 100.0 << 2.0
                                                << "1 points are fewer than the 3 urban centers.";
    QTest::newRow("mode 1, k = 0") << 1 << 0 << 100.0 << 2.0
                                   << "the number of urban centers must be at least 1.";
    QTest::newRow("mode 3, k above the points")
        << 3 << 5 << 100.0 << 200.0 << "3 points are fewer than the 5 urban centers.";
    QTest::newRow("mode 3, k = 0") << 3 << 0 << 100.0 << 200.0
                                   << "the number of urban centers must be at least 1.";
    QTest::newRow("mode 3, threshold 0") << 3 << 1 << 0.0 << 200.0
                                         << "the density threshold must be greater than 0.";
    QTest::newRow("mode 3, too many points")
        << 3 << 1 << 1.0 << 1e12 << "weighted points; raise the density threshold.";
    QTest::newRow("mode 3, missing raster") << 3 << 1 << 100.0 << -1.0
                                            << "0 points are fewer than the 1 urban centers.";
  }
  void searchWithoutCenters() {
    QFETCH(int, mode);
    QFETCH(int, k);
    QFETCH(double, threshold);
    QFETCH(double, density);
    QFETCH(QString, line);
    const QString file =
        density < 0 ? path(QStringLiteral("absent.tif"))
                    : makeGrid(QStringLiteral("one.tif"), 4, 3, mode == 1 ? GDT_Byte : GDT_Float64,
                               {QPoint(2, 1)}, {density});
    densityCAThread worker;
    worker.setInputData(file, mode);
    worker.setCenterNumber(k);
    worker.setCenterSearchParas(threshold, 1);
    const RunRecord rec = runWorker(worker);
    // The centre signal is sent, empty, before sig_finished(), even when no search runs.
    QCOMPARE(rec.order,
             (QStringList{mode == 1 ? "centers" : "centersV2", "finished"}));
    QVERIFY(rec.centers.isEmpty());
    QVERIFY(rec.densities.isEmpty());
    QVERIFY2(logged(rec, line, false), qPrintable(worker.logText()));
  }

  // sig_finished() ends every job, after the centre signal and before sig_acc;
  // a job that throws still ends with it. Mode 0 sends nothing.
  void finishedInEveryMode_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("overflow");  // a geotransform whose points overflow
    QTest::addColumn<QStringList>("order");
    // Mode 2 sends sig_finished() and then sig_acc with two empty vectors.
    QTest::newRow("mode 0") << 0 << false << QStringList{};
    QTest::newRow("mode 1") << 1 << false << QStringList{"centers", "finished"};
    QTest::newRow("mode 2") << 2 << false << QStringList{"finished", "acc 0 0"};
    QTest::newRow("mode 3") << 3 << false << QStringList{"centersV2", "finished"};
    QTest::newRow("mode 1, points not finite") << 1 << true << QStringList{"centers", "finished"};
    QTest::newRow("mode 3, points not finite") << 3 << true << QStringList{"centersV2", "finished"};
  }
  void finishedInEveryMode() {
    QFETCH(int, mode);
    QFETCH(bool, overflow);
    QFETCH(QStringList, order);
    std::array<double, 6> gt{{0.0, 10.0, 0.0, 0.0, 0.0, -10.0}};
    // With an origin and pixel width of 1e308, column 0 lands at 1e308 + 1.414e308, which
    // overflows to infinity.
    if (overflow) gt = {{1e308, 1e308, 0.0, 0.0, 0.0, -1.0}};
    const QString file = makeGrid(QStringLiteral("m.tif"), 4, 3, mode == 1 ? GDT_Byte : GDT_Float32,
                                  {QPoint(0, 0), QPoint(3, 2)}, {2, 2}, gt);
    densityCAThread worker;
    worker.setInputData(file, mode);
    worker.setCenterNumber(1);
    worker.setCenterSearchParas(1.0, 1);
    // Counts sig_finished() apart from the recorder, so a second emission would show.
    QSignalSpy finished(&worker, &densityCAThread::sig_finished);
    const RunRecord rec = runWorker(worker);
    QCOMPARE(rec.order, order);
    QCOMPARE(finished.count(), mode == 0 ? 0 : 1);
    if (overflow) {
      QVERIFY(rec.centers.isEmpty());
      // A job that fails on the infinite points logs this line as failed.
      QVERIFY(logged(rec, QStringLiteral("the run stopped: "), false));
    } else if (mode == 1 || mode == 3) {
      QCOMPARE(rec.centers.size(), 1);
    }
  }
};

ORVO_TEST_MAIN(TestUrbanCenters)
#include "test_urbancenters.moc"
