/*
 * Checks the two regridding tools against GDAL rasters written into one temporary folder.
 * reprojectRaster keeps the input's pixels, band count, type and no-data value, and takes the
 * reference's geotransform and projection. resampleRaster resizes with nearest-neighbour sampling,
 * scales the pixel size and keeps the origin. Each failing case must return false and leave no
 * output file behind. The resampling cases compare every output cell with the source cell chosen
 * by OpenCV's index arithmetic, for each data type from Byte to Float64 and several size ratios.
 */
#include <QTemporaryDir>
#include <cmath>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"
#include "tools/rasterregrid.h"

using namespace orvo;

namespace {

// OpenCV's own nearest-neighbour source index for output index x when n
// source cells are resized to m: floor(x * (1 / (m / n))), capped at n - 1.
int nearestSource(int x, int n, int m) {
  // Example: 2 cells resized to 98 give an inverse of 1/49. Output x = 48 then reads source 0 and
  // x = 97 reads source 1. The cap keeps the index inside the source row.
  const double inverse = 1.0 / (double(m) / n);
  return std::min(int(std::floor(x * inverse)), n - 1);
}

// Distinct values per cell that fit every type: 1 + index (mod 250) and,
// for wider types, a large offset that only they can hold.
double cellValue(GDALDataType t, int index, int band) {
  // The band term shifts the pattern so band 2 differs from band 1 at the same cell. A swapped or
  // repeated band then shows up as a mismatch.
  const double base = 1 + (index + 37 * band) % 250;
  switch (t) {
    case GDT_Byte: return base;
    case GDT_UInt16: return base + 60000 - 250;
    case GDT_Int16: return base - 30000;
    case GDT_UInt32: return base + 4000000000.0;  // above 2^31
    case GDT_Int32: return base - 2000000000.0;
    case GDT_Float32: return base + 0.25;
    // Float64 adds a per-cell fraction, so cells whose base repeats every 250 indices still hold
    // distinct values.
    default: return base + 1e-9 * index;
  }
}

}  // namespace

// One temporary folder serves every slot. File names carry the row's kind, tag or sizes so that
// rows never overwrite each other's rasters.
class TestRasterRegrid : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void reprojectKeepsPixelsTakesGeoreference() {
    test::RasterLayout ref;
    ref.width = ref.height = 100;
    ref.geoTransform = {500000, 30, 0, 4000000, 0, -30};
    ref.projection = "EPSG:32650";
    const QString reference = test::makeRaster(dir.filePath("ref.tif"), ref);
    test::RasterLayout in;
    in.width = 200;
    in.height = 150;
    in.type = GDT_Int16;
    in.geoTransform = {10, 2, 0, 20, 0, -2};
    in.projection = "EPSG:4326";
    std::vector<double> v;
    // Values run from -15000 to 15010, all inside Int16, so the comparison below can demand that
    // they pass through unchanged.
    for (int i = 0; i < 200 * 150; ++i) v.push_back(i % 30011 - 15000);
    in.values = {v};
    const QString input = test::makeRaster(dir.filePath("in.tif"), in);
    const QString out = dir.filePath("reprojection_in.tif");
    QVERIFY(tools::reprojectRaster(input, reference, out));

