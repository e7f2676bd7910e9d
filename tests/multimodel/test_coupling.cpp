// Coupling rasters: the quotients of both writers over a table of rasters,
// their failures, and the files against a three-array form.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <random>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "multimodel/coupling.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;
using Bands = std::vector<std::vector<double>>;

// Both types are registered so that data functions can use them as QTest columns.
Q_DECLARE_METATYPE(RasterLayout)
Q_DECLARE_METATYPE(Bands)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Rounds a value through float, the precision a Float32 file stores.
double f32(double v) { return double(float(v)); }
// Mirrors the float path of plainCoupling: v is narrowed to float, divided by max in double, and
// the quotient narrowed again. For example, f32q(1, 5) is the float nearest to float(1)/5.
double f32q(double v, double max) { return double(float(double(float(v)) / max)); }

// NaN matches NaN; every other pair must be exactly equal, with no tolerance.
bool sameCell(double a, double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

// 1 and 2 are passed straight to normalizeCouplingData as its output type, while 0 selects
// normalizeRaster, which keeps the input's pixel type.
enum Writer { CouplingFloat = 1, CouplingDouble = 2, InputType = 0 };

bool runWriter(int writer, const QString &in, const QString &out) {
  if (writer == InputType) return orvo::multimodel::normalizeRaster(in, out);
  return orvo::multimodel::normalizeCouplingData(in, out, writer);
}

// The three arrays of the plain description: input type, double and float.
template <typename T>
void plainCoupling(const QString &in, const QString &out, int outputType) {
  // Reads all bands in one RasterIO call into a band-sequential array of T, so band b occupies
  // cells b*per to (b+1)*per. Double and float copies are then made from it.
  orvo::GdalDatasetPtr ds = orvo::openRaster(in);
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize(), n = ds->GetRasterCount();
  const double nd = ds->GetRasterBand(1)->GetNoDataValue();
  double gt[6];
  ds->GetGeoTransform(gt);
  const size_t per = size_t(w) * h;
  std::vector<T> raw(per * n);
  ds->RasterIO(GF_Read, 0, 0, w, h, raw.data(), w, h, orvo::gdalTypeOf<T>(), n, nullptr, 0, 0, 0,
               nullptr);
  std::vector<double> dbl(raw.size());
  std::vector<float> flt(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    dbl[i] = double(raw[i]);
    flt[i] = float(raw[i]);
  }
  for (int b = 0; b < n; ++b) {
    // A cell counts only if it lies more than 1e-6 from no-data. A NaN cell, or every cell when
    // no-data is NaN, fails that test, is never divided and stays as read. A band without any
    // counted cell keeps this starting max, but no cell uses it.
    double max = -999999999999999.0;
    for (size_t i = b * per; i < (b + 1) * per; ++i)
      if (std::fabs(dbl[i] - nd) > 1e-6 && dbl[i] > max) max = dbl[i];
    for (size_t i = b * per; i < (b + 1) * per; ++i)
      if (std::fabs(dbl[i] - nd) > 1e-6) {
        // The float quotient is computed in double from the float value and then narrowed; f32q
        // reproduces exactly this.
        flt[i] = float(double(flt[i]) / max);
        dbl[i] = dbl[i] / max;
      }
  }
  // The output copies the input's size, band count, projection, geotransform and per-band no-data.
  // Output type 1 writes Float32, any other value Float64.
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  GDALDataset *o = drv->Create(orvo::localPath(out).constData(), w, h, n,
                               outputType == 1 ? GDT_Float32 : GDT_Float64, nullptr);
  o->SetProjection(ds->GetProjectionRef());
  o->SetGeoTransform(gt);
  for (int b = 1; b <= n; ++b) o->GetRasterBand(b)->SetNoDataValue(nd);
  if (outputType == 1)
    o->RasterIO(GF_Write, 0, 0, w, h, flt.data(), w, h, GDT_Float32, n, nullptr, 0, 0, 0, nullptr);
  else
    o->RasterIO(GF_Write, 0, 0, w, h, dbl.data(), w, h, GDT_Float64, n, nullptr, 0, 0, 0, nullptr);
  // Closing the dataset writes it out before the caller reads the file.
  GDALClose(o);
}

}  // namespace

