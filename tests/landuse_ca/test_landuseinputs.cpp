/*
 * Data-driven Qt tests for three land-use input helpers: bandCodes, which lists the distinct codes
 * of a raster band; readCsvRows, which reads comma-ended rows and checks them against an expected
 * shape of field counts; and randomClassColour. For each data row, a fixture file is written into
 * the single temporary directory dir under a fixed name, so each row overwrites the last fixture
 * before the helper reads it back. Expected results are literal return values and cover no-data,
 * embedded NUL bytes, overlong fields and missing files.
 */
#include <QTemporaryDir>
#include <cstdlib>
#include <limits>

#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "landuse_ca/landuseinputs.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

// Registered so that QTest::addColumn and QFETCH can carry these types as column values.
Q_DECLARE_METATYPE(QVector<QStringList>)
Q_DECLARE_METATYPE(std::vector<double>)

class TestLandUseInputs : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

 private slots:
  // Each row is a 5 x 3 band. The expected codes are the distinct values in the order first met
  // when scanning row by row, leaving out the declared no-data value. In the first row, 3, 3, 1, 2
  // already gives 3, 1, 2, and the remaining cells add nothing.
  void bandCodes_data() {
    QTest::addColumn<std::vector<double>>("values");  // 5 x 3, row-major
    QTest::addColumn<double>("noData");               // NaN: none declared
    QTest::addColumn<QVector<int>>("codes");
    // NaN marks a row with no declared no-data; bandCodes() tests it with isnan, since NaN never
    // compares equal.
    const double none = std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("first-seen order, row by row")
        << std::vector<double>{3, 3, 1, 2, 1, 2, 2, 3, 1, 1, 1, 1, 1, 1, 1} << none
        << QVector<int>{3, 1, 2};
    QTest::newRow("no-data 255 is no code")
        << std::vector<double>{255, 255, 1, 2, 3, 4, 5, 6, 255, 1, 1, 1, 1, 1, 1} << 255.0
        << QVector<int>{1, 2, 3, 4, 5, 6};
    QTest::newRow("without no-data every value is a code")
        << std::vector<double>{255, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1} << none
        << QVector<int>{255, 0, 1};
    // 200 must come back as 200, so the byte is read unsigned. 7 is no-data here, which leaves 200
    // as the only code.
    QTest::newRow("values above 127 stay unsigned")
        << std::vector<double>{200, 7, 200, 7, 200, 7, 200, 7, 200, 7, 200, 7, 200, 7, 200} << 7.0
        << QVector<int>{200};
    QTest::newRow("no-data 0") << std::vector<double>{0, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 9}
                               << 0.0 << QVector<int>{4, 9};
    // All 15 cells equal the no-data value, so the list is empty.
    QTest::newRow("all no-data") << std::vector<double>(15, 1.0) << 1.0 << QVector<int>{};
  }
  void bandCodes() {
    QFETCH(std::vector<double>, values);
    QFETCH(double, noData);
    QFETCH(QVector<int>, codes);
    RasterLayout layout;
    layout.values = {values};
    // The no-data value is set only when a row gives one, so the other rows build a band with none
    // declared.
    if (!std::isnan(noData)) layout.noData = noData;
    const QString path = orvo::test::makeRaster(dir.filePath("codes.tif"), layout);
    auto ds = orvo::openRaster(path);
    QVERIFY(ds);
    QCOMPARE(orvo::landuse::bandCodes(ds->GetRasterBand(1)), codes);
  }

  // A null band yields an empty list.
  void bandCodesOfNothing() { QVERIFY(orvo::landuse::bandCodes(nullptr).isEmpty()); }

  // By these rows, a field counts only when a comma ends it, so text after a line's last comma is
  // dropped. CR before LF is removed, a blank line is a row with no fields, spaces and empty
  // fields are kept, a NUL ends its line, and text is decoded as UTF-8.
  void csvRows_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::newRow("demand file") << QByteArray("Type1,Type2,Type5,\n120,0,35,\n")
                                 << QVector<QStringList>{{"Type1", "Type2", "Type5"},
                                                         {"120", "0", "35"}};
    QTest::newRow("CRLF line ends")
        << QByteArray("a,b,\r\nc,d,\r\n") << QVector<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("no trailing comma loses the last value")
        << QByteArray("a,b,c\n") << QVector<QStringList>{{"a", "b"}};
    QTest::newRow("last line without line end")
        << QByteArray("a,b,\nc,d,") << QVector<QStringList>{{"a", "b"}, {"c", "d"}};
    QTest::newRow("blank line is a row without fields")
        << QByteArray("a,\n\nb,\n") << QVector<QStringList>{{"a"}, {}, {"b"}};
    QTest::newRow("empty fields and spaces are kept")
        << QByteArray(" a,,b ,\n") << QVector<QStringList>{{" a", "", "b "}};
    // The explicit length keeps the NUL and the bytes after it, which the char-pointer constructor
    // would stop at. A line starting with NUL yields no row at all.
    QTest::newRow("line starting with NUL is skipped")
        << QByteArray("a,\n\0x,y,\nb,\n", 11) << QVector<QStringList>{{"a"}, {"b"}};
    // The NUL cuts the line after "a,b,"; the "c,d," behind it adds neither fields nor a row.
    QTest::newRow("NUL cuts a line")
        << QByteArray("a,b,\0c,d,\n", 10) << QVector<QStringList>{{"a", "b"}};
    QTest::newRow("UTF-8 text") << QByteArray("类型1,x,\n")
                                << QVector<QStringList>{{QString::fromUtf8("类型1"), "x"}};
    QTest::newRow("empty file") << QByteArray() << QVector<QStringList>{};
  }
  // Read against the shape of the rows it should give.
  void csvRows() {
    QFETCH(QByteArray, content);
    QFETCH(QVector<QStringList>, rows);
    const QString path = orvo::test::writeText(dir.filePath("rows.csv"), content);
    // The shape is the field count of each expected row, for the demand file {3, 3}.
    QVector<int> shape;
    for (const QStringList &row : rows) shape << row.size();
    // Starting with a stale row checks that a fitting read replaces the output instead of
    // appending to it.
    QVector<QStringList> read{{"left over"}};
    QCOMPARE(orvo::landuse::readCsvRows(path, shape, &read), orvo::landuse::CsvRead::Fits);
    QCOMPARE(read, rows);
  }

  // Any difference from the shape refuses the file, however long it goes on.
  void csvRowsOfAnotherShape_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QVector<int>>("shape");
    const QByteArray table("a,b,\n1,2,\n");
    QTest::newRow("a row missing") << table << QVector<int>{2, 2, 2};
    QTest::newRow("a row too many") << table << QVector<int>{2};
    QTest::newRow("a field missing") << table << QVector<int>{3, 3};
    QTest::newRow("a field too many") << table << QVector<int>{1, 1};
    // The extra newline adds a blank line, which counts as a third row of zero fields against a
    // two-row shape.
    QTest::newRow("a blank line too many") << table + "\n" << QVector<int>{2, 2};
    // Apart from its 1025-byte field, this line matches shape {2}, so the length limit alone
    // refuses it.
    QTest::newRow("a field of more than 1024 bytes")
        << "a," + QByteArray(1025, 'b') + ",\n" << QVector<int>{2};
    // The overlong text follows the last comma and would be dropped anyway, yet it still refuses
    // the file.
    QTest::newRow("a last part of more than 1024 bytes")
        << "a,b," + QByteArray(1025, 'c') + "\n" << QVector<int>{2};
    QTest::newRow("empty file") << QByteArray() << QVector<int>{1};
    QByteArray manyRows = table;
    // 100002 rows against a two-row shape; the mismatch is reported however long the file runs.
    for (int i = 0; i < 100000; ++i) manyRows += "1,2,\n";
    QTest::newRow("100000 rows") << manyRows << QVector<int>{2, 2};
    QTest::newRow("100000 fields")
        << QByteArray("a,").repeated(100000) + "\n1,2,\n" << QVector<int>{2, 2};
  }
  void csvRowsOfAnotherShape() {
    QFETCH(QByteArray, content);
    QFETCH(QVector<int>, shape);
    const QString path = orvo::test::writeText(dir.filePath("unfit.csv"), content);
    QVector<QStringList> rows;
    QCOMPARE(orvo::landuse::readCsvRows(path, shape, &rows), orvo::landuse::CsvRead::Unfit);
  }

  // A missing file and an empty path both report NotOpened and leave the output rows empty.
  void csvRowsOfMissingFile() {
    QVector<QStringList> rows;
    for (const QString &path : {dir.filePath("missing.csv"), QString()}) {
      QCOMPARE(orvo::landuse::readCsvRows(path, {1}, &rows), orvo::landuse::CsvRead::NotOpened);
      QVERIFY(rows.isEmpty());
    }
  }

  // Reseeding std::rand with the same seed replays its sequence. The colour must therefore come
  // from three draws, taken in order as lightness mod 200, saturation mod 256 and hue mod 360,
  // with full opacity.
  void randomColourDrawOrder() {
    std::srand(77);
    const int lightness = std::rand() % 200;
    const int saturation = std::rand() % 256;
    const int hue = std::rand() % 360;
    std::srand(77);
    const QColor c = orvo::randomClassColour();
    QCOMPARE(c, QColor::fromHsl(hue, saturation, lightness));
    QCOMPARE(c.alpha(), 255);
  }
};

ORVO_TEST_MAIN(TestLandUseInputs)
#include "test_landuseinputs.moc"
