/*
 * Tests that densityCAThread loads state, initial density and pg rasters into Eigen grids, and
 * writes neighborhood effect, change probability and urban density grids back to GeoTIFFs. Each
 * case builds a small raster in a temporary folder with test::makeRaster and drives the worker. It
 * compares cells in row-major order, treating NaN as equal to NaN. A QSignalSpy on sig_log checks
 * each log line's text after its time stamp and its flag. Every loader case after stateLoader
 * first loads the 5 x 3 state raster, so later loads are judged against the state grid and
 * geotransform it leaves behind.
 */
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

#include "common/gdalutil.h"
#include "density_ca/densitycathread.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo;
using Values = std::vector<double>;
// Registers the vector alias so addColumn and QFETCH can carry it as a data column.
Q_DECLARE_METATYPE(Values)

namespace {

// Quiet NaN placed in input cells; it needs sameValues because NaN never compares equal to itself.
const double kNaN = std::nan("");

// 5 x 3 rasters (width x height): grids are 3 rows x 5 columns.
test::RasterLayout raster(const Values &values, GDALDataType type, std::optional<double> noData = {}) {
  // Fills one band only; pgLoader later overwrites values with two bands, and initialDensity
  // overrides width and height.
  test::RasterLayout layout;
  layout.type = type;
  layout.values = {values};
  layout.noData = noData;
  return layout;
}

// Row-major values of a grid.
Values cells(const Eigen::MatrixXd &grid) {
  // The order matches the order of raster values, so with 5 columns grid(1,0) lands at index 5.
  Values v;
  for (Eigen::Index r = 0; r < grid.rows(); ++r)
    for (Eigen::Index c = 0; c < grid.cols(); ++c) v.push_back(grid(r, c));
  return v;
}

// Lengths must match, a NaN matches only a NaN, and other cells compare exactly, so Float32
// expectations must first be rounded through float, as pgLoader and writers do.
bool sameValues(const Values &a, const Values &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (std::isnan(a[i]) != std::isnan(b[i])) return false;
    if (!std::isnan(a[i]) && a[i] != b[i]) return false;
  }
  return true;
}

// Space-joined text used only in the failure message of COMPARE_VALUES.
QString describe(const Values &v) {
  QStringList parts;
  for (double d : v) parts << QString::number(d);
  return parts.join(QLatin1Char(' '));
}

// Wrapped in a macro so a failure reports both vectors at the test's own line.
#define COMPARE_VALUES(actual, expected)                                                     \
  QVERIFY2(sameValues(actual, expected),                                                     \
           qPrintable(QStringLiteral("got %1, expected %2").arg(describe(actual), describe(expected))))

// The text after the "yyyy-MM-dd-hh:mm:ss >> " stamp, checked to be there.
QString afterStamp(const QString &line) {
  // Static so the pattern is compiled once; it is anchored at the start so only a leading stamp is
  // removed.
  static const QRegularExpression stamp(
      QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}:\\d{2}:\\d{2} >> "));
  const QRegularExpressionMatch m = stamp.match(line);
  // A line without a stamp keeps a visible marker, so the text comparison fails instead of passing
  // silently.
  if (!m.hasMatch()) return QStringLiteral("<no stamp> ") + line;
  return line.mid(m.capturedLength());
}

// Texts and flags of the sig_log lines a spy recorded.
QStringList texts(const QSignalSpy &spy) {
  QStringList out;
  // Argument 0 of sig_log is the line's text.
  for (const QList<QVariant> &args : spy) out << afterStamp(args.at(0).toString());
  return out;
}

// Argument 1 is the flag; an empty spy yields true, so callers also compare the texts or the
// count.
bool allTrue(const QSignalSpy &spy) {
  for (const QList<QVariant> &args : spy)
    if (!args.at(1).toBool()) return false;
  return true;
}

// Cells of the state raster, written with no-data 3; kStateGrid is what the loader must produce,
// for example cell 4 (value 3) becomes -1 and cell 5 (value 2) becomes 1.
const Values kState{0, 1, 2, 255, 3, 2, 2, 1, 1, 0, 1, 2, 0, 2, 1};
const Values kStateGrid{-1, 0, 1, -1, -1, 1, 1, 0, 0, -1, 0, 1, -1, 1, 0};

}  // namespace

