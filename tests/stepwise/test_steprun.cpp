// One step of a step-wise run: growth probability, optional land expansion,
// land-use CA, the step files and the failures that end a run.

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QWidget>

#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskfixtures.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/runoutputs.h"
#include "stepwise/landusecopy.h"
#include "stepwise/stepresults.h"
#include "stepwise/steprun.h"
#include "stepfixture.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo::stepwise;
using mosktest::readCodes;
using mosktest::writeCodes;
using orvo::test::StepFixture;

namespace {

// A window that records what the step hands back, copying the last
// iteration raster as the window's result slot does.
struct Session {
  // Stands in for the step-wise window; the step disables it while a phase runs, and the tests
  // check that it is enabled again afterwards.
  QWidget window;
  orvo::test::ScriptedPrompt prompt;
  orvo::test::ScopedPrompt guard{&prompt};
  // Each line is prefixed with its ok flag so errors() can pick out the red lines with a regular
  // expression.
  QStringList lines;  // "ok|text" / "error|text"
  QVector<double> fom;
  int caStarted = 0, pgStarted = 0, copies = 0;
  // Starts true and is ANDed on every ok line, so a single ok line that arrives while the window
  // is enabled turns it false for good.
  bool disabledWhileLogging = true;  // worker lines arrive while the phase runs
  // The "copy" failure row sets this to false: caFinished still counts the call but writes no Vy
  // map, so the step finds its result map missing.
  bool copy = true;

  // With index 0 and 2 iterations, caFinished copies iteration raster 2 to Vy_1.tif, as the
  // window's result slot would; both workers get one thread and fixed seeds (42 for the CA, 7 plus
  // the code for the forest), so repeated runs can be compared.
  StepHooks hooks(const StepFixture &f, int index, int iterations = 2) {
    StepHooks h;
    h.window = &window;
    h.log = [this](const QString &text, bool ok) {
      if (ok) disabledWhileLogging = disabledWhileLogging && !window.isEnabled();
      lines << (ok ? QStringLiteral("ok|") : QStringLiteral("error|")) + text;
    };
    h.caFinished = [this, &f, index, iterations] {
      ++copies;
      if (copy)
        orvo::copyLandUseData(orvo::landuse::iterationRasterPath(f.out, iterations),
                              stepMapPath(f.out, index + 1));
    };
    // Keeps only the first series (FoM) and appends it, so after j steps of n iterations fom holds
    // j * n values.
    h.accuracy = [this](QVector<double> values, QVector<double>, QVector<double>) {
      fom += values;
    };
    h.preparePg = [this](calculatePgThread &w) {
      ++pgStarted;
      w.setThreadCount(1);
      w.setForestSeed([](int code) { return 7 + code; });
    };
    h.prepareCa = [this](moskModelThread &w) {
      ++caStarted;
      w.setConsoleOutput(nullptr);
      w.setThreadCount(1);
      w.setRandomSource(std::make_shared<CMoskFastRandom>(42));
    };
    return h;
  }

  QStringList errors() const { return lines.filter(QRegularExpression("^error\\|")); }
};

}  // namespace

class TestStepRun : public QObject {
  Q_OBJECT

 private slots:
  // Step 0 starts from the land-use input itself; a later step k starts from Vy_k in the output
  // directory, the copy the previous step made.
  void stepFileNames() {
    QCOMPARE(pgStepPath("/d", 0), QStringLiteral("/d/Pg_0.tif"));
    QCOMPARE(extractStepPath("/d", 12), QStringLiteral("/d/Extract_12.tif"));
    QCOMPARE(stepStartMap("/in/lu.tif", "/d", 0), QStringLiteral("/in/lu.tif"));
    QCOMPARE(stepStartMap("/in/lu.tif", "/d", 3), QStringLiteral("/d/Vy_3.tif"));
  }

