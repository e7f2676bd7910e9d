/*
 * Tests the raster reader CGDALRead and writer CGDALWrite on small GeoTIFFs that test::makeRaster
 * builds in a temporary directory. The reader opens a file with loadFrom, or with loadInfo
 * followed by loadData. It holds the pixels in one buffer, band after band and row by row within
 * each band, addressed through offset and mirrorOffset, and can narrow them to bytes with
 * convertToByte. The writer's init takes either an explicit size, geotransform and type, or a
 * loaded reader; values are set with setValue or copied into its buffer, and the file is written
 * by close or by destruction. Refusals are printed to std::cout, which CoutCapture redirects so
 * the messages can be compared.
 */
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"
#include "tools/gdalread.h"
#include "tools/gdalwrite.h"

using namespace orvo;

namespace {

// Captures what the classes write to standard output.
class CoutCapture {
 public:
  // Members are initialised in declaration order, so buffer exists before its streambuf is swapped
  // into std::cout; the previous streambuf is kept so the destructor can restore it.
  CoutCapture() : old(std::cout.rdbuf(buffer.rdbuf())) {}
  // Restoring at scope end returns later output to the real standard output, even when a QCOMPARE
  // inside the scope fails and returns early.
  ~CoutCapture() { std::cout.rdbuf(old); }
  QString text() const { return QString::fromStdString(buffer.str()); }

 private:
  std::ostringstream buffer;
  std::streambuf *old;
};

// Turns a QString path into the QByteArray form the reader and writer take, through localPath.
QByteArray local(const QString &p) { return localPath(p); }

}  // namespace

