/*
 * Tests calculatePgThread, the worker that loads a land-use raster and its driving rasters,
 * samples training cells, trains a random forest or a neural network for each land-use class, and
 * writes a Float32 probability raster with one band per class. A Fixture writes a 40 × 30 land use
 * of three classes and two drivers with planted bad values into a temporary folder. Settings is
 * passed into setParameters, and Events records the worker's signals in emission order under a
 * mutex, because the worker emits from its own thread. Each test either calls loadData directly in
 * the calling thread or runs the whole thread through runWorker. It then compares the logs, errors
 * and output bands with values recomputed here through ALGLIB.
 */
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>

#include <dataanalysis.h>

#include "common/gdalutil.h"
#include "inputs/calculatepgthread.h"
#include "inputs/pgengine.h"
#include "pgcase.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace orvo::pg;
using orvo::test::RasterLayout;

namespace {

constexpr int kW = 40, kH = 30;  // fixture size: 40 columns, 30 rows
// Written into the Float64 driver at (10, 30) and used by runsWithoutRaster to fill a whole
// driver.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Land use: class 1 left of column 15, class 2 right of it above row 15,
// class 5 right of it from row 15 down; cells (0, 0..4) are no-data (255).
int codeAt(int r, int c) {
  // Five no-data cells, on row 0 in columns 0 to 4. The 1200 cells less these five leave the 1195
  // valid cells that the sampling tests count on.
  if (r == 0 && c < 5) return 255;
  if (c < 15) return 1;
  // For example, (20, 30) lies right of column 15 and below row 15, so it is class 5. loadedData
  // checks this cell through landUseAt.
  return r < 15 ? 2 : 5;
}

// Deterministic noise in steps of 0.004, from 0 to 0.016. For (1, 2, 0): 7 + 26 + 0 = 33, 33 % 5 =
// 3, which gives 0.012. Values therefore vary slightly within one column or row.
double jitter(int r, int c, int k) { return ((r * 7 + c * 13 + k * 5) % 5) * 0.004; }

// Two drivers that separate the classes: column and row scaled to [0, 1].
// Driver 1 holds -9999 at (3, 20) and (4, 20); driver 2 is 0 at (6, 6),
// NaN at (10, 30) and +infinity at (11, 31).
double driverAt(int k, int r, int c) {
  // -9999 is finite but negative. unusable() marks these cells, so the run must write -1 there,
  // yet they still count as finite training values.
  if (k == 0 && c == 20 && (r == 3 || r == 4)) return -9999.0;
  if (k == 1 && r == 6 && c == 6) return 0.0;
  // NaN and infinity are the two values that loading drops from the training samples as
  // non-finite.
  if (k == 1 && r == 10 && c == 30) return kNaN;
  if (k == 1 && r == 11 && c == 31) return std::numeric_limits<double>::infinity();
  // Driver 1 rises with the column and separates class 1 (left) from classes 2 and 5. Driver 2
  // rises with the row and separates class 2 from class 5. For (20, 30) with k = 0: 30 / 40 =
  // 0.75, and 530 % 5 = 0 adds no jitter.
  return (k == 0 ? c / double(kW) : r / double(kH)) + jitter(r, c, k);
}

// The per-cell rule the tests expect of the worker: a cell gets -1 when any driver is negative,
// NaN or infinite. !(v >= 0.0) is true for NaN as well as for negatives. The 0 at (6, 6) passes,
// so zero is usable. Land-use no-data alone does not make a cell unusable.
bool unusable(int r, int c) {
  for (int k = 0; k < 2; ++k) {
    const double v = driverAt(k, r, c);
    if (!(v >= 0.0) || std::isinf(v)) return true;
  }
  return false;
}

// Owns the QTemporaryDir, so every file it writes goes away with it. One instance is built per
// test or per data row.
struct Fixture {
  QTemporaryDir dir;
  QString landUse, d1, d2;
  // In GDAL geotransform order: origin X, pixel width, row rotation, origin Y, column rotation,
  // pixel height. The pixel height is negative, so rows run south. Every raster and shapefile the
  // fixture writes uses it, so they line up cell for cell.
  std::array<double, 6> gt{{500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0}};

  // An empty projection or georeferenced false applies to the land use and to both drivers alike.
  // This lets tests see how the worker handles a missing projection or a missing geotransform.
  explicit Fixture(const QString &projection = QStringLiteral("EPSG:32650"),
                   bool georeferenced = true) {
    RasterLayout lu;
    lu.width = kW;
    lu.height = kH;
    // The loader reads 255 as no-data, which landUseAt reports as -1.
    lu.noData = 255;
    lu.projection = projection;
    lu.hasGeoTransform = georeferenced;
    lu.geoTransform = gt;
    lu.values.resize(1);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) lu.values[0].push_back(codeAt(r, c));
    landUse = orvo::test::makeRaster(dir.filePath("landuse.tif"), lu);
    // The drivers have the land use's size, projection and geotransform, so loading passes every
    // consistency check.
    d1 = driver(0, projection, georeferenced);
    d2 = driver(1, projection, georeferenced);
  }

  QString driver(int k, const QString &projection, bool georeferenced) {
    RasterLayout d;
    d.width = kW;
    d.height = kH;
    // Driver 1 is Float32 and driver 2 is Float64, the two driving types the loader accepts. The
    // Float64 one carries the NaN and the infinity.
    d.type = k == 0 ? GDT_Float32 : GDT_Float64;
    d.projection = projection;
    d.hasGeoTransform = georeferenced;
    d.geoTransform = gt;
    d.values.resize(1);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) d.values[0].push_back(driverAt(k, r, c));
    return orvo::test::makeRaster(dir.filePath(QStringLiteral("d%1.tif").arg(k + 1)), d);
  }

  // Writes a raster of any size, type, band count and projection, with every cell set to value, on
  // the fixture's geotransform. It serves the load-failure cases and the all-NaN driver.
  QString raster(const QString &name, int width, int height, GDALDataType type, int bands = 1,
                 const QString &projection = QStringLiteral("EPSG:32650"), double value = 1.0) {
    RasterLayout r;
    r.width = width;
    r.height = height;
    r.type = type;
    r.bands = bands;
    r.projection = projection;
    r.geoTransform = gt;
    r.values.assign(size_t(bands), std::vector<double>(size_t(width) * height, value));
    return orvo::test::makeRaster(dir.filePath(name), r);
  }

  // A shapefile of one square given in cells (columns c0..c1, rows r0..r1).
  QString squareShapefile(const QString &name, int c0, int r0, int c1, int r1) {
    // Each corner lies one cell further on. For c0 = 2, x0 = 500000 + 3 · 30 = 500090. For r0 = 2,
    // y0 = 4000000 + 3 · (−30) = 3999910. y1 lies south of y0 because gt[5] is negative.
    const double x0 = gt[0] + (c0 + 1) * gt[1], x1 = gt[0] + (c1 + 1) * gt[1];
    const double y0 = gt[3] + (r0 + 1) * gt[5], y1 = gt[3] + (r1 + 1) * gt[5];
    // One polygon feature with no fields, written with three decimals. The ring returns to (x0,
    // y0) so that it is closed, as WKT polygons require.
    return orvo::test::makeShapefile(
        dir.filePath(name), wkbPolygon, {},
        {{QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
              .arg(x0, 0, 'f', 3)
              .arg(y0, 0, 'f', 3)
              .arg(x1, 0, 'f', 3)
              .arg(y1, 0, 'f', 3),
          {}}});
  }
};

