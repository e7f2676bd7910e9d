// The multi-model project file writer and reader.
#include <QTemporaryDir>

#include "common/xml2document.h"
#include "multimodel/multimodelprojectfile.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::multimodel::ProjectReadStatus;
using orvo::multimodel::ProjectSettings;

// Registers the status enum with Qt's meta-type system, so refusesBrokenFiles_data can carry it in
// a QTest column and refusesBrokenFiles can get it back with QFETCH.
Q_DECLARE_METATYPE(ProjectReadStatus)

namespace {

// Returns the path when both the build and the save succeed, and an empty string when either
// fails, so callers need only check isEmpty. The path goes through toLocal8Bit because the
// document takes a local 8-bit file name, which roundTrips uses with a non-ASCII folder.
QString save(const ProjectSettings &s, const QString &path) {
  CXml2Document doc;
  if (!orvo::multimodel::buildProjectFile(doc, s)) return QString();
  return doc.save(path.toLocal8Bit().constData()) == 0 ? path : QString();
}

// The declaration and the opening root tag; each test appends the counts, the model list and the
// closing root tag.
const QByteArray kHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Multi_Step_CA_Model_Parameters>";
// Rounds 3 and step iterations 4, used where the counts do not matter.
const QByteArray kParas =
    "<Paras><Iteration_Rounds>3</Iteration_Rounds>"
    "<Step_Iteration_Rounds>4</Step_Iteration_Rounds></Paras>";
QByteArray model(const QByteArray &inner) { return "<CA>" + inner + "</CA>"; }
// Four children in the order Type, CA file, Pg file and symbol file, which are read back as the
// row {"MOSK", "a.xml", "b.xml", "Default"}.
const QByteArray kFour =
    "<Type>MOSK</Type><CA_Paras>a.xml</CA_Paras><Pg_Paras>b.xml</Pg_Paras><Symbol>Default</Symbol>";

// Opens the file through the document's path constructor and returns the reader's status, so a
// file that cannot be parsed still reaches readProjectFile and gets a status from it.
ProjectReadStatus read(const QString &path, ProjectSettings *out) {
  CXml2Document doc(path.toLocal8Bit().constData());
  return orvo::multimodel::readProjectFile(doc, out);
}

}  // namespace

class TestProjectFile : public QObject {
  Q_OBJECT

 private slots:
  // Writes the one row and the default counts of a fresh window and compares bytes with the
  // checked-in file, so any change to element order, indentation or defaults fails here and in
  // freshExportMatchesGolden alike.
  void freshWindowMatchesGolden() {
    QTemporaryDir dir;
    ProjectSettings s;
    s.rows << QStringList{"MOSK", "NULL", "NULL", "Default"};
    const QString path = save(s, dir.filePath("p.xml"));
    QVERIFY(!path.isEmpty());
    QCOMPARE(orvo::test::readAll(path),
             orvo::test::readAll(orvo::test::sourceDir() + "/tests/multimodel/data/fresh_project.xml"));
  }

