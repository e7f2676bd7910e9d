// The step-wise project file: what the writer puts where, and what the
// reader makes of names, broken files and missing or odd elements.

#include <QTemporaryDir>

#include "stepwise/stepprojectfile.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo::stepwise;

namespace {

// Builds a complete project whose paths hold non-ASCII folder names and the XML specials &, < and
// >, so the round trip shows the writer escapes them and the reader gives them back unchanged;
// rounds and iterations are both 10.
StepProject sampleProject(const QString &base) {
  StepProject p;
  p.landUse = base + "/土地利用/start.tif";
  p.reference = base + "/R&D <ref>/reference.tif";
  p.outputPath = base + "/out";
  p.pgParaFile = base + "/pg.xml";
  p.caParaFile = base + "/ca.xml";
  p.rounds = 10;
  p.iterations = 10;
  return p;
}

// Wraps the given inner elements in the XML declaration and the Step_CA_Model_Parameters root, so
// each data row lists only the Land-use_Data and Paras parts it cares about.
QByteArray projectText(const QByteArray &paras) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Step_CA_Model_Parameters>" + paras +
         "</Step_CA_Model_Parameters>\n";
}

}  // namespace

class TestStepProjectFile : public QObject {
  Q_OBJECT

 private slots:
  // Beyond the values, the raw text pins the element order: Pg before CA, Original before
  // Reference before Save_Path, and Land-use_Data closed before Paras opens.
  void writeThenRead() {
    QTemporaryDir dir;
    const StepProject p = sampleProject(dir.path());
    QVERIFY(p.complete());
    // The project file's own name is non-ASCII too, so the writer must open it by its Unicode
    // path.
    const QString path = dir.filePath("项目.xml");
    QVERIFY(writeStepProject(path, p));

    const QByteArray text = orvo::test::readAll(path);
    QVERIFY(text.startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>"));
    QVERIFY(text.contains("<Iteration_Rounds>10</Iteration_Rounds>"));
    QVERIFY(text.contains("<Step_Iteration_Rounds>10</Step_Iteration_Rounds>"));
    QVERIFY(text.indexOf("<Pg>") < text.indexOf("<CA>"));
    QVERIFY(text.indexOf("<Original>") < text.indexOf("<Reference>"));
    QVERIFY(text.indexOf("<Reference>") < text.indexOf("<Save_Path>"));
    QVERIFY(text.indexOf("</Land-use_Data>") < text.indexOf("<Paras>"));

    StepProject back;
    QCOMPARE(readStepProject(path, &back), StepProjectRead::Read);
    QCOMPARE(back.landUse, p.landUse);
    QCOMPARE(back.reference, p.reference);
    QCOMPARE(back.outputPath, p.outputPath);
    QCOMPARE(back.pgParaFile, p.pgParaFile);
    QCOMPARE(back.caParaFile, p.caParaFile);
    QCOMPARE(back.rounds, 10);
    QCOMPARE(back.iterations, 10);
  }

  // Clearing the Pg path alone is enough to make the project incomplete; the two write calls use a
  // complete project, so their failure comes from the path alone.
  void incompleteAndUnwritable() {
    QTemporaryDir dir;
    StepProject p = sampleProject(dir.path());
    p.pgParaFile.clear();
    QVERIFY(!p.complete());
    QVERIFY(!writeStepProject(QString(), sampleProject(dir.path())));  // cancelled dialog
    // The folder "none" is never created, so the write must fail without leaving a partial file
    // behind.
    QVERIFY(!writeStepProject(dir.filePath("none/p.xml"), sampleProject(dir.path())));
    QVERIFY(!QFileInfo::exists(dir.filePath("none/p.xml")));
  }

  // Rows whose result is not Read give empty paths and zero counts, because read() returns right
  // after checking that the refused read left the project untouched.
  void read_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("paths");  // Original, Reference, Save_Path, Pg, CA
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("iterations");
    const int read = int(StepProjectRead::Read), name = int(StepProjectRead::InvalidName),
              bad = int(StepProjectRead::Unreadable);
    const QByteArray full = projectText(
        "<Land-use_Data><Original>a.tif</Original><Reference>b.tif</Reference>"
        "<Save_Path>out</Save_Path></Land-use_Data><Paras><Pg>pg.xml</Pg><CA>ca.xml</CA>"
        "<Iteration_Rounds>3</Iteration_Rounds><Step_Iteration_Rounds>5</Step_Iteration_Rounds>"
        "</Paras>");
    const QStringList all{"a.tif", "b.tif", "out", "pg.xml", "ca.xml"};
    // The name is judged by its ending: only a lower-case ".xml" suffix is accepted, while a dot
    // inside a folder name (the "v1.2" row) does not matter.
    QTest::newRow("upper-case extension") << "p.XML" << full << name << QStringList() << 0 << 0;
    QTest::newRow("backup name") << "p.xml.bak" << full << name << QStringList() << 0 << 0;
    QTest::newRow("no extension") << "project" << full << name << QStringList() << 0 << 0;
    QTest::newRow("dotted folder") << "v1.2/p.xml" << full << read << all << 3 << 5;
    // Unreadable covers both XML that is not well-formed and well-formed files whose root element
    // is not the step-wise one.
    QTest::newRow("not well-formed") << "p.xml" << QByteArray("<Step_CA_Model_Parameters><Paras>")
                                     << bad << QStringList() << 0 << 0;
    // Project files of other kinds would read as empty step-wise projects.
    QTest::newRow("CA parameter file")
        << "ca.xml"
        << QByteArray("<CA_Model_Parameters><Land-use_Data><Original>a.tif</Original>"
                      "</Land-use_Data></CA_Model_Parameters>")
        << bad << QStringList() << 0 << 0;
    QTest::newRow("density project file")
        << "density.xml"
        << QByteArray("<Density_CA_Model_Parameters><Density_Data><Original>d.tif</Original>"
                      "</Density_Data></Density_CA_Model_Parameters>")
        << bad << QStringList() << 0 << 0;
    // No upper bound is applied to a count, so 20000 comes back as written; a non-numeric count
    // reads as 0, and the absent path elements read as empty strings.
    QTest::newRow("large and non-numeric counts")
        << "p.xml"
        << projectText("<Paras><Iteration_Rounds>20000</Iteration_Rounds>"
                       "<Step_Iteration_Rounds>abc</Step_Iteration_Rounds></Paras>")
        << read << QStringList{"", "", "", "", ""} << 20000 << 0;
    // Elements are found by name in any order, unknown ones like Extra are skipped, and only the
    // first Paras block counts, so second.xml never replaces ca.xml.
    QTest::newRow("any order, other elements, first of two")
        << "p.xml"
        << projectText("<Paras><Step_Iteration_Rounds>5</Step_Iteration_Rounds><CA>ca.xml</CA>"
                       "<Extra>x</Extra><Pg>pg.xml</Pg><Iteration_Rounds>3</Iteration_Rounds>"
                       "</Paras><Land-use_Data><Save_Path>out</Save_Path><Reference>b.tif"
                       "</Reference><Original>a.tif</Original></Land-use_Data>"
                       "<Paras><CA>second.xml</CA></Paras>")
        << read << all << 3 << 5;
  }