class TestCoupling : public QObject {
  Q_OBJECT

 private slots:
  void quotients_data();
  void quotients();
  void failures_data();
  void failures();
  void noGeoTransformGetsDefaultCoefficients();
  void sameFilesAsThreeArrays_data();
  void sameFilesAsThreeArrays();

 private:
  QTemporaryDir dir_;
};

void TestCoupling::quotients_data() {
  QTest::addColumn<RasterLayout>("layout");
  QTest::addColumn<int>("writer");
  QTest::addColumn<Bands>("expected");
  QTest::addColumn<int>("outputType");

  // Fields in order are width, height, bands, pixel type and values. The valid maximum is 6, so 6
  // becomes 1, and the two 0 cells are no-data and stay 0.
  RasterLayout codes{3, 3, 1, GDT_Byte, {{1, 2, 3, 4, 5, 6, 0, 0, 6}}};
  codes.noData = 0;
  QTest::newRow("byte codes, Float32") << codes << int(CouplingFloat)
      << Bands{{f32q(1, 6), f32q(2, 6), f32q(3, 6), f32q(4, 6), f32q(5, 6), 1, 0, 0, 1}}
      << int(GDT_Float32);
  QTest::newRow("byte codes, Float64") << codes << int(CouplingDouble)
      << Bands{{1 / 6.0, 2 / 6.0, 3 / 6.0, 4 / 6.0, 5 / 6.0, 1, 0, 0, 1}} << int(GDT_Float64);
  // Kept as Byte, the quotients 1/6 to 5/6 truncate to 0 and only 6/6 stays 1.
  QTest::newRow("byte codes, own type") << codes << int(InputType)
      << Bands{{0, 0, 0, 0, 0, 1, 0, 0, 1}} << int(GDT_Byte);

  // The maximum over the valid cells is 0.8, so 0.8 maps to 1 and the -1 cell is left alone.
  RasterLayout density{2, 2, 1, GDT_Float64, {{0.2, -1, 0.8, 0.5}}};
  density.noData = -1;
  QTest::newRow("density Float64, own type") << density << int(InputType)
      << Bands{{0.2 / 0.8, -1, 1, 0.5 / 0.8}} << int(GDT_Float64);
  QTest::newRow("density Float64, Float32") << density << int(CouplingFloat)
      << Bands{{f32q(0.2, 0.8), -1, 1, f32q(0.5, 0.8)}} << int(GDT_Float32);

  RasterLayout density32{2, 2, 1, GDT_Float32, {{0.2, -1, 0.8, 0.5}}};
  density32.noData = -1;
  // In a Float32 input both operands are already floats, so the expected quotient is their float
  // division.
  QTest::newRow("density Float32, own type") << density32 << int(InputType)
      << Bands{{f32(f32(0.2) / f32(0.8)), -1, 1, f32(f32(0.5) / f32(0.8))}} << int(GDT_Float32);

  // The maximum is 3, and -5/3 = -1.67 truncates toward zero to -1, not down to -2.
  RasterLayout int16{2, 1, 1, GDT_Int16, {{-5, 3}}};
  int16.noData = 0;
  QTest::newRow("Int16 truncated") << int16 << int(InputType) << Bands{{-1, 1}} << int(GDT_Int16);

  // The maximum is 7, so 7 gives 1 and 2/7 truncates to 0.
  RasterLayout uint32{2, 1, 1, GDT_UInt32, {{7, 2}}};
  uint32.noData = 0;
  QTest::newRow("UInt32 truncated") << uint32 << int(InputType) << Bands{{1, 0}} << int(GDT_UInt32);

  // 10.0000005 lies within 1e-6 of the no-data value 10, so it is copied unchanged and left out of
  // the maximum of 4.
  RasterLayout nearNoData{3, 1, 1, GDT_Float64, {{10.0000005, 4, 2}}};
  nearNoData.noData = 10;
  QTest::newRow("within 1e-6 of no-data") << nearNoData << int(CouplingDouble)
      << Bands{{10.0000005, 1, 0.5}} << int(GDT_Float64);

  // Each band divides by its own maximum: 8 for the first (2 gives 0.25) and 5 for the second.
  RasterLayout bands{2, 2, 2, GDT_Float32, {{0, 2, 4, 8}, {0, 1, 0, 5}}};
  bands.noData = 0;
  QTest::newRow("two bands, own maxima") << bands << int(CouplingFloat)
      << Bands{{0, 0.25, 0.5, 1}, {0, f32q(1, 5), 0, 1}} << int(GDT_Float32);
  QTest::newRow("two bands, own type") << bands << int(InputType)
      << Bands{{0, 0.25, 0.5, 1}, {0, f32q(1, 5), 0, 1}} << int(GDT_Float32);

  // The NaN cell is skipped, so the maximum is 4 and the NaN is written back as NaN.
  RasterLayout nanCells{3, 1, 1, GDT_Float32, {{kNaN, 2, 4}}};
  nanCells.noData = -1;
  QTest::newRow("NaN cells stay") << nanCells << int(CouplingFloat)
      << Bands{{kNaN, 0.5, 1}} << int(GDT_Float32);
  QTest::newRow("NaN cells stay, own type") << nanCells << int(InputType)
      << Bands{{kNaN, 0.5, 1}} << int(GDT_Float32);

  // With NaN as no-data, every cell is expected back unchanged.
  RasterLayout nanNoData{3, 1, 1, GDT_Float64, {{1, 2, 4}}};
  nanNoData.noData = kNaN;
  QTest::newRow("NaN no-data, unchanged") << nanNoData << int(CouplingDouble)
      << Bands{{1, 2, 4}} << int(GDT_Float64);

  // Here no-data is -1, so the zeros count as valid. The first band's maximum is 0 and the band is
  // expected back unchanged, with no division by zero. The second band divides by 4.
  RasterLayout zeros{3, 1, 2, GDT_Float64, {{0, 0, -1}, {2, 0, 4}}};
  zeros.noData = -1;
  QTest::newRow("all-zero band kept") << zeros << int(CouplingFloat)
      << Bands{{0, 0, -1}, {0.5, 0, 1}} << int(GDT_Float32);
  QTest::newRow("all-zero band kept, own type") << zeros << int(InputType)
      << Bands{{0, 0, -1}, {0.5, 0, 1}} << int(GDT_Float64);

  // Every cell is no-data, so nothing is divided and both cells stay -1.
  RasterLayout noValid{2, 1, 1, GDT_Float64, {{-1, -1}}};
  noValid.noData = -1;
  QTest::newRow("no valid cell") << noValid << int(CouplingDouble) << Bands{{-1, -1}}
                                 << int(GDT_Float64);
}