  void roundTrips_data() {
    QTest::addColumn<QVector<QStringList>>("rows");
    QTest::newRow("empty table") << QVector<QStringList>();
    QTest::newRow("five rows, odd texts")
        << QVector<QStringList>{{"MOSK", "/d/ca1.xml", "/d/pg1.xml", "/d/s1.xml"},
                                {"DensityCA", "/d/R&D <x>/ca.xml", "NULL", "Default"},
                                {"Other", "NULL", "/d/pg3.xml", "Default"},
                                {"MOSK", "/d/数据/ca.xml", "/d/pg 4.xml", "/d/符号.xml"},
                                {"DensityCA", "NULL", "NULL", "/d/s5.xml"}};
  }
  void roundTrips() {
    QFETCH(QVector<QStringList>, rows);
    QTemporaryDir dir;
    ProjectSettings s;
    // 9999 and 1 are the largest and smallest counts the window accepts (see
    // importSetsCountsAndRows), so both limits survive a write and a read.
    s.rounds = 9999;
    s.iterations = 1;
    s.rows = rows;
    // The file itself sits under a non-ASCII folder name.
    QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("项目")));
    const QString path = save(s, dir.filePath(QStringLiteral("项目/p.xml")));
    QVERIFY(!path.isEmpty());
    ProjectSettings back;
    // A leftover row shows that reading replaces the rows rather than appending to them.
    back.rows << QStringList{"stale"};
    QCOMPARE(read(path, &back), ProjectReadStatus::Ok);
    QCOMPARE(back.rounds, 9999);
    QCOMPARE(back.iterations, 1);
    QCOMPARE(back.rows, rows);
  }

  void readsCountsAsWritten_data() {
    QTest::addColumn<QByteArray>("paras");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<int>("iterations");
    // The reader does no clamping: a non-number reads as 0 while 150 stays 150, and both cases
    // still give Ok.
    QTest::newRow("text") << QByteArray("<Paras><Iteration_Rounds>abc</Iteration_Rounds>"
                                        "<Step_Iteration_Rounds>150</Step_Iteration_Rounds></Paras>")
                          << 0 << 150;
    // 20000 is kept above the window's range, and "7x" with trailing text reads as 0.
    QTest::newRow("large") << QByteArray("<Paras><Iteration_Rounds>20000</Iteration_Rounds>"
                                         "<Step_Iteration_Rounds>7x</Step_Iteration_Rounds></Paras>")
                           << 20000 << 0;
    // With no Paras element both counts are 0, and the file is still Ok because the model list is
    // present.
    QTest::newRow("missing") << QByteArray() << 0 << 0;
  }
  void readsCountsAsWritten() {
    QFETCH(QByteArray, paras);
    QFETCH(int, rounds);
    QFETCH(int, iterations);
    QTemporaryDir dir;
    const QString path = orvo::test::writeText(
        dir.filePath("p.xml"),
        kHead + paras + "<CA_Paras>" + model(kFour) + "</CA_Paras></Multi_Step_CA_Model_Parameters>");
    ProjectSettings s;
    QCOMPARE(read(path, &s), ProjectReadStatus::Ok);
    QCOMPARE(s.rounds, rounds);
    QCOMPARE(s.iterations, iterations);
    QCOMPARE(s.rows, (QVector<QStringList>{{"MOSK", "a.xml", "b.xml", "Default"}}));
  }

  // Values are taken by position, whatever their names; comments and text
  // between elements are not values.
  void readsValuesByPosition() {
    // The first model uses the names A to D, with a comment before them and a bare "t" between A
    // and B; only the element texts X, y, z and w become the row.
    QTemporaryDir dir;
    const QString path = orvo::test::writeText(
        dir.filePath("p.xml"),
        kHead + kParas + "<CA_Paras><!-- c --><CA><!-- c --><A>X</A>t<B>y</B><C>z</C><D>w</D></CA>"
                         "<CA>" + kFour + "</CA></CA_Paras></Multi_Step_CA_Model_Parameters>");
    ProjectSettings s;
    QCOMPARE(read(path, &s), ProjectReadStatus::Ok);
    QCOMPARE(s.rows, (QVector<QStringList>{{"X", "y", "z", "w"}, {"MOSK", "a.xml", "b.xml", "Default"}}));
  }

  // A different root element, a missing model list, or a model with only three element children
  // (the comment does not count as a fourth) gives Unreadable, even when an earlier model is
  // sound. Six models give TooManyModels, since five is the most the window holds.
  void refusesBrokenFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<ProjectReadStatus>("status");
    const QByteArray tail = "</Multi_Step_CA_Model_Parameters>";
    QTest::newRow("not xml") << QByteArray("MOSK,NULL") << ProjectReadStatus::Unreadable;
    QTest::newRow("land-use CA parameter file")
        << QByteArray("<?xml version=\"1.0\"?><CA_Model_Parameters><Paras><Iteration_Rounds>3"
                      "</Iteration_Rounds></Paras><CA_Paras><CA><Type>MOSK</Type></CA></CA_Paras>"
                      "</CA_Model_Parameters>")
        << ProjectReadStatus::Unreadable;
    QTest::newRow("no model list") << kHead + kParas + tail << ProjectReadStatus::Unreadable;
    QTest::newRow("model with three values")
        << kHead + kParas + "<CA_Paras>" + model(kFour) +
               model("<Type>MOSK</Type><CA_Paras>a</CA_Paras><!-- x --><Pg_Paras>b</Pg_Paras>") +
               "</CA_Paras>" + tail
        << ProjectReadStatus::Unreadable;
    QByteArray six;
    for (int i = 0; i < 6; ++i) six += model(kFour);
    QTest::newRow("six models") << kHead + kParas + "<CA_Paras>" + six + "</CA_Paras>" + tail
                                << ProjectReadStatus::TooManyModels;
  }
  void refusesBrokenFiles() {
    QFETCH(QByteArray, content);
    QFETCH(ProjectReadStatus, status);
    QTemporaryDir dir;
    const QString path = orvo::test::writeText(dir.filePath("p.xml"), content);
    ProjectSettings s;
    // 77 marks the settings as untouched; rows start empty, so the checks below show that a
    // refused file changes neither the counts nor the rows.
    s.rounds = 77;
    QCOMPARE(read(path, &s), status);
    QCOMPARE(s.rounds, 77);
    QVERIFY(s.rows.isEmpty());
  }
};

ORVO_TEST_MAIN(TestProjectFile)
#include "test_multimodelprojectfile.moc"
