// The positional reader of the land-use CA parameter file: what a written file
// gives back, and what short, renamed and malformed files give without a
// crash.
#include <QTemporaryDir>

#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::landuse::LandUseCaParameters;
using orvo::landuse::LandUseCaReading;
using orvo::landuse::ListPresence;
using orvo::landuse::readLandUseCaParameters;

namespace {

// A complete file as the writers lay it out, with codes in first-seen order
// and the lists in ascending code order.
const QByteArray kFile =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<CA_Model_Parameters>\n"
    "  <Land-use_Data>\n"
    "    <Original>/d/start.tif</Original>\n"
    "    <Reference>/d/ref.tif</Reference>\n"
    "    <Contarin></Contarin>\n"
    "  </Land-use_Data>\n"
    "  <Probability_Data>\n"
    "    <Pg>/d/pg.tif</Pg>\n"
    "    <Neirhborhood_Size>5</Neirhborhood_Size>\n"
    "    <Patch_Generate>0.750000</Patch_Generate>\n"
    "    <Step_Size>300</Step_Size>\n"
    "    <Iteration_Rounds>12</Iteration_Rounds>\n"
    "  </Probability_Data>\n"
    "  <Restriction_Data>\n"
    "    <Land-use_Code>\n"
    "      <Type>200</Type>\n"
    "      <Type>1</Type>\n"
    "      <Type>2</Type>\n"
    "    </Land-use_Code>\n"
    "    <Land-use_Demand>\n"
    "      <Demand>0</Demand>\n"
    "      <Demand>250</Demand>\n"
    "      <Demand>1200</Demand>\n"
    "    </Land-use_Demand>\n"
    "    <Neighborhood_Weights>\n"
    "      <Weight>0.250000</Weight>\n"
    "      <Weight>1.000000</Weight>\n"
    "      <Weight>0.500000</Weight>\n"
    "    </Neighborhood_Weights>\n"
    "    <Dk_Weights>\n"
    "      <Weight>1.000000</Weight>\n"
    "      <Weight>0.001000</Weight>\n"
    "      <Weight>1.000000</Weight>\n"
    "    </Dk_Weights>\n"
    "  </Restriction_Data>\n"
    "  <Cost_Data>\n"
    "    <Limit><Original>0</Original><Limit>2</Limit></Limit>\n"
    "    <Limit><Original>1</Original><Limit>0</Limit></Limit>\n"
    "  </Cost_Data>\n"
    "</CA_Model_Parameters>\n";

using Edit = std::function<QByteArray(QByteArray)>;

// Replaces the text between from (inclusive) and to (inclusive) with by.
QByteArray cut(QByteArray x, const char *from, const char *to, const char *by = "") {
  const int a = x.indexOf(from);
  // The search for to starts at a, so a closing tag earlier in the file cannot be taken, and
  // adding its length puts b just past it; cut(x, "<Pg>", "</Pg>") removes <Pg>/d/pg.tif</Pg> but
  // leaves that line's indentation and newline.
  const int b = x.indexOf(to, a) + int(qstrlen(to));
  return x.replace(a, b - a, by);
}

// What partialFiles expects of a reading: whether each of the four paths was found, and runValues,
// how many of the four values after Pg were read, from 0 to 4.
struct Presence {
  bool landUse, reference, constraint, pg;
  int runValues;
};

}  // namespace

// QFETCH can carry these types through the data table only once they are registered.
Q_DECLARE_METATYPE(Edit)
Q_DECLARE_METATYPE(Presence)
Q_DECLARE_METATYPE(ListPresence)

namespace orvo::landuse {
// QCOMPARE needs equality on ListPresence; defining it in that type's namespace lets
// argument-dependent lookup find it, and it compares both whether the list was found and how many
// entries were counted.
bool operator==(const ListPresence &a, const ListPresence &b) {
  return a.present == b.present && a.counted == b.counted;
}
}  // namespace orvo::landuse