void TestCoupling::quotients() {
  QFETCH(RasterLayout, layout);
  QFETCH(int, writer);
  QFETCH(Bands, expected);
  QFETCH(int, outputType);
  const QString in = orvo::test::makeRaster(dir_.filePath("in.tif"), layout);
  QVERIFY(!in.isEmpty());
  // The file is named after the data tag so that rows don't overwrite each other's output.
  const QString out = dir_.filePath(QStringLiteral("out_%1.tif").arg(QTest::currentDataTag()));
  QVERIFY(runWriter(writer, in, out));

  orvo::GdalDatasetPtr ds = orvo::openRaster(out);
  QVERIFY(ds);
  QCOMPARE(ds->GetRasterCount(), layout.bands);
  double gt[6];
  QCOMPARE(ds->GetGeoTransform(gt), CE_None);
  // The geotransform must come through exactly as the layout gave it.
  for (int i = 0; i < 6; ++i) QCOMPARE(gt[i], layout.geoTransform[size_t(i)]);
  QVERIFY(QByteArray(ds->GetProjectionRef()).contains("32650"));
  for (int b = 1; b <= layout.bands; ++b) {
    GDALRasterBand *band = ds->GetRasterBand(b);
    QCOMPARE(int(band->GetRasterDataType()), outputType);
    int has = 0;
    const double nd = band->GetNoDataValue(&has);
    QVERIFY(has);
    // no-data must be set on every band and keep its value, NaN included.
    QVERIFY(sameCell(nd, *layout.noData));
    const std::vector<double> cells = orvo::test::readRaster(out, b);
    const std::vector<double> &want = expected[size_t(b - 1)];
    QCOMPARE(cells.size(), want.size());
    for (size_t i = 0; i < cells.size(); ++i) {
      // A non-finite cell is accepted only where NaN is expected, which catches an infinity or NaN
      // from dividing by a zero maximum.
      QVERIFY2(std::isfinite(cells[i]) || std::isnan(want[i]), qPrintable(QString::number(i)));
      // On failure the message prints both values with 17 significant digits, enough to show a
      // one-ulp difference.
      QVERIFY2(sameCell(cells[i], want[i]),
               qPrintable(QStringLiteral("band %1 cell %2: %3, want %4")
                              .arg(b).arg(i).arg(cells[i], 0, 'g', 17).arg(want[i], 0, 'g', 17)));
    }
  }
}