  // Three steps with extraction: each step's copy and scores are done before
  // the next step starts, and the last copy holds the last iteration.
  void threeStepsWithExtraction() {
    // Before step j runs, Vy_j must exist and fom must hold j * n scores, which shows that the
    // previous step's copy and scoring finished inside runStep and before it returned.
    StepFixture f;
    Session s;
    const int rounds = 3, n = 2;
    for (int j = 0; j < rounds; ++j) {
      if (j > 0) QVERIFY(QFileInfo::exists(stepMapPath(f.out, j)));
      QCOMPARE(s.fom.size(), j * n);
      QVERIFY2(runStep(f.step(j, true, n), s.hooks(f, j, n)), qPrintable(s.lines.join('\n')));
      QVERIFY(s.window.isEnabled());
    }
    QVERIFY(s.errors().isEmpty());
    QVERIFY(s.disabledWhileLogging);
    for (int j = 0; j < rounds; ++j) {
      QVERIFY(QFileInfo::exists(f.file(QStringLiteral("Pg_%1.tif").arg(j))));
      QVERIFY(QFileInfo::exists(f.file(QStringLiteral("Extract_%1.tif").arg(j))));
      QVERIFY(QFileInfo::exists(f.file(QStringLiteral("Vy_%1.tif").arg(j + 1))));
    }
    // No Vy_0 is ever written, because step 0 reads the input map directly.
    QVERIFY(!QFileInfo::exists(f.file("Vy_0.tif")));
    QCOMPARE(s.fom.size(), rounds * n);
    QCOMPARE(s.copies, rounds);
    // With n = 2, the last step's result map must match iteration raster 2, the last one that step
    // wrote.
    QCOMPARE(readCodes(f.file("Vy_3.tif")), readCodes(f.file("2.tif")));
  }

  // Without extraction the step learns from its start map: no Extract file.
  void oneStepWithoutExtraction() {
    StepFixture f;
    Session s;
    QVERIFY(runStep(f.step(0, false), s.hooks(f, 0)));
    QVERIFY(!QFileInfo::exists(f.file("Extract_0.tif")));
    QVERIFY(QFileInfo::exists(f.file("Pg_0.tif")));
    QVERIFY(QFileInfo::exists(f.file("Vy_1.tif")));
    QVERIFY(s.errors().isEmpty());
  }

  // A step run again over an earlier run's folder leaves none of that run's
  // side files: their statistics would describe the earlier rasters.
  void rerunLeavesNoEarlierSideFile() {
    // Every output name gets stale .aux.xml, .ovr and .msk side files; after the run, each side
    // file that still exists must have different content.
    StepFixture f;
    Session s;
    const QStringList written{"Pg_0.tif", "Extract_0.tif", "Vy_1.tif", "1.tif", "2.tif",
                              "LanduseResult.tif"};
    for (const QString &name : written)
      for (const char *side : {".aux.xml", ".ovr", ".msk"})
        orvo::test::writeText(f.file(name + side), "describes an earlier raster");
    QVERIFY2(runStep(f.step(0, true), s.hooks(f, 0)), qPrintable(s.lines.join('\n')));
    for (const QString &name : written) {
      QVERIFY2(QFileInfo::exists(f.file(name)), qPrintable(name));
      for (const char *side : {".aux.xml", ".ovr", ".msk"})
        QVERIFY2(orvo::test::readAll(f.file(name + side)) != "describes an earlier raster",
                 qPrintable(name + side));
    }
  }

  // Every failure ends the step with one red line of its own, removes the
  // stale file of the failing phase (with its side files) and starts no
  // later phase.
  void failures_data() {
    // pgStarted and caStarted count the prepare hooks that were called; stale names a file created
    // before the run that must be gone afterwards; box is the one message-box text expected, or
    // empty for none.
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("pgStarted");
    QTest::addColumn<int>("caStarted");
    QTest::addColumn<QString>("stale");
    QTest::addColumn<QString>("box");
    QTest::newRow("driving raster that does not open")
        << "driver" << "The growth probability of step 1 was not written!" << 1 << 0
        << "Pg_0.tif" << "";
    QTest::newRow("learner 2 ends without its finished signal")
        << "learner" << "The growth probability of step 1 was not written!" << 1 << 0
        << "Pg_0.tif" << "";
    // Zero started phases here show that land expansion runs and fails before the
    // growth-probability worker is prepared.
    QTest::newRow("extraction against a map of another size")
        << "mismatch" << "The land expansion of step 1 was not written!" << 0 << 0
        << "Extract_0.tif" << "Mismatch of land-use data!";
    QTest::newRow("land-use CA that fails")
        << "ca" << "The land-use CA of step 1 failed!" << 1 << 1 << "Vy_1.tif" << "";
    QTest::newRow("copy not made")
        << "copy" << "The result map of step 1 was not written: %1/Vy_1.tif" << 1 << 1
        << "Vy_1.tif" << "";
    // Name clashes are refused before any phase starts, so both counts stay 0 and there is no
    // stale file to check.
    QTest::newRow("an input named like a step file")
        << "clash" << "The input %1/Pg_0.tif is a file the step-wise simulation writes into %1; "
                      "choose another output directory!"
        << 0 << 0 << "" << "";
    QTest::newRow("a constraint named like the step's Pg file")
        << "constraint Pg_0.tif"
        << "The input %1/Pg_0.tif is a file the step-wise simulation writes into %1; "
           "choose another output directory!"
        << 0 << 0 << "" << "";
    QTest::newRow("a constraint named like the step's result map")
        << "constraint Vy_1.tif"
        << "The input %1/Vy_1.tif is a file the step-wise simulation writes into %1; "
           "choose another output directory!"
        << 0 << 0 << "" << "";
  }