  // landUse is set to "kept" before reading so a refused read can be shown to leave the project as
  // it was.
  void read() {
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, result);
    QFETCH(QStringList, paths);
    QFETCH(int, rounds);
    QFETCH(int, iterations);
    QTemporaryDir dir;
    // Creates the parent folder first; the "dotted folder" row needs the v1.2 directory to exist
    // before its file is written.
    QDir(dir.path()).mkpath(QFileInfo(dir.filePath(name)).path());
    const QString path = orvo::test::writeText(dir.filePath(name), content);
    StepProject p;
    p.landUse = "kept";
    QCOMPARE(int(readStepProject(path, &p)), result);
    if (result != int(StepProjectRead::Read)) {
      QCOMPARE(p.landUse, QStringLiteral("kept"));
      return;
    }
    QCOMPARE((QStringList{p.landUse, p.reference, p.outputPath, p.pgParaFile, p.caParaFile}),
             paths);
    QCOMPARE(p.rounds, rounds);
    QCOMPARE(p.iterations, iterations);
  }

  // A file that does not exist but has a valid name is Unreadable, not InvalidName.
  void missingFileIsUnreadable() {
    QTemporaryDir dir;
    StepProject p;
    QCOMPARE(readStepProject(dir.filePath("none.xml"), &p), StepProjectRead::Unreadable);
  }
};

ORVO_TEST_MAIN(TestStepProjectFile)
#include "test_stepprojectfile.moc"