// Every row must fail and must leave no output file behind.
void TestCoupling::failures_data() {
  QTest::addColumn<QString>("input");
  QTest::addColumn<QString>("output");
  QTest::addColumn<int>("writer");

  RasterLayout plain{2, 1, 1, GDT_Byte, {{1, 2}}};
  plain.noData = 0;
  const QString ok = orvo::test::makeRaster(dir_.filePath("plain.tif"), plain);
  RasterLayout complex{2, 1, 1, GDT_CFloat32, {{1, 2}}};
  const QString cpx = orvo::test::makeRaster(dir_.filePath("complex.tif"), complex);
  // Without a geotransform, only the own-type writer is expected to fail. normalizeCouplingData
  // writes default coefficients instead, as noGeoTransformGetsDefaultCoefficients checks.
  RasterLayout noGt = plain;
  noGt.hasGeoTransform = false;
  const QString bare = orvo::test::makeRaster(dir_.filePath("nogt.tif"), noGt);
  const QString missing = dir_.filePath("missing.tif");
  const QString unwritable = dir_.filePath("no/such/dir/out.tif");
  // 200000 x 200000 cells, more than memory holds.
  const QString huge = orvo::test::makeHugeVrt(dir_.filePath("huge.vrt"), ok);

  // These four failures are checked for both the Float32 writer and the own-type writer.
  for (int writer : {int(CouplingFloat), int(InputType)}) {
    const QString w = writer == InputType ? QStringLiteral("own type") : QStringLiteral("Float32");
    QTest::newRow(qPrintable("missing input, " + w)) << missing << dir_.filePath("f1.tif") << writer;
    QTest::newRow(qPrintable("input too large, " + w)) << huge << dir_.filePath("f5.tif") << writer;
    QTest::newRow(qPrintable("complex type, " + w)) << cpx << dir_.filePath("f2.tif") << writer;
    QTest::newRow(qPrintable("unwritable output, " + w)) << ok << unwritable << writer;
  }
  // runWriter passes 3 to normalizeCouplingData, which accepts only 1 or 2.
  QTest::newRow("output type 3") << ok << dir_.filePath("f3.tif") << 3;
  QTest::newRow("no geotransform, own type")
      << bare << dir_.filePath("f4.tif") << int(InputType);
}