  void failures() {
    QFETCH(QString, failure);
    QFETCH(QString, line);
    QFETCH(int, pgStarted);
    QFETCH(int, caStarted);
    QFETCH(QString, stale);
    QFETCH(QString, box);
    StepFixture f;
    Session s;
    // Extraction is switched on only for the mismatch row, the one failure that needs it.
    StepRun step = f.step(0, failure == "mismatch");
    if (!stale.isEmpty())
      for (const QString &name : {stale, stale + ".aux.xml"})
        orvo::test::writeText(f.file(name), "left by another run");
    if (failure == "driver") step.pg.drivingData[1] = f.dir.filePath("missing.tif");
    if (failure == "learner") step.pg.learner = 2;
    if (failure == "mismatch")
      step.reference = writeCodes(f.dir.filePath("small.tif"), 5, 5, std::vector<int>(25, 1));
    if (failure == "ca") step.ca.constraintFile = f.dir.filePath("missing.tif");
    if (failure == "copy") s.copy = false;
    if (failure == "clash") {
      QFile::copy(f.reference, f.file("Pg_0.tif"));
      step.reference = f.file("Pg_0.tif");
    }
    QByteArray constraint;
    if (failure.startsWith("constraint ")) {
      // mid(11) drops the "constraint " prefix and leaves the file name; the constraint allows
      // every cell of the kSide square, so only its name can make the step fail, and its bytes are
      // saved to prove that it stays unchanged.
      step.ca.constraintFile = f.file(failure.mid(11));
      orvo::test::RasterLayout allowed;
      allowed.width = allowed.height = orvo::test::kSide;
      allowed.values = {std::vector<double>(size_t(allowed.width * allowed.height), 1.0)};
      orvo::test::makeRaster(step.ca.constraintFile, allowed);
      constraint = orvo::test::readAll(step.ca.constraintFile);
    }

    QVERIFY(!runStep(step, s.hooks(f, 0)));
    QVERIFY(s.window.isEnabled());
    // Expected lines that name files get the output directory substituted for %1.
    if (line.contains("%1")) line = line.arg(f.out);
    // Only the last red line is compared, and it must match the failing phase's own text.
    QCOMPARE(s.errors().last(), QStringLiteral("error|") + line);
    QCOMPARE(s.pgStarted, pgStarted);
    QCOMPARE(s.caStarted, caStarted);
    if (!stale.isEmpty()) {
      QVERIFY(!QFileInfo::exists(f.file(stale)));
      QVERIFY(!QFileInfo::exists(f.file(stale + ".aux.xml")));
    }
    if (failure == "clash") QVERIFY(QFileInfo::exists(step.reference));
    if (!constraint.isEmpty()) QCOMPARE(orvo::test::readAll(step.ca.constraintFile), constraint);
    // When the land-use CA fails, caFinished is never called, so no copy is attempted.
    if (failure == "ca") QCOMPARE(s.copies, 0);
    QStringList boxes;
    for (const auto &m : s.prompt.messages) boxes << m.text;
    QCOMPARE(boxes, box.isEmpty() ? QStringList() : QStringList{box});
  }
};

ORVO_TEST_MAIN(TestStepRun)
#include "test_steprun.moc"