// Fields in setParameters' argument order. In these tests learner 0 logs RF-Model and learner 1
// logs NN-Model. Mode 1 samples uniformly at the rate, 2 draws at random, 3 reads a polygon
// shapefile and 4 reads listed cells. The defaults give an 80-tree forest trained on every valid
// cell.
struct Settings {
  QString landUse;
  QStringList drivers;
  int learner = 0;
  int mode = 1;
  double rate = 1.0;
  QString sampleFile;
  QString output;
  int trees = 80;
  int hidden = 5;
  int running = 3;
};

// What a worker sent, in order: "log|<ok>|<text>", "path|<path>", "finished".
struct Events {
  // The list and the mutex are held by shared_ptr, so the lambdas capture them and not this. An
  // Events returned by value from runWorker therefore still holds every line the worker sent.
  std::shared_ptr<std::mutex> mutex = std::make_shared<std::mutex>();
  std::shared_ptr<QStringList> list = std::make_shared<QStringList>();

  // With DirectConnection each lambda runs in the emitting thread, which is the worker's own
  // inside run(), hence the mutex. With &worker as context, the connections end when the worker is
  // destroyed. qOverload picks each of the two sig_finished overloads.
  void attach(calculatePgThread &worker) {
    auto add = [m = mutex, l = list](const QString &e) {
      std::lock_guard<std::mutex> lock(*m);
      *l << e;
    };
    QObject::connect(&worker, &calculatePgThread::sig_log, &worker,
                     [add](const QString &t, bool ok) { add(QStringLiteral("log|%1|%2").arg(QString::number(ok), t)); },
                     Qt::DirectConnection);
    QObject::connect(&worker, qOverload<QString>(&calculatePgThread::sig_finished), &worker,
                     [add](const QString &p) { add(QStringLiteral("path|") + p); },
                     Qt::DirectConnection);
    QObject::connect(&worker, qOverload<>(&calculatePgThread::sig_finished), &worker,
                     [add] { add(QStringLiteral("finished")); }, Qt::DirectConnection);
  }
  // Reads without the lock. Every caller here reads only after wait() or after a loadData call
  // that ran in this thread.
  QStringList all() const { return *list; }
  // mid(6) strips "log|0|" or "log|1|", six characters, and keeps the text whatever the flag.
  QStringList logs() const {
    QStringList out;
    for (const QString &e : *list)
      if (e.startsWith("log|")) out << e.mid(6);
    return out;
  }
  // Only lines sent with ok false, which are the failure texts the tests compare.
  QStringList errors() const {
    QStringList out;
    for (const QString &e : *list)
      if (e.startsWith("log|0|")) out << e.mid(6);
    return out;
  }
  // Counts exact matches, such as "finished" or "path|" followed by the output.
  int count(const QString &e) const { return list->count(e); }
};

// The fixture's land use and its two drivers, uniform sampling at rate 1.
Settings settingsFor(const Fixture &f) {
  Settings s;
  s.landUse = f.landUse;
  s.drivers = QStringList{f.d1, f.d2};
  return s;
}

// loadedData calls this again on the same worker to change the mode and the rate between loads.
void configure(calculatePgThread &worker, const Settings &s) {
  worker.setParameters(s.landUse, s.drivers, s.learner, s.mode, s.rate, s.sampleFile, s.output,
                       s.trees, s.hidden, s.running);
}

// setup runs after setParameters and before start, so seeds, thread counts or index sources set
// there apply to the run. The worker is a local that is destroyed on return, and the returned
// Events keeps its lines through the shared list. A worker still running after kPatienceMs aborts
// the whole test binary through qFatal.
Events runWorker(const Settings &s, const std::function<void(calculatePgThread &)> &setup = {}) {
  calculatePgThread worker;
  configure(worker, s);
  if (setup) setup(worker);
  Events events;
  events.attach(worker);
  worker.start(QThread::InheritPriority);
  if (!worker.wait(orvo::test::kPatienceMs)) qFatal("growth-probability worker did not end");
  return events;
}

// One band as read back: its values as doubles, its no-data value and its GDAL type.
struct Band {
  std::vector<double> values;
  double noData = 0;
  GDALDataType type = GDT_Unknown;
};

// Returns an empty vector when the raster cannot be opened, so checkBands then fails on the band
// count. Each band's values are read by path through readRaster.
std::vector<Band> bandsOf(const QString &path) {
  std::vector<Band> out;
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) return out;
  for (int b = 1; b <= ds->GetRasterCount(); ++b) {
    Band band;
    band.values = orvo::test::readRaster(path, b);
    band.noData = orvo::noDataValue(ds->GetRasterBand(b));
    band.type = ds->GetRasterBand(b)->GetRasterDataType();
    out.push_back(band);
  }
  return out;
}

// Narrows to float, so a comparison with the run's Float32 bands is bit-exact: a Float32 value
// survives the double round trip unchanged.
std::vector<float> floatsOf(const QString &path, int band) {
  std::vector<float> out;
  for (double v : orvo::test::readRaster(path, band)) out.push_back(float(v));
  return out;
}

