/*
 * Tests the per-zone logistic growth model. Small Float32 GeoTIFFs and box-shaped polygon
 * shapefiles are written into one temporary directory and fed to CZoneGrowthModel, which pairs
 * each zone's densities at two dates and fits a logistic curve to the change. Reference fits call
 * ALGLIB directly (minlm over one-point residuals, or lsfit with logisticFunction) with the same
 * start, step and stop, so that coefficients and shifts can be compared bit for bit. Further cases
 * cover prediction look-up by box, stop requests, and zones that cannot be fitted.
 */
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include <interpolation.h>
#include <optimization.h>

#include "common/gdalutil.h"
#include "density_ca/zonegrowthmodel.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo;
using Values = std::vector<double>;

namespace {

// 20 x 10 cells of 10 map units; cell (r, c) has its corner at (10c, 100 - 10r).
// Zone "A" holds columns 0 to 9, zone "B" columns 10 to 19 (rows 0 to 9).
const std::array<double, 6> kGt{{0.0, 10.0, 0.0, 100.0, 0.0, -10.0}};
// Box A spans x 0 to 90 and y 10 to 100, which are the corners of columns 0 to 9 over rows 0 to 9
// (row 9 has its corner at y = 100 - 90 = 10); box B covers columns 10 to 19 the same way.
const char *kBoxA = "POLYGON ((0 10,90 10,90 100,0 100,0 10))";
const char *kBoxB = "POLYGON ((100 10,190 10,190 100,100 100,100 10))";

// a is the ceiling and b the value at d = 0. For example, f(2, 0.5, 1, 0) = 2 / (1 + 3 * 1) = 0.5,
// and as c * d grows the result tends to a.
double f(double a, double b, double c, double d) {
  return a / (1.0 + (a / b - 1.0) * std::exp(-c * d));
}

// x holds the t1 densities and y the changes being fitted, paired by index.
struct Points {
  std::vector<double> x, y;
};

// The library's form: minlm over the residuals, each from the one-point
// logistic function.
void residuals(const alglib::real_1d_array &c, alglib::real_1d_array &fi, void *ptr) {
  // ptr is the Points that libraryFit passes as the last argument of minlmoptimize.
  const Points &points = *static_cast<const Points *>(ptr);
  // A one-element argument is reused for every point, so logisticFunction is evaluated one point
  // at a time.
  alglib::real_1d_array x;
  x.setlength(1);
  for (size_t p = 0; p < points.x.size(); ++p) {
    x[0] = points.x[p];
    double value = 0;
    CZoneGrowthModel::logisticFunction(c, x, value, nullptr);
    // Residual = model minus observed; fi has one slot per point because minlmcreatev was given m
    // = points.x.size().
    fi[alglib::ae_int_t(p)] = value - points.y[p];
  }
}

// iterations, when given, receives the steps the library took.
std::array<double, 3> libraryFit(const Points &points, alglib::ae_int_t *iterations = nullptr) {
  // The start [0.3,0.3,0.3], difference step 1e-4 and stop 1e-6 are the settings fitLogistic has
  // to reproduce; the batch test uses the same values with lsfit.
  alglib::real_1d_array c = "[0.3,0.3,0.3]";
  alglib::minlmstate state;
  // Three coefficients and one residual per point, with the Jacobian taken by numerical
  // differences of step 1e-4.
  alglib::minlmcreatev(3, alglib::ae_int_t(points.x.size()), c, 1e-4, state);
  // A maxits of 0 means no iteration cap; the fit ends only on the 1e-6 step condition.
  alglib::minlmsetcond(state, 1e-6, 0);
  // The const_cast is needed only because the callback takes void*; residuals reads the points and
  // does not change them.
  alglib::minlmoptimize(state, residuals, nullptr, const_cast<Points *>(&points));
  alglib::minlmreport report;
  alglib::minlmresults(state, c, report);
  // A count of 0 means the fit never moved from its start, which fitThatNeverLeavesItsStart relies
  // on.
  if (iterations) *iterations = report.iterationscount;
  return {c[0], c[1], c[2]};
}

// Stricter than ==: 0.0 and -0.0 differ, and NaNs with identical bits match.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

class TestZoneGrowthModel : public QObject {
  Q_OBJECT

