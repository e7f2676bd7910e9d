// The step-wise window's inputs: the readers of the two parameter files and
// the checks of the start and reference rasters and of the presence of both
// files, each finding a stamped log line.
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

// Start and reference rasters (5 x 3, codes 1 to 3), both parameter files
// named, no constraint raster; a case changes what it needs before the files
// are written.
struct Setup {
  // Layouts written to start.tif, reference.tif and constraint.tif in the case's folder.
  RasterLayout start, reference, constraint;
  // False leaves start.tif unwritten, so opening it fails with its full path in the log.
  bool writeStart = true;
  // NoConstraint leaves the constraint path empty, Constraint writes the layout, and
  // MissingConstraint names constraint.tif without writing it.
  enum { NoConstraint, Constraint, MissingConstraint } constraintFile = NoConstraint;
  // Names passed to getCAModelFile and getPgModelFile; an empty name skips that call. The files
  // themselves are never written, yet "both rasters fit" passes, so checkInputs only needs the
  // names set.
  QString caFile = QStringLiteral("ca.xml"), pgFile = QStringLiteral("pg.xml");
  // Start holds codes 1, 2, 3 five times over, the reference copies it, and the constraint is
  // fifteen 1s, the same cell count.
  Setup() {
    start.values = {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}};
    reference = start;
    constraint.values = {std::vector<double>(15, 1)};
  }
};
using Change = std::function<void(Setup &)>;

// "E text" for a red line, "W text" for an orange one; the stamp is checked
// and dropped.
QStringList findings(const QTextBrowser *log) {
  // The stamp has the form digits-digits-digits-hh:mm:ss followed by " >> ". The captured text
  // excludes the final full stop and the one optional space after it, so "open failed! /p.tif."
  // yields "open failed! /p.tif".
  static const QRegularExpression line(
      QStringLiteral("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> (.*)\\. ?$"));
  QStringList out;
  for (const auto &l : orvo::test::logLines(log)) {
    const auto m = line.match(l.text);
    // An unstamped line ends the scan and returns only that line with a prefix, so the comparison
    // fails and shows it.
    if (!m.hasMatch()) return {QStringLiteral("unstamped: ") + l.text};
    // The red 0xFF0000 marks an error (E) and the orange 0xFF9C24 a warning (W). Any other colour
    // gives "? ", which no expected list contains.
    const QString kind = l.colour == QColor(0xFF, 0, 0)         ? QStringLiteral("E ")
                         : l.colour == QColor(0xFF, 0x9C, 0x24) ? QStringLiteral("W ")
                                                                : QStringLiteral("? ");
    out << kind + m.captured(1);
  }
  return out;
}

}  // namespace

// Lets std::function rows, and the point vectors of caFile_data, be stored as QTest data columns.
Q_DECLARE_METATYPE(Change)
Q_DECLARE_METATYPE(QVector<QPoint>)