// Checks the probability bands of a run on the fixture: -1 exactly at the
// unusable cells, [0, 1] elsewhere, and the band's class clearly preferred.
void checkBands(const QString &path, double high, double low) {
  // Bands are expected in code order 1, 2, 5, each one Float32 with no-data -1.
  const std::vector<Band> bands = bandsOf(path);
  QCOMPARE(bands.size(), size_t(3));
  const int codes[3] = {1, 2, 5};
  for (int b = 0; b < 3; ++b) {
    QCOMPARE(bands[size_t(b)].type, GDT_Float32);
    QCOMPARE(bands[size_t(b)].noData, -1.0);
    double inside = 0, outside = 0;
    int nInside = 0, nOutside = 0;
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const double v = bands[size_t(b)].values[size_t(r * kW + c)];
        // Unusable cells must be exactly -1. Every other cell, land-use no-data included, must
        // hold a probability in [0, 1].
        if (unusable(r, c)) {
          QVERIFY2(v == -1.0, qPrintable(QStringLiteral("cell %1,%2 band %3").arg(r).arg(c).arg(b + 1)));
          continue;
        }
        QVERIFY2(v >= 0.0 && v <= 1.0, qPrintable(QStringLiteral("cell %1,%2 band %3 = %4").arg(r).arg(c).arg(b + 1).arg(v)));
        // No-data cells count in neither mean, so the band's class is compared only with the other
        // two classes.
        if (codeAt(r, c) == codes[b]) {
          inside += v;
          ++nInside;
        } else if (codeAt(r, c) != 255) {
          outside += v;
          ++nOutside;
        }
      }
    }
    // For example, forestRun passes 0.8 and 0.2: band 1 must average above 0.8 over class 1 cells
    // and below 0.2 over the class 2 and 5 cells.
    QVERIFY2(inside / nInside > high, qPrintable(QStringLiteral("band %1 inside %2").arg(b + 1).arg(inside / nInside)));
    QVERIFY2(outside / nOutside < low, qPrintable(QStringLiteral("band %1 outside %2").arg(b + 1).arg(outside / nOutside)));
  }
}

// Loads the fixture in the calling thread, as a run would.
PgData loaded(const Settings &s) {
  // Returns a copy, because the worker is destroyed on return. A load failure stops the binary,
  // since every check built on the data would be meaningless.
  calculatePgThread worker;
  configure(worker, s);
  if (!worker.loadData()) qFatal("fixture did not load");
  return worker.pgData();
}

}  // namespace

// Each slot or data row builds its own Fixture, so tests share no files except the large case.
class TestCalculatePgThread : public QObject {
  Q_OBJECT

  // A 1280 x 960 case, written once for the tests that need its size.
  std::unique_ptr<QTemporaryDir> bigDir;
  orvo::test::PgCase big;
  // Built on the first call and kept for the life of the test object, so every stopRequest row
  // reuses one 1280 × 960 case. A null bigDir marks the case as not yet built.
  const orvo::test::PgCase &bigCase() {
    if (!bigDir) {
      bigDir = std::make_unique<QTemporaryDir>();
      big = orvo::test::makePgCase(QDir(bigDir->path()), 1280, 960);
    }
    return big;
  }

