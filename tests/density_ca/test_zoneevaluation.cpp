// Zone-by-zone evaluation: zone cells on the density grid, zone totals of
// rasters, MAPE and RMSE across zones, curve values and colours.
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "density_ca/densitycolorscheme.h"
#include "density_ca/zoneevaluation.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::Zones;
using orvo::test::RasterLayout;
using namespace orvo::density;

namespace {

// 6 x 5 cells of 10 m, origin (100, 200).
constexpr std::array<double, 6> kTransform{{100.0, 10.0, 0.0, 200.0, 0.0, -10.0}};

RasterLayout densityLayout(const std::vector<double> &values, GDALDataType type = GDT_Float32) {
  RasterLayout layout;
  layout.width = 6;
  layout.height = 5;
  layout.type = type;
  layout.geoTransform = kTransform;
  layout.values = {values};
  return layout;
}

// Cell value 10 * row + column.
std::vector<double> rampValues() {
  std::vector<double> v(30);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 6; ++c) v[size_t(r * 6 + c)] = 10 * r + c;
  return v;
}

QString box(double x0, double y0, double x1, double y1) {
  return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)").arg(x0).arg(y0).arg(x1).arg(y1);
}

std::vector<QPoint> cells(std::initializer_list<QPoint> list) { return list; }

}  // namespace