class TestDensityRasters : public QObject {
  Q_OBJECT

 private:
  // One folder shared by all cases and rows, so names such as s.tif or out.tif are rewritten
  // between rows.
  QTemporaryDir dir;
  QString path(const QString &name) const { return dir.filePath(name); }
  // Writes a fresh Byte state raster with no-data 3 on each call and returns its path.
  QString stateRaster() {
    return test::makeRaster(path(QStringLiteral("state.tif")), raster(kState, GDT_Byte, 3.0));
  }

 private slots:
  void stateLoader_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<Values>("values");
    QTest::addColumn<Values>("expected");
    // 0, 1, 2, 255 and the no-data value 3 give -1, 0, 1, -1, -1.
    QTest::newRow("Byte") << int(GDT_Byte) << kState << kStateGrid;
    // Wider types are converted to bytes by GDAL (258 saturates to 255).
    QTest::newRow("Int16") << int(GDT_Int16)
                           << Values{0, 1, 2, 258, 3, 2, 2, 1, 1, -4, 1, 2, 0, 2, 1}
                           << kStateGrid;
    QTest::newRow("Float64") << int(GDT_Float64)
                             << Values{0, 1, 2, 255, 3, 2, 2, 1, 1, 0, 1, 2, 0, 2, 1}
                             << kStateGrid;
  }
  // Beyond the cells, a state load must make a constraint grid of ones with the same size, and
  // take the geotransform that RasterLayout supplies when raster() leaves it unset.
  void stateLoader() {
    QFETCH(int, type);
    QFETCH(Values, values);
    QFETCH(Values, expected);
    const QString file = test::makeRaster(path(QStringLiteral("s.tif")),
                                          raster(values, GDALDataType(type), 3.0));
    densityCAThread worker;
    QSignalSpy log(&worker, &densityCAThread::sig_log);
    worker.readDensityStateData(file);
    QCOMPARE(worker.stateGrid().rows(), 3);
    QCOMPARE(worker.stateGrid().cols(), 5);
    COMPARE_VALUES(cells(worker.stateGrid()), expected);
    QVERIFY(worker.constraintGrid() == Eigen::MatrixXd::Ones(3, 5));
    const density::GeoTransform gt{{500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0}};
    QVERIFY(worker.geoTransform() == gt);
    // A successful load sends no log line.
    QCOMPARE(log.count(), 0);
  }

  // A loader whose raster is missing or has no geotransform keeps what
  // earlier loads left and sends one line with the flag true: "open <path>
  // failed." or "get affine transformation parameters failed.".
  void loaderFailures_data() {
    QTest::addColumn<QString>("loader");
    QTest::addColumn<bool>("missing");  // else: a raster without geotransform
    for (const char *loader : {"state", "initial", "pg"}) {
      QTest::addRow("%s missing", loader) << QString::fromLatin1(loader) << true;
      QTest::addRow("%s no geotransform", loader) << QString::fromLatin1(loader) << false;
    }
  }
  // The state load comes first, so a failing load can be checked against the grid and geotransform
  // already present.
  void loaderFailures() {
    QFETCH(QString, loader);
    QFETCH(bool, missing);
    densityCAThread worker;
    worker.readDensityStateData(stateRaster());
    const density::GeoTransform before = worker.geoTransform();
    // Fifteen cells of 5 in Float32, with no geotransform and no projection; only the missing
    // geotransform is expected to trigger the failure line.
    test::RasterLayout bad = raster(Values(15, 5.0), GDT_Float32);
    bad.hasGeoTransform = false;
    bad.projection.clear();
    const QString file = missing ? path(QStringLiteral("absent.tif"))
                                 : test::makeRaster(path(QStringLiteral("nogt.tif")), bad);
    QVERIFY(!file.isEmpty());
    QSignalSpy log(&worker, &densityCAThread::sig_log);
    if (loader == QLatin1String("state")) worker.readDensityStateData(file);
    if (loader == QLatin1String("initial")) worker.readOriginalDensityData(file);
    if (loader == QLatin1String("pg")) worker.readPgData(file);
    const QString line = missing ? QStringLiteral("open %1 failed.").arg(file)
                                 : QStringLiteral("get affine transformation parameters failed.");
    QCOMPARE(texts(log), QStringList{line});
    QVERIFY(allTrue(log));
    // logText holds the same last line, stamp included.
    QCOMPARE(afterStamp(worker.logText()), line);
    COMPARE_VALUES(cells(worker.stateGrid()), kStateGrid);
    QVERIFY(worker.geoTransform() == before);
    // A state load already fills the initial density grid with a copy of the state grid, and the
    // failed load leaves that copy.
    if (loader == QLatin1String("initial"))
      COMPARE_VALUES(cells(worker.initialDensityGrid()), kStateGrid);
    // A failed pg load leaves the list of pg grids empty.
    if (loader == QLatin1String("pg")) QVERIFY(worker.pgGrids().isEmpty());
  }

  void initialDensity_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("type");
    QTest::addColumn<Values>("values");
    QTest::addColumn<Values>("expected");
    // Both -9999, which equals the no-data value set in initialDensity, and NaN are expected back
    // unchanged.
    const Values d{1.5, -9999, 0, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, kNaN};
    QTest::newRow("Float32 with -9999 and NaN") << 5 << 3 << int(GDT_Float32) << d << d;
    QTest::newRow("Float64") << 5 << 3 << int(GDT_Float64) << d << d;
    // An Int16 raster is not read, so the grid keeps the state copy instead of the 40s.
    QTest::newRow("Int16 keeps the state copy")
        << 5 << 3 << int(GDT_Int16) << Values(15, 40.0) << kStateGrid;
    // Another size: only the cells inside the state grid are copied.
    QTest::newRow("larger raster") << 6 << 4 << int(GDT_Float32)
                                   << Values{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12,
                                             13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}
                                   << Values{1, 2, 3, 4, 5, 7, 8, 9, 10, 11, 13, 14, 15, 16, 17};
    // The 2 x 2 values 5, 6 / 7, 8 fill indexes 0, 1, 5 and 6, the top-left corner of the 3 x 5
    // grid; the other cells keep kStateGrid.
    QTest::newRow("smaller raster") << 2 << 2 << int(GDT_Float32) << Values{5, 6, 7, 8}
                                    << Values{5, 6, 1, -1, -1, 7, 8, 0, 0, -1, 0, 1, -1, 1, 0};
  }
  void initialDensity() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, type);
    QFETCH(Values, values);
    QFETCH(Values, expected);
    test::RasterLayout layout = raster(values, GDALDataType(type), -9999.0);
    layout.width = width;
    layout.height = height;
    // A geotransform different from the state raster's still loads without a log line and without
    // changing the worker's geotransform.
    layout.geoTransform = {{0.0, 1.0, 0.0, 0.0, 0.0, -1.0}};
    const QString file = test::makeRaster(path(QStringLiteral("initial.tif")), layout);
    densityCAThread worker;
    worker.readDensityStateData(stateRaster());
    const density::GeoTransform gt = worker.geoTransform();
    QSignalSpy log(&worker, &densityCAThread::sig_log);
    worker.readOriginalDensityData(file);
    COMPARE_VALUES(cells(worker.initialDensityGrid()), expected);
    QVERIFY(worker.geoTransform() == gt);  // only checked, never taken
    QCOMPARE(log.count(), 0);
  }

  void pgLoader_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bands");
    QTest::addColumn<QVector<Values>>("expected");
    // No-data -1: band 1 leaves 0, band 2 keeps band 1's value there; NaN
    // always differs from the no-data value and is stored.
    const Values b1{-1, 0.5, 0.25, -1, kNaN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    // Second band; its -1 cells at indexes 1, 3 and 6 take g1's 0.5, 0 and 2 in g2.
    const Values b2{0.9, -1, 0.75, -1, 0.1, kNaN, -1, 3, 4, 5, 6, 7, 8, 9, 10};
    const Values g1{0, 0.5, 0.25, 0, kNaN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const Values g2{0.9, 0.5, 0.75, 0, 0.1, kNaN, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    QTest::newRow("Float32, two bands") << int(GDT_Float32) << 2 << QVector<Values>{g1, g2};
    QTest::newRow("Float64, two bands") << int(GDT_Float64) << 2 << QVector<Values>{g1, g2};
    QTest::newRow("one band") << int(GDT_Float32) << 1 << QVector<Values>{g1};
    // Other types are not read: every grid stays 0.
    QTest::newRow("Int16") << int(GDT_Int16) << 2
                           << QVector<Values>{Values(15, 0.0), Values(15, 0.0)};
  }
  void pgLoader() {
    QFETCH(int, type);
    QFETCH(int, bands);
    QFETCH(QVector<Values>, expected);
    // Values start empty and are replaced by two bands below; no-data is -1.
    test::RasterLayout layout = raster({}, GDALDataType(type), -1.0);
    layout.bands = bands;
    layout.values = {{-1, 0.5, 0.25, -1, kNaN, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10},
                     {0.9, -1, 0.75, -1, 0.1, kNaN, -1, 3, 4, 5, 6, 7, 8, 9, 10}};
    // Unlike the initial density load, a pg load takes this geotransform, as the final check
    // expects.
    layout.geoTransform = {{10.0, 2.0, 0.0, 20.0, 0.0, -2.0}};
    const QString file = test::makeRaster(path(QStringLiteral("pg.tif")), layout);
    densityCAThread worker;
    worker.readDensityStateData(stateRaster());
    worker.readPgData(file);
    // The size check below only passes if the second call does not append to the first call's
    // grids.
    worker.readPgData(file);  // a second load replaces the list
    QCOMPARE(worker.pgGrids().size(), expected.size());
    for (int b = 0; b < expected.size(); ++b) {
      Values want = expected[b];
      // Float32 files store float values, so 0.9 reads back as float(0.9); the Int16 zeros are
      // unchanged by this rounding.
      if (type == GDT_Float32)
        for (double &v : want) v = double(float(v));
      COMPARE_VALUES(cells(worker.pgGrids()[b]), want);
    }
    const density::GeoTransform gt{{10.0, 2.0, 0.0, 20.0, 0.0, -2.0}};
    QVERIFY(worker.geoTransform() == gt);
  }

  // Each writer: its type, its cell rule, no-data -1 and the georeference of
  // the source raster.
  void writers_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<int>("type");
    QTest::addColumn<Values>("expected");
    QTest::addColumn<QString>("saved");
    // The Float32 writers keep every cell rounded to float, NaN and -1 included; in the Float64
    // density row, -0.5 and NaN become -1 while 0, 1e-3 and 100000.125 are kept.
    const Values grid{-0.5, 0, 3.25, -1, kNaN, 1e-3, 2, 3, 4, 5, 6, 7, 8, 9, 100000.125};
    Values asFloat;
    for (double v : grid) asFloat.push_back(double(float(v)));
    QTest::newRow("neighborhood effect")
        << "neighbor" << int(GDT_Float32) << asFloat
        << "neighborhood effect file has been saved to \"%1\".";
    QTest::newRow("change probability")
        << "change" << int(GDT_Float32) << asFloat
        << "change probability file has been saved to \"%1\".";
    QTest::newRow("urban density")
        << "density" << int(GDT_Float64)
        << Values{-1, 0, 3.25, -1, -1, 1e-3, 2, 3, 4, 5, 6, 7, 8, 9, 100000.125}
        << "urban density file has been saved to \"%1\".";
  }
  void writers() {
    QFETCH(QString, writer);
    QFETCH(int, type);
    QFETCH(Values, expected);
    QFETCH(QString, saved);
    const Values values{-0.5, 0, 3.25, -1, kNaN, 1e-3, 2, 3, 4, 5, 6, 7, 8, 9, 100000.125};
    Eigen::MatrixXd grid(3, 5);
    // Row-major fill: i = 7 goes to row 1, column 2.
    for (int i = 0; i < 15; ++i) grid(i / 5, i % 5) = values[size_t(i)];
    densityCAThread worker;
    const QString source = stateRaster();
    const QString out = path(writer + QStringLiteral(".tif"));
    // A file already at the output path must be replaced by the writer.
    QVERIFY(test::writeText(out, "stale") == out);  // an existing file is replaced
    QSignalSpy log(&worker, &densityCAThread::sig_log);
    write(worker, writer, grid, out, source);
    QCOMPARE(texts(log), QStringList{saved.arg(out)});
    QVERIFY(allTrue(log));

    GdalDatasetPtr ds = openRaster(out);
    QVERIFY(ds);
    QCOMPARE(ds->GetRasterXSize(), 5);
    QCOMPARE(ds->GetRasterYSize(), 3);
    QCOMPARE(ds->GetRasterCount(), 1);
    QCOMPARE(int(ds->GetRasterBand(1)->GetRasterDataType()), type);
    // Each writer marks -1 as no-data on its single band.
    QCOMPARE(noDataValue(ds->GetRasterBand(1)), -1.0);
    GdalDatasetPtr src = openRaster(source);
    double a[6], b[6];
    QCOMPARE(ds->GetGeoTransform(a), CE_None);
    src->GetGeoTransform(b);
    // The geotransform and the non-empty projection must be copied exactly from the source raster.
    QVERIFY(std::equal(a, a + 6, b));
    QCOMPARE(QString(ds->GetProjectionRef()), QString(src->GetProjectionRef()));
    QVERIFY(!QString(ds->GetProjectionRef()).isEmpty());
    // Releases the dataset before readRaster opens the same file again.
    ds.reset();
    COMPARE_VALUES(test::readRaster(out), expected);
  }

  // A writer that cannot finish leaves no file and says so with its
  // not-saved line; a failing source is named first.
  void writerFailures_data() {
    QTest::addColumn<QString>("writer");
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("notSaved");
    const QList<QPair<QString, QString>> writers{
        {"neighbor", "fail to save neighborhood effect file."},
        {"change", "fail to save change probability file."},
        {"density", "fail to save urban density file."}};
    for (const auto &w : writers)
      for (const char *failure : {"missing source", "source without geotransform",
                                  "missing output folder", "empty grid"})
        QTest::addRow("%s, %s", qPrintable(w.first), failure)
            << w.first << QString::fromLatin1(failure) << w.second;
  }
  // A failing source adds its open or geotransform line before the not-saved line; a missing
  // folder or an empty grid yields only the not-saved line.
  void writerFailures() {
    QFETCH(QString, writer);
    QFETCH(QString, failure);
    QFETCH(QString, notSaved);
    densityCAThread worker;
    QString source = stateRaster();
    QString out = path(QStringLiteral("out.tif"));
    // Cleared because the folder is shared between rows, so the final existence check reflects
    // only this call.
    QFile::remove(out);
    Eigen::MatrixXd grid = Eigen::MatrixXd::Constant(3, 5, 2.0);
    QStringList expected;
    if (failure == QLatin1String("missing source")) {
      source = path(QStringLiteral("absent.tif"));
      expected << QStringLiteral("open %1 failed.").arg(source);
    } else if (failure == QLatin1String("source without geotransform")) {
      test::RasterLayout bad = raster(kState, GDT_Byte);
      bad.hasGeoTransform = false;
      bad.projection.clear();
      source = test::makeRaster(path(QStringLiteral("nogt.tif")), bad);
      expected << QStringLiteral("get affine transformation parameters failed.");
    } else if (failure == QLatin1String("missing output folder")) {
      out = path(QStringLiteral("no/such/folder/out.tif"));
    } else {
      // A 0 x 0 grid with a valid source and output path still must not produce a file.
      grid.resize(0, 0);
    }
    expected << notSaved;
    QSignalSpy log(&worker, &densityCAThread::sig_log);
    write(worker, writer, grid, out, source);
    QCOMPARE(texts(log), expected);
    QVERIFY(allTrue(log));
    QVERIFY(!QFile::exists(out));
  }

 private:
  // Sets the chosen grid through the worker's reference accessor and then calls the matching
  // saver; any name other than neighbor or change goes to the urban density writer.
  static void write(densityCAThread &worker, const QString &writer, const Eigen::MatrixXd &grid,
                    const QString &out, const QString &source) {
    if (writer == QLatin1String("neighbor")) {
      worker.neighborhoodEffectGrid() = grid;
      worker.saveNeighborhoodEffect(out, source);
    } else if (writer == QLatin1String("change")) {
      worker.changeProbabilityGrid() = grid;
      worker.saveChangeProbability(out, source);
    } else {
      worker.simulatedDensityGrid() = grid;
      worker.saveUrbanDensity(out, source);
    }
  }
};

// Q_OBJECT is declared in this source file, which is why the generated moc file is included after
// the main macro.
ORVO_TEST_MAIN(TestDensityRasters)
#include "test_densitycarasters.moc"
