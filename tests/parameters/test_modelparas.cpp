// The parameter records of one model and their loader: the land-use and
// density CA files, the colour schemes, the code scan, zones as cells, and
// files that are short, renamed or not XML at all.
#include <QTemporaryDir>
#include <functional>

#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/landuseschemefile.h"
#include "parameters/densityparameterfile.h"
#include "parameters/multicamodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

using Edit = std::function<QByteArray(QByteArray)>;

// Replaces the first text from `from` through `to` (both included) by `by`.
QByteArray cut(QByteArray x, const char *from, const char *to, const char *by = "") {
  // `to` is searched only from where `from` starts, and a missing `from` returns the text
  // unchanged. For example, cut("<a>1</a><b/>", "<a>", "</a>") gives "<b/>".
  const int a = x.indexOf(from);
  if (a < 0) return x;
  const int b = x.indexOf(to, a) + int(qstrlen(to));
  return x.replace(a, b - a, by);
}

// A failed save gives an empty array, which callers check with isEmpty instead of a result code.
QByteArray saved(CXml2Document &doc, const QString &path) {
  return doc.save(path.toLocal8Bit().constData()) == 0 ? orvo::test::readAll(path) : QByteArray();
}

// Colours become "r,g,b,a" text, and unset colours become "invalid", so comparisons show which
// scheme entries were left without a colour.
QString colourText(const QColor &c) {
  return c.isValid() ? QStringLiteral("%1,%2,%3,%4").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alpha())
                     : QStringLiteral("invalid");
}

QStringList colourTexts(const QVector<QColor> &colours) {
  QStringList out;
  for (const QColor &c : colours) out << colourText(c);
  return out;
}

}  // namespace

// Lets the data rows carry a byte-editing function that turns the saved CA file into each row's
// variant.
Q_DECLARE_METATYPE(Edit)

