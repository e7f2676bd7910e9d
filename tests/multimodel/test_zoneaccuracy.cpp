// Zone accuracy of a density model in a multi-model run: zone sums of every
// iteration raster and of the reference, MAPE and RMSE across zones, and the
// rasters that stop it.
#include <QDir>
#include <QTemporaryDir>
#include <cmath>

#include "multimodel/zoneaccuracy.h"
#include "parameters/modelparas.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using namespace orvo::multimodel;

namespace {

constexpr int kWidth = 6, kHeight = 5;
constexpr double kNoData = -9999;
// 6 x 5 cells of 10 m, origin (100, 200).
constexpr std::array<double, 6> kTransform{{100.0, 10.0, 0.0, 200.0, 0.0, -10.0}};

RasterLayout layout(const std::vector<double> &values, GDALDataType type) {
  RasterLayout l;
  l.width = kWidth;
  l.height = kHeight;
  l.type = type;
  l.geoTransform = kTransform;
  l.values = {values};
  l.noData = kNoData;
  return l;
}

QString box(double x0, double y0, double x1, double y1) {
  return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)").arg(x0).arg(y0).arg(x1).arg(y1);
}

bool inGrid(const QPoint &p) {
  return p.x() >= 0 && p.y() >= 0 && p.x() < kWidth && p.y() < kHeight;
}

