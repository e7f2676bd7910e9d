// The density CA parameter file: both writers' trees, the positional reader
// and its edge cases, malformed and truncated files, and paths and numbers
// that must survive any locale.
#include <QTemporaryDir>
#include <QTextCodec>

#include "common/xml2document.h"
#include "parameters/densityparameterfile.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::parameters::buildDensityCaParameters;
using orvo::parameters::DensityCaParameters;
using orvo::parameters::DensityCaReading;
using orvo::parameters::DensityFileWriter;
using orvo::parameters::readDensityCaParameters;

// Registers the writer enum as a metatype so the data-driven rows below can carry it through
// QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(DensityFileWriter)

namespace {

using Centers = QVector<QVector<QString>>;

// The paths and values every writer case starts from, under dir.
DensityCaParameters sample(const QString &dir) {
  DensityCaParameters p;
  p.original = dir + "/density.tif";
  p.reference = dir + "/reference.tif";
  p.constraint = dir + "/constraint.tif";
  p.state = dir + "/state.tif";
  p.border = dir + "/border.shp";
  p.pg = dir + "/pg.tif";
  // These numbers (3, 100000, 1, 0.005, 10) are what readerTakesBothVariants expects to read back.
  // The editor golden case overrides several of them before writing.
  p.neighborhoodSize = 3;
  p.demand = 100000;
  p.radius = 1;
  p.attenuationFactor = 0.005;
  p.iterationRounds = 10;
  return p;
}

// A file of the given body under the root, loaded.
const char *const kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CA_Model_Parameters>\n";

}  // namespace