void TestCoupling::failures() {
  QFETCH(QString, input);
  QFETCH(QString, output);
  QFETCH(int, writer);
  QVERIFY(!runWriter(writer, input, output));
  // This holds even where the writer gets as far as the output path, such as the unwritable
  // directory.
  QVERIFY(!QFile::exists(output));
}

void TestCoupling::noGeoTransformGetsDefaultCoefficients() {
  RasterLayout layout{2, 1, 1, GDT_Byte, {{2, 4}}};
  layout.noData = 0;
  layout.hasGeoTransform = false;
  const QString in = orvo::test::makeRaster(dir_.filePath("bare.tif"), layout);
  const QString out = dir_.filePath("bare_normalize.tif");
  QVERIFY(orvo::multimodel::normalizeCouplingData(in, out, 1));
  orvo::GdalDatasetPtr ds = orvo::openRaster(out);
  QVERIFY(ds);
  double gt[6] = {9, 9, 9, 9, 9, 9};
  ds->GetGeoTransform(gt);
  // The default coefficients are origin 0, 0 with a cell size of 1. The values 2 and 4 have a
  // maximum of 4, so they become 0.5 and 1.
  const double identity[6] = {0, 1, 0, 0, 0, 1};
  for (int i = 0; i < 6; ++i) QCOMPARE(gt[i], identity[i]);
  QCOMPARE(orvo::test::readRaster(out), (std::vector<double>{0.5, 1}));
}

void TestCoupling::sameFilesAsThreeArrays_data() {
  QTest::addColumn<int>("type");
  QTest::addColumn<int>("outputType");
  // Output types 1 and 2 are the Float32 and Float64 values of the Writer enum.
  QTest::newRow("Byte to Float32") << int(GDT_Byte) << 1;
  QTest::newRow("Byte to Float64") << int(GDT_Byte) << 2;
  QTest::newRow("Float64 to Float32") << int(GDT_Float64) << 1;
  QTest::newRow("Float32 to Float64") << int(GDT_Float32) << 2;
}

void TestCoupling::sameFilesAsThreeArrays() {
  QFETCH(int, type);
  QFETCH(int, outputType);
  // A fixed seed makes every run draw the same rasters.
  std::mt19937 rng(7);
  RasterLayout layout{37, 23, 3, GDALDataType(type), {}};
  layout.noData = 0;
  for (int b = 0; b < 3; ++b) {
    std::vector<double> cells(37 * 23);
    for (double &c : cells) {
      // A draw of 0 makes the cell 0, the no-data value, so about one cell in eight is no-data.
      // Byte cells take the draw 1 to 7 itself, and float cells get a second draw divided by 8192.
      // Such values stay below about 12.2 and are exact in both Float32 and Float64.
      const int r = int(rng() % 8);
      c = type == GDT_Byte ? r : (r == 0 ? 0.0 : std::ldexp(double(rng() % 100000), -13));
    }
    layout.values.push_back(cells);
  }
  const QString in = orvo::test::makeRaster(dir_.filePath("random.tif"), layout);
  const QString mine = dir_.filePath(QStringLiteral("mine_%1.tif").arg(QTest::currentDataTag()));
  const QString plain = dir_.filePath(QStringLiteral("plain_%1.tif").arg(QTest::currentDataTag()));
  QVERIFY(orvo::multimodel::normalizeCouplingData(in, mine, outputType));
  // The template type follows the input's pixel type, so the raw read in plainCoupling matches the
  // file.
  if (type == GDT_Byte) plainCoupling<std::uint8_t>(in, plain, outputType);
  else if (type == GDT_Float32) plainCoupling<float>(in, plain, outputType);
  else plainCoupling<double>(in, plain, outputType);
  // Compares what readAll returns for both files.
  QCOMPARE(orvo::test::readAll(mine), orvo::test::readAll(plain));
}

ORVO_TEST_MAIN(TestCoupling)
#include "test_coupling.moc"