class TestGdalReadWrite : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  void offsets_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("col");
    QTest::addColumn<int>("band");
    QTest::addColumn<qint64>("dataSize");
    QTest::addColumn<qint64>("byteOffset");
    // Worked offsets, with bands stored one after another and rows within each band: Byte 3x4 at
    // (2,3) is 2*4+3 = 11. For Float32 10x20 with 2 bands, (1,2) in band 1 is 10*20*4 + (1*20+2)*4
    // = 888, and the data size is 10*20*2*4 = 1600. For Float64 2x3 with 2 bands, band 1 starts at
    // 2*3*8 = 48.
    QTest::newRow("Byte 3x4") << int(GDT_Byte) << 3 << 4 << 1 << 2 << 3 << 0 << 12LL << 11LL;
    QTest::newRow("Float32 2 bands 10x20")
        << int(GDT_Float32) << 10 << 20 << 2 << 1 << 2 << 1 << 1600LL << 888LL;
    QTest::newRow("Float64 origin of band 2")
        << int(GDT_Float64) << 2 << 3 << 2 << 0 << 0 << 1 << 96LL << 48LL;
  }
  void offsets() {
    QFETCH(int, type);
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, bands);
    QFETCH(int, row);
    QFETCH(int, col);
    QFETCH(int, band);
    QFETCH(qint64, dataSize);
    QFETCH(qint64, byteOffset);
    test::RasterLayout layout;
    layout.width = cols;
    layout.height = rows;
    layout.bands = bands;
    layout.type = GDALDataType(type);
    // Every value is its own index inside its band, plus 1000 per band.
    for (int b = 0; b < bands; ++b) {
      std::vector<double> v;
      // Byte values leave out the 1000-per-band term, which would not fit in a byte; with one band
      // of 12 values they stay below 255.
      for (int i = 0; i < rows * cols; ++i) v.push_back((type == GDT_Byte ? 0 : 1000 * b) + i);
      layout.values.push_back(v);
    }
    // Naming the file after the data tag gives each row its own file.
    const QString path = test::makeRaster(dir.filePath(QTest::currentDataTag() + QString(".tif")), layout);
    CGDALRead r;
    QVERIFY(r.loadFrom(local(path)));
    QVERIFY(r.isValid());
    QCOMPARE(r.rows(), std::uint64_t(rows));
    QCOMPARE(r.cols(), std::uint64_t(cols));
    QCOMPARE(r.bandCount(), std::uint64_t(bands));
    QCOMPARE(qint64(r.dataSize()), dataSize);
    // Subtracting the buffer start turns the returned pointer into a byte offset.
    QCOMPARE(qint64(r.offset(row, col, band) - r.data()), byteOffset);
    // The value found there is the one the file holds at that place.
    double expected = (type == GDT_Byte ? 0 : 1000 * band) + row * cols + col;
    double got = 0;
    switch (type) {
      case GDT_Byte: got = *r.offset(row, col, band); break;
      // The bytes at the offset are read as the type the raster was made with.
      case GDT_Float32: got = *reinterpret_cast<float *>(r.offset(row, col, band)); break;
      default: got = *reinterpret_cast<double *>(r.offset(row, col, band)); break;
    }
    QCOMPARE(got, expected);
    QCOMPARE(QString(r.filePath()), QString(local(path)));
    // The layout sets no geotransform or projection, so these lines check what the reader reports
    // for the fixture's own values.
    QCOMPARE(r.geoTransform()[1], 30.0);
    QVERIFY(QString(r.projection()).contains("UTM"));
  }

  void mirrorOffsets() {
    test::RasterLayout layout;
    layout.width = 4;
    layout.height = 3;
    const QString path = test::makeRaster(dir.filePath("mirror.tif"), layout);
    CGDALRead r;
    QVERIFY(r.loadFrom(local(path)));
    // Past the far edges rows and columns fold back; inside they stay.
    QCOMPARE(r.mirrorOffset(3, 1, 0), r.offset(2, 1, 0));
    QCOMPARE(r.mirrorOffset(4, 1, 0), r.offset(1, 1, 0));
    QCOMPARE(r.mirrorOffset(1, 4, 0), r.offset(1, 3, 0));
    QCOMPARE(r.mirrorOffset(1, 5, 0), r.offset(1, 2, 0));
    QCOMPARE(r.mirrorOffset(5, 7, 0), r.offset(0, 0, 0));
    QCOMPARE(r.mirrorOffset(2, 3, 0), r.offset(2, 3, 0));
  }

  void convertToByte_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<double>("noData");  // NaN: none declared
    QTest::addColumn<QVector<int>>("bytes");
    // A NaN no-data means that no no-data value is written into the file.
    const double none = std::nan("");
    QTest::newRow("Int16, no-data -9999")
        << int(GDT_Int16) << QVector<double>{-5, 0, 1, 255, 256, -9999} << -9999.0
        << QVector<int>{0, 0, 1, 255, 0, 0};
    QTest::newRow("Int16, no-data 255")
        << int(GDT_Int16) << QVector<double>{-5, 0, 1, 255, 256, 7} << 255.0
        << QVector<int>{0, 0, 1, 0, 0, 7};
    QTest::newRow("Float32") << int(GDT_Float32) << QVector<double>{0.5, 12.7, 255, 300, none, -3}
                             << none << QVector<int>{0, 12, 255, 0, 0, 0};
    QTest::newRow("Float64, no-data 3") << int(GDT_Float64)
                                        << QVector<double>{3, 3.5, 254.99, 1, 0, 256} << 3.0
                                        << QVector<int>{0, 3, 254, 1, 0, 0};
    QTest::newRow("Byte, no-data 9") << int(GDT_Byte) << QVector<double>{0, 9, 1, 255, 8, 9}
                                     << 9.0 << QVector<int>{0, 0, 1, 255, 8, 0};
    QTest::newRow("UInt32 above 255") << int(GDT_UInt32)
                                      << QVector<double>{4294967295.0, 255, 256, 1, 2, 0} << none
                                      << QVector<int>{0, 255, 0, 1, 2, 0};
  }
  void convertToByte() {
    QFETCH(int, type);
    QFETCH(QVector<double>, values);
    QFETCH(double, noData);
    QFETCH(QVector<int>, bytes);
    test::RasterLayout layout;
    layout.width = 3;
    layout.height = 2;
    layout.type = GDALDataType(type);
    layout.values = {std::vector<double>(values.begin(), values.end())};
    if (!std::isnan(noData)) layout.noData = noData;
    const QString path =
        test::makeRaster(dir.filePath(QString("conv%1.tif").arg(QTest::currentDataTag())), layout);
    CGDALRead r;
    QVERIFY(r.loadFrom(local(path)));
    // dataSize is recorded before conversion; the final check shows it is still reported unchanged
    // afterwards, although each value now takes one byte.
    const qint64 sizeAsRead = r.dataSize();
    QVERIFY(r.convertToByte());
    QVector<int> got;
    // The first six bytes are the 3x2 raster's values in row order.
    for (int i = 0; i < 6; ++i) got << int(r.data()[i]);
    QCOMPARE(got, bytes);
    QCOMPARE(r.dataType(), GDT_Byte);
    QCOMPARE(r.typeSize(), std::uint64_t(1));
    // After conversion the reader reports 0 as the no-data value, the byte that no-data pixels
    // were mapped to.
    QCOMPARE(r.noDataValue(), 0.0);
    QCOMPARE(qint64(r.dataSize()), sizeAsRead);
    QVERIFY(r.dataset());
  }

  void refusedInputs() {
    // A complex raster and a missing file leave the reader unloaded.
    test::RasterLayout layout;
    layout.type = GDT_CFloat32;
    const QString complex = dir.filePath("complex.tif");
    {
      // The file is created directly with a complex type; the inner block ends ds before the
      // reader opens the file.
      auto ds = createGTiff(complex, 4, 3, 1, GDT_CFloat32);
      QVERIFY(ds);
    }
    struct Case {
      QString path;
      QString message;
    };
    for (const Case &c : {Case{complex, "CGDALRead::loadFrom : unknown data type!"},
                          Case{dir.filePath("missing.tif"), "CGDALRead::loadFrom : read file error!"}}) {
      CGDALRead r;
      CoutCapture out;
      QVERIFY(!r.loadFrom(local(c.path)));
      // Each refusal prints exactly one line, ending in a newline.
      QCOMPARE(out.text(), c.message + "\n");
      QVERIFY(!r.dataset());
      QVERIFY(!r.data());
      // A refused load leaves the unloaded markers: kUnset rows, a data size of -1 and an empty
      // path.
      QCOMPARE(r.rows(), CGDALRead::kUnset);
      QCOMPARE(qint64(r.dataSize()), -1LL);
      QCOMPARE(QString(r.filePath()), QString());
    }
  }

  void infoThenData() {
    test::RasterLayout layout;
    layout.values = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}};
    const QString path = test::makeRaster(dir.filePath("info.tif"), layout);
    CGDALRead r;
    // loadInfo opens the dataset without reading pixels; loadData fills the buffer afterwards, and
    // (2,4) is the last of the 5x3 values, which is 15.
    QVERIFY(r.loadInfo(local(path)));
    QVERIFY(r.dataset());
    QVERIFY(!r.data());
    QCOMPARE(r.cols(), std::uint64_t(5));
    QVERIFY(r.loadData());
    QCOMPARE(int(*r.offset(2, 4, 0)), 15);
    // freeData drops only the pixel buffer, whereas close also drops the dataset and clears the
    // geotransform and projection.
    r.freeData();
    QVERIFY(!r.data());
    QVERIFY(r.dataset());
    r.close();
    QVERIFY(!r.dataset());
    QCOMPARE(r.geoTransform()[1], 0.0);
    QCOMPARE(QString(r.projection()), QString());
  }

  // Paths past 2047 bytes are held whole, by the reader and the writer.
  void longPaths() {
    QString folder = dir.path();
    while (folder.size() < 2100) folder += "/" + QString(200, QLatin1Char('d'));
    QVERIFY(QDir().mkpath(folder));
    test::RasterLayout layout;
    layout.values = {std::vector<double>(15, 4.0)};
    const QString path = test::makeRaster(folder + "/long.tif", layout);
    QVERIFY(!path.isEmpty());
    CGDALRead r;
    QVERIFY(r.loadFrom(local(path)));
    QCOMPARE(QString(r.filePath()), path);
    QCOMPARE(int(*r.offset(2, 4, 0)), 4);
    const QString copy = folder + "/copy.tif";
    {
      CGDALWrite w;
      QVERIFY(w.init(local(copy), &r));
      // The writer was initialised from r, so its buffer has the same size and layout as the
      // reader's.
      std::memcpy(w.data(), r.data(), size_t(r.dataSize()));
      QVERIFY(w.close());
    }
    QCOMPARE(test::readRaster(copy), std::vector<double>(15, 4.0));
  }

  // The file is written under a temporary name: an earlier file at the path
  // stays until the close gives the new one its name.
  void writerCreatesAndWrites() {
    // A plain text file takes the target path first, so the test can see when it gets replaced.
    const QString path = test::writeText(dir.filePath("written.tif"), "earlier");
    const double gt[6] = {100, 10, 0, 200, 0, -10};
    CGDALWrite w;
    // The arguments are 3 rows, 4 columns and 2 bands of Int16 with no-data -7, which the checks
    // below confirm as width 4 and height 3.
    QVERIFY(w.init(local(path), 3, 4, 2, gt, "", GDT_Int16, -7));
    QCOMPARE(test::readAll(path), QByteArray("earlier"));
    QCOMPARE(w.typeSize(), std::uint64_t(2));
    // 3*4 cells times 2 bands times 2 bytes each gives 48.
    QCOMPARE(qint64(w.dataSize()), 3LL * 4 * 2 * 2);
    const std::int16_t v = -300, u = 12;
    // (2,3) in band 1 is index 2*4+3 = 11 of the second band; (0,1) in band 0 is index 1 of the
    // first.
    w.setValue(2, 3, 1, &v);
    w.setValue(0, 1, 0, &u);
    QVERIFY(w.close());
    // close resets the writer to its unset state.
    QCOMPARE(w.rows(), CGDALWrite::kUnset);

    int width = 0, height = 0;
    const auto band1 = test::readRaster(path, 1, &width, &height);
    const auto band2 = test::readRaster(path, 2);
    QCOMPARE(width, 4);
    QCOMPARE(height, 3);
    QCOMPARE(band1[1], 12.0);
    QCOMPARE(band2[11], -300.0);
    // The 11 cells of band 1 that were never set read as 0.
    QCOMPARE(std::count(band1.begin(), band1.end(), 0.0), 11L);
    auto ds = openRaster(path);
    double got[6];
    QCOMPARE(ds->GetGeoTransform(got), CE_None);
    QCOMPARE(got[0], 100.0);
    QCOMPARE(got[5], -10.0);
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Int16);
    QCOMPARE(noDataValue(ds->GetRasterBand(1)), -7.0);
    QCOMPARE(noDataValue(ds->GetRasterBand(2)), -7.0);
  }

  void writerFromReader() {
    test::RasterLayout layout;
    layout.type = GDT_Float32;
    layout.noData = -1;
    const QString src = test::makeRaster(dir.filePath("src.tif"), layout);
    test::RasterLayout plain;
    const QString srcPlain = test::makeRaster(dir.filePath("srcplain.tif"), plain);
    CGDALRead r, rPlain;
    QVERIFY(r.loadFrom(local(src)));
    QVERIFY(rPlain.loadFrom(local(srcPlain)));

    const QString a = dir.filePath("fromreader.tif"), b = dir.filePath("fromplain.tif"),
                  c = dir.filePath("byte.tif");
    {
      CGDALWrite w;
      // A writer made from a reader takes over its type, Float32 here, and its no-data value of
      // -1.
      QVERIFY(w.init(local(a), &r));
      QCOMPARE(w.dataType(), GDT_Float32);
      // A second init writes and closes the first file before the next one.
      QVERIFY(w.init(local(b), &rPlain));
      auto first = openRaster(a);
      QVERIFY(first);
      QCOMPARE(noDataValue(first->GetRasterBand(1)), -1.0);
      // The extra arguments override the band count with 1, the type with Byte and the no-data
      // value with 255.
      QVERIFY(w.init(local(c), &r, 1, GDT_Byte, 255));
    }  // destruction writes the last file
    auto plainOut = openRaster(b);
    QVERIFY(plainOut);
    // No no-data value on the output of a reader whose file declares none.
    QVERIFY(!hasNoData(plainOut->GetRasterBand(1)));
    auto byteOut = openRaster(c);
    QVERIFY(byteOut);
    QCOMPARE(byteOut->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    QCOMPARE(noDataValue(byteOut->GetRasterBand(1)), 255.0);
    // The width 5 comes from the reader of src.tif.
    QCOMPARE(byteOut->GetRasterXSize(), 5);
  }

  void writerRefusals() {
    const QString earlier = dir.filePath("earlier.tif");
    const double gt[6] = {0, 1, 0, 0, 0, -1};
    CGDALWrite w;
    QVERIFY(w.init(local(earlier), 2, 2, 1, gt, "", GDT_Byte, 0));
    {
      CoutCapture out;
      // A null reader is refused before the open file is touched, so the writer keeps that file.
      QVERIFY(!w.init(local(dir.filePath("x.tif")), nullptr));
      QCOMPARE(out.text(), QString("CGDALWrite::init : CGDALRead Point is Null.\n"));
    }
    // The earlier file stays open in the writer.
    QVERIFY(w.dataset());
    QCOMPARE(w.rows(), std::uint64_t(2));

    const QString complex = dir.filePath("complexout.tif");
    {
      CoutCapture out;
      // This refusal comes after the earlier file has been closed: earlier.tif exists, no dataset
      // remains, and no complex file is created.
      QVERIFY(!w.init(local(complex), 2, 2, 1, gt, "", GDT_CInt16, 0));
      QCOMPARE(out.text(), QString("CGDALWrite::init : unknown data type!\n"));
    }
    QVERIFY(!QFile::exists(complex));
    QVERIFY(QFile::exists(earlier));
    QVERIFY(!w.dataset());
    {
      CoutCapture out;
      // The directory does not exist, so creation fails and the writer is left unset.
      QVERIFY(!w.init(local(dir.filePath("no/such/dir/x.tif")), 2, 2, 1, gt, "", GDT_Byte, 0));
      QCOMPARE(out.text(), QString("CGDALWrite::init : Create poDataset Failed.\n"));
    }
    QCOMPARE(w.rows(), CGDALWrite::kUnset);
  }
};

ORVO_TEST_MAIN(TestGdalReadWrite)
#include "test_gdalreadwrite.moc"
