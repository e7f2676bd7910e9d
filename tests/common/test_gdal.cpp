/*
 * Checks the GDAL helpers on small rasters written by the fixtures: a band's no-data value, casts
 * to byte and 64-bit integer that refuse out-of-range or NaN input, band reads and writes in
 * row-major or column-major order or into an Eigen matrix, and the timestamped log line formats.
 */
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/rastergrid.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo;

class TestGdalUtil : public QObject {
  Q_OBJECT
 private slots:
  void noDataHelper() {
    QTemporaryDir dir;
    test::RasterLayout layout;
    const QString with = test::makeRaster(dir.filePath("with.tif"), [&] {
      auto s = layout;
      s.noData = 7;
      return s;
    }());
    const QString without = test::makeRaster(dir.filePath("without.tif"), layout);
    auto a = openRaster(with), b = openRaster(without);
    QVERIFY(a && b);
    QCOMPARE(noDataValue(a->GetRasterBand(1)), 7.0);
    QVERIFY(hasNoData(a->GetRasterBand(1)));
    // A band without a no-data value reports -1e10, so only hasNoData tells the two cases apart.
    QCOMPARE(noDataValue(b->GetRasterBand(1)), -1e10);
    QVERIFY(!hasNoData(b->GetRasterBand(1)));
  }

  void checkedCasts() {
    unsigned char byte = 0;
    QVERIFY(toByteChecked(255.0, &byte));
    QCOMPARE(int(byte), 255);
    // -1e10 lies outside 0 to 255 and is refused here, yet the same value fits a 64-bit integer
    // below.
    QVERIFY(!toByteChecked(-1e10, &byte));
    QVERIFY(!toByteChecked(256.0, &byte));
    QVERIFY(!toByteChecked(std::nan(""), &byte));
    long long i = 0;
    QVERIFY(!toInt64Checked(std::nan(""), &i));
    QVERIFY(toInt64Checked(-1e10, &i));
    QCOMPARE(i, -10000000000LL);
  }

  void cellOrders() {
    // 3 columns x 2 rows: row-major 1 2 3 / 4 5 6
    QTemporaryDir dir;
    test::RasterLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.type = GDT_Float32;
    layout.values = {{1, 2, 3, 4, 5, 6}};
    const QString path = test::makeRaster(dir.filePath("g.tif"), layout);
    auto ds = openRaster(path);
    QVERIFY(ds);
    std::vector<float> rowMajor, colMajor;
    QVERIFY(readBand(ds->GetRasterBand(1), rowMajor, CellOrder::RowMajor));
    QVERIFY(readBand(ds->GetRasterBand(1), colMajor, CellOrder::ColumnMajor));
    QCOMPARE(rowMajor, (std::vector<float>{1, 2, 3, 4, 5, 6}));
    // index = column * height + row
    QCOMPARE(colMajor, (std::vector<float>{1, 4, 2, 5, 3, 6}));
    Eigen::MatrixXd m;
    QVERIFY(readBand(ds->GetRasterBand(1), m));
    // The matrix keeps the raster's 2 rows and 3 columns, so m(1, 2) is the last cell, 6.
    QCOMPARE(m.rows(), Eigen::Index(2));
    QCOMPARE(m(1, 2), 6.0);

    // write back column-major and read row-major
    auto out = createGTiff(dir.filePath("o.tif"), 3, 2, 1, GDT_Byte);
    QVERIFY(out);
    std::vector<std::uint8_t> cm{1, 4, 2, 5, 3, 6};
    QVERIFY(writeBand(out->GetRasterBand(1), cm.data(), CellOrder::ColumnMajor));
    // Resetting the pointer closes the dataset before the file is read back; column-major 1 4 2 5
    // 3 6 then reads row-major as 1 to 6.
    out.reset();
    QCOMPARE(test::readRaster(dir.filePath("o.tif")), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  }

  void logLines() {
    const QDateTime t(QDate(2024, 3, 2), QTime(14, 3, 59));
    // Output lines put a space between date and time and end with a full stop; failures are
    // wrapped in red with a trailing space, and check lines join date and time with a hyphen.
    QCOMPARE(outputLogLine("Run", true, t), QString("2024-03-02 14:03:59 >> Run."));
    QCOMPARE(outputLogLine("Bad", false, t),
             QString("<font color=\"#FF0000\">2024-03-02 14:03:59 >> Bad.</font> "));
    QCOMPARE(checkErrorLine("E!", t),
             QString("<font color=\"#FF0000\">2024-03-02-14:03:59 >> E!.</font> "));
    QCOMPARE(checkWarningLine("W", t),
             QString("<font color=\"#FF9C24\">2024-03-02-14:03:59 >> W.</font> "));
    QCOMPARE(workerPrefix(t), QString("2024-03-02-14:03:59 >> "));
  }
};

ORVO_TEST_MAIN(TestGdalUtil)
#include "test_gdal.moc"
