/*
 * Checks the urban density-state helpers: output naming, the float-type probe, the land-use value
 * listing, the byte lookup tables, and the two writers that turn a land-use or float raster into a
 * single-band Byte state raster. Each test makes small rasters in a temporary directory through
 * the fixtures and calls the function. It then reads the result back with readOutput and compares
 * cells NaN-aware. A seeded random test checks the table-based functions against plain reference
 * rules written here. The failure tests check that an older output file survives any refused or
 * failed write.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <optional>
#include <random>

#include "common/gdalutil.h"
#include "landuse_ca/landuseinputs.h"
#include "support/fixtures.h"
#include "support/testmain.h"
#include "urban/densitystate.h"

using namespace orvo;
using orvo::landuse::ScanResult;
using orvo::urban::WriteResult;

// Needed so these types can be QTest data columns and fetched with QFETCH.
Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(GDALDataType)
Q_DECLARE_METATYPE(orvo::urban::WriteResult)

namespace {

// Used both as a no-data value and as a cell; it never equals itself, so comparisons go through
// sameCells.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Snapshot of a written raster. When opening fails, the defaults remain: type -1, zero sizes and
// no cells.
struct Output {
  std::vector<double> cells;
  int type = -1;
  int bands = 0;
  int width = 0, height = 0;
  bool declared = false;
  double noData = 0;
  double gt[6] = {0, 0, 0, 0, 0, 0};
  QString wkt;
};

// Reads metadata through one handle and releases it before readRaster opens the file again for the
// cells.
Output readOutput(const QString &path) {
  Output o;
  GdalDatasetPtr ds = openRaster(path);
  if (!ds) return o;
  o.bands = ds->GetRasterCount();
  o.width = ds->GetRasterXSize();
  o.height = ds->GetRasterYSize();
  // The return value is ignored; gt stays all zero if there is no geotransform.
  ds->GetGeoTransform(o.gt);
  o.wkt = QString::fromUtf8(ds->GetProjectionRef());
  GDALRasterBand *band = ds->GetRasterBand(1);
  o.type = band->GetRasterDataType();
  o.declared = hasNoData(band);
  // Read even when nothing is declared; callers compare it only when declared is true.
  o.noData = noDataValue(band);
  ds.reset();
  o.cells = test::readRaster(path);
  return o;
}

// NaN-aware equality of two cell lists.
bool sameCells(const std::vector<double> &a, const std::vector<double> &b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
  return true;
}

// Comma-joined cells, used as the failure message of QVERIFY2.
QByteArray show(const std::vector<double> &v) {
  QStringList s;
  for (double d : v) s << QString::number(d);
  return s.join(',').toUtf8();
}

// The cell rule written the plain way: a linear search of the list, the first
// equal entry deciding.
std::uint8_t landUseCellPlain(std::uint8_t v, const QVector<int> &values, const QVector<bool> &urban,
                              double noData) {
  // The first equal entry decides, so later duplicates never matter. urban.value treats entries
  // past the end of the marks as non-urban, giving 1.
  for (int k = 0; k < values.size(); ++k)
    if (values[k] == v) return urban.value(k, false) ? 2 : 1;
  unsigned char fill = 0;
  // An unlisted cell keeps the no-data value only when it converts to a byte and back unchanged.
  // For example 255.0 gives 255; 1.5, -1e10, NaN and 300 all fall through to 0.
  if (toByteChecked(noData, &fill) && double(fill) == noData) return fill;
  return 0;
}

}  // namespace

class TestDensityState : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Height is derived as size / width. QVERIFY2 sits in a lambda because its failure path is a
  // plain return, which cannot appear in a function returning QString.
  QString raster(const QString &name, const std::vector<double> &values, int width,
                 std::optional<double> noData = std::nullopt, GDALDataType type = GDT_Byte,
                 int bands = 1) {
    test::RasterLayout layout;
    layout.width = width;
    layout.height = int(values.size()) / width;
    layout.type = type;
    layout.bands = bands;
    layout.values = {values};
    layout.noData = noData;
    const QString path = test::makeRaster(dir.filePath(name), layout);
    [&] { QVERIFY2(!path.isEmpty(), qPrintable(name)); }();
    return path;
  }

 private slots:
  // The writers' output is the folder plus "Density_init_" plus the file name, extension kept.
  // Only '/' separates, so a backslash path stays whole as the name.
  void outputPath_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("extension kept") << "/data/lu.tiff" << "/out/Density_init_lu.tiff";
    QTest::newRow("tif") << "/data/2010/lu2010.tif" << "/out/Density_init_lu2010.tif";
    QTest::newRow("no folder") << "lu.tif" << "/out/Density_init_lu.tif";
    QTest::newRow("backslashes are no separator") << "C:\\maps\\lu.tif"
                                                  << "/out/Density_init_C:\\maps\\lu.tif";
  }
  void outputPath() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(urban::densityStatePath("/out", input), expected);
  }

  // Only a single-band Float32 or Float64 raster yields its type code; other types, extra bands
  // and an unopenable path give -1.
  void floatType_data() {
    QTest::addColumn<GDALDataType>("type");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("expected");
    QTest::newRow("Float32") << GDT_Float32 << 1 << 6;
    QTest::newRow("Float64") << GDT_Float64 << 1 << 7;
    QTest::newRow("Byte") << GDT_Byte << 1 << -1;
    QTest::newRow("Int16") << GDT_Int16 << 1 << -1;
    QTest::newRow("two Float32 bands") << GDT_Float32 << 2 << -1;
  }
  void floatType() {
    QFETCH(GDALDataType, type);
    QFETCH(int, bands);
    QFETCH(int, expected);
    const QString path = raster(QString("type_%1_%2.tif").arg(type).arg(bands), {1, 2}, 2,
                                std::nullopt, type, bands);
    QCOMPARE(urban::singleBandFloatType(path), expected);
    QCOMPARE(urban::singleBandFloatType(dir.filePath("missing.tif")), -1);
  }

  // Values in order of first appearance, the previous raster's first; the
  // declared no-data value is left out, and a band without one lists its 0.
  void listing_data() {
    QTest::addColumn<std::vector<double>>("previous");
    QTest::addColumn<std::optional<double>>("previousNoData");
    QTest::addColumn<std::vector<double>>("subsequent");
    QTest::addColumn<std::optional<double>>("subsequentNoData");
    QTest::addColumn<QVector<int>>("expected");
    // An empty optional means the raster declares no no-data value.
    const std::optional<double> none;
    // Trace: the first raster gives 3 then 1; the second adds only 5, so the list is {3, 1, 5}.
    QTest::newRow("first seen") << std::vector<double>{3, 1, 3, 1} << none
                                << std::vector<double>{1, 5, 3, 5} << none << QVector<int>{3, 1, 5};
    QTest::newRow("no-data 0 not listed")
        << std::vector<double>{0, 2, 0, 7} << std::optional<double>(0.0)
        << std::vector<double>{7, 7, 2, 0} << std::optional<double>(0.0) << QVector<int>{2, 7};
    // A no-data 0 is skipped only for the raster that declares it; the second raster declares
    // none, so its 0 is listed after 2 and 7.
    QTest::newRow("0 of the other raster listed")
        << std::vector<double>{0, 2, 0, 7} << std::optional<double>(0.0)
        << std::vector<double>{7, 0, 2, 9} << none << QVector<int>{2, 7, 0, 9};
    QTest::newRow("no declared value: 0 listed") << std::vector<double>{0, 4, 0, 200} << none
                                                 << std::vector<double>{200, 0, 4, 4} << none
                                                 << QVector<int>{0, 4, 200};
    QTest::newRow("no-data 255") << std::vector<double>{255, 1, 2, 255}
                                 << std::optional<double>(255.0) << std::vector<double>{2, 1, 1, 1}
                                 << none << QVector<int>{1, 2};
    // -9999 excludes no byte, so 0 is listed. A NaN no-data equals no cell, and the second
    // raster's 1 is already listed.
    QTest::newRow("no-data that is not a byte value")
        << std::vector<double>{1, 0, 1, 3} << std::optional<double>(-9999.0)
        << std::vector<double>{1, 1, 1, 1} << std::optional<double>(kNaN) << QVector<int>{1, 0, 3};
  }
  void listing() {
    QFETCH(std::vector<double>, previous);
    QFETCH(std::optional<double>, previousNoData);
    QFETCH(std::vector<double>, subsequent);
    QFETCH(std::optional<double>, subsequentNoData);
    QFETCH(QVector<int>, expected);
    const QString tag = QTest::currentDataTag();
    // One list collects both calls, so the second raster only appends values not yet seen.
    QVector<int> values;
    QCOMPARE(landuse::collectPixelValues(raster(tag + "_a.tif", previous, 2, previousNoData), values),
             ScanResult::Scanned);
    QCOMPARE(landuse::collectPixelValues(raster(tag + "_b.tif", subsequent, 2, subsequentNoData), values),
             ScanResult::Scanned);
    QCOMPARE(values, expected);
  }

  // Rasters the listing refuses add nothing to the list.
  void listingRefusals() {
    // Starts non-empty to show that refusals neither clear nor extend the list.
    QVector<int> values{4};
    QCOMPARE(landuse::collectPixelValues(dir.filePath("missing.tif"), values), ScanResult::NotOpened);
    QCOMPARE(landuse::collectPixelValues(raster("two.tif", {1, 2}, 2, std::nullopt, GDT_Byte, 2), values),
             ScanResult::NotSingleBand);
    QCOMPARE(landuse::collectPixelValues(raster("int.tif", {1, 2}, 2, std::nullopt, GDT_Int16), values),
             ScanResult::NotByte);
    QCOMPARE(values, QVector<int>{4});
  }

  // The table lookups give what a linear search of the list gives, and the
  // listing what a plain scan with double comparison gives.
  void lookupsMatchThePlainRules() {
    // Fixed seed, so every run sees the same cells.
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::vector<std::uint8_t> cells(20000);
    // Two draws per cell: a value 0..39, raised by 200 for about 8 in 256 cells, so 200..239
    // appear rarely.
    for (auto &c : cells) c = std::uint8_t(byte(gen) % 40 + (byte(gen) < 8 ? 200 : 0));
    // No-data values cover both byte ends, a byte in the middle, a fraction, values out of byte
    // range on both sides, and NaN.
    for (double noData : {0.0, 7.0, 255.0, 1.5, -1e10, kNaN, 300.0}) {
      // Starts with 12 and 3 so appendNewValues must skip already-listed values and append only
      // after them.
      QVector<int> fast{12, 3};
      landuse::appendNewValues(cells.data(), std::int64_t(cells.size()), noData, fast);
      QVector<int> plain{12, 3};
      for (std::uint8_t c : cells)
        if (double(c) != noData && !plain.contains(c)) plain.append(c);
      QCOMPARE(fast, plain);

      // a list with repeats and values no byte holds, marks shorter than it
      QVector<int> values = plain;
      // Adds a repeat of 3 and two values no byte holds, then removes the entry at index 5 so the
      // list is not just the scan plus extras.
      values << 3 << -1 << 400;
      values.remove(5);
      QVector<bool> urbanMarks;
      // Four fewer marks than values, so the last entries fall back to non-urban.
      for (int k = 0; k < values.size() - 4; ++k) urbanMarks << (byte(gen) % 2 == 0);
      // Each of the 256 possible bytes is looked up in the table and must match the linear-search
      // rule.
      const auto table = urban::landUseStateTable(values, urbanMarks, urban::fillByte(noData));
      for (int v = 0; v < 256; ++v)
        QCOMPARE(int(table[size_t(v)]), int(landUseCellPlain(std::uint8_t(v), values, urbanMarks, noData)));
    }
  }

  // Cells and declared no-data of the land-use writer.
  void landUseWriter_data() {
    QTest::addColumn<std::vector<double>>("cells");
    QTest::addColumn<std::optional<double>>("noData");
    QTest::addColumn<QVector<int>>("values");
    QTest::addColumn<QVector<bool>>("urban");
    QTest::addColumn<std::vector<double>>("expected");
    QTest::addColumn<std::optional<double>>("declared");
    // Trace: 0 stays 0 as no-data; 1 and 3 are urban and give 2; 5 is not and gives 1.
    QTest::newRow("no-data 0") << std::vector<double>{0, 1, 5, 0, 3, 1} << std::optional<double>(0.0)
                               << QVector<int>{1, 5, 3} << QVector<bool>{true, false, true}
                               << std::vector<double>{0, 2, 1, 0, 2, 2} << std::optional<double>(0.0);
    // Once 0 is in the list it is classified (non-urban, 1) rather than kept as no-data, yet 0 is
    // still declared.
    QTest::newRow("no-data 0 listed by the other raster")
        << std::vector<double>{0, 1, 5, 0, 3, 1} << std::optional<double>(0.0)
        << QVector<int>{1, 5, 3, 0} << QVector<bool>{true, false, true, false}
        << std::vector<double>{1, 2, 1, 1, 2, 2} << std::optional<double>(0.0);
    QTest::newRow("no-data 255") << std::vector<double>{255, 200, 4, 255} << std::optional<double>(255.0)
                                 << QVector<int>{200, 4} << QVector<bool>{true, false}
                                 << std::vector<double>{255, 2, 1, 255} << std::optional<double>(255.0);
    // The byte 1 stays 1 as no-data, the same value a non-urban cell gets.
    QTest::newRow("no-data 1 kept as 1") << std::vector<double>{1, 4, 1, 6} << std::optional<double>(1.0)
                                         << QVector<int>{4, 6} << QVector<bool>{true, false}
                                         << std::vector<double>{1, 2, 1, 1} << std::optional<double>(1.0);
    QTest::newRow("none: every value classified")
        << std::vector<double>{0, 1, 2, 0} << std::optional<double>() << QVector<int>{0, 1, 2}
        << QVector<bool>{false, true, true} << std::vector<double>{1, 2, 2, 1}
        << std::optional<double>();
    // The unlisted 9 has no byte no-data to keep, so it becomes 0, and 0 is declared in the
    // output.
    QTest::newRow("unlisted value under a no-data no byte holds")
        << std::vector<double>{3, 9, 3, 9} << std::optional<double>(-9999.0) << QVector<int>{3}
        << QVector<bool>{true} << std::vector<double>{2, 0, 2, 0} << std::optional<double>(0.0);
    QTest::newRow("NaN no-data") << std::vector<double>{3, 9, 3, 9} << std::optional<double>(kNaN)
                                 << QVector<int>{9} << QVector<bool>{false}
                                 << std::vector<double>{0, 1, 0, 1} << std::optional<double>(0.0);
    QTest::newRow("all urban by default") << std::vector<double>{7, 8, 9, 7} << std::optional<double>()
                                          << QVector<int>{7, 8, 9} << QVector<bool>{true, true, true}
                                          << std::vector<double>{2, 2, 2, 2} << std::optional<double>();
  }
  void landUseWriter() {
    QFETCH(std::vector<double>, cells);
    QFETCH(std::optional<double>, noData);
    QFETCH(QVector<int>, values);
    QFETCH(QVector<bool>, urban);
    QFETCH(std::vector<double>, expected);
    QFETCH(std::optional<double>, declared);
    const QString tag = QTest::currentDataTag();
    const QString input = raster(tag + ".tif", cells, 2, noData);
    const QString output = dir.filePath("Density_init_" + tag + ".tif");
    QCOMPARE(urban::writeLandUseState(input, output, values, urban), WriteResult::Written);
    const Output o = readOutput(output);
    // Whatever the input, the land-use writer's output is one Byte band of the input's size.
    QCOMPARE(o.type, int(GDT_Byte));
    QCOMPARE(o.bands, 1);
    QCOMPARE(o.width, 2);
    QCOMPARE(o.height, int(cells.size()) / 2);
    QVERIFY2(sameCells(o.cells, expected), show(o.cells));
    QCOMPARE(o.declared, declared.has_value());
    if (declared) QCOMPARE(o.noData, *declared);
  }

  // Cells of the threshold writer, Float32 and Float64.
  void thresholdWriter_data() {
    QTest::addColumn<GDALDataType>("type");
    QTest::addColumn<std::vector<double>>("cells");
    QTest::addColumn<std::optional<double>>("noData");
    QTest::addColumn<double>("threshold");
    QTest::addColumn<std::vector<double>>("expected");
    // Every case runs once per float type; the data tag carries the type name.
    for (GDALDataType type : {GDT_Float32, GDT_Float64}) {
      const QByteArray t = type == GDT_Float32 ? "Float32 " : "Float64 ";
      // Threshold 100: 100 and below give 1, 100.01 and 1e6 give 2, and the declared -9999 gives
      // 0.
      QTest::newRow(t + "at and just above the threshold")
          << type << std::vector<double>{100, 100.01, 99, -5, -9999, 1e6} << std::optional<double>(-9999)
          << 100.0 << std::vector<double>{1, 2, 1, 1, 0, 2};
      QTest::newRow(t + "threshold 0") << type << std::vector<double>{0, -1, 0.5, 3}
                                       << std::optional<double>() << 0.0
                                       << std::vector<double>{1, 1, 2, 2};
      QTest::newRow(t + "NaN no-data matches NaN cells")
          << type << std::vector<double>{kNaN, 5, 150, kNaN} << std::optional<double>(kNaN) << 100.0
          << std::vector<double>{0, 1, 2, 0};
      // A NaN cell does not match a numeric no-data and is not above the threshold, so it gives 1.
      QTest::newRow(t + "NaN cell under a numeric no-data")
          << type << std::vector<double>{kNaN, 0, 150, 0} << std::optional<double>(0.0) << 100.0
          << std::vector<double>{1, 0, 2, 0};
      QTest::newRow(t + "no declared value matches nothing")
          << type << std::vector<double>{-1e10, 0, 150, 0} << std::optional<double>() << 100.0
          << std::vector<double>{1, 1, 2, 1};
      // 0.1 stored in a Float32 band still matches the declared 0.1, so the no-data comparison
      // uses the band's own precision.
      QTest::newRow(t + "no-data 0.1 in the band's precision")
          << type << std::vector<double>{0.1, 0.2, 150, 0.1} << std::optional<double>(0.1) << 0.15
          << std::vector<double>{0, 2, 2, 0};
    }
    // Float64 only, since -1e300 does not fit in a Float32 band.
    QTest::newRow("Float64 no-data beyond float range")
        << GDT_Float64 << std::vector<double>{-1e300, 1, 2, 3} << std::optional<double>(-1e300) << 1.0
        << std::vector<double>{0, 1, 2, 2};
  }
  void thresholdWriter() {
    QFETCH(GDALDataType, type);
    QFETCH(std::vector<double>, cells);
    QFETCH(std::optional<double>, noData);
    QFETCH(double, threshold);
    QFETCH(std::vector<double>, expected);
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_');
    const QString input = raster(tag + ".tif", cells, 2, noData, type);
    const QString output = dir.filePath("Density_init_" + tag + ".tif");
    QCOMPARE(urban::writeThresholdState(input, output, threshold), WriteResult::Written);
    const Output o = readOutput(output);
    QCOMPARE(o.type, int(GDT_Byte));
    QCOMPARE(o.bands, 1);
    QCOMPARE(o.height, int(cells.size()) / 2);
    QVERIFY2(sameCells(o.cells, expected), show(o.cells));
    // The threshold writer always declares 0 as no-data, whatever the input declared.
    QVERIFY(o.declared);
    QCOMPARE(o.noData, 0.0);
  }

  // A Float32 no-data value that float cannot hold is not cast unchecked: it
  // matches no cell.
  void floatNoDataBeyondRange() {
    // -1e300 has no float counterpart, so the matcher is inactive and not even -infinity matches.
    // -infinity itself is representable and matches. With false as the first argument nothing
    // matches, not even 0.
    const auto m = urban::floatNoData(true, -1e300);
    QVERIFY(!m.active);
    QVERIFY(!m(-std::numeric_limits<float>::infinity()));
    QVERIFY(urban::floatNoData(true, -std::numeric_limits<double>::infinity())(
        -std::numeric_limits<float>::infinity()));
    QVERIFY(!urban::floatNoData(false, 0.0)(0.0f));
  }

  // Both writers copy the georeference; without a projection the origin Y
  // becomes -(rows * pixel height).
  void georeference_data() {
    QTest::addColumn<QString>("projection");
    QTest::addColumn<bool>("threshold");
    QTest::addColumn<double>("top");
    QTest::newRow("land use, no projection") << QString() << false << 3000.0;
    QTest::newRow("land use, projected") << QString("EPSG:32650") << false << 4000000.0;
    QTest::newRow("threshold, no projection") << QString() << true << 3000.0;
    QTest::newRow("threshold, projected") << QString("EPSG:32650") << true << 4000000.0;
  }
  void georeference() {
    QFETCH(QString, projection);
    QFETCH(bool, threshold);
    QFETCH(double, top);
    test::RasterLayout layout;
    layout.width = 3;
    layout.height = 100;
    layout.type = threshold ? GDT_Float32 : GDT_Byte;
    layout.projection = projection;
    // Spaces and commas are stripped from the tag for the file name.
    const QString tag = QString(QTest::currentDataTag()).replace(' ', '_').remove(',');
    const QString input = test::makeRaster(dir.filePath(tag + ".tif"), layout);
    const QString output = dir.filePath("Density_init_" + tag + ".tif");
    const WriteResult r = threshold ? urban::writeThresholdState(input, output, 1.0)
                                    : urban::writeLandUseState(input, output, {0}, {true});
    QCOMPARE(r, WriteResult::Written);
    const Output o = readOutput(output);
    QCOMPARE(o.gt[0], 500000.0);
    QCOMPARE(o.gt[1], 30.0);
    QCOMPARE(o.gt[3], top);
    QCOMPARE(o.gt[5], -30.0);
    QCOMPARE(o.wkt.isEmpty(), projection.isEmpty());
    if (!projection.isEmpty()) QVERIFY(o.wkt.contains("UTM zone 50N"));
    // 300 cells = 3 columns by 100 rows.
    QVERIFY(sameCells(o.cells, std::vector<double>(300, threshold ? 1 : 2)));
  }

  // A failed write, a missing or wrong input included, leaves an older file
  // at the output path as it was; a successful one replaces it. An older file
  // that is a VRT goes alone: the raster it reads, in another folder, stays.
  void failures_data() {
    QTest::addColumn<bool>("threshold");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("unwritable");
    QTest::addColumn<bool>("olderVrt");
    QTest::addColumn<WriteResult>("expected");
    // Each case runs for both writers; the Byte and two-band refusals apply only to the threshold
    // writer.
    for (bool t : {false, true}) {
      const QByteArray w = t ? "threshold: " : "land use: ";
      QTest::newRow(w + "input missing") << t << "missing" << false << false
                                         << WriteResult::InputNotOpened;
      QTest::newRow(w + "no geotransform") << t << "nogeo" << false << false
                                           << WriteResult::NoGeoTransform;
      QTest::newRow(w + "unwritable directory") << t << "good" << true << false
                                                << WriteResult::NotWritten;
      QTest::newRow(w + "replaces an older file") << t << "good" << false << false
                                                  << WriteResult::Written;
      QTest::newRow(w + "replaces an older VRT") << t << "good" << false << true
                                                 << WriteResult::Written;
      QTest::newRow(w + "input missing, older VRT") << t << "missing" << false << true
                                                    << WriteResult::InputNotOpened;
    }
    QTest::newRow("threshold: Byte input") << true << "byte" << false << false
                                           << WriteResult::WrongInput;
    QTest::newRow("threshold: two bands") << true << "twoBands" << false << false
                                          << WriteResult::WrongInput;
  }
  void failures() {
    QFETCH(bool, threshold);
    QFETCH(QString, input);
    QFETCH(bool, unwritable);
    QFETCH(bool, olderVrt);
    QFETCH(WriteResult, expected);
    // Fifteen cells of 150: above the threshold 100 and, for land use, the single urban code. A
    // successful write is therefore all 2.
    const GDALDataType type = threshold ? GDT_Float64 : GDT_Byte;
    test::RasterLayout layout;
    layout.type = type;
    layout.values = {std::vector<double>(15, 150.0)};
    // Stays pointing at a missing file only for the "missing" case.
    QString path = dir.filePath("missing.tif");
    if (input == "nogeo") {
      layout.hasGeoTransform = false;
      layout.projection.clear();
    }
    if (input == "byte") layout.type = GDT_Byte;
    if (input == "twoBands") layout.bands = 2;
    if (input != "missing") path = test::makeRaster(dir.filePath("in_" + input + ".tif"), layout);
    QVERIFY(!path.isEmpty());

    QString outDir = dir.filePath("out");
    QDir().mkpath(outDir);
    // The output folder would sit under a plain file, so it cannot be created.
    if (unwritable) outDir = test::writeText(dir.filePath("plain.txt"), "x") + "/out";
    // The name is derived from the input path even when the input does not exist, so an older file
    // can sit there.
    const QString output = urban::densityStatePath(outDir, path);
    // an older result of that name
    test::RasterLayout old;
    old.values = {std::vector<double>(15, 7.0)};
    const QString source = dir.filePath("sources/older.tif");
    QByteArray sourceBytes;
    if (olderVrt) {
      QDir().mkpath(dir.filePath("sources"));
      QVERIFY(!test::makeRaster(source, old).isEmpty());
      sourceBytes = test::readAll(source);
      // The older output is a VRT reading a raster in another folder. Its bytes are kept to prove
      // replacing the VRT leaves that raster alone.
      QVERIFY(!test::makeHugeVrt(output, source, 5, 3).isEmpty());
      QVERIFY(openRaster(output));
    } else if (!unwritable) {
      QVERIFY(!test::makeRaster(output, old).isEmpty());
    }
    // The unwritable case has no older file to compare against.
    const QByteArray earlier = unwritable ? QByteArray() : test::readAll(output);

    const WriteResult r = threshold ? urban::writeThresholdState(path, output, 100.0)
                                    : urban::writeLandUseState(path, output, {150}, {true});
    QCOMPARE(r, expected);
    if (expected == WriteResult::Written) {
      QVERIFY(sameCells(readOutput(output).cells, std::vector<double>(15, 2.0)));
    } else if (unwritable) {
      QVERIFY(!QFile::exists(output));
    } else {
      // A refused or failed run leaves the earlier result as it was.
      QCOMPARE(test::readAll(output), earlier);
      QVERIFY(openRaster(output));
    }
    if (olderVrt) QCOMPARE(test::readAll(source), sourceBytes);
    // The output name repeats across data rows, so each row starts without it.
    QFile::remove(output);
  }
};

ORVO_TEST_MAIN(TestDensityState)
#include "test_densitystate.moc"