 private slots:
  // Each failing check gives its text (flag false), then sig_finished()
  // once, and nothing more; an earlier failing check wins over later ones.
  void loadFailures_data() {
    // name selects a branch in loadFailures. expected may hold %LU, %X and %DIR, which that test
    // replaces with the land-use path, the driver it names and the temporary folder.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    // Rows whose expected text is empty load; "first" rows also carry a later fault.
    QTest::newRow("land use missing") << "lu-missing" << "the data (\"%LU\")  open fail";
    QTest::newRow("land use of two bands") << "lu-bands" << "the data (\"%LU\") is not a land use (single-band) image";
    QTest::newRow("land use Int16") << "lu-int16" << "the data (\"%LU\") is not a land use (byte format) image";
    QTest::newRow("no driver") << "no-driver" << "no driving data";
    // Driver checks take the drivers in list order. Each of these rows ends its list with a driver
    // that must never be opened.
    QTest::newRow("driver missing") << "d-missing" << "the data (\"%X\")  open fail";
    QTest::newRow("driver one column narrower") << "d-narrow"
        << "row or col numbers do not correspond, please resample in the data pre-processing module";
    QTest::newRow("driver in another projection") << "d-projection"
        << "projection do not correspond, please resample in the data pre-processing module";
    QTest::newRow("driver of two bands") << "d-bands" << "the data (\"%X\") is not a driving (single-band) image";
    QTest::newRow("driver Int16") << "d-int16" << "the data (\"%X\") is not a driving (Float32/64) image";
    QTest::newRow("mode 3, point shapefile") << "m3-point" << "manual sampling reference file not set";
    QTest::newRow("mode 3, polygon outside") << "m3-outside" << "manual sampling reference file may be an error";
    QTest::newRow("mode 1, rate 0") << "m1-rate0" << "sampling rate anomalies";
    QTest::newRow("mode 2, rate 1.5") << "m2-rate15" << "sampling rate anomalies";
    // The two empty rows show that modes 3 and 4 load with rate 0 or 1.5. The rate is refused only
    // for modes 1, 2 and an unlisted mode.
    QTest::newRow("mode 3, rate 0") << "m3-rate0" << "";
    QTest::newRow("mode 4, rate 1.5") << "m4-rate15" << "";
    QTest::newRow("unlisted mode, rate 0") << "m7-rate0" << "sampling rate anomalies";
    // The tree count matters only for the forest: the network row with 0 trees loads.
    QTest::newRow("forest of 0 trees") << "rf-0" << "RF model construct anomalies";
    QTest::newRow("network of 0 neurons") << "nn-hidden0" << "NN model construct anomalies";
    QTest::newRow("network of 0 restarts") << "nn-running0" << "NN model construct anomalies";
    QTest::newRow("network, 0 trees") << "nn-trees0" << "";
    QTest::newRow("no output path") << "no-output" << "output Pg path anomalies";
    // Output-folder faults are reported by loadData, before any training starts.
    QTest::newRow("output folder missing") << "out-missing"
        << "save Pg failed: the folder \"%DIR/none\" cannot be written";
    QTest::newRow("output folder is a file") << "out-file"
        << "save Pg failed: the folder \"%DIR/file.txt\" cannot be written";
    QTest::newRow("output folder read-only") << "out-readonly"
        << "save Pg failed: the folder \"%DIR/ro\" cannot be written";
    // These four reach sampling and find no usable sample: a missing CSV, a random count of 0, an
    // unlisted mode, and CSV cells whose driving values are all non-finite.
    QTest::newRow("mode 4, no sample file") << "m4-missing" << "no training sample";
    QTest::newRow("mode 2, count 0") << "m2-count0" << "no training sample";
    QTest::newRow("unlisted mode") << "m7" << "no training sample";
    QTest::newRow("mode 4, only NaN cells") << "m4-nan" << "no training sample";
  }
  void loadFailures() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    Fixture f;
    // Polygon sampling writes its mask to "../sample.tif": inside the fixture.
    const orvo::test::ScopedWorkingDir work(f.dir.filePath("work"));
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    // This file is never created. A loader that reached it would log its name, which the check
    // after loadData rules out, so the earlier fault stopped the load first.
    const QString later = f.dir.filePath("never-opened.tif");
    QString x;  // the driver named in the expected text
    // A later fault that must not be the one reported.
    auto laterFault = [&] { s.output.clear(); };
    if (name == "lu-missing") {
      s.landUse = f.dir.filePath("none.tif");
      s.drivers = QStringList{later};
    } else if (name == "lu-bands") {
      s.landUse = f.raster("lu2.tif", kW, kH, GDT_Byte, 2);
      laterFault();
    } else if (name == "lu-int16") {
      s.landUse = f.raster("lu16.tif", kW, kH, GDT_Int16);
      laterFault();
    } else if (name == "no-driver") {
      s.drivers.clear();
      laterFault();
    } else if (name == "d-missing") {
      x = f.dir.filePath("none.tif");
      // d1 is valid, x fails and later follows, so the failure names x and the load goes no
      // further.
      s.drivers = QStringList{f.d1, x, later};
    } else if (name == "d-narrow") {
      s.drivers = QStringList{f.raster("narrow.tif", kW - 1, kH, GDT_Float32), later};
    } else if (name == "d-projection") {
      s.drivers = QStringList{f.raster("proj.tif", kW, kH, GDT_Float32, 1, "EPSG:4326"), later};
    } else if (name == "d-bands") {
      x = f.raster("bands.tif", kW, kH, GDT_Float32, 2);
      s.drivers = QStringList{f.d1, x, later};
    } else if (name == "d-int16") {
      x = f.raster("int16.tif", kW, kH, GDT_Int16);
      s.drivers = QStringList{x, later};
    } else if (name == "m3-point") {
      s.mode = 3;
      // A point layer where polygons are required. The point lies inside the raster: (500100 −
      // 500000) / 30 ≈ 3.3 gives column 3, and likewise row 3.
      s.sampleFile = orvo::test::makeShapefile(f.dir.filePath("pt.shp"), wkbPoint, {},
                                               {{"POINT (500100 3999900)", {}}});
      laterFault();
    } else if (name == "m3-outside") {
      s.mode = 3;
      // Columns kW + 5 to kW + 9 lie beyond the raster's 40 columns, so the square covers no cell.
      s.sampleFile = f.squareShapefile("out.shp", kW + 5, 2, kW + 9, 6);
      laterFault();
    } else if (name == "m1-rate0") {
      s.rate = 0;
      laterFault();
    } else if (name == "m2-rate15") {
      s.mode = 2;
      s.rate = 1.5;
      laterFault();
    } else if (name == "m3-rate0") {
      s.mode = 3;
      s.rate = 0;
      s.sampleFile = f.squareShapefile("in.shp", 2, 2, 30, 25);
    } else if (name == "m4-rate15") {
      s.mode = 4;
      s.rate = 1.5;
      // Mode 4 lines read as "row,col": (3, 5) and (20, 30), both valid cells.
      s.sampleFile = orvo::test::writeText(f.dir.filePath("s.csv"), "3,5\n20,30\n");
    } else if (name == "m7-rate0") {
      s.mode = 7;
      s.rate = 0;
      laterFault();
    } else if (name == "rf-0") {
      s.trees = 0;
      laterFault();
    } else if (name == "nn-hidden0") {
      s.learner = 1;
      s.hidden = 0;
      laterFault();
    } else if (name == "nn-running0") {
      s.learner = 1;
      s.running = 0;
    } else if (name == "nn-trees0") {
      s.learner = 1;
      s.trees = 0;
    } else if (name == "no-output") {
      s.output.clear();
    } else if (name == "out-missing") {
      s.output = f.dir.filePath("none/pg.tif");
    } else if (name == "out-file") {
      // The folder part of this path is an ordinary file, so it cannot be written into.
      s.output = orvo::test::writeText(f.dir.filePath("file.txt"), "x") + "/pg.tif";
    } else if (name == "out-readonly") {
      QDir(f.dir.path()).mkdir("ro");
      // Owner read and execute only. The probe then shows whether the permission is enforced for
      // the user running the tests; for some users, such as root, it is not, and the row is
      // skipped.
      QFile::setPermissions(f.dir.filePath("ro"), QFile::ReadOwner | QFile::ExeOwner);
      QFile probe(f.dir.filePath("ro/probe"));
      if (probe.open(QIODevice::WriteOnly)) {
        probe.remove();
        QSKIP("read-only folders are writable for this user");
      }
      s.output = f.dir.filePath("ro/pg.tif");
    } else if (name == "m4-missing") {
      s.mode = 4;
      s.sampleFile = f.dir.filePath("none.csv");
    } else if (name == "m2-count0") {
      s.mode = 2;
      s.rate = 0.0001;  // 1195 valid cells: count 0
    } else if (name == "m7") {
      s.mode = 7;
      s.rate = 0.5;
    } else if (name == "m4-nan") {
      s.mode = 4;
      // Both listed cells hold NaN or infinity in driver 2, and the repeat of (10, 30) is dropped
      // as well, which leaves no sample.
      s.sampleFile = orvo::test::writeText(f.dir.filePath("s.csv"), "10,30\n11,31\n10,30\n");
    }
    // The placeholders are filled after setup, so each expected text names the actual paths.
    expected.replace("%LU", s.landUse).replace("%X", x).replace("%DIR", f.dir.path());