// The same double, NaN equal to NaN.
bool same(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

class TestZoneAccuracy : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  QString raster(const QString &path, const std::vector<double> &values,
                 GDALDataType type = GDT_Float32) {
    QDir().mkpath(QFileInfo(path).path());
    return orvo::test::makeRaster(path, layout(values, type));
  }

  // Zone "A", a polygon, and zone "B", a multipolygon whose parts reach past
  // the grid's top-left and right edges.
  densityModelParas model() {
    densityModelParas p;
    p.zoneFieldIndex = 0;
    p.zoneFieldName = "NAME";
    p.initialFile = dir.filePath("start.tif");
    p.zoneFile = dir.filePath("zones.shp");
    if (QFileInfo::exists(p.zoneFile)) return p;
    raster(p.initialFile, std::vector<double>(kWidth * kHeight, 1.0));
    orvo::test::makeShapefile(
        dir.filePath("zones.shp"), wkbPolygon, {{"NAME", OFTString, 10}},
        {{QStringLiteral("POLYGON (%1)").arg(box(120, 190, 150, 160)), {"A"}},
         {QStringLiteral("MULTIPOLYGON ((%1), (%2))")
              .arg(box(100, 200, 120, 180), box(150, 170, 170, 150)),
          {"B"}}});
    return p;
  }

 private slots:
  void paths() {
    QCOMPARE(iterationRasters("/o", 1, 2, 2),
             (QStringList{"/o/Iteration1_Model2/1.tif", "/o/Iteration1_Model2/2.tif",
                          "/o/Iteration2_Model2/1.tif", "/o/Iteration2_Model2/2.tif"}));
  }

  // Two rounds of two iterations against a reference whose zone B sums to 0:
  // the series equal sums, MAPE and RMSE counted here cell by cell, with an
  // infinite MAPE where B's sum is not 0 and NaN where it is 0 too.
  void matchesPlainLoops() {
    densityModelParas p = model();
    const std::vector<std::vector<QPoint>> zones = modelZoneCells(p);
    QCOMPARE(int(zones.size()), 2);
    const auto inZone = [&](size_t z, int c, int r) {
      for (const QPoint &q : zones[z])
        if (q == QPoint(c, r)) return true;
      return false;
    };
    // The fixture holds what it is meant to: B reaches past the grid (its cells
    // there are dropped while reading) and A holds a no-data cell.
    QVERIFY(std::none_of(zones[1].begin(), zones[1].end(),
                         [](const QPoint &q) { return !inGrid(q); }));
    QVERIFY(inZone(0, 2, 1));

    std::vector<double> reference(kWidth * kHeight);
    for (int r = 0; r < kHeight; ++r)
      for (int c = 0; c < kWidth; ++c)
        reference[size_t(r * kWidth + c)] = inZone(1, c, r) ? 0.0 : 1.5 + c + 0.5 * r;
    p.referenceFile = raster(dir.filePath("reference.tif"), reference, GDT_Float64);

    const QString out = dir.filePath("run");
    const QStringList simulated = iterationRasters(out, 1, 2, 2);
    std::vector<std::vector<double>> grids;
    for (int k = 0; k < simulated.size(); ++k) {
      std::vector<double> v(kWidth * kHeight);
      for (int r = 0; r < kHeight; ++r)
        for (int c = 0; c < kWidth; ++c) v[size_t(r * kWidth + c)] = 0.25 * (k + 1) * (c + 1) + r;
      v[size_t(1 * kWidth + 2)] = kNoData;
      // The last raster is 0 wherever B is.
      if (k == 3)
        for (int r = 0; r < kHeight; ++r)
          for (int c = 0; c < kWidth; ++c)
            if (inZone(1, c, r)) v[size_t(r * kWidth + c)] = 0;
      raster(simulated[k], v);
      for (double &x : v) x = double(float(x));
      grids.push_back(v);
    }

    const auto sums = [&](const std::vector<double> &grid) {
      std::vector<double> s;
      for (const std::vector<QPoint> &zone : zones) {
        double sum = 0;
        for (const QPoint &q : zone) {
          if (!inGrid(q)) continue;
          const double value = grid[size_t(q.y() * kWidth + q.x())];
          if (value != kNoData) sum += value;
        }
        s.push_back(sum);
      }
      return s;
    };
    const std::vector<double> ref = sums(reference);
    QCOMPARE(ref[1], 0.0);

    const ZoneAccuracy a = zoneAccuracy(zones, simulated, p.referenceFile);
    QVERIFY(a.failedRaster.isEmpty());
    QCOMPARE(a.mape.size(), 4);
    QCOMPARE(a.rmse.size(), 4);
    for (int k = 0; k < 4; ++k) {
      const std::vector<double> s = sums(grids[size_t(k)]);
      double relative = 0, squared = 0;
      for (size_t z = 0; z < s.size(); ++z) {
        relative += std::fabs(s[z] - ref[z]) / ref[z];
        squared += (s[z] - ref[z]) * (s[z] - ref[z]);
      }
      const double mape = 100 * relative / double(s.size());
      const double rmse = double(std::sqrt(float(squared / double(s.size()))));
      QVERIFY2(same(a.mape[k], mape), qPrintable(QString::number(k)));
      QVERIFY2(same(a.rmse[k], rmse), qPrintable(QString::number(k)));
    }
    QVERIFY(std::isinf(a.mape[0]));
    QVERIFY(std::isnan(a.mape[3]));
    QCOMPARE(QString::number(a.mape[0], 'g', 6), QStringLiteral("inf"));
  }

  // No zones: every entry is NaN, one per iteration raster.
  void noZones() {
    const QString out = dir.filePath("nozones");
    const QStringList simulated = iterationRasters(out, 0, 1, 2);
    for (const QString &path : simulated) raster(path, std::vector<double>(kWidth * kHeight, 2.0));
    const QString ref =
        raster(dir.filePath("nozones_ref.tif"), std::vector<double>(kWidth * kHeight, 1.0));
    densityModelParas p = model();
    p.initialFile = dir.filePath("missing.tif");
    const ZoneAccuracy a = zoneAccuracy(modelZoneCells(p), simulated, ref);
    QVERIFY(a.failedRaster.isEmpty());
    QCOMPARE(a.mape.size(), 2);
    for (int k = 0; k < 2; ++k) {
      QVERIFY(std::isnan(a.mape[k]));
      QVERIFY(std::isnan(a.rmse[k]));
    }
  }

  // The first raster that cannot be summed stops the computation and is named.
  void unusableRasters_data() {
    QTest::addColumn<int>("broken");  // 1: the second iteration raster; 2: the reference
    QTest::addColumn<QString>("kind");
    for (int broken : {1, 2})
      for (const char *kind : {"missing", "two bands", "Int16"})
        QTest::addRow("%s %d", kind, broken) << broken << QString::fromLatin1(kind);
  }
  void unusableRasters() {
    QFETCH(int, broken);
    QFETCH(QString, kind);
    const QString out = dir.filePath(QStringLiteral("broken_%1_%2").arg(broken).arg(kind));
    QStringList paths = iterationRasters(out, 0, 1, 2);
    paths << out + "/reference.tif";
    const std::vector<double> ones(kWidth * kHeight, 1.0);
    for (int k = 0; k < paths.size(); ++k) {
      if (k != broken) {
        raster(paths[k], ones);
        continue;
      }
      if (kind == "missing") continue;
      RasterLayout l = layout(ones, kind == "Int16" ? GDT_Int16 : GDT_Float32);
      if (kind == "two bands") l.bands = 2;
      QDir().mkpath(out + "/Iteration1_Model1");
      orvo::test::makeRaster(paths[k], l);
    }
    const QString reference = paths.takeLast();
    const ZoneAccuracy a = zoneAccuracy(modelZoneCells(model()), paths, reference);
    QCOMPARE(a.failedRaster, broken == 2 ? reference : paths[broken]);
    QVERIFY(a.mape.isEmpty());
    QVERIFY(a.rmse.isEmpty());
  }
};

ORVO_TEST_MAIN(TestZoneAccuracy)
#include "test_zoneaccuracy.moc"