class TestStepWiseInputs : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  // Numbers each case's folder and files. pgFile uses the same number for both its sample CSV and
  // its XML.
  int cases = 0;

 private slots:
  // Each row edits a default Setup. expected lists the log findings in order, and ok is
  // checkInputs' result; a warning alone leaves ok true.
  void checks_data() {
    QTest::addColumn<Change>("change");
    QTest::addColumn<QStringList>("expected");  // "<dir>" stands for the case's folder
    QTest::addColumn<bool>("ok");

    // Replaces the layout's cells with a single band of the given values.
    auto codes = [](RasterLayout &r, std::vector<double> v) { r.values = {v}; };
    const std::vector<double> c123{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    // c123 with the fourth cell set to 4, so the reference gains a fourth code at the same size.
    const std::vector<double> c1234{1, 2, 3, 4, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3};
    // Three codes again, with 4 in place of 3: the count matches c123 but the set differs.
    const std::vector<double> c124{1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4, 1, 2, 4};

    QTest::newRow("both rasters fit") << Change([](Setup &) {}) << QStringList{} << true;
    QTest::newRow("start does not open")
        << Change([](Setup &s) { s.writeStart = false; })
        << QStringList{"E open failed! <dir>/start.tif"} << false;
    // Two faults at once, but only the type error is logged. The type is therefore checked before
    // the band count, and checking stops at the first error.
    QTest::newRow("Int16 with three bands: the type first") << Change([](Setup &s) {
      s.start.type = GDT_Int16;
      s.start.bands = 3;
    }) << QStringList{"E The type of Land Use Data is not GByte!"}
                                                            << false;
    QTest::newRow("start with two bands")
        << Change([](Setup &s) { s.start.bands = 2; })
        << QStringList{"E The nums of Land Use Data band is error!"} << false;
    QTest::newRow("reference not Byte")
        << Change([](Setup &s) { s.reference.type = GDT_Float32; })
        << QStringList{"E The type of Land Use Data Reference is not GByte!"} << false;
    // Equal widths of 100 with heights 201 and 200: one row of difference is enough for the size
    // error.
    QTest::newRow("reference 100 x 200, start 100 x 201") << Change([](Setup &s) {
      s.start.width = s.reference.width = 100;
      s.start.height = 201;
      s.reference.height = 200;
      s.start.values = {std::vector<double>(100 * 201, 1)};
      s.reference.values = {std::vector<double>(100 * 200, 1)};
    }) << QStringList{"E The size of land use datas is inconsistent!"}
                                                          << false;
    // Three codes against four, with both rasters in the default projection, is an error.
    QTest::newRow("{1,2,3} vs {1,2,3,4}, same projection")
        << Change([=](Setup &s) { codes(s.reference, c1234); })
        << QStringList{"E The nums of land use datas type are inconsistent!"} << false;
    // The same mismatch with the reference in EPSG:4326 logs only the projection warning, and
    // checkInputs returns true; no code error is logged.
    QTest::newRow("{1,2,3} vs {1,2,3,4}, other projection: a warning") << Change([=](Setup &s) {
      codes(s.reference, c1234);
      s.reference.projection = QStringLiteral("EPSG:4326");
    }) << QStringList{"W The projection of land use datas is inconsistent!"}
                                                                       << true;
    // Equal counts of three codes but different sets give a separate message from the count
    // mismatch.
    QTest::newRow("{1,2,3} vs {1,2,4}") << Change([=](Setup &s) {
      codes(s.start, c123);
      codes(s.reference, c124);
    }) << QStringList{"E The Types of land use datas are inconsistent!"}
                                        << false;
    // Start has one no-data cell at index 3 and reference has none. Both still give the single
    // code 200, so no-data cells add no code.
    QTest::newRow("no-data 255 and cells of 200 in both") << Change([](Setup &s) {
      s.start.noData = s.reference.noData = 255;
      s.start.values = {std::vector<double>(15, 200)};
      s.start.values[0][3] = 255;
      s.reference.values = {std::vector<double>(15, 200)};
    }) << QStringList{} << true;
    // An unset parameter file of either kind gives the same error line.
    QTest::newRow("no CA parameter file") << Change([](Setup &s) { s.caFile.clear(); })
                                          << QStringList{"E Incomplete parameters!"} << false;
    QTest::newRow("no Pg parameter file") << Change([](Setup &s) { s.pgFile.clear(); })
                                          << QStringList{"E Incomplete parameters!"} << false;
    // The CA file's constraint raster, checked as the single run checks it.
    const auto constrained = [](std::function<void(RasterLayout &)> layout) {
      return Change([layout](Setup &s) {
        s.constraintFile = Setup::Constraint;
        layout(s.constraint);
      });
    };
    QTest::newRow("constraint fits") << constrained([](RasterLayout &) {}) << QStringList{} << true;
    // Named but never written, so the open fails on its full path.
    QTest::newRow("constraint does not exist")
        << Change([](Setup &s) { s.constraintFile = Setup::MissingConstraint; })
        << QStringList{"E open failed! <dir>/constraint.tif"} << false;
    QTest::newRow("constraint not Byte")
        << constrained([](RasterLayout &c) { c.type = GDT_Float32; })
        << QStringList{"E The type of Constrain data is not GByte!"} << false;
    QTest::newRow("constraint with two bands")
        << constrained([](RasterLayout &c) { c.bands = 2; })
        << QStringList{"E The nums of Constrain data band are error!"} << false;
    // Ten cells in two rows against the rasters' fifteen.
    QTest::newRow("constraint of another size")
        << constrained([](RasterLayout &c) {
             c.height = 2;
             c.values = {std::vector<double>(10, 1)};
           })
        << QStringList{"E The size of Constrain data is inconsistent!"} << false;
    QTest::newRow("constraint in another projection: a warning")
        << constrained([](RasterLayout &c) { c.projection = QStringLiteral("EPSG:4326"); })
        << QStringList{"W The projection of Constrain data is inconsistent!"} << true;
    // A reference fault and a missing constraint together log only the reference fault, so the
    // constraint is checked after the rasters.
    QTest::newRow("a raster error comes before the constraint") << Change([](Setup &s) {
      s.reference.type = GDT_Float32;
      s.constraintFile = Setup::MissingConstraint;
    }) << QStringList{"E The type of Land Use Data Reference is not GByte!"}
                                                                  << false;
    // A band fault and a missing CA file together log only the band fault, so the parameter files
    // are checked after the rasters.
    QTest::newRow("a raster error comes before the files") << Change([](Setup &s) {
      s.start.bands = 2;
      s.caFile.clear();
    }) << QStringList{"E The nums of Land Use Data band is error!"}
                                                           << false;
  }
  // Writes the case's rasters into their own numbered folder, picks start and reference, then sets
  // the parameter names and the constraint path. Every finding of checkInputs must reach the log,
  // and none a message box.
  void checks() {
    QFETCH(Change, change);
    QFETCH(QStringList, expected);
    QFETCH(bool, ok);
    Setup setup;
    change(setup);
    const QString sub = dir.filePath(QString::number(++cases));
    QDir().mkpath(sub);
    // Open failures log the full path, so "<dir>" is replaced by the case's real folder.
    expected.replaceInStrings(QStringLiteral("<dir>"), sub);
    const QString start = sub + "/start.tif", reference = sub + "/reference.tif";
    if (setup.writeStart) QVERIFY(!orvo::test::makeRaster(start, setup.start).isEmpty());
    QVERIFY(!orvo::test::makeRaster(reference, setup.reference).isEmpty());
    QString constraint;
    if (setup.constraintFile != Setup::NoConstraint) constraint = sub + "/constraint.tif";
    if (setup.constraintFile == Setup::Constraint)
      QVERIFY(!orvo::test::makeRaster(constraint, setup.constraint).isEmpty());

    orvo::test::StepWiseSession s;
    s.pick(s.ui.pushButtonLandUse, start);
    s.pick(s.ui.pushButtonReference, reference);
    if (!setup.caFile.isEmpty()) s.w.getCAModelFile(setup.caFile);
    if (!setup.pgFile.isEmpty()) s.w.getPgModelFile(setup.pgFile);
    s.w.qstrConstraintFile = constraint;  // as the CA file's reader sets it
    // Drops any boxes the pickers raised, so the last check counts only boxes from checkInputs.
    s.p.messages.clear();
    QCOMPARE(s.w.checkInputs(), ok);
    QCOMPARE(findings(s.ui.textBrowser), expected);
    QVERIFY(s.p.messages.isEmpty());
  }
  // ------------------------------------------------------------ readers

  void caFile_data() {
    QTest::addColumn<QByteArray>("xml");
    // the red line ("<path>": the file's), empty when the read succeeds
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVector<int>>("demand");
    QTest::addColumn<QVector<QPoint>>("restraints");
    QTest::addColumn<QString>("constraint");  // the constraint raster read

    // Assembles a CA file from the codes, the demand, the Cost_Data element and the
    // Probability_Data children; each row varies one of them. The default probability block gives
    // the values checked after a successful read.
    const auto file = [](const QByteArray &codes, const QByteArray &demand,
                         const QByteArray &cost = "<Cost_Data/>",
                         const QByteArray &probability =
                             "<Pg>/d/pg.tif</Pg><Neirhborhood_Size>5</Neirhborhood_Size>"
                             "<Patch_Generate>0.5</Patch_Generate><Step_Size>200</Step_Size>"
                             "<Iteration_Rounds>7</Iteration_Rounds>") {
      // The same four weights fill both the neighbourhood and the Dk lists.
      const QByteArray w =
          "<Weight>0.5</Weight><Weight>0.6</Weight><Weight>0.7</Weight>"
          "<Weight>0.8</Weight>";
      return "<?xml version=\"1.0\"?><CA_Model_Parameters><Land-use_Data/><Probability_Data>" +
             probability + "</Probability_Data><Restriction_Data><Land-use_Code>" + codes +
             "</Land-use_Code><Land-use_Demand>" + demand +
             "</Land-use_Demand><Neighborhood_Weights>" + w +
             "</Neighborhood_Weights><Dk_Weights>" + w + "</Dk_Weights></Restriction_Data>" + cost +
             "</CA_Model_Parameters>";
    };
    const QByteArray c1234 = "<Type>1</Type><Type>2</Type><Type>3</Type><Type>4</Type>";
    const QByteArray d =
        "<Demand>10</Demand><Demand>20</Demand><Demand>30</Demand>"
        "<Demand>40</Demand>";
    // Shared by the count mismatches of types and of demands.
    const QString count =
        "The number of land-uses in the CA parameter file does not match the land-use data "
        "imported in this module!";

    // Codes 1 to 4 match the vCodes that caFile sets, so the demands 10, 20, 30, 40 are read.
    QTest::newRow("editor file") << file(c1234, d) << QString() << QVector<int>{10, 20, 30, 40}
                                 << QVector<QPoint>{} << QString();
    // The demand keeps the file's order (40, 30, 20, 10) while the window holds 1, 2, 3, 4, so the
    // codes are compared as a set, not in order.
    QTest::newRow("4, 3, 2, 1 keeps the file's order")
        << file("<Type>4</Type><Type>3</Type><Type>2</Type><Type>1</Type>",
                "<Demand>40</Demand><Demand>30</Demand><Demand>20</Demand><Demand>10</Demand>")
        << QString() << QVector<int>{40, 30, 20, 10} << QVector<QPoint>{} << QString();
    // A Limit with Original 0 and Limit 2 becomes the restraint point (0, 2).
    QTest::newRow("Limit (0, 2)")
        << file(c1234, d,
                "<Cost_Data><Limit><Original>0</Original><Limit>2</Limit></Limit></Cost_Data>")
        << QString() << QVector<int>{10, 20, 30, 40} << QVector<QPoint>{{0, 2}} << QString();
    // The constraint raster every step applies; an empty or absent element
    // is none, also after a file that named one.
    const auto withLandUseData = [&](const QByteArray &landUseData) {
      // Swaps the empty Land-use_Data element for the given one and leaves the rest of the file as
      // is.
      return file(c1234, d).replace("<Land-use_Data/>", landUseData);
    };
    QTest::newRow("constraint named")
        << withLandUseData("<Land-use_Data><Original>/d/a.tif</Original><Reference>/d/b.tif"
                           "</Reference><Contarin>/d/c.tif</Contarin></Land-use_Data>")
        << QString() << QVector<int>{10, 20, 30, 40} << QVector<QPoint>{} << "/d/c.tif";
    // An empty Contarin element clears the earlier constraint path that caFile sets.
    QTest::newRow("constraint empty")
        << withLandUseData("<Land-use_Data><Original>/d/a.tif</Original><Reference>/d/b.tif"
                           "</Reference><Contarin/></Land-use_Data>")
        << QString() << QVector<int>{10, 20, 30, 40} << QVector<QPoint>{} << QString();
    // Five types against four in the window gives the count message, and no demand is stored.
    QTest::newRow("5 types in the file, 4 in the window")
        << file(c1234 + "<Type>5</Type>", d) << count << QVector<int>{} << QVector<QPoint>{} << QString();
    // Four types as the window has, but 9 in place of 4, gives the content message instead.
    QTest::newRow("1, 2, 3, 9")
        << file("<Type>1</Type><Type>2</Type><Type>3</Type><Type>9</Type>", d)
        << "The content of land-uses in the CA parameter file does not match the land-use data "
           "imported in this module!"
        << QVector<int>{} << QVector<QPoint>{} << QString();
    // Three demands for four types also gives the count message, so demands are counted against
    // the codes too.
    QTest::newRow("3 demands") << file(c1234,
                                       "<Demand>1</Demand><Demand>2</Demand><Demand>3</Demand>")
                               << count << QVector<int>{} << QVector<QPoint>{} << QString();
    // For a file that is not XML, the message names the file's path.
    QTest::newRow("not XML") << QByteArray("no xml here")
                             << "Error reading CA parameter file! The file <path> is not a well-formed XML file!"
                             << QVector<int>{} << QVector<QPoint>{} << QString();
    // A missing Cost_Data fails the read after the demand is stored: vDemand holds 10 to 40
    // although readCAParaFile returns false.
    QTest::newRow("no Cost_Data") << file(c1234, d, "") << "Error reading CA parameter file!"
                                  << QVector<int>{10, 20, 30, 40} << QVector<QPoint>{} << QString();
    QTest::newRow("a Limit with one child")
        << file(c1234, d, "<Cost_Data><Limit><Original>0</Original></Limit></Cost_Data>")
        << "Error reading CA parameter file!" << QVector<int>{10, 20, 30, 40} << QVector<QPoint>{} << QString();
    // Only three values follow Pg (Iteration_Rounds is absent), and the read fails before any
    // demand is stored.
    QTest::newRow("three values after Pg")
        << file(c1234, d, "<Cost_Data/>",
                "<Pg/><Neirhborhood_Size>5</Neirhborhood_Size><Patch_Generate>0.5</Patch_Generate>"
                "<Step_Size>200</Step_Size>")
        << "Error reading CA parameter file!" << QVector<int>{} << QVector<QPoint>{} << QString();
  }
  // Gives the window codes 1 to 4 and an earlier constraint path, then reads the file. On failure
  // only demand and restraints are compared; on success every value the file supplies is checked.
  void caFile() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, line);
    QFETCH(QVector<int>, demand);
    QFETCH(QVector<QPoint>, restraints);
    QFETCH(QString, constraint);
    orvo::test::StepWiseSession s;
    s.w.vCodes = {1, 2, 3, 4};
    // Left from an earlier file; rows that name no constraint must clear it.
    s.w.qstrConstraintFile = QStringLiteral("/an/earlier/file's/constraint.tif");
    const QString path =
        orvo::test::writeText(dir.filePath(QStringLiteral("ca%1.xml").arg(++cases)), xml);
    line.replace("<path>", path);
    s.w.getCAModelFile(path);
    // readCAParaFile returns true exactly for the rows that expect no line.
    QCOMPARE(s.w.readCAParaFile(), line.isEmpty());
    QCOMPARE(findings(s.ui.textBrowser), line.isEmpty() ? QStringList{} : QStringList{"E " + line});
    QCOMPARE(s.w.vDemand, demand);
    QCOMPARE(s.w.vRestraints, restraints);
    if (!line.isEmpty()) return;
    QCOMPARE(s.w.qstrConstraintFile, constraint);
    QCOMPARE(s.w.qstrPgData, QString("/d/pg.tif"));
    QCOMPARE(s.w.nNeighborSize, 5);
    QCOMPARE(s.w.dPatchGenerate, 0.5);
    QCOMPARE(s.w.nStepSize, 200);
    QCOMPARE(s.w.nIterationRounds, 7);
    QCOMPARE(s.w.vNeighborWeights, (QVector<double>{0.5, 0.6, 0.7, 0.8}));
    QCOMPARE(s.w.vDkWeights, (QVector<double>{0.5, 0.6, 0.7, 0.8}));
    // The file holds no seed weights; each of the four types gets 0.1 after a read.
    QCOMPARE(s.w.vSeedWeights, (QVector<double>{0.1, 0.1, 0.1, 0.1}));
  }

  void pgFile_data() {
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QVector<QString>>("driving");
    QTest::addColumn<QVector<int>>("learner");  // method, trees, hidden layer, running times

    // A Pg file with two driving rasters, one with a non-ASCII name, the sample path and the ML
    // block.
    const auto file = [](const QByteArray &sample, const QByteArray &ml) {
      return "<?xml version=\"1.0\"?><Pg_Model_Parameters><LandUseData>/d/lu.tif</LandUseData>"
             "<Driving_Data><Data>/d/å.tif</Data><Data>/d/b.tif</Data></Driving_Data>"
             "<Sampling><Method>1</Method><Rate>0.3</Rate><File>" +
             sample + "</File></Sampling><ML>" + ml + "</ML></Pg_Model_Parameters>";
    };
    const QByteArray ml =
        "<Method>1</Method><RFTrees>50</RFTrees><Hidden_Layer>3</Hidden_Layer>"
        "<Running_Times>2</Running_Times>";
    // The non-ASCII name must come back as the same UTF-8 string.
    const QVector<QString> both{QString::fromUtf8("/d/å.tif"), "/d/b.tif"};
    // Method, trees, hidden layer and running times when the read fails. The last three equal the
    // window's values at construction.
    const QVector<int> defaults{0, 80, 1, 5};
    QTest::newRow("editor file") << file("SAMPLE", ml) << QString() << both
                                 << QVector<int>{1, 50, 3, 2};
    // A missing sample file fails after the driving rasters are read: both names stay, and the
    // learner keeps its defaults.
    QTest::newRow("missing sample file")
        << file("/nowhere/sample.csv", ml) << "Error reading sampling file!" << both << defaults;
    // Running_Times is missing from the ML block.
    QTest::newRow("three ML children")
        << file("SAMPLE", "<Method>1</Method><RFTrees>50</RFTrees><Hidden_Layer>3</Hidden_Layer>")
        << "Error reading Pg parameter file!" << both << defaults;
    // For a file that is not XML, no driving raster is stored and the message names the path.
    QTest::newRow("not XML") << QByteArray("{}")
                             << "Error reading Pg parameter file! The file <path> is not a well-formed XML file!"
                             << QVector<QString>{} << defaults;
    // Settings beyond the editor's range would run for minutes or more.
    QTest::newRow("a million hidden neurons")
        << file("SAMPLE", "<Method>1</Method><RFTrees>50</RFTrees><Hidden_Layer>1000000</Hidden_Layer>"
                          "<Running_Times>2</Running_Times>")
        << "The growth-probability parameter file sets 1000000 hidden-layer neurons; at most 40 "
           "can be used!"
        << both << defaults;
    // A hidden layer of 40 is accepted, but 100 restarts exceed the limit of 99.
    QTest::newRow("100 restarts")
        << file("SAMPLE", "<Method>1</Method><RFTrees>50</RFTrees><Hidden_Layer>40</Hidden_Layer>"
                          "<Running_Times>100</Running_Times>")
        << "The growth-probability parameter file sets 100 training restarts; at most 99 can be "
           "used!"
        << both << defaults;
    // Method 0 uses the forest, so 1001 trees are checked against the limit of 1000.
    QTest::newRow("1001 trees for the forest")
        << file("SAMPLE", "<Method>0</Method><RFTrees>1001</RFTrees><Hidden_Layer>3</Hidden_Layer>"
                          "<Running_Times>2</Running_Times>")
        << "The growth-probability parameter file sets 1001 decision trees; at most 1000 can be "
           "used!"
        << both << defaults;
    // Method 1 ignores the tree count, so a million trees pass alongside the largest allowed
    // values, 40 and 99.
    QTest::newRow("a million trees unused by the network")
        << file("SAMPLE", "<Method>1</Method><RFTrees>1000000</RFTrees><Hidden_Layer>40</Hidden_Layer>"
                          "<Running_Times>99</Running_Times>")
        << QString() << both << QVector<int>{1, 1000000, 40, 99};
  }
  // Writes a sample CSV and puts its path in place of SAMPLE, so those rows name a file that
  // exists, then reads the Pg file.
  void pgFile() {
    QFETCH(QByteArray, xml);
    QFETCH(QString, line);
    QFETCH(QVector<QString>, driving);
    QFETCH(QVector<int>, learner);
    const QString sample =
        orvo::test::writeText(dir.filePath(QStringLiteral("s%1.csv").arg(++cases)), "1,2\n");
    xml.replace("SAMPLE", sample.toUtf8());
    orvo::test::StepWiseSession s;
    const QString path =
        orvo::test::writeText(dir.filePath(QStringLiteral("pg%1.xml").arg(cases)), xml);
    line.replace("<path>", path);
    s.w.getPgModelFile(path);
    QCOMPARE(s.w.readPgParaFile(), line.isEmpty());
    QCOMPARE(findings(s.ui.textBrowser), line.isEmpty() ? QStringList{} : QStringList{"E " + line});
    QCOMPARE(s.w.vDrivingData, driving);
    QCOMPARE((QVector<int>{s.w.nMLMethod, s.w.nRFTrees, s.w.nHiddenLayer, s.w.nRunningTimes}),
             learner);
    // Only a successful read is required to store the sample path.
    if (line.isEmpty()) QCOMPARE(s.w.qstrSampleFile, sample);
  }

  // A CA parameter file of 200 MB is refused for its size, not read: the
  // same content in a file of 64 MiB gives the run its demand. The files
  // are a small editor file padded with a hole of zeros.
  void oversizedCaFile_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    QTest::newRow("64 MiB") << qint64(64) * 1024 * 1024 << true;
    QTest::newRow("200 MB") << qint64(200) * 1000 * 1000 << false;
  }
  void oversizedCaFile() {
    QFETCH(qint64, size);
    QFETCH(bool, read);
    // Two codes, two demands and two weights of each kind, matching the vCodes {1, 2} set below.
    const QByteArray w = "<Weight>0.5</Weight><Weight>0.5</Weight>";
    const QString path = orvo::test::writeText(
        dir.filePath(QStringLiteral("large%1.xml").arg(++cases)),
        "<?xml version=\"1.0\"?><CA_Model_Parameters><Land-use_Data/><Probability_Data>"
        "<Pg>/d/pg.tif</Pg><Neirhborhood_Size>5</Neirhborhood_Size><Patch_Generate>0.5"
        "</Patch_Generate><Step_Size>200</Step_Size><Iteration_Rounds>7</Iteration_Rounds>"
        "</Probability_Data><Restriction_Data><Land-use_Code><Type>1</Type><Type>2</Type>"
        "</Land-use_Code><Land-use_Demand><Demand>10</Demand><Demand>20</Demand>"
        "</Land-use_Demand><Neighborhood_Weights>" + w + "</Neighborhood_Weights><Dk_Weights>" + w +
        "</Dk_Weights></Restriction_Data><Cost_Data/></CA_Model_Parameters>\n");
    QFile file(path);
    // Zeros pad the file after the XML's final newline. 64 MiB is 67,108,864 bytes and is read;
    // 200,000,000 bytes is refused.
    QVERIFY(file.resize(size));
    orvo::test::StepWiseSession s;
    s.w.vCodes = {1, 2};
    s.w.getCAModelFile(path);
    QCOMPARE(s.w.readCAParaFile(), read);
    const QStringList refusal{"E Error reading CA parameter file! The file " + path +
                              " is larger than 64 MB and was not read!"};
    QCOMPARE(findings(s.ui.textBrowser), read ? QStringList{} : refusal);
    // A file refused for its size stores no demand.
    QCOMPARE(s.w.vDemand, (read ? QVector<int>{10, 20} : QVector<int>{}));
  }
};

ORVO_TEST_MAIN(TestStepWiseInputs)
#include "test_stepwiseinputs.moc"