 private:
  // All fixture files live until the test object is destroyed.
  QTemporaryDir dir;
  QString path(const QString &name) const { return dir.filePath(name); }

  // Values are row-major with index r * 20 + c. Float32 storage rounds them, which is why callers
  // pre-round densities through float.
  QString raster(const QString &name, const Values &values) {
    test::RasterLayout layout;
    layout.width = 20;
    layout.height = 10;
    layout.type = GDT_Float32;
    layout.geoTransform = kGt;
    layout.values = {values};
    return test::makeRaster(path(name), layout);
  }
  // Each WKT becomes one polygon feature whose FID field holds its index as text, so zone ids read
  // back as "0", "1" and so on.
  QString zones(const QString &name, const QStringList &wkts) {
    std::vector<test::FeatureLayout> features;
    for (int i = 0; i < wkts.size(); ++i) features.push_back({wkts[i], {QString::number(i)}});
    return test::makeShapefile(path(name), wkbPolygon, {{QStringLiteral("FID"), OFTString, 8}},
                               features);
  }
  // The model takes QByteArray paths, and localPath supplies them.
  static QByteArray local(const QString &p) { return localPath(p); }

 private slots:
  // t2 = t1 + f(t1) in each zone gives back a, b, c; cells of 0 at t1 that
  // are positive at t2 are not paired.
  void fitsKnownCurves() {
    // Both bottom-row cells at columns 0 and 10 stay 0 at t1 but are 3 at t2, so they must be left
    // out of the pairing.
    Values t1(200, 0.0), t2(200, 0.0);
    int ka = 0, kb = 0;
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 20; ++c) {
        const size_t i = size_t(r * 20 + c);
        if (r == 9 && c % 10 == 0) {  // positive at t2 only
          t2[i] = 3.0;
          continue;
        }
        if (c < 10) {
          const double d = 0.1 + 4.9 * (ka++) / 89.0;
          // Rounding through float first makes the change below computed from the density the
          // Float32 raster actually stores.
          t1[i] = double(float(d));
          // Zone A's change follows f with a = 2, b = 0.5, c = 1 and zone B's with 50, 5, 0.5; the
          // fit must recover these within a relative 1e-4.
          t2[i] = t1[i] + f(2.0, 0.5, 1.0, t1[i]);
        } else {
          const double d = 0.5 + 19.5 * (kb++) / 89.0;
          t1[i] = double(float(d));
          t2[i] = t1[i] + f(50.0, 5.0, 0.5, t1[i]);
        }
      }
    CZoneGrowthModel model(local(zones(QStringLiteral("z.shp"), {kBoxA, kBoxB})),
                           local(raster(QStringLiteral("t1.tif"), t1)),
                           local(raster(QStringLiteral("t2.tif"), t2)));
    model.fit();
    QCOMPARE(model.curves().size(), 2);
    const double expected[2][3] = {{2.0, 0.5, 1.0}, {50.0, 5.0, 0.5}};
    for (int z = 0; z < 2; ++z) {
      const ZoneCurve &curve = model.curves()[z];
      QCOMPARE(curve.zoneId, QByteArray::number(z));
      // f is positive for these inputs, so every change is positive and no shift is applied.
      QCOMPARE(curve.shift, 0.0);
      for (int k = 0; k < 3; ++k)
        QVERIFY2(std::fabs(curve.coefficients[k] - expected[z][k]) <= 1e-4 * expected[z][k],
                 qPrintable(QStringLiteral("zone %1 coefficient %2: %3").arg(z).arg(k).arg(
                     curve.coefficients[k], 0, 'g', 12)));
      // f(0) = b
      QCOMPARE(density::logistic(curve.coefficients, 0.0) , curve.coefficients[1]);
    }
    // minX and maxY are box A's bounds, x 0 and y 100.
    QCOMPARE(model.curves()[0].minX, 0.0);
    QCOMPARE(model.curves()[0].maxY, 100.0);
    QCOMPARE(model.zonesWithoutCurve(), 0);
  }

