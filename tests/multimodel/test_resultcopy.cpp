// Round result copies of land-use and density rasters, the land-expansion
// raster of a map without projection, and the refusal of every copy and
// coupling writer to write over its input.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "multimodel/coupling.h"
#include "stepwise/landexpansion.h"
#include "stepwise/landusecopy.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

// Registers RasterLayout with Qt's meta-type system so that QTest::addColumn and QFETCH can carry
// it as a data column.
Q_DECLARE_METATYPE(RasterLayout)

class TestResultCopy : public QObject {
  Q_OBJECT

 private slots:
  void copies_data();
  void copies();
  void expansionWithoutProjection();
  void outputThatIsTheInput_data();
  void outputThatIsTheInput();
  void sourcesTooLargeToHold();

 private:
  // Every test function shares this one folder, so each picks distinct file names; QTemporaryDir
  // removes the folder when the test object is destroyed.
  QTemporaryDir dir_;
};

// The Int16 row reuses the Float32 layout with only the type changed, so density copying is
// expected to refuse that type and leave no target.
void TestResultCopy::copies_data() {
  QTest::addColumn<RasterLayout>("layout");
  QTest::addColumn<bool>("density");
  QTest::addColumn<bool>("written");

  // Four columns by three rows in one band gives the 12 values; 0 is declared nodata and 250 sits
  // near the Byte maximum.
  RasterLayout landUse{4, 3, 1, GDT_Byte, {{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 250}}};
  landUse.noData = 0;
  QTest::newRow("land use Byte") << landUse << false << true;
  RasterLayout f32{3, 2, 1, GDT_Float32, {{-1, 0.25, 17.5, 3, -1, 0}}};
  f32.noData = -1;
  QTest::newRow("density Float32") << f32 << true << true;
  // The copy keeps the nodata of -1 and the geometry, while values such as 1e-9 and 123456.789
  // check that Float64 precision survives the copy.
  RasterLayout f64 = f32;
  f64.type = GDT_Float64;
  f64.values = {{-1, 0.1, 1e-9, 123456.789, -1, 0}};
  QTest::newRow("density Float64") << f64 << true << true;
  RasterLayout int16 = f32;
  int16.type = GDT_Int16;
  QTest::newRow("density Int16 writes nothing") << int16 << true << false;
}

void TestResultCopy::copies() {
  QFETCH(RasterLayout, layout);
  QFETCH(bool, density);
  QFETCH(bool, written);
  // Spaces become underscores, so the row "land use Byte" gives "land_use_Byte_src.tif" and no row
  // overwrites another's files.
  const QString tag = QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_');
  const QString source = orvo::test::makeRaster(dir_.filePath(tag + "_src.tif"), layout);
  const QString target = dir_.filePath(tag + "_Vy_1_0.tif");
  QCOMPARE(density ? orvo::copyDensityData(source, target) : orvo::copyLandUseData(source, target),
           written);
  // A refused copy must also leave no file behind, not just return false.
  QCOMPARE(QFile::exists(target), written);
  if (!written) return;

  orvo::GdalDatasetPtr src = orvo::openRaster(source), dst = orvo::openRaster(target);
  QVERIFY(dst);
  QCOMPARE(dst->GetRasterCount(), 1);
  QCOMPARE(dst->GetRasterBand(1)->GetRasterDataType(), layout.type);
  int has = 0;
  // Every row that reaches this line has noData set, so dereferencing it is valid; has confirms
  // the band declares a nodata value rather than reporting a default.
  QCOMPARE(dst->GetRasterBand(1)->GetNoDataValue(&has), *layout.noData);
  QVERIFY(has);
  // The projection text and all six geotransform coefficients must match the source exactly.
  QCOMPARE(QByteArray(dst->GetProjectionRef()), QByteArray(src->GetProjectionRef()));
  double a[6], b[6];
  QCOMPARE(dst->GetGeoTransform(a), CE_None);
  src->GetGeoTransform(b);
  for (int i = 0; i < 6; ++i) QCOMPARE(a[i], b[i]);
  // The whole grid is compared cell by cell as doubles.
  QCOMPARE(orvo::test::readRaster(target), orvo::test::readRaster(source));
}

// Each writer refuses an output that is its input, however spelt, and leaves
// the input as it was.
void TestResultCopy::outputThatIsTheInput_data() {
  QTest::addColumn<QString>("writer");
  QTest::addColumn<QString>("spelling");
  for (const char *writer : {"land-use copy", "density copy", "coupling Float32",
                             "coupling own type"})
    for (const char *spelling : {"same path", "through ..", "folder through a link"})
      QTest::newRow(qPrintable(QString("%1, %2").arg(writer, spelling))) << writer << spelling;
}