    int w = 0, h = 0;
    // The output has the same pixels and size although the reference is 100x100. Reprojection here
    // neither warps nor resizes; it only relabels the georeference.
    QCOMPARE(test::readRaster(out, 1, &w, &h), v);
    QCOMPARE(w, 200);
    QCOMPARE(h, 150);
    auto ds = openRaster(out), refDs = openRaster(reference);
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    QCOMPARE(std::vector<double>(gt, gt + 6), (std::vector<double>{500000, 30, 0, 4000000, 0, -30}));
    QCOMPARE(QString(ds->GetProjectionRef()), QString(refDs->GetProjectionRef()));
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Int16);
    QVERIFY(!hasNoData(ds->GetRasterBand(1)));  // the input declares none
  }

  void reprojectBandsAndNoData() {
    // Three UInt16 bands: every band gets band 1's no-data value.
    test::RasterLayout in;
    in.bands = 3;
    in.type = GDT_UInt16;
    in.noData = 65535;
    in.values = {std::vector<double>(15, 1), std::vector<double>(15, 2), std::vector<double>(15, 3)};
    const QString input = test::makeRaster(dir.filePath("three.tif"), in);
    test::RasterLayout ref;
    // The reference has no projection, so the output's projection must come out empty.
    ref.projection.clear();
    ref.geoTransform = {1, 1, 0, 1, 0, -1};
    const QString reference = test::makeRaster(dir.filePath("noproj.tif"), ref);
    const QString out = dir.filePath("reprojection_three.tif");
    QVERIFY(tools::reprojectRaster(input, reference, out));
    auto ds = openRaster(out);
    QCOMPARE(ds->GetRasterCount(), 3);
    QCOMPARE(QString(ds->GetProjectionRef()), QString());
    for (int b = 1; b <= 3; ++b) {
      QCOMPARE(ds->GetRasterBand(b)->GetRasterDataType(), GDT_UInt16);
      QCOMPARE(noDataValue(ds->GetRasterBand(b)), 65535.0);
      QCOMPARE(test::readRaster(out, b), std::vector<double>(15, b));
    }
    // A target that is one of the inputs gives a copy of itself.
    const QString self = dir.filePath("reprojection_self.tif");
    QVERIFY(tools::reprojectRaster(input, input, self));
    QCOMPARE(test::readRaster(self, 2), std::vector<double>(15, 2));
  }

  // Inputs that fail write nothing.
  void failures_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("input without geotransform") << "nogt";
    QTest::newRow("complex input") << "complex";
    QTest::newRow("missing input") << "missing";
    QTest::newRow("empty reference path") << "noref";
    QTest::newRow("reference without geotransform") << "refnogt";
    QTest::newRow("unwritable output") << "badout";
  }
  // Each row breaks exactly one thing. The reference raster is valid except in the noref and
  // refnogt rows.
  void failures() {
    QFETCH(QString, kind);
    test::RasterLayout layout;
    layout.hasGeoTransform = kind != "nogt";
    if (kind == "nogt") layout.projection.clear();
    QString input = dir.filePath("f_" + kind + ".tif");
    if (kind == "complex") {
      QVERIFY(createGTiff(input, 4, 3, 1, GDT_CInt32));
      double gt[6] = {0, 1, 0, 0, 0, -1};
      // The geotransform is set after creation, so this input can fail only on its complex type.
      openRaster(input, true)->SetGeoTransform(gt);
    } else if (kind != "missing") {
      QVERIFY(!test::makeRaster(input, layout).isEmpty());
    }
    test::RasterLayout refLayout;
    refLayout.hasGeoTransform = kind != "refnogt";
    if (kind == "refnogt") refLayout.projection.clear();
    QString reference = test::makeRaster(dir.filePath("r_" + kind + ".tif"), refLayout);
    if (kind == "noref") reference.clear();
    const QString out = kind == "badout" ? dir.filePath("no/such/dir/o.tif")
                                         : dir.filePath("o_" + kind + ".tif");
    QVERIFY(!tools::reprojectRaster(input, reference, out));
    QVERIFY(!QFile::exists(out));
    const QString resampled = kind == "badout" ? out : dir.filePath("rs_" + kind + ".tif");
    // Resampling takes no reference, so the two reference rows would resample a valid input and
    // are skipped. In the badout row the resampled path is the same unwritable one.
    if (kind != "noref" && kind != "refnogt") {
      QVERIFY(!tools::resampleRaster(input, resampled, 4, 4));
      QVERIFY(!QFile::exists(resampled));
    }
  }

  // Every type and size pair matches OpenCV's index arithmetic cell for cell.
  void resampleMatchesNearestNeighbour_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("inW");
    QTest::addColumn<int>("inH");
    QTest::addColumn<int>("outW");
    QTest::addColumn<int>("outH");
    struct Size {
      const char *name;
      int inW, inH, outW, outH;
    };
    const Size sizes[] = {{"same", 7, 5, 7, 5},     {"x2", 7, 5, 14, 10},
                          {"/2", 8, 6, 4, 3},       {"300x100 to 100x100", 300, 100, 100, 100},
                          {"2x1 to 98x1", 2, 1, 98, 1}, {"odd ratio", 7, 3, 5, 11}};
    // One row for each data type from Byte to Float64, crossed with every size pair.
    for (int t = GDT_Byte; t <= GDT_Float64; ++t)
      for (const Size &s : sizes)
        QTest::addRow("%s %s", GDALGetDataTypeName(GDALDataType(t)), s.name)
            << t << s.inW << s.inH << s.outW << s.outH;
  }
  void resampleMatchesNearestNeighbour() {
    QFETCH(int, type);
    QFETCH(int, inW);
    QFETCH(int, inH);
    QFETCH(int, outW);
    QFETCH(int, outH);
    const GDALDataType t = GDALDataType(type);
    test::RasterLayout layout;
    layout.width = inW;
    layout.height = inH;
    layout.type = t;
    layout.bands = 2;
    for (int b = 0; b < 2; ++b) {
      std::vector<double> v;
      for (int i = 0; i < inW * inH; ++i) v.push_back(cellValue(t, i, b));
      layout.values.push_back(v);
    }
    const QString in = test::makeRaster(dir.filePath(QString("rs_in_%1_%2x%3_%4x%5.tif")
                                                         .arg(type).arg(inW).arg(inH).arg(outW).arg(outH)),
                                        layout);
    const QString out = dir.filePath(QString("%1_%2_rs_%3.tif").arg(outW).arg(outH).arg(type) +
                                     QString::number(inW));
    QVERIFY(tools::resampleRaster(in, out, outW, outH));
    auto ds = openRaster(out);
    QCOMPARE(ds->GetRasterXSize(), outW);
    QCOMPARE(ds->GetRasterYSize(), outH);
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), t);
    // Pixel width and height scale with the size ratios; the origin stays.
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    // Assumes the fixture's default geotransform. Example: 300 to 100 columns gives a pixel width
    // of 30 / (100 / 300) = 90.
    const double want[6] = {500000, 30 / (double(outW) / inW), 0, 4000000, 0,
                            -30 / (double(outH) / inH)};
    for (int i = 0; i < 6; ++i)
      QVERIFY2(qFuzzyCompare(1 + gt[i], 1 + want[i]), qPrintable(QString::number(i)));
    for (int b = 0; b < 2; ++b) {
      const std::vector<double> got = test::readRaster(out, b + 1);
      for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
          // Rows and columns are mapped separately: the nearest source row times the input width,
          // plus the nearest source column.
          const int src = nearestSource(y, inH, outH) * inW + nearestSource(x, inW, outW);
          double want = layout.values[b][src];
          // A Float32 band stores the value rounded to float, so the expectation is rounded the
          // same way.
          if (t == GDT_Float32) want = double(float(want));
          // Exact equality is required. The message prints 17 digits so that differences in the
          // last bits stay visible.
          if (got[y * outW + x] != want)
            QFAIL(qPrintable(QString("band %1 (%2, %3): %4 != %5")
                                 .arg(b + 1).arg(y).arg(x).arg(got[y * outW + x], 0, 'g', 17)
                                 .arg(want, 0, 'g', 17)));
        }
    }
  }

  void resampleGeotransform_data() {
    QTest::addColumn<bool>("projected");
    QTest::addColumn<int>("inW");
    QTest::addColumn<int>("inH");
    QTest::addColumn<int>("outW");
    QTest::addColumn<int>("outH");
    QTest::addColumn<QVector<double>>("expected");
    QTest::newRow("300x100 to 100x100 keeps origin")
        << true << 300 << 100 << 100 << 100 << QVector<double>{50, 3, 0, 80, 0, -1};
    QTest::newRow("x2 halves pixel size")
        << true << 4 << 6 << 8 << 12 << QVector<double>{50, 0.5, 0, 80, 0, -0.5};
    QTest::newRow("same size unchanged")
        << true << 4 << 6 << 4 << 6 << QVector<double>{50, 1, 0, 80, 0, -1};
    // With no projection, the top Y equals the output height times the new pixel height, which
    // puts the lower edge on Y = 0. Example: 3 rows of height 2 give 6.
    QTest::newRow("no projection: lower edge on Y = 0")
        << false << 4 << 6 << 2 << 3 << QVector<double>{50, 2, 0, 6, 0, -2};
    QTest::newRow("2x1 to 98x1: pixel width over 49")
        << true << 2 << 1 << 98 << 1 << QVector<double>{50, 1.0 / 49, 0, 80, 0, -1};
    QTest::newRow("no projection, same size")
        << false << 4 << 6 << 4 << 6 << QVector<double>{50, 1, 0, 6, 0, -1};
  }
  void resampleGeotransform() {
    QFETCH(bool, projected);
    QFETCH(int, inW);
    QFETCH(int, inH);
    QFETCH(int, outW);
    QFETCH(int, outH);
    QFETCH(QVector<double>, expected);
    test::RasterLayout layout;
    layout.width = inW;
    layout.height = inH;
    layout.geoTransform = {50, 1, 0, 80, 0, -1};
    if (!projected) layout.projection.clear();
    // The data tag becomes part of the file name, with spaces and colons replaced so that it forms
    // one plain name.
    const QString in = test::makeRaster(dir.filePath(QString("gt_%1.tif").arg(QTest::currentDataTag()).replace(' ', '_').replace(':', '_')), layout);
    const QString out = dir.filePath(QString("gt_out_%1.tif").arg(QTest::currentDataTag()).replace(' ', '_').replace(':', '_'));
    QVERIFY(tools::resampleRaster(in, out, outW, outH));
    auto ds = openRaster(out), src = openRaster(in);
    double gt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    for (int i = 0; i < 6; ++i) QVERIFY2(qFuzzyCompare(1 + gt[i], 1 + expected[i]), qPrintable(QString::number(i)));
    // The source projection is kept whether it is empty or not.
    QCOMPARE(QString(ds->GetProjectionRef()), QString(src->GetProjectionRef()));
  }

  // GeoTIFF holds one no-data value for all bands: a declared one is kept on
  // every band, and none is declared when the input has none.
  void resampleNoData_data() {
    QTest::addColumn<bool>("declared");
    QTest::newRow("declared") << true;
    QTest::newRow("none") << false;
  }
  void resampleNoData() {
    QFETCH(bool, declared);
    test::RasterLayout layout;
    layout.bands = 3;
    if (declared) layout.noData = 7;
    const QString in = test::makeRaster(dir.filePath(QString("nd3_%1.tif").arg(declared)), layout);
    const QString out = dir.filePath(QString("10_6_nd3_%1.tif").arg(declared));
    QVERIFY(tools::resampleRaster(in, out, 10, 6));
    auto ds = openRaster(out);
    for (int b = 1; b <= 3; ++b) {
      QCOMPARE(hasNoData(ds->GetRasterBand(b)), declared);
      if (declared) QCOMPARE(noDataValue(ds->GetRasterBand(b)), 7.0);
    }
  }

  void resampleRefusesUnsupportedLaterBand() {
    // Band 2 of a complex type: refused before the output is created.
    const QString in = dir.filePath("mixed.vrt");
    const QString byteBand = test::makeRaster(dir.filePath("mixed_b1.tif"), test::RasterLayout{});
    {
      // The VRT starts with no bands, and both bands are added without sources, so only their
      // types matter. The dataset is closed when ds leaves this block, which puts the VRT on disk
      // before resampleRaster opens it.
      GDALDriver *vrt = GetGDALDriverManager()->GetDriverByName("VRT");
      GdalDatasetPtr ds(vrt->Create(localPath(in).constData(), 5, 3, 0, GDT_Byte, nullptr));
      double gt[6] = {0, 1, 0, 0, 0, -1};
      ds->SetGeoTransform(gt);
      ds->AddBand(GDT_Byte, nullptr);
      ds->AddBand(GDT_CFloat32, nullptr);
    }
    Q_UNUSED(byteBand);
    const QString out = dir.filePath("4_4_mixed.tif");
    QVERIFY(!tools::resampleRaster(in, out, 4, 4));
    QVERIFY(!QFile::exists(out));
    // rasterDataType reports band 1's type, which is Byte even though band 2 is complex. A path
    // that does not exist gives GDT_Unknown.
    QCOMPARE(tools::rasterDataType(in), GDT_Byte);
    QCOMPARE(tools::rasterDataType(dir.filePath("none.tif")), GDT_Unknown);
  }
};

ORVO_TEST_MAIN(TestRasterRegrid)
#include "test_rasterregrid.moc"