  // All of a zone's points evaluated in one call, zones fitted side by side:
  // the coefficients equal those of ALGLIB's least-squares fit of the
  // one-point function (lsfitcreatef with logisticFunction, same start, step
  // and stop), bit for bit, and so do the shifts.
  void batchFitMatchesOnePointFit_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("zones");
    // Each row gives the data shape, the paired points per zone and the zone count; every zone
    // also gets 40 extra points with one date at 0.
    QTest::newRow("straight rise, as the benchmark's") << "line" << 20000 << 1;
    QTest::newRow("logistic rise") << "logistic" << 5000 << 1;
    QTest::newRow("falling changes (shift)") << "falling" << 3000 << 1;
    QTest::newRow("one density only") << "constant" << 500 << 1;
    QTest::newRow("one point") << "line" << 1 << 1;
    QTest::newRow("two points") << "logistic" << 2 << 1;
    QTest::newRow("three points") << "falling" << 3 << 1;
    QTest::newRow("eleven zones side by side") << "mixed" << 2500 << 11;
  }
  void batchFitMatchesOnePointFit() {
    QFETCH(QString, kind);
    QFETCH(int, points);
    QFETCH(int, zones);
    QVector<ZoneSample> t1(zones), t2(zones);
    for (int z = 0; z < zones; ++z) {
      // Seeding with 17 + z gives each zone different but repeatable data.
      std::mt19937 gen(unsigned(17 + z));
      std::uniform_real_distribution<double> unit(0.0, 1.0);
      const QString form = kind == "mixed" ? QStringList{"line", "logistic", "falling"}[z % 3] : kind;
      t1[z].zoneId = QByteArray::number(z);
      for (int p = 0; p < points + 40; ++p) {
        // The product of two uniforms skews densities toward 1; "constant" puts every point at 25.
        const float d = form == "constant" ? 25.0f : float(1.0 + 900.0 * unit(gen) * unit(gen));
        double later = 0;
        if (form == "line") later = double(d * (1.05f + 0.1f * float(unit(gen))) + 2.0f);
        if (form == "logistic") later = d + f(300.0, 4.0, 0.01, d) * (0.9 + 0.2 * unit(gen));
        // The change here is -5 + 0.2 d u, which is at least -5 and mostly negative for small d,
        // so a shift is needed.
        if (form == "falling") later = d - 5.0 + 0.2 * d * unit(gen);
        if (form == "constant") later = d + 3.0 + unit(gen);
        // Some cells without a density at one of the dates.
        const bool absent = p >= points;
        // Among the extra points, odd p is zeroed at t1 and even p at t2, so none of the 40 is
        // paired.
        t1[z].values << (absent && p % 2 ? 0.0 : double(d));
        t2[z].values << (absent && p % 2 == 0 ? 0.0 : double(float(later)));
      }
    }
    // Empty paths work because fitZones takes the samples directly and reads no file.
    CZoneGrowthModel model("", "", "");
    model.fitZones(t1, t2);
    QCOMPARE(model.curves().size(), zones);
    QCOMPARE(model.zonesWithoutCurve(), 0);
    for (int z = 0; z < zones; ++z) {
      const QVector<double> &u = t1[z].values, &v = t2[z].values;
      std::vector<double> xs, ys;
      for (int k = 0; k < u.size(); ++k)
        if (u[k] > 0 && v[k] > 0) {
          xs.push_back(u[k]);
          ys.push_back(v[k] - u[k]);
        }
      // The shift is the lowest change when negative, else 0; subtracting it makes every y at
      // least 0. For example, changes -5 and 2 give shift -5 and y = 0 and 7.
      double shift = *std::min_element(ys.begin(), ys.end());
      // The negated test also sends a NaN minimum to 0.
      if (!(shift < 0)) shift = 0;
      alglib::real_2d_array x;
      alglib::real_1d_array y;
      x.setlength(alglib::ae_int_t(xs.size()), 1);
      y.setlength(alglib::ae_int_t(xs.size()));
      for (size_t k = 0; k < xs.size(); ++k) {
        x[alglib::ae_int_t(k)][0] = xs[k];
        y[alglib::ae_int_t(k)] = ys[k] - shift;
      }
      alglib::real_1d_array c = "[0.3,0.3,0.3]";
      alglib::lsfitstate state;
      // Numerical-difference fit with step 1e-4 from the same start and stop as libraryFit.
      alglib::lsfitcreatef(x, y, c, 1e-4, state);
      alglib::lsfitsetcond(state, 1e-6, 0);
      alglib::lsfitfit(state, CZoneGrowthModel::logisticFunction);
      alglib::ae_int_t info = 0;
      alglib::lsfitreport report;
      alglib::lsfitresults(state, info, c, report);
      const ZoneCurve &curve = model.curves()[z];
      QCOMPARE(curve.zoneId, QByteArray::number(z));
      QVERIFY(std::memcmp(&curve.shift, &shift, sizeof shift) == 0);
      for (int k = 0; k < 3; ++k)
        QVERIFY2(std::memcmp(&curve.coefficients[k], &c[k], sizeof(double)) == 0,
                 qPrintable(QStringLiteral("zone %1 coefficient %2: %3 vs %4")
                                .arg(z).arg(k).arg(curve.coefficients[k], 0, 'g', 17).arg(c[k], 0, 'g', 17)));
    }
  }

  // The fit written out over threads takes the library's path: the same
  // coefficients bit for bit as minlmoptimize on the one-point residuals,
  // for every thread count, on clean, noisy, straight, steep and degenerate
  // data, with point counts around the blocks the sums are taken in.
  void fitMatchesLibrary_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("points");
    QTest::addColumn<int>("threads");
    // Thread counts vary so that the result is shown not to depend on how the points are split.
    // Point counts sit next to the sum block sizes named in the rows.
    QTest::newRow("clean logistic") << "logistic" << 3000 << 1;
    QTest::newRow("noisy logistic, 4 threads") << "noisy" << 5001 << 4;
    QTest::newRow("straight rise (optimum at infinity)") << "line" << 20003 << 3;
    QTest::newRow("straight rise, more points than a pass block") << "line" << 40002 << 5;
    QTest::newRow("steep logistic") << "steep" << 999 << 2;
    QTest::newRow("falling changes") << "falling" << 2050 << 2;
    QTest::newRow("constant change") << "constant y" << 500 << 2;
    QTest::newRow("one density") << "constant x" << 500 << 2;
    QTest::newRow("one point") << "noisy" << 1 << 1;
    QTest::newRow("two points") << "line" << 2 << 2;
    QTest::newRow("three points") << "logistic" << 3 << 1;
    QTest::newRow("five points") << "noisy" << 5 << 1;
    QTest::newRow("33 points (two J'J blocks)") << "noisy" << 33 << 1;
    QTest::newRow("65 points") << "line" << 65 << 1;
  }
  void fitMatchesLibrary() {
    QFETCH(QString, kind);
    QFETCH(int, points);
    QFETCH(int, threads);
    Points data;
    std::mt19937 gen(29);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int p = 0; p < points; ++p) {
      // x is rounded through float as a raster density would be; "constant x" puts every point at
      // 25.
      const double x = kind == "constant x" ? 25.0 : double(float(1.0 + 600.0 * unit(gen) * unit(gen)));
      double y = 0;
      if (kind == "logistic") y = f(300.0, 4.0, 0.01, x);
      if (kind == "noisy") y = f(300.0, 4.0, 0.01, x) * (0.8 + 0.4 * unit(gen));
      // A straight rise never levels off, so, as the row name says, the logistic optimum lies at
      // infinity.
      if (kind == "line") y = x * (0.05 + 0.1 * unit(gen)) + 2.0;
      if (kind == "steep") y = f(50.0, 0.5, 0.5, x) + unit(gen);
      if (kind == "falling") y = 5.0 + 0.2 * x * unit(gen);
      if (kind == "constant y") y = 3.0;
      if (kind == "constant x") y = 3.0 + unit(gen);
      data.x.push_back(x);
      data.y.push_back(y);
    }
    alglib::ae_int_t steps = 0;
    const std::array<double, 3> expected = libraryFit(data, &steps);
    const density::LogisticFit fit = density::fitLogistic(data.x, data.y, threads);
    QVERIFY(!fit.stopped);
    // fitLogistic must report fitted exactly when the library took at least one step and all three
    // coefficients are finite.
    QCOMPARE(fit.fitted, steps > 0 && std::isfinite(expected[0]) && std::isfinite(expected[1]) &&
                             std::isfinite(expected[2]));
    const double got[3] = {fit.a, fit.b, fit.c};
    for (int k = 0; k < 3; ++k)
      QVERIFY2(sameBits(got[k], expected[k]),
               qPrintable(QStringLiteral("coefficient %1: %2 vs the library's %3")
                              .arg(k).arg(got[k], 0, 'g', 17).arg(expected[k], 0, 'g', 17)));
  }

  // A zone whose fit never leaves its start (the library takes no step from
  // it either) gets no curve and counts as a zone without one; the zone
  // beside it keeps its curve.
  void fitThatNeverLeavesItsStart_data() {
    QTest::addColumn<QVector<double>>("t1");
    QTest::addColumn<QVector<double>>("t2");
    const double inf = std::numeric_limits<double>::infinity();
    QVector<double> t1, t2;
    for (int i = 0; i < 40; ++i) {
      // t1 cycles through 1 to 13, and t2 adds 0.5, 1.5 or 2.5 on top.
      t1 << 1.0 + i % 13;
      t2 << 1.5 + i % 13 + i % 3;
    }
    // Returns a copy with one entry replaced; the base vectors stay unchanged for later rows.
    const auto with = [](QVector<double> v, int i, double value) {
      v[i] = value;
      return v;
    };
    QTest::newRow("every density 1e30 at t2") << t1 << QVector<double>(40, 1e30);
    QTest::newRow("one change of 1e30") << t1 << with(t2, 5, 1e30);
    QTest::newRow("one density 1e30 at t1") << with(t1, 5, 1e30) << t2;
    // inf - inf gives a NaN change.
    QTest::newRow("one cell infinite at both dates: a NaN change")
        << with(t1, 5, inf) << with(t2, 5, inf);
    // 1e160 squared is about 1e320, above the largest double (about 1.8e308).
    QTest::newRow("one change whose square leaves the double range") << t1 << with(t2, 5, 1e160);
  }
  void fitThatNeverLeavesItsStart() {
    QFETCH(QVector<double>, t1);
    QFETCH(QVector<double>, t2);
    Points points;
    double shift = 0;
    for (int k = 0; k < t1.size(); ++k) {
      points.x.push_back(t1[k]);
      points.y.push_back(t2[k] - t1[k]);
      // A running minimum seeded by the first change, then the same shift rule as the model uses.
      shift = k == 0 ? points.y.back() : std::min(shift, points.y.back());
    }
    if (!(shift < 0)) shift = 0;
    for (double &y : points.y) y -= shift;
    alglib::ae_int_t steps = -1;
    libraryFit(points, &steps);
    // This checks the precondition the row relies on: the library itself takes no step.
    QCOMPARE(steps, alglib::ae_int_t(0));
    QVERIFY(!density::fitLogistic(points.x, points.y, 2).fitted);

    QVector<double> good1, good2;
    for (int i = 0; i < 40; ++i) {
      good1 << 1.0 + i % 13;
      // The good zone's change follows f(4, 0.5, 0.8) exactly.
      good2 << good1.back() + f(4.0, 0.5, 0.8, good1.back());
    }
    const ZoneSample a{"0", 1, 1, 0, 0, t1}, b{"0", 1, 1, 0, 0, t2};
    const ZoneSample goodA{"1", 3, 1, 2, 0, good1}, goodB{"1", 3, 1, 2, 0, good2};
    CZoneGrowthModel model("", "", "");
    // The degenerate zone "0" and the good zone "1" are fitted together; only "1" keeps a curve.
    QVERIFY(model.fitZones({a, goodA}, {b, goodB}));
    QCOMPARE(model.curves().size(), 1);
    QCOMPARE(model.curves()[0].zoneId, QByteArray("1"));
    QCOMPARE(model.zonesWithoutCurve(), 1);
    // No curve holds the zone's cells: their change is 0.
    QCOMPARE(model.predict(0.5, 0.5, 3.0), 0.0);
  }

  // A stop request ends the fit between iterations: no coefficients, and
  // fitZones adds no curve and says so.
  void stopEndsTheFit() {
    Points data;
    for (int p = 0; p < 2000; ++p) {
      // x cycles through 1 to 97, and y is a line with a small repeating wobble.
      data.x.push_back(1.0 + p % 97);
      data.y.push_back(0.05 * data.x.back() + 2.0 + (p % 7) * 0.1);
    }
    int asked = 0;
    // The callback answers true on its fourth call. The fit checks it between iterations and stops
    // at the first true, so asked ends at 4.
    const density::LogisticFit fit =
        density::fitLogistic(data.x, data.y, 2, [&asked] { return ++asked > 3; });
    QVERIFY(fit.stopped);
    QVERIFY(!fit.fitted);
    QCOMPARE(asked, 4);
    QVERIFY(!density::fitLogistic(data.x, data.y, 2).stopped);

    // Both zones hold the same data. A stop callback that always says true makes fitZones return
    // false and leaves curves empty; the call without one then fills two.
    QVector<ZoneSample> t1(2), t2(2);
    for (int z = 0; z < 2; ++z)
      for (size_t p = 0; p < data.x.size(); ++p) {
        t1[z].values << data.x[p];
        t2[z].values << data.x[p] + data.y[p];
      }
    CZoneGrowthModel model("", "", "");
    QVERIFY(!model.fitZones(t1, t2, [] { return true; }));
    QVERIFY(model.curves().isEmpty());
    QVERIFY(model.fitZones(t1, t2));
    QCOMPARE(model.curves().size(), 2);
  }

  // The first box holding the point answers, bounds included; the shift is
  // added; a point in no box changes by 0.
  void predict() {
    // Only columns 0 to 9 get densities, so both zones of this test sample the same cells.
    Values t1(200, 0.0), t2(200, 0.0);
    for (int r = 0; r < 10; ++r)
      for (int c = 0; c < 10; ++c) {
        const size_t i = size_t(r * 20 + c);
        t1[i] = 10.0 + r + c;
        t2[i] = t1[i] + 1.0 + 0.1 * c;
      }
    // Cell (0, 0), at corner (0, 100), lies in both boxes, and its change of -5 is the lowest.
    t1[0] = 10.0;
    t2[0] = 5.0;  // the lowest change: -5
    // Zone 0's box holds zone 1's box; zone 1 comes second.
    CZoneGrowthModel model(local(zones(QStringLiteral("p.shp"),
                                       {kBoxA, "POLYGON ((0 10,50 10,50 100,0 100,0 10))"})),
                           local(raster(QStringLiteral("p1.tif"), t1)),
                           local(raster(QStringLiteral("p2.tif"), t2)));
    model.fit();
    QCOMPARE(model.curves().size(), 2);
    const ZoneCurve &first = model.curves()[0];
    QCOMPARE(first.shift, -5.0);
    // The second zone samples only columns 0 to 5, so its fit must differ from the first.
    QVERIFY(first.coefficients != model.curves()[1].coefficients);
    const double expected = density::logistic(first.coefficients, 12.0) - 5.0;
    // (0, 10) also lies in the second box, so the first zone in order answers.
    QCOMPARE(model.predict(0.0, 10.0, 12.0), expected);    // a corner of the box
    QCOMPARE(model.predict(90.0, 100.0, 12.0), expected);  // the other corner
    // Points just past x 90 or just below y 10 lie in no box.
    QCOMPARE(model.predict(90.000001, 50.0, 12.0), 0.0);
    QCOMPARE(model.predict(50.0, 9.99, 12.0), 0.0);
    QVERIFY(CZoneGrowthModel::inRange(1.0, 2.0, 1.0));
    QVERIFY(CZoneGrowthModel::inRange(1.0, 2.0, 2.0));
    // A NaN compares false against both bounds, so it is never in range.
    QVERIFY(!CZoneGrowthModel::inRange(1.0, 2.0, std::nan("")));
  }

  // Indexed look-up (row candidates) and full scans give what the linear
  // forms give.
  void indexedFormsMatchLinear() {
    // (i * 37 % 101) / 10 scatters t1 between 1 and 11.
    Values t1(200), t2(200);
    for (int i = 0; i < 200; ++i) {
      t1[size_t(i)] = 1.0 + (i * 37 % 101) / 10.0;
      t2[size_t(i)] = t1[size_t(i)] + 0.5 + (i % 7) / 10.0;
    }
    // The boxes overlap, one reaches past the raster's left and bottom edges, and one reaches x
    // 200, beyond the last corner at 190.
    const QStringList boxes{
        "POLYGON ((15 25,75 25,75 95,15 95,15 25))", kBoxB,
        "POLYGON ((-40 -10,50 -10,50 40,-40 40,-40 -10))", "POLYGON ((60 0,200 0,200 60,60 60,60 0))"};
    const QByteArray z = local(zones(QStringLiteral("i.shp"), boxes));
    const QByteArray p1 = local(raster(QStringLiteral("i1.tif"), t1));
    const QByteArray p2 = local(raster(QStringLiteral("i2.tif"), t2));
    // Samples: box-limited scans against a scan of every cell.
    const QVector<ZoneSample> samples = CZoneGrowthModel::readZoneSamples(z, p1);
    QCOMPARE(samples.size(), 4);
    for (const ZoneSample &s : samples) {
      QVector<double> all;
      for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 20; ++c) {
          // Cell corner from the geotransform; the rotation terms are 0 here.
          const double x = kGt[0] + c * kGt[1] + r * kGt[2], y = kGt[3] + c * kGt[4] + r * kGt[5];
          if (CZoneGrowthModel::inRange(s.minX, s.maxX, x) && CZoneGrowthModel::inRange(s.minY, s.maxY, y))
            all.append(double(float(t1[size_t(r * 20 + c)])));
        }
      QCOMPARE(s.values, all);
    }
    CZoneGrowthModel model(z, p1, p2);
    model.fit();
    QCOMPARE(model.curves().size(), 4);
    // Candidates are asked for 12 rows, two beyond the raster, and columns run from -2 to 21, so
    // points outside the raster are checked too.
    const QVector<QVector<int>> rows = model.rowCandidates(kGt, 12);
    for (int r = 0; r < 12; ++r)
      for (int c = -2; c < 22; ++c) {
        const double x = kGt[0] + c * kGt[1] + r * kGt[2], y = kGt[3] + c * kGt[4] + r * kGt[5];
        const double d = 3.0 + c;
        QCOMPARE(model.predictAmong(rows[r], x, y, d), model.predict(x, y, d));
      }
  }

  // Zones that cannot be fitted get no curve, and nothing throws.
  void zonesWithoutCurve_data() {
    QTest::addColumn<QString>("inputs");
    QTest::addColumn<int>("curves");
    QTest::addColumn<int>("without");
    // Each row names an input fault and the curve and without-curve counts fit must leave.
    QTest::newRow("third feature without geometry") << "nogeometry" << 2 << 0;
    QTest::newRow("no point: t2 all 0") << "zero" << 1 << 1;
    QTest::newRow("unreadable t2") << "missing" << 0 << 3;
    QTest::newRow("unreadable zones") << "nozones" << 0 << 0;
  }
  void zonesWithoutCurve() {
    QFETCH(QString, inputs);
    QFETCH(int, curves);
    QFETCH(int, without);
    Values t1(200), t2(200);
    for (int i = 0; i < 200; ++i) {
      t1[size_t(i)] = 1.0 + i % 13;
      // For "zero", zone B's columns (10 to 19) are 0 at t2, so B has no pair and zone "0" is the
      // only curve.
      t2[size_t(i)] = (inputs == "zero" && i % 20 >= 10) ? 0.0 : t1[size_t(i)] + 0.5 + i % 3;
    }
    QStringList boxes{kBoxA, kBoxB, kBoxA};
    if (inputs == "nogeometry") boxes = QStringList{kBoxA, kBoxB, "POLYGON EMPTY", kBoxA};
    if (inputs == "zero") boxes = QStringList{kBoxA, kBoxB};
    QString z = zones(QStringLiteral("w.shp"), boxes);
    QVERIFY(!z.isEmpty());
    if (inputs == "nozones") z = path(QStringLiteral("absent.shp"));
    const QString p2 = inputs == "missing" ? path(QStringLiteral("absent.tif"))
                                           : raster(QStringLiteral("w2.tif"), t2);
    CZoneGrowthModel model(local(z), local(raster(QStringLiteral("w1.tif"), t1)), local(p2));
    model.fit();
    QCOMPARE(model.curves().size(), curves);
    QCOMPARE(model.zonesWithoutCurve(), without);
    if (inputs == "zero") QCOMPARE(model.curves()[0].zoneId, QByteArray("0"));
  }
};

ORVO_TEST_MAIN(TestZoneGrowthModel)
#include "test_zonegrowthmodel.moc"