void TestResultCopy::outputThatIsTheInput() {
  QFETCH(QString, writer);
  QFETCH(QString, spelling);
  // Commas are removed as well as spaces, so each row gets its own folder.
  const QString tag =
      QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_').remove(QLatin1Char(','));
  const QString folder = dir_.filePath(tag);
  QVERIFY(QDir().mkpath(folder + "/sub"));
  // The link names the whole folder, so "<folder>_link/Vy_1_0.tif" reaches the input by a
  // different path.
  QVERIFY(QFile::link(folder, folder + "_link"));
  RasterLayout layout;
  layout.width = 3;
  layout.height = 2;
  layout.type = writer == "land-use copy" ? GDT_Byte : GDT_Float32;
  layout.values = {{1, 2, 3, 4, 5, 6}};
  const QString input = orvo::test::makeRaster(folder + "/Vy_1_0.tif", layout);
  const QString output = spelling == "same path"    ? input
                         : spelling == "through .." ? folder + "/sub/../Vy_1_0.tif"
                                                    : folder + "_link/Vy_1_0.tif";
  // The raw bytes are taken so that any write into the input is caught, including one that leaves
  // the cell values unchanged.
  const QByteArray before = orvo::test::readAll(input);
  // Starting at true makes a writer name that matches no branch fail the check below.
  bool written = true;
  if (writer == "land-use copy") written = orvo::copyLandUseData(input, output);
  if (writer == "density copy") written = orvo::copyDensityData(input, output);
  if (writer == "coupling Float32")
    written = orvo::multimodel::normalizeCouplingData(input, output, 1);
  if (writer == "coupling own type") written = orvo::multimodel::normalizeRaster(input, output);
  QVERIFY(!written);
  QCOMPARE(orvo::test::readAll(input), before);
}

void TestResultCopy::expansionWithoutProjection() {
  RasterLayout current{3, 100, 1, GDT_Byte, {std::vector<double>(300, 1)}};
  current.projection.clear();
  // With a cell height of 30, the 100 rows span 3000 units, which is the top origin the output is
  // expected to carry.
  current.geoTransform = {{0, 30, 0, 7, 0, -30}};
  current.noData = 0;
  RasterLayout reference = current;
  // Index 5 is row 1, column 2 of the three-wide grid, and it is the only cell where the reference
  // differs, holding class 2.
  reference.values[0][5] = 2;
  const QString cur = orvo::test::makeRaster(dir_.filePath("cur.tif"), current);
  const QString ref = orvo::test::makeRaster(dir_.filePath("ref.tif"), reference);
  const QString out = dir_.filePath("Extract_0_0.tif");
  QVERIFY(orvo::extractLandExpansion(nullptr, cur, ref, out));
  orvo::GdalDatasetPtr ds = orvo::openRaster(out);
  QVERIFY(ds);
  double gt[6];
  QCOMPARE(ds->GetGeoTransform(gt), CE_None);
  QCOMPARE(gt[3], 3000.0);
  const std::vector<double> cells = orvo::test::readRaster(out);
  QCOMPARE(cells[5], 2.0);  // the changed cell keeps its new class
  QCOMPARE(cells[0], 1.0);  // class 1 gained nothing and keeps its extent
}

// A source of 200000 x 200000 cells is refused before anything is held or
// written; an older file at the target goes all the same.
void TestResultCopy::sourcesTooLargeToHold() {
  RasterLayout landUse{4, 3, 1, GDT_Byte, {{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 250}}};
  RasterLayout density{4, 3, 1, GDT_Float32, {{0, 1, 2, 3, 4, 5, 6, 0, 1, 2, 3, 250}}};
  const QString hugeLandUse = orvo::test::makeHugeVrt(
      dir_.filePath("huge_lu.vrt"), orvo::test::makeRaster(dir_.filePath("small_lu.tif"), landUse));
  const QString hugeDensity = orvo::test::makeHugeVrt(
      dir_.filePath("huge_d.vrt"), orvo::test::makeRaster(dir_.filePath("small_d.tif"), density));
  const QString target = dir_.filePath("huge_Vy_1_0.tif");
  orvo::test::writeText(target, "an older result");
  QVERIFY(!orvo::copyLandUseData(hugeLandUse, target));
  QVERIFY(!QFile::exists(target));
  // The target is already gone at this point, so this call checks that the density copy also
  // refuses and creates nothing.
  QVERIFY(!orvo::copyDensityData(hugeDensity, target));
  QVERIFY(!QFile::exists(target));
}

// The class is declared in this source file, so the moc output included after this line supplies
// its Q_OBJECT code.
ORVO_TEST_MAIN(TestResultCopy)
#include "test_resultcopy.moc"
