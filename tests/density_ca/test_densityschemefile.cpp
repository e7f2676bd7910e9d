// The density colour-scheme file: the writer, and the reader taking back what it wrote.
#include <QTemporaryDir>

#include "common/xml2document.h"
#include "parameters/densityschemefile.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::parameters::DensityZoneScheme;

// Lets the data table carry an optional zone scheme, since QTest::addColumn and QFETCH need the
// type registered as a metatype.
Q_DECLARE_METATYPE(std::optional<DensityZoneScheme>)

namespace {

// Path of an expected output file kept with the sources, which the written file must match
// character for character.
QString golden(const QString &name) {
  return orvo::test::sourceDir() + QStringLiteral("/tests/density_ca/data/") + name;
}

}  // namespace

class TestDensitySchemeFile : public QObject {
  Q_OBJECT

 private slots:
  // Three cases: classes only with no zone scheme, a full zone scheme, and a default-constructed
  // scheme with a single colour for two codes.
  void writesGoldenFiles_data() {
    QTest::addColumn<QVector<double>>("codes");
    QTest::addColumn<QVector<QColor>>("colours");
    QTest::addColumn<std::optional<DensityZoneScheme>>("zones");
    QTest::addColumn<QString>("file");

    // A code of one and a half million is written in full.
    const QVector<double> codes{0.0, 1500000.0};
    const QVector<QColor> colours{QColor(255, 0, 0), QColor(0, 0, 255)};
    QTest::newRow("classes only") << codes << colours << std::optional<DensityZoneScheme>()
                                  << "density_scheme.xml";

    DensityZoneScheme zones;
    zones.file = QStringLiteral("@ZONES@");
    zones.fieldName = QStringLiteral("NAME");
    zones.fieldIndex = 1;
    zones.values = {QStringLiteral("north"), QStringLiteral("01"), QStringLiteral("1")};
    zones.colours = {QColor(10, 20, 30), QColor(40, 50, 60), QColor(70, 80, 90)};
    QTest::newRow("with zones") << codes << colours << std::optional<DensityZoneScheme>(zones)
                                << "density_scheme_zones.xml";

    // Zones switched on without a partition file; an invalid colour is
    // written as 0, 0, 0 and a missing one likewise.
    QTest::newRow("empty zone scheme")
        << QVector<double>{5.0, 7.25} << QVector<QColor>{QColor()}
        << std::optional<DensityZoneScheme>(DensityZoneScheme()) << "density_scheme_nozones.xml";
  }

  // An empty optional passes a null zone pointer to the writer. The saved file is compared as
  // UTF-8 text, so a mismatch prints both texts.
  void writesGoldenFiles() {
    QFETCH(QVector<double>, codes);
    QFETCH(QVector<QColor>, colours);
    QFETCH(std::optional<DensityZoneScheme>, zones);
    QFETCH(QString, file);
    QTemporaryDir dir;
    const QString path = dir.filePath("scheme.xml");
    CXml2Document doc;
    QVERIFY(orvo::parameters::buildDensityScheme(doc, codes, colours, zones ? &*zones : nullptr));
    QCOMPARE(doc.save(path.toLocal8Bit().constData()), 0);
    QCOMPARE(QString::fromUtf8(orvo::test::readAll(path)),
             QString::fromUtf8(orvo::test::readAll(golden(file))));
  }

  // The model records' reader takes the file by position and gets back what
  // was written, zones included.
  void recordsReaderReadsItBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath("scheme.xml");
    DensityZoneScheme zones;
    zones.file = dir.filePath("zones.shp");
    // A non-ASCII field name and value check that text survives the write and the read unchanged.
    zones.fieldName = QString::fromUtf8("名称");
    zones.fieldIndex = 3;
    zones.values = {QString::fromUtf8("城区"), "01"};
    zones.colours = {QColor(1, 2, 3), QColor(4, 5, 6)};
    // 0.125 is exact in binary, so the codes can be compared for equality after the round trip.
    const QVector<double> codes{0.125, 1500000.0};
    const QVector<QColor> colours{QColor(7, 8, 9), QColor(10, 11, 12)};
    {
      // This writing document lives only in this block, so it is gone before the same file is
      // opened for reading.
      CXml2Document doc;
      QVERIFY(orvo::parameters::buildDensityScheme(doc, codes, colours, &zones));
      QCOMPARE(doc.save(path.toLocal8Bit().constData()), 0);
    }
    CXml2Document doc(path.toLocal8Bit().constData());
    QVERIFY(doc.isValid());
    // readDensityScheme takes the class codes, colours and zone scheme back from the parsed
    // document.
    const orvo::parameters::DensityScheme read = orvo::parameters::readDensityScheme(doc);
    QCOMPARE(read.values, codes);
    QCOMPARE(read.colours, colours);
    // The reader reports four zone parts found, and each field below must equal what was written.
    QCOMPARE(read.zones.partsRead, 4);
    QCOMPARE(read.zones.file, zones.file);
    QCOMPARE(read.zones.fieldName, zones.fieldName);
    QCOMPARE(read.zones.fieldIndex, zones.fieldIndex);
    QCOMPARE(read.zones.values, zones.values);
    QCOMPARE(read.zones.colours, zones.colours);
  }
};

ORVO_TEST_MAIN(TestDensitySchemeFile)
#include "test_densityschemefile.moc"