// Every slot writes into the one temporary directory. readText always writes to the same read.xml,
// so each call overwrites the file the previous call left there.
class TestDensityParameterFile : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Writes the bytes, parses them and hands the document to the reader even when it failed to
  // parse. truncatedFile depends on this: an invalid document still yields a reading, just an
  // empty one. The validity flag is only filled when a pointer is given.
  DensityCaReading readText(const QByteArray &xml, bool *valid = nullptr) {
    const QString path = orvo::test::writeText(dir.filePath("read.xml"), xml);
    CXml2Document doc(path.toLocal8Bit().constData());
    if (valid) *valid = doc.isValid();
    return readDensityCaParameters(doc);
  }

 private slots:
  // All later slots create files under dir, so a directory that could not be made fails the run
  // here, before any of them start.
  void initTestCase() { QVERIFY(dir.isValid()); }

  void writersMatchTheirGoldenFiles_data() {
    QTest::addColumn<DensityFileWriter>("writer");
    QTest::addColumn<QString>("golden");
    QTest::newRow("editor") << DensityFileWriter::Editor << "density_editor.xml";
    QTest::newRow("density window") << DensityFileWriter::DensityWindow << "density_window.xml";
  }
  void writersMatchTheirGoldenFiles() {
    QFETCH(DensityFileWriter, writer);
    QFETCH(QString, golden);
    DensityCaParameters p = sample(dir.path());
    if (writer == DensityFileWriter::Editor) {
      // The editor's own file: no constraint or growth probability, the
      // largest demand written in full.
      p.constraint.clear();
      p.pg.clear();
      p.neighborhoodSize = 5;
      p.demand = 1e16;
      p.radius = 3;
      p.attenuationFactor = 0.012;
    }
    CXml2Document doc;
    QVERIFY(buildDensityCaParameters(doc, p, writer));
    const QString path = dir.filePath(golden);
    // save reports success as 0. A nonzero result would leave no file to compare.
    QCOMPARE(doc.save(path.toLocal8Bit().constData()), 0);
    QByteArray expected =
        orvo::test::readAll(orvo::test::sourceDir() + "/tests/parameters/data/" + golden);
    // The golden files hold @DIR@ wherever a path appears, because the temporary directory's path
    // changes from run to run.
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(orvo::test::readAll(path), expected);
  }

  // Each writer's file reads back; the two differ where the writers do.
  void readerTakesBothVariants_data() {
    QTest::addColumn<DensityFileWriter>("writer");
    QTest::addColumn<QString>("border");
    QTest::addColumn<double>("attenuation");
    QTest::newRow("editor") << DensityFileWriter::Editor << dir.path() + "/border.shp" << 0.005;
    // sample sets both a border and an attenuation of 0.005, yet this row expects an empty border
    // and 0. A density-window file carries neither value back.
    QTest::newRow("density window") << DensityFileWriter::DensityWindow << QString() << 0.0;
  }
  void readerTakesBothVariants() {
    QFETCH(DensityFileWriter, writer);
    QFETCH(QString, border);
    QFETCH(double, attenuation);
    const DensityCaParameters written = sample(dir.path());
    CXml2Document out;
    QVERIFY(buildDensityCaParameters(out, written, writer));
    const QString path = dir.filePath("variant.xml");
    QCOMPARE(out.save(path.toLocal8Bit().constData()), 0);

    CXml2Document in(path.toLocal8Bit().constData());
    QVERIFY(in.isValid());
    const DensityCaReading r = readDensityCaParameters(in);
    // Five means all of neighbourhood size, demand, radius, attenuation and iteration rounds were
    // found after Pg.
    QCOMPARE(r.valuesRead, 5);
    QCOMPARE(r.values.original, written.original);
    QCOMPARE(r.values.reference, written.reference);
    QCOMPARE(r.values.constraint, written.constraint);
    QCOMPARE(r.values.state, written.state);
    QCOMPARE(r.values.border, border);
    QCOMPARE(r.values.pg, written.pg);
    QCOMPARE(r.values.neighborhoodSize, 3);
    QCOMPARE(r.values.demand, 100000.0);
    QCOMPARE(r.values.radius, 1);
    QCOMPARE(r.values.attenuationFactor, attenuation);
    QCOMPARE(r.values.iterationRounds, 10);
    QCOMPARE(r.centerCount, 0);
    QVERIFY(r.values.centers.isEmpty());
  }

  // The five values are taken by position after "Pg", whatever their names.
  void valuesByPosition_data() {
    QTest::addColumn<QByteArray>("values");  // the siblings after <Pg/>
    QTest::addColumn<int>("read");
    QTest::addColumn<int>("neighborhood");
    QTest::addColumn<double>("demand");
    QTest::addColumn<int>("radius");
    QTest::addColumn<double>("attenuation");
    QTest::addColumn<int>("iterations");
    // The misspelt tag is kept as the writers produce it; the reader never looks at the name.
    const QByteArray usual =
        "<Neirhborhood_Size>7</Neirhborhood_Size><Demand>100000.000000</Demand>"
        "<Radius>3</Radius><Attenuation_Factor>0.020000</Attenuation_Factor>"
        "<Iteration_Rounds>25</Iteration_Rounds>";
    QTest::newRow("as written") << usual << 5 << 7 << 100000.0 << 3 << 0.02 << 25;
    QTest::newRow("renamed") << QByteArray("<a>7</a><b>100000.000000</b><c>3</c><d>0.02</d><e>25</e>")
                             << 5 << 7 << 100000.0 << 3 << 0.02 << 25;
    // Only position counts: the radius text 3 lands in demand, and the demand text 250 lands in
    // radius.
    QTest::newRow("reordered: demand and radius swap")
        << QByteArray("<N>7</N><Radius>3</Radius><Demand>250</Demand><A>0.02</A><I>25</I>") << 5
        << 7 << 3.0 << 250 << 0.02 << 25;
    // The radius slot holds an integer. A text with a decimal point does not truncate to 1; it
    // reads as 0.
    QTest::newRow("radius with a decimal point reads 0")
        << QByteArray("<N>7</N><D>1</D><R>1.5</R><A>0.02</A><I>25</I>") << 5 << 7 << 1.0 << 0
        << 0.02 << 25;
    // Texts that are not numbers, and empty elements, still fill their slot, so valuesRead is 5
    // even though every value is 0.
    QTest::newRow("texts that are no numbers read 0")
        << QByteArray("<N>x</N><D>abc</D><R/><A/><I>ten</I>") << 5 << 0 << 0.0 << 0 << 0.0 << 0;
    // The comment node is skipped, so the five elements still fill the five slots in order.
    QTest::newRow("a comment takes no place")
        << QByteArray("<N>7</N><!-- note --><D>2</D><R>3</R><A>0.5</A><I>4</I>") << 5 << 7 << 2.0
        << 3 << 0.5 << 4;
    // A file cut short keeps what it read; the rest keep the defaults.
    QTest::newRow("two values") << QByteArray("<N>7</N><D>2</D>") << 2 << 7 << 2.0 << 1 << 0.005
                                << 10;
    // With nothing after Pg, every value keeps the default of a fresh reading: neighbourhood 3,
    // demand 0, radius 1, attenuation 0.005 and 10 rounds.
    QTest::newRow("none") << QByteArray() << 0 << 3 << 0.0 << 1 << 0.005 << 10;
  }
  void valuesByPosition() {
    QFETCH(QByteArray, values);
    QFETCH(int, read);
    QFETCH(int, neighborhood);
    QFETCH(double, demand);
    QFETCH(int, radius);
    QFETCH(double, attenuation);
    QFETCH(int, iterations);
    bool valid = false;
    // The document is the common head, then Probability_Data holding an empty Pg followed by the
    // row's siblings, then the closing root tag.
    const DensityCaReading r = readText(
        kHead + QByteArray("<Probability_Data><Pg/>") + values + "</Probability_Data>\n" +
            "</CA_Model_Parameters>\n",
        &valid);
    QVERIFY(valid);
    QCOMPARE(r.valuesRead, read);
    QCOMPARE(r.values.neighborhoodSize, neighborhood);
    QCOMPARE(r.values.demand, demand);
    QCOMPARE(r.values.radius, radius);
    QCOMPARE(r.values.attenuationFactor, attenuation);
    QCOMPARE(r.values.iterationRounds, iterations);
  }

  void centersAndMissingElements_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("count");
    QTest::addColumn<Centers>("centers");
    QTest::newRow("no Urban_Center") << QByteArray() << 0 << Centers{};
    QTest::newRow("empty Urban_Center") << QByteArray("<Urban_Center/>") << 0 << Centers{};
    // The second centre has four children but only the first three texts are kept, which gives {1,
    // 2, 3}.
    QTest::newRow("two centres")
        << QByteArray(
               "<Urban_Center><Center><X>500100.5</X><Y>3999900</Y><D>0.8</D></Center>"
               "<Center><a>1</a><b>2</b><c>3</c><d>4</d></Center></Urban_Center>")
        << 2 << Centers{{"500100.5", "3999900", "0.8"}, {"1", "2", "3"}};
    // A centre keeps as many texts as it has children, here one. The non-Center sibling adds no
    // centre, so the count is 1.
    QTest::newRow("a centre with one child")
        << QByteArray("<Urban_Center><Center><X>7</X></Center><Other/></Urban_Center>") << 1
        << Centers{{"7"}};
  }
  void centersAndMissingElements() {
    QFETCH(QByteArray, body);
    QFETCH(int, count);
    QFETCH(Centers, centers);
    const DensityCaReading r = readText(kHead + body + "</CA_Model_Parameters>\n");
    QCOMPARE(r.centerCount, count);
    QCOMPARE(r.values.centers, centers);
    // No path element and no "Pg": every path empty, nothing read by position.
    QVERIFY(r.values.original.isEmpty() && r.values.border.isEmpty() && r.values.pg.isEmpty());
    QCOMPARE(r.valuesRead, 0);
  }

  // A file cut off in the middle is no document; the reader finds nothing.
  void truncatedFile() {
    CXml2Document out;
    QVERIFY(buildDensityCaParameters(out, sample(dir.path()), DensityFileWriter::Editor));
    const QString whole = dir.filePath("whole.xml");
    QCOMPARE(out.save(whole.toLocal8Bit().constData()), 0);
    const QByteArray text = orvo::test::readAll(whole);
    // The three cuts fall inside the "<Demand>" tag, just before the closing Density_Data tag, and
    // after the first 60 bytes. None of them leaves a well-formed document.
    for (const int cut : {text.indexOf("<Demand>") + 3, text.indexOf("</Density_Data>"), 60}) {
      // valid starts as true, so the !valid check proves readText set it from the parse.
      bool valid = true;
      const DensityCaReading r = readText(text.left(cut), &valid);
      QVERIFY(!valid);
      QVERIFY(r.values.original.isEmpty());
      QCOMPARE(r.valuesRead, 0);
      QCOMPARE(r.centerCount, 0);
    }
  }

  // Paths outside ASCII and reals under a comma-decimal locale come back
  // unchanged; the file holds UTF-8 and C-locale numbers.
  void nonAsciiPathAndCommaLocale() {
    // 106 is the MIB enum of UTF-8. toLocal8Bit would not carry the non-ASCII folder and file
    // names unchanged under any other locale encoding.
    if (QTextCodec::codecForLocale()->mibEnum() != 106) QSKIP("the locale's encoding is not UTF-8");
    // The locale object stays in force to the end of the slot, so both writers and the reader run
    // under comma decimals.
    orvo::test::CommaDecimalLocale comma;
    if (!comma.active()) QSKIP("no comma-decimal locale available");
    QVERIFY(QDir(dir.path()).mkpath("Dichte 密度"));
    const QString sub = dir.filePath("Dichte 密度");
    DensityCaParameters p = sample(sub);
    p.demand = 1234.5;
    p.attenuationFactor = 0.25;
    for (const DensityFileWriter writer : {DensityFileWriter::Editor, DensityFileWriter::DensityWindow}) {
      CXml2Document out;
      QVERIFY(buildDensityCaParameters(out, p, writer));
      const QString path = sub + "/Modell ü.xml";
      QCOMPARE(out.save(path.toLocal8Bit().constData()), 0);
      const QByteArray text = orvo::test::readAll(path);
      // The demand is written with a point and six decimals even though the locale uses a comma.
      QVERIFY(text.contains("<Demand>1234.500000</Demand>"));
      QVERIFY(text.contains(("<Original>" + p.original + "</Original>").toUtf8()));
      CXml2Document in(path.toLocal8Bit().constData());
      const DensityCaReading r = readDensityCaParameters(in);
      QCOMPARE(r.values.original, p.original);
      QCOMPARE(r.values.state, p.state);
      QCOMPARE(r.values.demand, 1234.5);
      // Only the editor's file brings back the border and attenuation; a density-window file reads
      // them as empty and 0.
      if (writer == DensityFileWriter::Editor) {
        QCOMPARE(r.values.border, p.border);
        QCOMPARE(r.values.attenuationFactor, 0.25);
      }
    }
  }
};

ORVO_TEST_MAIN(TestDensityParameterFile)
#include "test_densityparameterfile.moc"