    calculatePgThread worker;
    configure(worker, s);
    Events events;
    events.attach(worker);
    // loadData runs synchronously in this thread, and the directly connected recorders have every
    // event before it returns.
    const bool ok = worker.loadData();
    // Every row, failing or not, logs reading the land use first.
    QCOMPARE(events.logs().first(), QStringLiteral("read land use data"));
    QVERIFY(!events.logs().join('\n').contains("never-opened"));
    if (expected.isEmpty()) {
      QVERIFY(ok);
      QCOMPARE(events.errors(), QStringList());
      // A successful load sends no sig_finished; that signal is left to the end of a run.
      QCOMPARE(events.count("finished"), 0);
      QCOMPARE(events.logs().last(), QStringLiteral("training sample initialization completed"));
      return;
    }
    QVERIFY(!ok);
    // Exactly one failure text; finished comes last, and the failure line comes just before it.
    QCOMPARE(events.errors(), QStringList({expected}));
    QCOMPARE(events.all().last(), QStringLiteral("finished"));
    QCOMPARE(events.count("finished"), 1);
    QCOMPARE(events.all().at(events.all().size() - 2), QStringLiteral("log|0|") + expected);
  }

  // Codes are the valid values in ascending order; listed and sampled cells
  // are those the rules give; a NaN driving value drops its sample.
  void loadedData() {
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.mode = 4;
    // Five lines. (3, 5) is kept. (0, 0) is land-use no-data but is kept. (10, 30) is dropped as
    // non-finite. (99, 1) lies beyond row 29 and "4" has one field, so both of these are skipped.
    s.sampleFile = orvo::test::writeText(f.dir.filePath("s.csv"), "3,5\n0,0\n10,30\n99,1\n4\n");
    calculatePgThread worker;
    configure(worker, s);
    Events events;
    events.attach(worker);
    QVERIFY(worker.loadData());
    const PgData &data = worker.pgData();
    QCOMPARE(data.landUseCodes, std::vector<int>({1, 2, 5}));
    QCOMPARE(data.width, kW);
    QCOMPARE(data.height, kH);
    // kW * 20 + 30 is row 20, column 30, a class 5 cell.
    QCOMPARE(data.landUseAt(0), -1);  // 255 is no-data
    QCOMPARE(data.landUseAt(kW * 20 + 30), 5);
    // The no-data cell (0, 0) may be a listed sample; (10, 30) holds NaN.
    QCOMPARE(data.samples, std::vector<SampleCell>({{3, 5}, {0, 0}}));
    QCOMPARE(events.logs(),
             QStringList({"read land use data", QStringLiteral("introducing the driver \"%1\"").arg(f.d1),
                          QStringLiteral("introducing the driver \"%1\"").arg(f.d2),
                          "2 sample lines were skipped: fewer than two fields, or a cell outside the "
                          "land-use raster",
                          "1 training samples with a driving value that is not finite were left out",
                          "training sample initialization completed"}));

    // Uniform 0.5 over the valid cells, and random draws through the seam.
    s.mode = 1;
    // The same worker is reconfigured. The first sample below is (0, 5), not the earlier (3, 5),
    // so the earlier samples do not carry over.
    s.rate = 0.5;
    configure(worker, s);
    QVERIFY(worker.loadData());
    // (0, 5) is the first valid cell in row order, and the second sample (0, 7) lies two cells
    // further along row 0.
    QCOMPARE(worker.pgData().samples.front(), SampleCell({0, 5}));
    QCOMPARE(worker.pgData().samples[1], SampleCell({0, 7}));
    s.mode = 2;
    configure(worker, s);
    // Replaces mode 2's random draws with a fixed index, which makes the sample set predictable.
    worker.setIndexSource([](qint64) { return qint64(0); });
    QVERIFY(worker.loadData());
    // Always the first cell left: the first 597 of the 1195 valid cells in
    // order, less (10, 30) and (11, 31), which hold NaN and infinity.
    QCOMPARE(worker.pgData().samples.size(), size_t(597 - 2));
    QCOMPARE(worker.pgData().samples.front(), SampleCell({0, 5}));
  }

  // The sample shapefile of polygon sampling is read with all its parts: an
  // output named like one of them refuses the run, which names that part,
  // and every part stays as it was.
  void outputOverAPartOfTheSample_data() {
    QTest::addColumn<QString>("part");
    // One row for each of the four files that make up the shapefile.
    for (const char *part : {"dbf", "shx", "prj", "shp"}) QTest::newRow(part) << part;
  }
  void outputOverAPartOfTheSample() {
    QFETCH(QString, part);
    Fixture f;
    const orvo::test::ScopedWorkingDir work(f.dir.filePath("work"));
    Settings s = settingsFor(f);
    s.mode = 3;
    s.sampleFile = f.squareShapefile("zones.shp", 2, 2, 30, 25);
    s.output = f.dir.filePath("zones." + part);
    // Bytes before the run, compared afterwards to show that no part was overwritten.
    QMap<QString, QByteArray> before;
    for (const QString &ext : QStringList{"shp", "shx", "dbf", "prj"})
      before[ext] = orvo::test::readAll(f.dir.filePath("zones." + ext));
    calculatePgThread worker;
    configure(worker, s);
    Events events;
    events.attach(worker);
    const QString refusal =
        QStringLiteral("The output would replace the input %1; choose another output path!")
            .arg(s.output);
    QVERIFY(!worker.loadData());
    // Only the refusal and finished. Unlike the load failures, not even "read land use data" comes
    // first, so the clash check precedes reading.
    QCOMPARE(events.all(), QStringList({"log|0|" + refusal, "finished"}));
    for (auto it = before.cbegin(); it != before.cend(); ++it)
      QVERIFY2(orvo::test::readAll(f.dir.filePath("zones." + it.key())) == it.value(),
               qPrintable(it.key()));
  }

  void polygonSamplingFailure() {
    Fixture f;
    calculatePgThread worker;
    Events events;
    events.attach(worker);
    const QString shp = f.squareShapefile("in.shp", 2, 2, 10, 10);
    // With a missing land-use raster, sampling returns an empty list and itself sends the failure
    // and finished, without any run.
    QVERIFY(worker.sampleByPolygons(shp, f.dir.filePath("none.tif"), f.dir.filePath("m.tif")).empty());
    QCOMPARE(events.all(), QStringList({"log|0|sampling failed", "finished"}));
    QCOMPARE(worker.checkSampleShapefile(shp), 3);
    // The same shapefile still gives 3 from the check, and over the real land use it yields cells,
    // so only the raster caused the failure above.
    QVERIFY(!worker.sampleByPolygons(shp, f.landUse, f.dir.filePath("m.tif")).empty());
  }

  // Polygon sampling writes its mask to "../sample.tif": an input standing
  // there, or a hard link of one, refuses the run before anything is written
  // and stays whole. Another file there is replaced by the mask; the other
  // modes write no mask.
  void polygonMaskOverAnInput_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("atMask");
    QTest::addColumn<bool>("refused");
    QTest::newRow("land use") << 3 << "land use" << true;
    QTest::newRow("driver") << 3 << "driver" << true;
    QTest::newRow("hard link of the land use") << 3 << "hard link" << true;
    QTest::newRow("another file") << 3 << "other" << false;
    QTest::newRow("land use, uniform sampling") << 1 << "land use" << false;
  }
  void polygonMaskOverAnInput() {
    QFETCH(int, mode);
    QFETCH(QString, atMask);
    QFETCH(bool, refused);
    Fixture f;
    const orvo::test::ScopedWorkingDir work(f.dir.filePath("work"));
    const QString mask = f.dir.filePath("sample.tif");
    // With the working folder f.dir/work, the static mask path resolves to f.dir/sample.tif.
    QCOMPARE(QFileInfo(calculatePgThread::polygonMaskPath()).absoluteFilePath(),
             QFileInfo(mask).absoluteFilePath());
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.mode = mode;
    s.sampleFile = f.squareShapefile("in.shp", 2, 2, 30, 25);
    // The refusal names an input path as given: the mask path where a copy stands there, and the
    // original land use for a hard link.
    QString named = mask;  // the input the refusal names
    if (atMask == "land use") {
      QVERIFY(QFile::copy(f.landUse, mask));
      s.landUse = mask;
    } else if (atMask == "driver") {
      QVERIFY(QFile::copy(f.d1, mask));
      s.drivers = QStringList{f.d2, mask};
    } else if (atMask == "hard link") {
      // A hard link shares the land use's data, so writing the mask there would change the land
      // use although the paths differ.
      QVERIFY(!orvo::test::hardLink(f.landUse, mask).isEmpty());
      named = f.landUse;
    } else {
      orvo::test::writeText(mask, "an older mask");
    }
    // Bytes before the run: a refused run must leave them whole, and mode 1 must not touch them at
    // all.
    const QByteArray before = orvo::test::readAll(mask);

    calculatePgThread worker;
    configure(worker, s);
    Events events;
    events.attach(worker);
    const QString refusal = QStringLiteral(
        "The output would replace the input %1; choose another output path!").arg(named);
    // outputClash answers without loading; an empty string means no clash.
    QCOMPARE(worker.outputClash(), refused ? refusal : QString());
    QCOMPARE(worker.loadData(), !refused);
    if (refused) {
      QCOMPARE(events.all(), QStringList({"log|0|" + refusal, "finished"}));
      QCOMPARE(orvo::test::readAll(mask), before);
    } else if (mode == 3) {
      // In mode 3 the mask is rewritten as a raster of the land use's size, kW × kH cells.
      QCOMPARE(orvo::test::readRaster(mask).size(), size_t(kW * kH));
    } else {
      QCOMPARE(orvo::test::readAll(mask), before);
    }
  }

  // Each class's lines together, in code order: "train sample", "factors
  // influencing each driver:", one importance line per driver, the accuracy
  // line. The importances are the library's permutation importances for the
  // class's forest (same seed), in QString::number's form.
  void forestRun() {
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    // Gives seeds 41, 42 and 45 for classes 1, 2 and 5.
    const auto seed = [](int code) { return 40 + code; };
    const Events events = runWorker(s, [&](calculatePgThread &w) { w.setForestSeed(seed); });
    QCOMPARE(events.errors(), QStringList());
    // The last two events are the output path and then finished.
    QCOMPARE(events.all().mid(events.all().size() - 2),
             QStringList({"path|" + s.output, "finished"}));
    checkBands(s.output, 0.8, 0.2);

    QStringList logs = events.logs();
    // Lines before this one come from loading; after it come five lines per class.
    const int start = logs.indexOf("start overall probability mining (RF-Model)");
    QCOMPARE(logs.mid(0, start),
             QStringList({"read land use data", QStringLiteral("introducing the driver \"%1\"").arg(f.d1),
                          QStringLiteral("introducing the driver \"%1\"").arg(f.d2),
                          "2 training samples with a driving value that is not finite were left out",
                          "training sample initialization completed"}));
    logs = logs.mid(start + 1);
    QCOMPARE(logs.size(), 3 * 5);
    // Each metric is any run of non-space characters, so only the form of the accuracy block is
    // checked.
    const QRegularExpression accuracy(
        "^random forest accuracy information:\n relclserror:\\S+\n avgce:\\S+\n rmserror:\\S+\n "
        "avgerror:\\S+\n avgrelerror:\\S+\n oobrmserror:\\S+\n oobavgerror:\\S+\n oobavgrelerror:\\S+$");
    // Reloaded in this thread to rebuild the training matrices the run used.
    const PgData data = loaded(s);
    const int codes[3] = {1, 2, 5};
    bool someImportant = false;
    for (int i = 0; i < 3; ++i) {
      alglib::decisionforestbuilder builder;
      alglib::dfbuildercreate(builder);
      const alglib::real_2d_array xy = trainingMatrix(data, codes[i]);
      // Two driving variables and two classes. The subsample ratio 0.05 and the class's seed match
      // the run's forest, so the permutation importances must equal the logged ones digit for
      // digit.
      alglib::dfbuildersetdataset(builder, xy, xy.rows(), 2, 2);
      alglib::dfbuildersetsubsampleratio(builder, 0.05);
      alglib::dfbuildersetseed(builder, seed(codes[i]));
      alglib::dfbuildersetimportancepermutation(builder);
      alglib::decisionforest forest;
      alglib::dfreport report;
      alglib::dfbuilderbuildrandomforest(builder, s.trees, forest, report);
      const QStringList lines = logs.mid(i * 5, 5);
      QCOMPARE(lines.mid(0, 4),
               QStringList({QStringLiteral("train sample %1").arg(codes[i]),
                            "factors influencing each driver:",
                            QStringLiteral("\"%1\" : %2").arg(f.d1, QString::number(report.varimportances[0])),
                            QStringLiteral("\"%1\" : %2").arg(f.d2, QString::number(report.varimportances[1]))}));
      QVERIFY2(accuracy.match(lines[4]).hasMatch(), qPrintable(lines[4]));
      // At least one importance above 0.05 in some class shows that the drivers carry signal and
      // the values are not all near zero.
      someImportant = someImportant || report.varimportances[0] > 0.05 || report.varimportances[1] > 0.05;
    }
    QVERIFY(someImportant);

    // The land use's georeference, unchanged.
    orvo::GdalDatasetPtr out = orvo::openRaster(s.output), in = orvo::openRaster(f.landUse);
    double gtOut[6], gtIn[6];
    QCOMPARE(out->GetGeoTransform(gtOut), CE_None);
    in->GetGeoTransform(gtIn);
    for (int i = 0; i < 6; ++i) QCOMPARE(gtOut[i], gtIn[i]);
    QCOMPARE(QByteArray(out->GetProjectionRef()), QByteArray(in->GetProjectionRef()));
    QVERIFY(!QByteArray(out->GetProjectionRef()).isEmpty());
  }

  void networkRun() {
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.learner = 1;
    // The network standardises its inputs, so -9999 among the training
    // values would squeeze every other value of that driver together: train
    // on the listed cells without the two -9999 cells (and with the NaN one,
    // which is left out).
    QByteArray lines;
    // The two -9999 cells are left out. NaN (10, 30) and infinity (11, 31) are listed but dropped
    // at load, and the land-use no-data cells are listed too.
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c)
        if (driverAt(0, r, c) >= 0) lines += QByteArray::number(r) + "," + QByteArray::number(c) + "\n";
    s.mode = 4;
    s.sampleFile = orvo::test::writeText(f.dir.filePath("cells.csv"), lines);
    const Events events = runWorker(s);
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.all().mid(events.all().size() - 2),
             QStringList({"path|" + s.output, "finished"}));
    // Looser bounds than the forest's 0.8 and 0.2.
    checkBands(s.output, 0.7, 0.3);
    const QStringList logs = events.logs();
    // The network logs only one line per class, with no importance or accuracy block.
    QCOMPARE(logs.mid(logs.indexOf("start overall probability mining (NN-Model)") + 1),
             QStringList({"train sample 1", "train sample 2", "train sample 5"}));
  }

  // Without a projection the Y origin counts from the bottom line.
  void emptyProjection() {
    // Empty projection, but the fixture's geotransform is kept.
    Fixture f(QString{});
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.learner = 1;
    s.hidden = 2;
    s.running = 1;
    const Events events = runWorker(s);
    QCOMPARE(events.count("path|" + s.output), 1);
    orvo::GdalDatasetPtr out = orvo::openRaster(s.output);
    QVERIFY(out);
    double gt[6];
    QCOMPARE(out->GetGeoTransform(gt), CE_None);
    // 30 rows × 30 = 900 replaces the fixture's 4000000, while the X origin and the pixel height
    // stay.
    QCOMPARE(gt[3], -(kH * -30.0));
    QCOMPARE(gt[0], 500000.0);
    QCOMPARE(gt[5], -30.0);
    QCOMPARE(QByteArray(out->GetProjectionRef()), QByteArray());
  }

  // Runs that end without a raster: the reason in red, then sig_finished()
  // once, no sig_finished(QString) and no file.
  void runsWithoutRaster_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no geotransform") << "bare" << "save Pg failed";
    QTest::newRow("unknown learner") << "learner" << "unknown overall probability mining model 2";
    QTest::newRow("NaN drivers") << "nan" << "no training sample";
    QTest::newRow("learner failure") << "throw" << "overall probability mining failed: seed refused";
  }
  void runsWithoutRaster() {
    QFETCH(QString, name);
    QFETCH(QString, expected);
    // "bare" writes all three rasters without a geotransform, so the run gets as far as saving and
    // fails there.
    Fixture f(QStringLiteral("EPSG:32650"), name != "bare");
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.learner = 1;
    s.hidden = 2;
    s.running = 1;
    std::function<void(calculatePgThread &)> setup;
    if (name == "learner") s.learner = 2;
    // A second driver of all NaN, so every sample is dropped as non-finite.
    if (name == "nan") s.drivers = QStringList{f.d1, f.raster("nan.tif", kW, kH, GDT_Float32, 1, "EPSG:32650", kNaN)};
    if (name == "throw") {
      s.learner = 0;
      s.trees = 5;
      // The seed function throws for class 2. The worker reports the exception's text after
      // "overall probability mining failed: ".
      setup = [](calculatePgThread &w) {
        w.setForestSeed([](int code) -> int {
          if (code == 2) throw std::runtime_error("seed refused");
          return 7;
        });
      };
    }
    const Events events = runWorker(s, setup);
    QCOMPARE(events.errors(), QStringList({expected}));
    QCOMPARE(events.count("finished"), 1);
    QCOMPARE(events.all().last(), QStringLiteral("finished"));
    QVERIFY(!events.all().join('\n').contains("path|"));
    // A failed run leaves no partial output file.
    QVERIFY(!QFile::exists(s.output));
    if (name == "throw") {
      // The classes before the failing one still report, in order.
      const QStringList logs = events.logs();
      // "train sample 2" is logged before the throwing seed call, and class 5 is never reached.
      QCOMPARE(logs.filter("train sample"), QStringList({"train sample 1", "train sample 2"}));
    }
  }

  // With the seeds pinned, the run's bands equal a serial dfprocess over
  // every cell, bit for bit, whatever the thread count.
  void forestMatchesSerial() {
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    s.trees = 20;
    const auto seed = [](int code) { return 100 + code; };
    // Default thread count here; the second run forces one thread.
    runWorker(s, [&](calculatePgThread &w) { w.setForestSeed(seed); });
    const QString single = f.dir.filePath("pg1.tif");
    Settings one = s;
    one.output = single;
    runWorker(one, [&](calculatePgThread &w) {
      w.setForestSeed(seed);
      w.setThreadCount(1);
    });

    const PgData data = loaded(s);
    // LearnerSettings and RunOptions repeat the run's forest: the same tree count, drivers and
    // seeds.
    LearnerSettings settings;
    settings.decisionTrees = s.trees;
    settings.drivingData = s.drivers;
    RunOptions options;
    options.forestSeed = seed;
    for (int b = 0; b < 3; ++b) {
      alglib::decisionforest forest;
      LogLines lines;
      trainForest(data, data.landUseCodes[size_t(b)], settings, options, forest, lines);
      std::vector<float> serial(size_t(kW * kH));
      alglib::real_1d_array x, y;
      x.setlength(2);
      for (int r = 0; r < kH; ++r) {
        for (int c = 0; c < kW; ++c) {
          const qint64 cell = qint64(r) * kW + c;
          x[0] = data.drivingGrids[0].at(cell);
          x[1] = data.drivingGrids[1].at(cell);
          // The same rule as unusable(): NaN fails x >= 0 and infinity fails isfinite.
          const bool usable = x[0] >= 0 && x[1] >= 0 && std::isfinite(x[0]) && std::isfinite(x[1]);
          if (usable) alglib::dfprocess(forest, x, y);
          // The forest's second output is the band value. Unusable cells get -1, as the run writes
          // them.
          serial[size_t(cell)] = usable ? float(y[1]) : -1.0f;
        }
      }
      // Exact vector equality with no tolerance, for the default and the single-thread runs alike.
      QVERIFY(serial == floatsOf(s.output, b + 1));
      QVERIFY(serial == floatsOf(single, b + 1));
    }
  }

  // Every forest is seeded: a given positive seed builds the same forest and
  // lines each time; without one, or for a seed below 1, each forest draws
  // its own.
  void forestSeeds_data() {
    QTest::addColumn<int>("given");  // -1: no seed function
    QTest::addColumn<bool>("same");
    QTest::newRow("no seed") << -1 << false;
    QTest::newRow("seed 0") << 0 << false;
    QTest::newRow("seed 31") << 31 << true;
  }
  void forestSeeds() {
    QFETCH(int, given);
    QFETCH(bool, same);
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    const PgData data = loaded(s);
    LearnerSettings settings;
    settings.decisionTrees = 10;
    settings.drivingData = QStringList{f.d1, f.d2};
    RunOptions options;
    // The same seed for every code; a missing function or 0 leaves each forest to draw its own.
    if (given >= 0) options.forestSeed = [given](int) { return given; };
    alglib::decisionforest a, b;
    LogLines linesA, linesB;
    trainForest(data, 2, settings, options, a, linesA);
    trainForest(data, 2, settings, options, b, linesB);
    // Compares the two forests' raw tree arrays through ALGLIB's internal structure: the same
    // count and identical doubles.
    const alglib_impl::ae_vector &ta = a.c_ptr()->trees, &tb = b.c_ptr()->trees;
    const bool equal = ta.cnt == tb.cnt && std::equal(ta.ptr.p_double, ta.ptr.p_double + ta.cnt,
                                                      tb.ptr.p_double);
    QCOMPARE(equal, same);
    if (same) QCOMPARE(linesA.texts, linesB.texts);
    // Five lines per forest: train sample, the importance header, two importance lines and the
    // accuracy block.
    QCOMPARE(linesA.texts.size(), 5);
  }

  // One trained network predicts the same on one thread and on several, and
  // every cell as mlpprocess does.
  void networkThreads() {
    Fixture f;
    Settings s = settingsFor(f);
    s.output = f.dir.filePath("pg.tif");
    const PgData data = loaded(s);
    LearnerSettings settings;
    settings.learner = NeuralNetwork;
    settings.hiddenLayer = 4;
    settings.runningTimes = 2;
    alglib::multilayerperceptron network;
    LogLines lines;
    // A class 5 network; training logs a single line.
    trainNetwork(data, 5, settings, network, lines);
    QCOMPARE(lines.texts, QStringList({"train sample 5"}));
    const std::vector<float> one = predictNetwork(network, data, 1);
    // Thread counts 1, 0 and 7 must give equal vectors.
    QVERIFY(one == predictNetwork(network, data, 0));
    QVERIFY(one == predictNetwork(network, data, 7));
    alglib::real_1d_array x, y;
    x.setlength(2);
    for (int r = 0; r < kH; ++r) {
      for (int c = 0; c < kW; ++c) {
        const qint64 cell = qint64(r) * kW + c;
        x[0] = data.drivingGrids[0].at(cell);
        x[1] = data.drivingGrids[1].at(cell);
        if (unusable(r, c)) {
          QCOMPARE(one[size_t(cell)], -1.0f);
          continue;
        }
        // Each usable cell must equal a direct mlpprocess call on its two driving values,
        // converted to float.
        alglib::mlpprocess(network, x, y);
        QCOMPARE(one[size_t(cell)], float(y[1]));
      }
    }
  }

  // A stop request (the program quitting) on a 1280 x 960 case ends the run
  // at its next check whatever it is doing: no step after that check begins,
  // no raster, no error line, and sig_finished() once.
  void stopRequest_data() {
    QTest::addColumn<int>("learner");
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("when");  // the log line that triggers the request
    // The first line of the step after the next check; empty where that
    // step (prediction, writing) logs none.
    QTest::addColumn<QString>("notAfter");
    // "when" is the log line on which the stop is requested. The rate sets how many samples
    // training gets.
    QTest::newRow("forest, training") << 0 << 0.3 << "start overall probability mining (RF-Model)" << "";
    QTest::newRow("forest, importance") << 0 << 0.3 << "train sample 1" << "";
    // The case's codes come from % 6 + 1, so 6 is the highest code and its line comes last among
    // the training lines.
    QTest::newRow("forest, prediction") << 0 << 0.01 << "train sample 6" << "";
    QTest::newRow("network, training") << 1 << 0.3 << "start overall probability mining (NN-Model)" << "";
    // Only this row names a later step's first line, because the steps after the other triggers
    // log nothing.
    QTest::newRow("forest, loading") << 0 << 0.3 << "read land use data"
                                     << "start overall probability mining (RF-Model)";
  }
  void stopRequest() {
    QFETCH(int, learner);
    QFETCH(double, rate);
    QFETCH(QString, when);
    QFETCH(QString, notAfter);
    // The shared large case, with the output in a folder of its own for each row.
    const orvo::test::PgCase &c = bigCase();
    QTemporaryDir out;
    Settings s;
    s.landUse = c.landUse;
    s.drivers = c.drivers;
    s.learner = learner;
    s.rate = rate;
    s.output = out.filePath("pg.tif");
    // Ten trees: each step still passes many checks, and a training that a
    // stop lets run on to its end does not hold up the rows after it.
    s.trees = 10;
    s.hidden = 5;
    s.running = 5;
    calculatePgThread worker;
    configure(worker, s);
    Events events;
    events.attach(worker);
    bool requested = false;
    // Connected before start, so it sees the first line. With DirectConnection the request is made
    // inside the worker's emit, so it is pending before the worker's next check. requested keeps a
    // repeated line from asking twice.
    QObject::connect(&worker, &calculatePgThread::sig_log, &worker,
                     [&](const QString &text, bool) {
                       if (text == when && !requested) {
                         requested = true;
                         worker.requestInterruption();
                       }
                     },
                     Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QVERIFY(requested);
    const QStringList logs = events.logs();
    if (!notAfter.isEmpty())
      QVERIFY2(!logs.mid(logs.indexOf(when)).contains(notAfter), qPrintable(logs.join('\n')));
    QCOMPARE(events.errors(), QStringList());
    QCOMPARE(events.count("finished"), 1);
    QCOMPARE(events.all().last(), QStringLiteral("finished"));
    QVERIFY(!events.all().join('\n').contains("path|"));
    QVERIFY(!QFile::exists(s.output));
  }
};

ORVO_TEST_MAIN(TestCalculatePgThread)
#include "test_calculatepgthread.moc"