class TestZoneEvaluation : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  QString raster(const QString &name, const RasterLayout &layout) {
    return orvo::test::makeRaster(dir.filePath(name), layout);
  }

  // A polygon with a hole, a two-part multipolygon starting on the raster's
  // left edge, a line, and a polygon reaching past the raster; names in field
  // 1. Read through OGR's CSV driver, which holds mixed geometry types.
  QString zonesFile() {
    const QString wkt =
        QStringLiteral("ID,NAME,WKT\n"
                       "1,%1,\"POLYGON (%2, %3)\"\n"
                       "2,two parts,\"MULTIPOLYGON ((%4), (%5))\"\n"
                       "3,line,\"LINESTRING (100 200,160 150)\"\n"
                       "4,past,\"POLYGON (%6)\"\n")
            .arg(QString::fromUtf8("城区"), box(110, 190, 140, 160), box(120, 180, 130, 170),
                 box(100, 200, 120, 190), box(150, 160, 160, 150), box(140, 200, 180, 180));
    return orvo::test::writeText(dir.filePath("zones.csv"), wkt.toUtf8());
  }

 private slots:
  // Holes count, a line makes no zone, cells outside the raster are dropped,
  // and the names come from the chosen field.
  void zonePixels() {
    const QString density = raster("density.tif", densityLayout(rampValues()));
    const QString shp = zonesFile();
    Zones zones;
    QVERIFY(readZonePixels(shp, 1, density, zones));
    QCOMPARE(zones.names, (std::vector<QString>{QString::fromUtf8("城区"), "two parts", "past"}));
    std::vector<QPoint> square;
    for (int c = 1; c <= 3; ++c)
      for (int r = 1; r <= 3; ++r) square.push_back(QPoint(c, r));
    QCOMPARE(zones.cells[0], square);
    QCOMPARE(zones.cells[1], cells({QPoint(0, 0), QPoint(1, 0), QPoint(5, 4)}));
    QCOMPARE(zones.cells[2], cells({QPoint(4, 0), QPoint(4, 1), QPoint(5, 0), QPoint(5, 1)}));

    QVERIFY(readZonePixels(shp, 0, density, zones));
    QCOMPARE(zones.names, (std::vector<QString>{"1", "2", "4"}));

    QVERIFY(!readZonePixels(dir.filePath("missing.shp"), 0, density, zones));
    QVERIFY(zones.names.empty() && zones.cells.empty());
    QVERIFY(!readZonePixels(shp, 0, dir.filePath("missing.tif"), zones));
    QVERIFY(zones.names.empty() && zones.cells.empty());
  }

  // The scheme dialog lists a zone's value as the same text the zone reader
  // names it by, non-ASCII text included, so every zone curve finds its colour.
  void dialogValuesMatchZoneNames() {
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    const QString density = raster("names.tif", densityLayout(rampValues()));
    const QString shp = zonesFile();
    densityColorScheme dialog;
    p.files << shp;
    dialog.openPartitionFile();
    dialog.form().fieldCombo->setCurrentIndex(1);
    QVector<QString> values;
    QVector<QColor> colours;
    for (int r = 0; r < dialog.form().zoneTable->rowCount(); ++r) {
      values << dialog.form().zoneTable->item(r, 1)->text();
      colours << dialog.form().zoneTable->item(r, 2)->background().color();
    }
    Zones zones;
    QVERIFY(readZonePixels(shp, 1, density, zones));
    // "line" is listed by the dialog (it has a geometry) but makes no zone.
    QCOMPARE(values, (QVector<QString>{QString::fromUtf8("城区"), "two parts", "line", "past"}));
    QCOMPARE(zoneCurveColours(zones.names, values, colours),
             (QVector<QColor>{colours[0], colours[1], colours[3]}));
    // A name that matches no value still gets a colour of its own.
    QCOMPARE(zoneCurveColours({"x", "past"}, values, colours),
             (QVector<QColor>{kUnmatchedZoneColour, colours[3]}));
  }

  // Sums over the zone's cells inside the raster, repeats counted, no-data
  // skipped; the band rule refuses other files.
  void zoneTotalsOfRasters() {
    std::vector<double> values = rampValues();
    values[0] = -1;  // no-data at (0, 0)
    RasterLayout layout = densityLayout(values);
    layout.noData = -1;
    const QString path = raster("totals.tif", layout);
    const std::vector<std::vector<QPoint>> zones{
        {QPoint(0, 0), QPoint(1, 0), QPoint(5, 4)},
        {QPoint(2, 3), QPoint(2, 3), QPoint(-1, 0), QPoint(6, 0), QPoint(0, 5)},
        {}};
    std::vector<double> totals;
    QVERIFY(zoneTotals(path, zones, totals));
    QCOMPARE(totals, (std::vector<double>{1 + 45, 64, 0}));
    QVERIFY(zoneTotals(raster("double.tif", densityLayout(rampValues(), GDT_Float64)), zones,
                       totals));
    QCOMPARE(totals, (std::vector<double>{0 + 1 + 45, 64, 0}));

    QVERIFY(!zoneTotals(raster("int.tif", densityLayout(rampValues(), GDT_Int16)), zones, totals));
    RasterLayout twoBands = densityLayout(rampValues());
    twoBands.bands = 2;
    QVERIFY(!zoneTotals(raster("two.tif", twoBands), zones, totals));
    QVERIFY(!zoneTotals(dir.filePath("none.tif"), zones, totals));
  }

  // One zone: MAPE = 100 |S - R| / R and RMSE = |S - R|; three zones over ten
  // iterations give ten values each; a missing iteration raster stops.
  void accuracyAcrossZones() {
    const std::vector<std::vector<QPoint>> one{{QPoint(1, 1), QPoint(2, 1)}};  // 11 + 12
    QTemporaryDir run;
    for (int i = 1; i <= 10; ++i) {
      std::vector<double> v = rampValues();
      for (double &x : v) x *= 1.0 + i / 10.0;
      QVERIFY(!orvo::test::makeRaster(run.filePath(QStringLiteral("%1.tif").arg(i)),
                                      densityLayout(v))
                   .isEmpty());
    }
    std::vector<std::vector<double>> simulated;
    QVERIFY(iterationZoneTotals(run.path(), 10, one, simulated));
    QCOMPARE(int(simulated.size()), 10);
    std::vector<double> reference;
    QVERIFY(zoneTotals(raster("reference.tif", densityLayout(rampValues())), one, reference));
    QCOMPARE(reference, std::vector<double>{23});
    QVector<double> mape, rmse;
    evaluateZoneAccuracy(simulated, reference, mape, rmse);
    QCOMPARE(mape.size(), 10);
    for (int i = 0; i < 10; ++i) {
      const double s = simulated[size_t(i)][0];
      QCOMPARE(mape[i], 100 * std::fabs(s - 23) / 23);
      QCOMPARE(float(rmse[i]), float(std::fabs(s - 23)));
      QCOMPARE(rmse[i], double(float(rmse[i])));  // taken in single precision
    }

    const std::vector<std::vector<QPoint>> three{{QPoint(0, 0)}, {QPoint(1, 0)}, {QPoint(2, 0)}};
    QVERIFY(iterationZoneTotals(run.path(), 10, three, simulated));
    evaluateZoneAccuracy(simulated, {1, 1, 2}, mape, rmse);
    QCOMPARE(mape.size(), 10);
    QCOMPARE(rmse.size(), 10);
    // Iteration 10: S = (0, 2, 4) against R = (1, 1, 2).
    QCOMPARE(mape[9], 100 * (1.0 + 1.0 + 1.0) / 3);
    QCOMPARE(rmse[9], double(std::sqrt(float((1.0 + 1.0 + 4.0) / 3))));

    QVERIFY(!iterationZoneTotals(run.path(), 11, three, simulated));
    QVERIFY(simulated.empty());
  }

  void zeroReference() {
    QVector<double> mape, rmse;
    evaluateZoneAccuracy({{5, 1}, {0, 1}}, {0, 1}, mape, rmse);
    QVERIFY(std::isinf(mape[0]));
    QVERIFY(std::isnan(mape[1]));
    QCOMPARE(rmse[1], 0.0);
  }

  void curveValues_data() {
    QTest::addColumn<double>("total");
    QTest::addColumn<qint64>("value");
    QTest::newRow("fraction") << 12.9 << qint64(12);
    QTest::newRow("negative fraction") << -2.7 << qint64(-2);
    QTest::newRow("beyond 32 bits") << 5e9 << qint64(5000000000);
    QTest::newRow("above 64 bits") << 1e19 << std::numeric_limits<qint64>::max();
    QTest::newRow("below 64 bits") << -1e19 << std::numeric_limits<qint64>::min();
    QTest::newRow("NaN") << std::nan("") << qint64(0);
  }

  void curveValues() {
    QFETCH(double, total);
    QFETCH(qint64, value);
    QCOMPARE(curveValue(total), value);
  }
};

ORVO_TEST_MAIN(TestZoneEvaluation)
#include "test_zoneevaluation.moc"