class TestCaParameterReader : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // Every call overwrites the same read.xml and parses it afresh, so an earlier row's file never
  // reaches a later call.
  LandUseCaReading read(const QByteArray &xml) {
    const QString path = orvo::test::writeText(dir.filePath("read.xml"), xml);
    CXml2Document doc(path.toLocal8Bit().constData());
    return readLandUseCaParameters(doc);
  }

 private slots:
  void initTestCase() { QVERIFY(dir.isValid()); }

  void writtenFileReadsBack() {
    // A non-ASCII path and a comma-decimal locale must not change anything.
    orvo::test::CommaDecimalLocale comma;
    LandUseCaParameters p;
    // The folder part is non-ASCII, to check that the path survives writing and reading unchanged.
    p.landUse = dir.filePath(QStringLiteral("土地/start.tif"));
    p.reference = dir.filePath("ref.tif");
    p.pg = dir.filePath("pg.tif");
    p.neighborSize = 7;
    p.patchGenerate = 0.35;
    p.stepSize = 123;
    p.iterations = 40;
    // The codes are not sorted, so the reader must give back the file order.
    p.codes = {3, 1, 255, 128};
    p.demand = {10, 0, 30, 40};
    p.neighborWeights = {0.5, 1, 0.25, 2};
    p.dkWeights = {0.1, 0.2, 0.3, 0.4};
    p.limits = {{0, 3}, {2, 1}};
    CXml2Document out;
    // Building reports success as true and saving reports it as 0.
    QVERIFY(orvo::landuse::buildLandUseCaParameters(out, p));
    const QString path = dir.filePath("written.xml");
    QCOMPARE(out.save(path.toLocal8Bit().constData()), 0);

    CXml2Document doc(path.toLocal8Bit().constData());
    const LandUseCaReading r = readLandUseCaParameters(doc);
    // hasConstraint is true even though the constraint path is empty: the element is written and
    // found, and only its text is empty.
    QVERIFY(r.hasLandUse && r.hasReference && r.hasConstraint && r.hasPg);
    QCOMPARE(r.runValuesRead, 4);
    QCOMPARE(r.values.landUse, p.landUse);
    QCOMPARE(r.values.reference, p.reference);
    QVERIFY(r.values.constraint.isEmpty());
    QCOMPARE(r.values.pg, p.pg);
    QCOMPARE(r.values.neighborSize, 7);
    QCOMPARE(r.values.patchGenerate, 0.35);
    QCOMPARE(r.values.stepSize, 123);
    QCOMPARE(r.values.iterations, 40);
    QCOMPARE(r.values.codes, p.codes);
    QCOMPARE(r.values.demand, p.demand);
    QCOMPARE(r.values.neighborWeights, p.neighborWeights);
    QCOMPARE(r.values.dkWeights, p.dkWeights);
    QCOMPARE(r.values.limits, p.limits);
    // Each of the four lists is found with four entries, one per code, and the limits with the two
    // pairs that were written.
    for (const ListPresence &l : {r.codes, r.demand, r.neighborWeights, r.dkWeights})
      QCOMPARE(l, (ListPresence{true, 4}));
    QCOMPARE(r.limits, (ListPresence{true, 2}));
  }

  // Which elements a file has and how far the reader got. Lists not present
  // keep the reader's defaults (empty).
  void partialFiles_data() {
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<Presence>("presence");
    QTest::addColumn<ListPresence>("codes");
    QTest::addColumn<QVector<int>>("codeValues");
    QTest::addColumn<ListPresence>("dk");
    QTest::addColumn<QVector<QPoint>>("limits");

    // three is a list found with three entries and absent is a list not found at all, the two
    // shapes most rows expect.
    const ListPresence three{true, 3}, absent{false, 0};
    const QVector<int> codes{200, 1, 2};
    const QVector<QPoint> limits{{0, 2}, {1, 0}};
    QTest::newRow("complete") << Edit([](QByteArray x) { return x; })
                              << Presence{true, true, true, true, 4} << three << codes << three
                              << limits;
    // A parse failure leaves everything unfound and every value at its default.
    QTest::newRow("not XML") << Edit([](QByteArray) { return QByteArray("not <xml"); })
                             << Presence{false, false, false, false, 0} << absent
                             << QVector<int>() << absent << QVector<QPoint>();
    QTest::newRow("empty file") << Edit([](QByteArray) { return QByteArray(); })
                                << Presence{false, false, false, false, 0} << absent
                                << QVector<int>() << absent << QVector<QPoint>();
    // The replaced text sits in both the opening and the closing tag, so the file stays
    // well-formed but has another root, and nothing is read, not even Cost_Data.
    QTest::newRow("another root") << Edit([](QByteArray x) {
      return x.replace("CA_Model_Parameters>", "Pg_Model_Parameters>");
    }) << Presence{false, false, false, false, 0} << absent << QVector<int>() << absent
                                  << QVector<QPoint>();
    // Without Land-use_Data the other sections are still read, so each section is looked up on its
    // own.
    QTest::newRow("no Land-use_Data")
        << Edit([](QByteArray x) { return cut(x, "<Land-use_Data>", "</Land-use_Data>"); })
        << Presence{false, false, false, true, 4} << three << codes << three << limits;
    // With Pg gone no run value is read although all four elements remain, since they are counted
    // from Pg's position.
    QTest::newRow("no Pg") << Edit([](QByteArray x) { return cut(x, "<Pg>", "</Pg>"); })
                           << Presence{true, true, true, false, 0} << three << codes << three
                           << limits;
    // Cutting from Step_Size through Iteration_Rounds leaves two values after Pg, hence runValues
    // 2.
    QTest::newRow("two values after Pg") << Edit([](QByteArray x) {
      return cut(x, "<Step_Size>", "</Iteration_Rounds>");
    }) << Presence{true, true, true, true, 2} << three << codes << three << limits;
    // Codes and Dk weights are absent along with Restriction_Data, but Cost_Data outside it still
    // gives both limits.
    QTest::newRow("no Restriction_Data") << Edit([](QByteArray x) {
      return cut(x, "<Restriction_Data>", "</Restriction_Data>");
    }) << Presence{true, true, true, true, 4} << absent << QVector<int>() << absent << limits;
    // An empty element is found with a count of 0, which the reading keeps apart from an absent
    // one.
    QTest::newRow("empty lists") << Edit([](QByteArray x) {
      return cut(cut(x, "<Land-use_Code>", "</Land-use_Code>", "<Land-use_Code/>"), "<Dk_Weights>",
                 "</Dk_Weights>", "<Dk_Weights></Dk_Weights>");
    }) << Presence{true, true, true, true, 4} << ListPresence{true, 0} << QVector<int>()
                                 << ListPresence{true, 0} << limits;
    // Counted by name, then the first children whatever their names.
    QTest::newRow("a foreign child among the codes") << Edit([](QByteArray x) {
      // Two Type children remain, so the count is 2, and the first two children are taken whatever
      // their names: 200 and the foreign 7.
      return x.replace("<Type>1</Type>", "<Other>7</Other>");
    }) << Presence{true, true, true, true, 4} << ListPresence{true, 2} << QVector<int>{200, 7}
                                                     << three << limits;
    QTest::newRow("text that is no number") << Edit([](QByteArray x) {
      // Both "one" and 2.5 come back as 0, so text that is not a whole number gives 0 rather than
      // a partial value.
      return x.replace("<Type>1</Type>", "<Type>one</Type>").replace("<Type>2<", "<Type>2.5<");
    }) << Presence{true, true, true, true, 4} << three << QVector<int>{200, 0, 0} << three
                                            << limits;
    QTest::newRow("no Cost_Data")
        << Edit([](QByteArray x) { return cut(x, "<Cost_Data>", "</Cost_Data>"); })
        << Presence{true, true, true, true, 4} << three << codes << three << QVector<QPoint>();
    // The second entry loses its column and a complete third entry is appended; reading stops at
    // the second, so only (0, 2) comes back and the appended (2, 1) is never reached.
    QTest::newRow("a limit without its column stops the limits") << Edit([](QByteArray x) {
      return x.replace("<Original>1</Original><Limit>0</Limit>", "<Original>1</Original>")
          .replace("</Cost_Data>", "<Limit><Original>2</Original><Limit>1</Limit></Limit>"
                                   "</Cost_Data>");
    }) << Presence{true, true, true, true, 4} << three << codes << three
                                                         << QVector<QPoint>{{0, 2}};
  }
  void partialFiles() {
    QFETCH(Edit, edit);
    QFETCH(Presence, presence);
    QFETCH(ListPresence, codes);
    QFETCH(QVector<int>, codeValues);
    QFETCH(ListPresence, dk);
    QFETCH(QVector<QPoint>, limits);

    const LandUseCaReading r = read(edit(kFile));
    QCOMPARE(r.hasLandUse, presence.landUse);
    QCOMPARE(r.hasReference, presence.reference);
    QCOMPARE(r.hasConstraint, presence.constraint);
    QCOMPARE(r.hasPg, presence.pg);
    QCOMPARE(r.runValuesRead, presence.runValues);
    QCOMPARE(r.codes, codes);
    QCOMPARE(r.values.codes, codeValues);
    QCOMPARE(r.dkWeights, dk);
    // The list of values has exactly as many entries as were counted.
    QCOMPARE(r.values.dkWeights.size(), dk.counted);
    QCOMPARE(r.values.limits, limits);

    // Values not reached keep the defaults; those reached are the file's.
    const LandUseCaParameters defaults;
    QCOMPARE(r.values.landUse, presence.landUse ? QString("/d/start.tif") : QString());
    QCOMPARE(r.values.pg, presence.pg ? QString("/d/pg.tif") : QString());
    // The k-th value after Pg comes from the file only when n is at least k; for "two values after
    // Pg" n is 2, so 5 and 0.75 come from the file while stepSize and iterations keep their
    // defaults.
    const int n = presence.runValues;
    QCOMPARE(r.values.neighborSize, n > 0 ? 5 : defaults.neighborSize);
    QCOMPARE(r.values.patchGenerate, n > 1 ? 0.75 : defaults.patchGenerate);
    QCOMPARE(r.values.stepSize, n > 2 ? 300 : defaults.stepSize);
    QCOMPARE(r.values.iterations, n > 3 ? 12 : defaults.iterations);
  }

  void runValuesAreTakenByPosition() {
    QByteArray x = kFile;
    // Each replace hits both the opening and the closing tag, so two of the four elements are
    // renamed and the file stays well-formed.
    x.replace("Neirhborhood_Size>", "A>").replace("Patch_Generate>", "B>");
    const LandUseCaReading r = read(x);
    // All four values still arrive in the right fields, so the values after Pg are matched by
    // position, not by name.
    QCOMPARE(r.runValuesRead, 4);
    QCOMPARE(r.values.neighborSize, 5);
    QCOMPARE(r.values.patchGenerate, 0.75);
  }

  void listsAbsentFromTheFileKeepTheCallersValues() {
    const QString path =
        orvo::test::writeText(dir.filePath("short.xml"), cut(kFile, "<Dk_Weights>", "</Dk_Weights>"));
    CXml2Document doc(path.toLocal8Bit().constData());
    LandUseCaParameters before;
    // Dk_Weights is absent from the file, so 9, 9 stays, while the file's Iteration_Rounds
    // replaces the passed 77.
    before.dkWeights = {9, 9};
    before.iterations = 77;
    const LandUseCaReading r = readLandUseCaParameters(doc, before);
    QCOMPARE(r.values.dkWeights, (QVector<double>{9, 9}));
    QCOMPARE(r.values.iterations, 12);
    // Demand is present in the file, so it comes from the file as usual.
    QCOMPARE(r.values.demand, (QVector<int>{0, 250, 1200}));
  }
};

ORVO_TEST_MAIN(TestCaParameterReader)
#include "test_caparameterreader.moc"