class TestModelParas : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString sixCodes;   // codes first seen 3, 1, 2, 6, 4, 5; no-data 255
  QString fourCodes;  // codes first seen 200, 1, 128, 2; no-data 255
  QByteArray caFile;  // a land-use CA file for fourCodes, as the editor writes it

  // Writes the content to a file of that name in the temporary directory and returns its path for
  // the readers.
  QString write(const QString &name, const QByteArray &content) {
    return orvo::test::writeText(dir.filePath(name), content);
  }

 private slots:
  // Both rasters are 4 by 3 with 255 as no-data. Their first-seen code orders (no-data skipped)
  // are what codeScan expects, and caFile becomes the base text for the CA-file, loader and
  // start-raster tests.
  void initTestCase() {
    QVERIFY(dir.isValid());
    RasterLayout six;
    six.width = 4;
    six.height = 3;
    six.noData = 255;
    six.values = {{255, 3, 1, 3, 2, 255, 6, 1, 4, 5, 3, 255}};
    sixCodes = orvo::test::makeRaster(dir.filePath("six.tif"), six);
    RasterLayout four = six;
    four.values = {{200, 1, 255, 128, 1, 2, 200, 255, 2, 2, 128, 1}};
    fourCodes = orvo::test::makeRaster(dir.filePath("four.tif"), four);
    QVERIFY(!sixCodes.isEmpty() && !fourCodes.isEmpty());

    // The editor writes the lists in ascending code order (1, 2, 128, 200).
    orvo::landuse::LandUseCaParameters p;
    p.landUse = fourCodes;
    p.reference = dir.filePath("ref.tif");
    p.neighborSize = 5;
    p.patchGenerate = 0.75;
    p.stepSize = 300;
    p.iterations = 12;
    p.codes = {200, 1, 128, 2};
    p.demand = {10, 20, 30, 40};
    p.neighborWeights = {0.5, 1, 0.25, 2};
    p.dkWeights = {1, 0.001, 1, 0.5};
    p.limits = {{0, 2}, {3, 1}};
    CXml2Document doc;
    QVERIFY(orvo::landuse::buildLandUseCaParameters(doc, p));
    caFile = saved(doc, dir.filePath("ca.xml"));
    QVERIFY(!caFile.isEmpty());
  }

  // The suffix test is case-sensitive and needs a dot before "xml". A trailing dot after ".xml" is
  // still accepted, while a further suffix such as ".bak" is not.
  void fileNameTest_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("a.xml") << "/d/a.xml" << true;
    QTest::newRow("dots in folders") << "/d.v2/run.2020..xml" << true;
    QTest::newRow("trailing dot") << "/d/a.xml." << true;
    QTest::newRow("upper case") << "/d/a.XML" << false;
    QTest::newRow("other suffix") << "/d/a.xml.bak" << false;
    QTest::newRow("bare xml") << "xml" << false;
    QTest::newRow("no dot") << "/d/xml" << false;
    QTest::newRow("only dots") << "..." << false;
    QTest::newRow("empty") << "" << false;
  }
  void fileNameTest() {
    QFETCH(QString, path);
    QFETCH(bool, accepted);
    QCOMPARE(orvo::parameters::hasXmlFileName(path), accepted);
  }

  // ------------------------------------------------------------ code scan

  void codeScan_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QVector<int>>("codes");
    QTest::addColumn<QString>("box");
    QTest::newRow("first-seen order") << sixCodes << QVector<int>{3, 1, 2, 6, 4, 5} << QString();
    // Codes 200 and 128 must come back as 200 and 128, not negative. Byte cells are read as
    // unsigned.
    QTest::newRow("codes past 127 stay positive")
        << fourCodes << QVector<int>{200, 1, 128, 2} << QString();
    RasterLayout bands;
    bands.bands = 2;
    QTest::newRow("two bands") << orvo::test::makeRaster(dir.filePath("bands.tif"), bands)
                               << QVector<int>() << "No single-band data";
    RasterLayout real;
    real.type = GDT_Float32;
    QTest::newRow("not Byte") << orvo::test::makeRaster(dir.filePath("real.tif"), real)
                              << QVector<int>() << "No land use data";
    // A raster that does not open yields no codes and no message, unlike the rows with a message
    // text.
    QTest::newRow("does not open") << dir.filePath("missing.tif") << QVector<int>() << QString();
    QTest::newRow("too large to hold")
        << orvo::test::makeHugeVrt(dir.filePath("huge.vrt"), sixCodes) << QVector<int>()
        << "The raster is too large to be read!";
  }
  void codeScan() {
    QFETCH(QString, path);
    QFETCH(QVector<int>, codes);
    QFETCH(QString, box);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    // The preset code 99 disappears after initLandUseTypes, so the scan replaces the list. The
    // single preset colour shows colours are not touched.
    moskModelParas m;
    m.rasterCodes = {99};
    m.initialFile = path;
    m.typeColors = {Qt::red};
    m.initLandUseTypes();
    QCOMPARE(m.rasterCodes, codes);
    QCOMPARE(m.typeCodes, codes);
    QCOMPARE(m.typeNames.size(), codes.size());
    for (int i = 0; i < codes.size(); ++i)
      QCOMPARE(m.typeNames[i], QStringLiteral("Type %1").arg(codes[i]));
    QCOMPARE(m.typeColors.size(), 1);  // untouched
    // Failing rows that name a message expect exactly one, titled "information" and shown without
    // a parent widget.
    QCOMPARE(p.messages.size(), box.isEmpty() ? 0 : 1);
    if (!box.isEmpty()) {
      QCOMPARE(p.messages[0].title, QString("information"));
      QCOMPARE(p.messages[0].text, box);
      QVERIFY(!p.messages[0].hadParent);
    }
    // The scan appends.
    m.getLandUseCodes(path);
    QCOMPARE(m.rasterCodes.size(), 2 * codes.size());
  }

  // ------------------------------------------------------ land-use CA file

  void landUseCaFile_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("pathsAndNumbers");  // paths and the four numbers read
    QTest::addColumn<int>("listsRead");  // 0 none, 1 demand, 2 + neighbour, 3 + Dk, 4 + limits
    const Edit same = [](QByteArray x) { return x; };
    // Every row reads the same file under a different name or edit. "listsRead" counts how far
    // into the list sections the reader got before it stopped.
    QTest::newRow("complete") << same << "a.xml" << true << 4;
    QTest::newRow("several dots") << same << "run.2020..v1.xml" << true << 4;
    QTest::newRow(".XML") << same << "upper.XML" << false << 0;
    QTest::newRow("no dot") << same << "xml" << false << 0;
    // A code the raster lacks, or one code or demand too few, still lets the paths and numbers be
    // read, but no list is taken.
    QTest::newRow("a code the raster lacks")
        << Edit([](QByteArray x) { return x.replace("<Type>128</Type>", "<Type>7</Type>"); })
        << "lacks.xml" << true << 0;
    QTest::newRow("one code less")
        << Edit([](QByteArray x) { return cut(x, "<Type>128</Type>", "</Type>"); }) << "less.xml"
        << true << 0;
    QTest::newRow("one demand less")
        << Edit([](QByteArray x) { return cut(x, "<Demand>30</Demand>", "</Demand>"); })
        << "demand.xml" << true << 0;
    // Without Dk weights the reader stops after demand and neighbour weights. Without Cost_Data it
    // stops after Dk weights too.
    QTest::newRow("no Dk weights") << Edit([](QByteArray x) {
      return cut(x, "<Dk_Weights>", "</Dk_Weights>");
    }) << "dk.xml" << true << 2;
    QTest::newRow("no Cost_Data")
        << Edit([](QByteArray x) { return cut(x, "<Cost_Data>", "</Cost_Data>"); })
        << "cost.xml" << true << 3;
    QTest::newRow("not XML") << Edit([](QByteArray) { return QByteArray("<CA_Model"); })
                             << "broken.xml" << false << 0;
  }
  void landUseCaFile() {
    QFETCH(Edit, edit);
    QFETCH(QString, name);
    QFETCH(bool, pathsAndNumbers);
    QFETCH(int, listsRead);
    moskModelParas m;
    m.readCAParaFile(write(name, edit(caFile)));
    const moskModelParas fresh;
    // Rows that read nothing are compared against a fresh record, so the four numbers must keep
    // their defaults.
    QCOMPARE(m.initialFile, pathsAndNumbers ? fourCodes : QString());
    QCOMPARE(m.typeCodes, pathsAndNumbers ? (QVector<int>{200, 1, 128, 2}) : QVector<int>());
    QCOMPARE(m.referenceFile, pathsAndNumbers ? dir.filePath("ref.tif") : QString());
    QVERIFY(m.constraintFile.isEmpty() && m.pgFile.isEmpty());
    QCOMPARE(m.neighborhoodSize, pathsAndNumbers ? 5 : fresh.neighborhoodSize);
    QCOMPARE(m.patchGenerate, pathsAndNumbers ? 0.75 : fresh.patchGenerate);
    QCOMPARE(m.stepSize, pathsAndNumbers ? 300 : fresh.stepSize);
    QCOMPARE(m.iterationRounds, pathsAndNumbers ? 12 : fresh.iterationRounds);
    // The lists keep the file's (ascending) order.
    QCOMPARE(m.demand, listsRead > 0 ? (QVector<int>{10, 20, 30, 40}) : QVector<int>());
    QCOMPARE(m.neighborhoodWeights,
             listsRead > 1 ? (QVector<double>{0.5, 1, 0.25, 2}) : QVector<double>());
    QCOMPARE(m.dkWeights, listsRead > 2 ? (QVector<double>{1, 0.001, 1, 0.5}) : QVector<double>());
    // Seed weights come out as one 0.1 per code whenever the Dk weights are read.
    QCOMPARE(m.seedWeights, listsRead > 2 ? QVector<double>(4, 0.1) : QVector<double>());
    QCOMPARE(m.costLimits, listsRead > 3 ? (QVector<QPoint>{{0, 2}, {3, 1}}) : QVector<QPoint>());
    QVERIFY(m.typeColors.isEmpty());
  }

  // When the start raster does not open, the reading stops at once. The path is kept, but codes,
  // the reference and the iteration rounds (10 rather than the file's 12) are not read, and no
  // message appears.
  void startRasterThatDoesNotOpenEndsTheReading() {
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    moskModelParas m;
    QByteArray x = caFile;
    x.replace(fourCodes.toUtf8(), dir.filePath("gone.tif").toUtf8());
    m.readCAParaFile(write("gone.xml", x));
    QCOMPARE(m.initialFile, dir.filePath("gone.tif"));
    QVERIFY(m.typeCodes.isEmpty() && m.rasterCodes.isEmpty());
    QVERIFY(m.referenceFile.isEmpty());
    QCOMPARE(m.iterationRounds, 10);
    QVERIFY(p.messages.isEmpty());
  }

  // ------------------------------------------------- land-use colour scheme

  void landUseScheme() {
    moskModelParas m;
    m.initialFile = sixCodes;
    // initLandUseTypes sets the codes from the raster in first-seen order (3, 1, 2, 6, 4, 5). The
    // scheme is then matched to that order.
    m.initLandUseTypes();
    // Codes 9 (not in the raster) and no entry for 5.
    CXml2Document doc;
    QVERIFY(orvo::landuse::buildLandUseScheme(
        doc, {1, 2, 3, 4, 6, 9}, {"Farm", QStringLiteral("林地"), "Water", "Town", "Bare", "Nine"},
        {QColor(1, 2, 3), QColor(4, 5, 6), QColor(7, 8, 9), QColor(10, 11, 12),
         QColor(13, 14, 15), QColor(16, 17, 18)}));
    const QString path = dir.filePath("scheme.xml");
    QVERIFY(!saved(doc, path).isEmpty());
    m.readSymbolParaFile(path);
    // The raster's order wins over the scheme's. Code 9 is dropped, and code 5 keeps "Type 5" with
    // an invalid colour. Colours come back with alpha 255.
    QCOMPARE(m.typeCodes, (QVector<int>{3, 1, 2, 6, 4, 5}));
    QCOMPARE(m.typeNames,
             (QVector<QString>{"Water", "Farm", QStringLiteral("林地"), "Bare", "Town", "Type 5"}));
    QCOMPARE(colourTexts(m.typeColors), (QStringList{"7,8,9,255", "1,2,3,255", "4,5,6,255",
                                                     "13,14,15,255", "10,11,12,255", "invalid"}));
  }

  // "colours" is the size of typeColors afterwards. For a literal "Default", an upper-case suffix,
  // a missing file or no Color_Scheme it stays 0.
  void landUseSchemeThatReadsNothing_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("colours");  // size of typeColors afterwards
    QTest::newRow("Default") << "Default" << 0;
    QTest::newRow(".XML") << write("s.XML", "<MOSK_Symbol_Parameters><Color_Scheme/>"
                                            "</MOSK_Symbol_Parameters>")
                          << 0;
    QTest::newRow("missing file") << dir.filePath("none.xml") << 0;
    QTest::newRow("no Color_Scheme") << write("s1.xml", "<MOSK_Symbol_Parameters/>") << 0;
    // Entries stop at the first one without its colour.
    QTest::newRow("short entries")
        << write("s2.xml",
                 "<MOSK_Symbol_Parameters><Color_Scheme>"
                 "<Scheme><Code>3</Code><Name>W</Name><Color><r>1</r><g>2</g></Color></Scheme>"
                 "<Scheme><Code>1</Code><Name>F</Name></Scheme>"
                 "</Color_Scheme></MOSK_Symbol_Parameters>")
        << 6;
  }
  void landUseSchemeThatReadsNothing() {
    QFETCH(QString, path);
    QFETCH(int, colours);
    moskModelParas m;
    m.initialFile = sixCodes;
    m.initLandUseTypes();
    m.readSymbolParaFile(path);
    QCOMPARE(m.typeColors.size(), colours);
    QCOMPARE(colourTexts(m.typeColors), QStringList(QVector<QString>(colours, "invalid").toList()));
    QCOMPARE(m.typeNames.value(0), QString("Type 3"));
  }

  // -------------------------------------------------------- density files

  void densityCaFile_data() {
    QTest::addColumn<int>("writer");  // 0 editor, 1 density window
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<int>("valuesRead");
    const Edit same = [](QByteArray x) { return x; };
    QTest::newRow("editor") << 0 << same << 5;
    QTest::newRow("density window") << 1 << same << 5;
    // Cutting from Radius through Iteration_Rounds leaves only neighbourhood size and demand after
    // Pg.
    QTest::newRow("two values after Pg") << 0 << Edit([](QByteArray x) {
      return cut(x, "<Radius>", "</Iteration_Rounds>");
    }) << 2;
  }
  void densityCaFile() {
    QFETCH(int, writer);
    QFETCH(Edit, edit);
    QFETCH(int, valuesRead);
    orvo::parameters::DensityCaParameters p;
    p.original = dir.filePath(QStringLiteral("密度.tif"));
    p.reference = dir.filePath("ref.tif");
    p.state = dir.filePath("state.tif");
    p.border = dir.filePath("border.shp");
    p.neighborhoodSize = 7;
    p.demand = 100000;
    p.radius = 3;
    p.attenuationFactor = 0.02;
    p.iterationRounds = 30;
    CXml2Document doc;
    QVERIFY(orvo::parameters::buildDensityCaParameters(
        doc, p,
        writer == 0 ? orvo::parameters::DensityFileWriter::Editor
                    : orvo::parameters::DensityFileWriter::DensityWindow));
    const QByteArray x = edit(saved(doc, dir.filePath("d.xml")));
    densityModelParas d;
    d.readCAParaFile(write("density.xml", x));
    const densityModelParas fresh;
    QCOMPARE(d.initialFile, p.original);
    QCOMPARE(d.referenceFile, p.reference);
    QCOMPARE(d.stateFile, p.state);
    QCOMPARE(d.borderFile, writer == 0 ? p.border : QString());
    QVERIFY(d.constraintFile.isEmpty() && d.pgFile.isEmpty());
    QCOMPARE(d.neighborhoodSize, 7);
    QCOMPARE(d.demand, 100000.0);
    // Each value after the second is checked against a fresh record when the cut file stops short.
    // The density window's attenuation reads 0.
    QCOMPARE(d.cellRadius, valuesRead > 2 ? 3.0 : fresh.cellRadius);
    QCOMPARE(d.attenuationFactor, valuesRead > 3 ? (writer == 0 ? 0.02 : 0.0) : fresh.attenuationFactor);
    QCOMPARE(d.iterationRounds, valuesRead > 4 ? 30 : fresh.iterationRounds);
    // The centre count is reset to 0 only once all five values are read; a shorter file leaves the
    // fresh default.
    QCOMPARE(d.centerCount, valuesRead > 4 ? 0 : fresh.centerCount);
    QVERIFY(d.urbanCenters.isEmpty());
  }

  void densityCentres() {
    densityModelParas d;
    d.readCAParaFile(write(
        "centres.xml",
        "<CA_Model_Parameters><Density_Data><Original>o.tif</Original></Density_Data>"
        "<Probability_Data><Pg/><A>1</A><B>2</B><C>3</C><D>4</D><E>5</E></Probability_Data>"
        "<Urban_Center><Center><x>10.5</x><y>20</y><v>0.7</v></Center>"
        "<Center><x>1</x></Center></Urban_Center></CA_Model_Parameters>"));
    QCOMPARE(d.centerCount, 2);
    QCOMPARE(d.urbanCenters,
             (QVector<QVector<QString>>{{"10.5", "20", "0.7"}, {"1"}}));
    // The third and fifth values after Pg become the cell radius (3) and the iteration rounds (5),
    // whatever the tags are called.
    QCOMPARE(d.cellRadius, 3.0);
    QCOMPARE(d.iterationRounds, 5);
    // A name that fails the test changes nothing.
    densityModelParas e;
    // The upper-case suffix fails the name test, so nothing is read and the count keeps its
    // default of 5.
    e.readCAParaFile(dir.filePath("centres.XML"));
    QCOMPARE(e.centerCount, 5);
  }

  void densityScheme_data() {
    QTest::addColumn<QByteArray>("zones");  // the Spatial_Scheme element, or empty
    QTest::addColumn<int>("zonePartsRead");
    const QByteArray full =
        "<Spatial_Scheme><SpatialFileName>" + QStringLiteral("区/z.shp").toUtf8() +
        "</SpatialFileName><FieldName>NAME</FieldName><FieldIndex>2</FieldIndex>"
        "<Color_Scheme>"
        "<Scheme><Value>north</Value><Color><r>1</r><g>0</g><b>0</b></Color></Scheme>"
        "<Scheme><Value>" + QStringLiteral("南").toUtf8() + "</Value><Color><r>0</r><g>2</g><b>0</b></Color></Scheme>"
        "<Scheme><Value>east</Value><Color><r>0</r><g>0</g><b>3</b></Color></Scheme>"
        "</Color_Scheme></Spatial_Scheme>";
    QTest::newRow("no zones") << QByteArray() << 0;
    // "zonePartsRead" counts the zone parts read in order: file name, field name, field index,
    // then values and colours together.
    QTest::newRow("three zones") << full << 4;
    // Without FieldIndex, reading stops after the field name: the index stays -1 and no zone
    // values or colours are taken.
    QTest::newRow("no FieldIndex") << cut(full, "<FieldIndex>", "</FieldIndex>") << 2;
    QTest::newRow("no SpatialFileName")
        << cut(full, "<SpatialFileName>", "</SpatialFileName>") << 0;
  }
  void densityScheme() {
    QFETCH(QByteArray, zones);
    QFETCH(int, zonePartsRead);
    const QString path = write(
        "density_scheme.xml",
        "<Density_Symbol_Parameters><Color_Scheme>"
        "<Scheme><Code>0.000000</Code><Color><r>255</r><g>255</g><b>255</b></Color></Scheme>"
        "<Scheme><Code>12.500000</Code><Color><r>10</r><g>20</g><b>30</b></Color></Scheme>"
        "</Color_Scheme>" + zones + "</Density_Symbol_Parameters>");
    densityModelParas d;
    d.readSymbolParaFile(path);
    QCOMPARE(d.schemeValues, (QVector<double>{0, 12.5}));
    QCOMPARE(colourTexts(d.schemeColors), (QStringList{"255,255,255,255", "10,20,30,255"}));
    // The zone file comes back as the text "区/z.shp" exactly as written, not resolved against any
    // folder.
    QCOMPARE(d.zoneFile, zonePartsRead > 0 ? dir.filePath(QStringLiteral("区/z.shp")).mid(dir.path().size() + 1) : QString());
    QCOMPARE(d.zoneFieldName, zonePartsRead > 1 ? QString("NAME") : QString());
    QCOMPARE(d.zoneFieldIndex, zonePartsRead > 2 ? 2 : -1);
    QCOMPARE(d.zoneValues, zonePartsRead > 3 ? (QVector<QString>{"north", QStringLiteral("南"), "east"})
                                             : QVector<QString>());
    QCOMPARE(colourTexts(d.zoneColors),
             zonePartsRead > 3 ? (QStringList{"1,0,0,255", "0,2,0,255", "0,0,3,255"}) : QStringList());

    densityModelParas none;
    // The literal "Default" reads nothing, so neither the scheme nor the zone file is set.
    none.readSymbolParaFile("Default");
    QVERIFY(none.schemeValues.isEmpty() && none.zoneFile.isEmpty());
  }

  // --------------------------------------------------------------- loader

  void loader_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("mosk");
    QTest::newRow("MOSK") << "MOSK" << true;
    QTest::newRow("DensityCA") << "DensityCA" << false;
    // Only the exact text "MOSK" picks the land-use record; lower case or an empty type picks
    // density.
    QTest::newRow("mosk") << "mosk" << false;
    QTest::newRow("empty") << "" << false;
  }
  void loader() {
    QFETCH(QString, type);
    QFETCH(bool, mosk);
    const QString ca = write("loader_ca.xml", caFile);
    const QString scheme = write(
        "loader_scheme.xml",
        "<Density_Symbol_Parameters><Color_Scheme><Scheme><Code>4.5</Code><Color><r>1</r>"
        "<g>2</g><b>3</b></Color></Scheme></Color_Scheme></Density_Symbol_Parameters>");
    // The parent object owns the record and deletes it at the end of the slot. isMosk starts true
    // before any loading.
    QObject parent;
    auto *m = new multiCAModelParas(&parent);
    QVERIFY(m->isMosk);
    // The arguments are the model type, the CA file, the growth-probability file (none here) and
    // the scheme.
    m->loadModelParas(type, ca, QString(), scheme);
    QCOMPARE(m->isMosk, mosk);
    const moskModelParas freshMosk;
    const densityModelParas freshDensity;
    // The chosen record read; the other kept its defaults.
    QCOMPARE(m->moskParas.initialFile, mosk ? fourCodes : QString());
    QCOMPARE(m->moskParas.stepSize, mosk ? 300 : freshMosk.stepSize);
    // The land-use CA file read as a density file has no Density_Data.
    QCOMPARE(m->densityParas.iterationRounds, freshDensity.iterationRounds);
    QCOMPARE(m->densityParas.schemeValues, mosk ? QVector<double>() : QVector<double>{4.5});
  }

  // ------------------------------------------------ growth-probability file

  void pgFile_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<Edit>("edit");
    // partsRead counts how far reading got, in this order: driving files, sample file, learner,
    // tree count, hidden layer, running times.
    QTest::addColumn<int>("partsRead");  // 0 none, 1 driving, 2 + sample, 2 + n learner values
    const Edit same = [](QByteArray x) { return x; };
    QTest::newRow("complete") << "pg.xml" << same << 6;
    QTest::newRow(".XML") << "pg.XML" << same << 0;
    QTest::newRow("not XML") << "pgbad.xml" << Edit([](QByteArray) { return QByteArray("<Pg"); })
                             << 0;
    // Without Driving_Data nothing later is read, even though Sampling and ML are present.
    QTest::newRow("no Driving_Data")
        << "pg1.xml" << Edit([](QByteArray x) { return cut(x, "<Driving_Data>", "</Driving_Data>"); })
        << 0;
    QTest::newRow("no sample file")
        << "pg2.xml" << Edit([](QByteArray x) { return cut(x, "<File>", "</File>"); }) << 1;
    // Cutting Hidden_Layer through Running_Times leaves the learner method and the tree count, so
    // 4.
    QTest::newRow("two learner values") << "pg3.xml" << Edit([](QByteArray x) {
      return cut(x, "<Hidden_Layer>", "</Running_Times>");
    }) << 4;
  }
  void pgFile() {
    QFETCH(QString, name);
    QFETCH(Edit, edit);
    QFETCH(int, partsRead);
    const QByteArray file =
        "<Pg_Model_Parameters><LandUseData>l.tif</LandUseData>"
        "<Driving_Data><Data>" + QStringLiteral("坡度.tif").toUtf8() + "</Data><Data>b.tif</Data>"
        "</Driving_Data><Sampling><Method>1</Method><Rate>0.300000</Rate>"
        "<File>../s_sample.csv</File></Sampling>"
        "<ML><Method>1</Method><RFTrees>60</RFTrees><Hidden_Layer>9</Hidden_Layer>"
        "<Running_Times>7</Running_Times></ML></Pg_Model_Parameters>";
    const QString path = write(name, edit(file));
    moskModelParas m;
    // Both records read the same file and must agree on the fields they share.
    m.readPgParaFile(path);
    densityModelParas d;
    d.readPgParaFile(path);
    const moskModelParas fresh;
    QCOMPARE(m.drivingFiles,
             partsRead > 0 ? (QStringList{QStringLiteral("坡度.tif"), "b.tif"}) : QStringList());
    QCOMPARE(m.sampleFile, partsRead > 1 ? QString("../s_sample.csv") : QString());
    QCOMPARE(m.learner, partsRead > 2 ? 1 : fresh.learner);
    QCOMPARE(m.decisionTrees, partsRead > 3 ? 60 : fresh.decisionTrees);
    QCOMPARE(m.hiddenLayer, partsRead > 4 ? 9 : fresh.hiddenLayer);
    QCOMPARE(m.runningTimes, partsRead > 5 ? 7 : fresh.runningTimes);
    QCOMPARE(d.drivingFiles, m.drivingFiles);
    QCOMPARE(d.sampleFile, m.sampleFile);
    QCOMPARE(d.decisionTrees, m.decisionTrees);
    QCOMPARE(d.runningTimes, m.runningTimes);
  }

  void loaderCallsEveryReader() {
    {
      // Neither a CA file that does not exist nor an unreadable scheme keeps
      // the growth-probability file from being read.
      multiCAModelParas m;
      m.loadModelParas("MOSK", dir.filePath("absent.xml"),
                       write("loader_pg.xml",
                             "<Pg_Model_Parameters><Driving_Data><Data>d.tif</Data>"
                             "</Driving_Data><Sampling><File>s.csv</File></Sampling>"
                             "<ML><a>1</a></ML></Pg_Model_Parameters>"),
                       write("loader_bad_scheme.xml", "<MOSK"));
      QVERIFY(m.moskParas.initialFile.isEmpty());
      QCOMPARE(m.moskParas.drivingFiles, QStringList{"d.tif"});
      // The learner is taken from ML's first child even though it is named "a", so ML values go by
      // position.
      QCOMPARE(m.moskParas.learner, 1);
    }
    // A CA file that reads nothing does not keep the scheme from being read.
    multiCAModelParas m;
    // The scheme file is read even though the CA file does not exist and no growth-probability
    // file is given.
    m.loadModelParas("DensityCA", dir.filePath("absent.xml"), QString(),
                     write("only_scheme.xml",
                           "<Density_Symbol_Parameters><Color_Scheme><Scheme><Code>1</Code>"
                           "<Color><r>1</r><g>2</g><b>3</b></Color></Scheme></Color_Scheme>"
                           "</Density_Symbol_Parameters>"));
    QVERIFY(m.densityParas.initialFile.isEmpty());
    QCOMPARE(m.densityParas.schemeValues, QVector<double>{1});
  }
};

ORVO_TEST_MAIN(TestModelParas)
#include "test_modelparas.moc"
