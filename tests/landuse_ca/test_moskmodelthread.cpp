// The land-use CA worker thread: signals, log lines, outputs and failing
// inputs.

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cstring>
#include <functional>

#include <fcntl.h>
#include <unistd.h>

#include "common/console.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"
#include "moskfixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace mosktest;
using IntList = QVector<int>;

namespace {

// Drives a moskModelThread through complete runs on small generated rasters and checks the signals
// it emits, the rasters it writes and how it ends on bad input. A Recorder hooks direct-connected
// lambdas onto the four signals, so every emission is logged in order on the worker thread,
// alongside QSignalSpy counts. configure sets a seeded random source, a three-code scheme and the
// shared input paths before each start, and runToEnd starts the thread and waits with a time
// limit. The inputs made in initTestCase are only read by the slots, and each slot writes into its
// own temporary directory. The grid is 7 by 5, so 35 cells.
constexpr int kW = 7, kH = 5, kCells = kW * kH;

// One run of the worker with every signal recorded in emission order.
struct Recorder {
  // One tag per signal in emission order, so a test can compare the whole sequence, e.g. "log",
  // "log", "log", "log", "process <dir>/1.tif 1", …, "finished", "accuracy".
  QStringList events;
  QStringList logs;
  // Runs parallel to logs: the ok argument of each sig_log, where false marks the failure line.
  QVector<bool> flags;
  // Only the last accuracy emission is kept, because each one overwrites these, so empty vectors
  // mean the run emitted empty series.
  QVector<double> fom, pa, ua;

  // Qt::DirectConnection runs each lambda on the emitting worker thread at the moment of emission,
  // so the order is exact; the test thread reads these members only after wait() has returned.
  void attach(moskModelThread &t) {
    QObject::connect(&t, &moskModelThread::sig_log, &t, [this](QString text, bool ok) {
      events << QStringLiteral("log");
      logs << text;
      flags << ok;
    }, Qt::DirectConnection);
    // The path and index go into the tag, so a test can check the exact path text the worker
    // reports, including a doubled slash.
    QObject::connect(&t, &moskModelThread::sig_process, &t, [this](QString path, int i) {
      events << QStringLiteral("process %1 %2").arg(path).arg(i);
    }, Qt::DirectConnection);
    QObject::connect(&t, &moskModelThread::sig_finished, &t,
                     [this] { events << QStringLiteral("finished"); }, Qt::DirectConnection);
    QObject::connect(&t, &moskModelThread::sig_accurary, &t,
                     [this](QVector<double> f, QVector<double> p, QVector<double> u) {
                       events << QStringLiteral("accuracy");
                       fom = f;
                       pa = p;
                       ua = u;
                     },
                     Qt::DirectConnection);
  }
};

// Everything written to the process's standard output while `body` runs.
QByteArray captureStandardOutput(const std::function<void()> &body) {
  // Redirects file descriptor 1 rather than the C++ stream, so text from any thread or from
  // printf-style calls during body is captured too.
  QTemporaryDir dir;
  const QByteArray path = dir.filePath("stdout.txt").toLocal8Bit();
  // Flushes before the switch so output already buffered goes to the real stdout and not into the
  // file.
  std::fflush(stdout);
  // Keeps a duplicate of the real stdout so it can be restored afterwards.
  const int saved = dup(1);
  const int fd = open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  dup2(fd, 1);
  // After dup2, fd 1 refers to the file, so the original descriptor is no longer needed.
  close(fd);
  body();
  // Flushes again before restoring, otherwise text body left in the stdio buffer would reach the
  // real stdout instead of the file.
  std::fflush(stdout);
  dup2(saved, 1);
  close(saved);
  QFile f(QString::fromLocal8Bit(path));
  f.open(QIODevice::ReadOnly);
  return f.readAll();
}

// Compares raw bytes, so the two series match only when every double is bit-identical, which is
// stricter than a tolerance-based comparison.
bool sameBits(const QVector<double> &a, const QVector<double> &b) {
  return a.size() == b.size() &&
         std::memcmp(a.constData(), b.constData(), size_t(a.size()) * sizeof(double)) == 0;
}

}  // namespace

class TestMoskModelThread : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Input paths written once by makeInputs and shared by every slot; most slots pass their own
  // output directory instead of outDir.
  QString start, reference, pg, outDir;

  // start: code 1 with a few 2 and 3; reference: more 2 and 3.
  void makeInputs() {
    // Later assignments win. For example, cell 0 is 2 in both rasters, cell 5 is 3 in both, cell 9
    // goes from 1 to 2, and cell 21 ends as 3 in reference because i % 4 == 1 is checked after i %
    // 3 == 0.
    std::vector<int> s(kCells, 1), r(kCells, 1);
    for (int i = 0; i < kCells; ++i) {
      if (i % 11 == 0) s[size_t(i)] = 2;
      if (i % 13 == 5) s[size_t(i)] = 3;
      r[size_t(i)] = s[size_t(i)];
      if (i % 3 == 0) r[size_t(i)] = 2;
      if (i % 4 == 1) r[size_t(i)] = 3;
    }
    start = writeCodes(dir.filePath("start.tif"), kW, kH, s);
    reference = writeCodes(dir.filePath("reference.tif"), kW, kH, r);
    // Three bands, matching the three types, with 0.95 in every cell; the console test counts one
    // "0.95 0.95 0.95" line per cell.
    std::vector<std::vector<double>> bands(3, std::vector<double>(kCells, 0.95));
    pg = writePg(dir.filePath("pg.tif"), kW, kH, bands);
    outDir = dir.filePath("out");
    QDir().mkpath(outDir);
  }

  // Silences the thread's console and seeds the fast source with 42 so runs repeat. It passes no
  // constraint and lists codes out of order ({3, 1, 2}); the forbidden-transition test relies on
  // type indices following ascending code order. All-zero demand means the observed gains are
  // used.
  void configure(moskModelThread &t, int iterations = 3, QVector<int> demand = {0, 0, 0}) {
    t.setConsoleOutput(nullptr);
    t.setRandomSource(std::make_shared<CMoskFastRandom>(42));
    t.setFilePaths(start, reference, pg, QString(), outDir);
    t.setCAParas(3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, iterations, 0.1, 400);
    t.setScheme({3, 1, 2}, {"c", "a", "b"}, {Qt::red, Qt::green, Qt::blue});
    t.setDemandAndRestraint(demand, {});
  }

  // wait() returns false on timeout, so a run that hangs fails the QVERIFY instead of blocking the
  // suite.
  static bool runToEnd(moskModelThread &t) {
    t.start();
    return t.wait(orvo::test::kPatienceMs);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    makeInputs();
  }

  // The trailing-slash row checks that the reported path is the given text plus "/N.tif", e.g.
  // "<dir>//1.tif", while the file itself still lands in <dir>.
  void logLinesAndSignalOrder_data() {
    QTest::addColumn<int>("iterations");
    QTest::addColumn<QString>("dirSuffix");
    QTest::newRow("one iteration") << 1 << "";
    QTest::newRow("three iterations") << 3 << "";
    QTest::newRow("ten iterations") << 10 << "";
    QTest::newRow("directory with trailing slash") << 2 << "/";
  }
  void logLinesAndSignalOrder() {
    QFETCH(int, iterations);
    QFETCH(QString, dirSuffix);
    QTemporaryDir out;
    moskModelThread t;
    configure(t, iterations);
    const QString given = out.path() + dirSuffix;
    t.setFilePaths(start, reference, pg, QString(), given);
    Recorder rec;
    rec.attach(t);
    QSignalSpy logSpy(&t, &moskModelThread::sig_log);
    QSignalSpy finishedSpy(&t, &moskModelThread::sig_finished);
    QSignalSpy accuracySpy(&t, &moskModelThread::sig_accurary);
    QSignalSpy processSpy(&t, &moskModelThread::sig_process);
    QVERIFY(runToEnd(t));
    QVERIFY(t.runSucceeded());

    // Two opening lines, then one "Iteration" line and one "Result is saved" line per iteration,
    // each save followed by its sig_process.
    QStringList expected{"Initialising the model..", "Launching the MOSK-CA model.."};
    QStringList expectedEvents{"log", "log"};
    for (int i = 1; i <= iterations; ++i) {
      const QString path = given + QStringLiteral("/%1.tif").arg(i);
      expected << QStringLiteral("Iteration %1").arg(i) << QStringLiteral("Result is saved to %1").arg(path);
      expectedEvents << "log" << "log" << QStringLiteral("process %1 %2").arg(path).arg(i);
      QVERIFY(QFile::exists(out.filePath(QStringLiteral("%1.tif").arg(i))));
    }
    // sig_finished comes before sig_accurary, and both come after the last iteration.
    expectedEvents << "finished" << "accuracy";
    QCOMPARE(rec.logs, expected);
    QCOMPARE(rec.events, expectedEvents);
    QVERIFY(!rec.flags.contains(false));
    // For example, 3 iterations give 2 + 2 * 3 = 8 log lines.
    QCOMPARE(logSpy.count(), 2 + 2 * iterations);
    QCOMPARE(finishedSpy.count(), 1);
    QCOMPARE(accuracySpy.count(), 1);
    QCOMPARE(processSpy.count(), iterations);
    // Each of the three accuracy series carries one value per iteration.
    for (int s = 0; s < 3; ++s)
      QCOMPARE(accuracySpy.at(0).at(s).value<QVector<double>>().size(), iterations);
    QCOMPARE(rec.fom.size(), iterations);
    // The final LanduseResult.tif must be byte-identical to the raster of the last iteration.
    QCOMPARE(orvo::test::readAll(out.filePath("LanduseResult.tif")),
             orvo::test::readAll(out.filePath(QStringLiteral("%1.tif").arg(iterations))));
  }

  void demandDecidesWhichTypesGrow_data() {
    QTest::addColumn<IntList>("demand");
    QTest::addColumn<IntList>("grows");  // per code 1, 2, 3: 1 when cells may turn into it
    // all zero: the observed gains between start and reference are the demand
    QTest::newRow("observed gains") << IntList{0, 0, 0} << IntList{0, 1, 1};
    QTest::newRow("one positive entry") << IntList{0, 6, 0} << IntList{0, 1, 0};
    // With -4, -1 and 9, only the positive entry lets its type grow.
    QTest::newRow("negative entries") << IntList{-4, -1, 9} << IntList{0, 0, 1};
    // Exactly kCells is accepted here; kCells + 1 is a failing row further down.
    QTest::newRow("every cell of the map") << IntList{0, kCells, 0} << IntList{0, 1, 0};
  }
  void demandDecidesWhichTypesGrow() {
    QFETCH(IntList, demand);
    QFETCH(IntList, grows);
    QTemporaryDir out;
    moskModelThread t;
    configure(t, 2, demand);
    t.setFilePaths(start, reference, pg, QString(), out.path());
    QVERIFY(runToEnd(t));
    QVERIFY(t.runSucceeded());
    const auto before = readCodes(start);
    const auto after = readCodes(out.filePath("2.tif"));
    // Indexed by code 0..3, it counts changed cells by the code they turned into.
    QVector<int> changedInto(4, 0);
    for (int i = 0; i < kCells; ++i)
      if (after[size_t(i)] != before[size_t(i)]) ++changedInto[after[size_t(i)]];
    for (int code = 1; code <= 3; ++code) {
      if (grows[code - 1])
        QVERIFY2(changedInto[code] > 0, qPrintable(QString::number(code)));
      else
        QCOMPARE(changedInto[code], 0);
    }
  }

  // QPoint(0, 1) and QPoint(0, 2) forbid type 0 (code 1) from turning into the other two types, so
  // every start cell with code 1 must still hold 1 after three iterations.
  void forbiddenTransitionNeverHappens() {
    QTemporaryDir out;
    moskModelThread t;
    configure(t, 3);
    t.setFilePaths(start, reference, pg, QString(), out.path());
    // type indices in ascending code order: 0 = code 1, 1 = code 2, 2 = code 3
    t.setDemandAndRestraint({0, 0, 0}, {QPoint(0, 1), QPoint(0, 2)});
    QVERIFY(runToEnd(t));
    QVERIFY(t.runSucceeded());
    const auto before = readCodes(start);
    const auto after = readCodes(out.filePath("3.tif"));
    for (int i = 0; i < kCells; ++i)
      if (before[size_t(i)] == 1) QCOMPARE(after[size_t(i)], 1);
  }

  void constraintZeroKeepsCells() {
    QTemporaryDir out;
    std::vector<int> c(kCells, 0);
    // Constraint is 1 on even cell indices 0, 2, …, 34 and 0 on odd ones.
    for (int i = 0; i < kCells; i += 2) c[size_t(i)] = 1;
    const QString constraint = writeCodes(out.filePath("constraint.tif"), kW, kH, c);
    moskModelThread t;
    configure(t, 3);
    t.setFilePaths(start, reference, pg, constraint, out.path());
    QVERIFY(runToEnd(t));
    QVERIFY(t.runSucceeded());
    const auto before = readCodes(start);
    const auto after = readCodes(out.filePath("3.tif"));
    int changed = 0;
    for (int i = 0; i < kCells; ++i) {
      if (c[size_t(i)] == 0) QCOMPARE(after[size_t(i)], before[size_t(i)]);
      changed += after[size_t(i)] != before[size_t(i)];
    }
    // Shows the run still changes the unconstrained cells, so the check above is not passing only
    // because nothing moved.
    QVERIFY(changed > 0);
  }

  // Two runs with the same seed 7 into separate directories must give identical codes for every
  // iteration raster; each thread is destroyed at the end of its loop pass after wait().
  void pinnedSourceRepeatsARun() {
    QTemporaryDir a, b;
    for (QTemporaryDir *d : {&a, &b}) {
      moskModelThread t;
      configure(t, 3);
      t.setRandomSource(std::make_shared<CMoskFastRandom>(7));
      t.setFilePaths(start, reference, pg, QString(), d->path());
      QVERIFY(runToEnd(t));
    }
    for (int i = 1; i <= 3; ++i)
      QCOMPARE(readCodes(a.filePath(QStringLiteral("%1.tif").arg(i))),
               readCodes(b.filePath(QStringLiteral("%1.tif").arg(i))));
  }

  // The system source is not seeded, so only success and the presence of the final raster are
  // checked, not the cell values.
  void systemSourceRuns() {
    QTemporaryDir out;
    moskModelThread t;
    configure(t, 2);
    t.setRandomSource(std::make_shared<CMoskSystemRandom>());
    t.setFilePaths(start, reference, pg, QString(), out.path());
    QVERIFY(runToEnd(t));
    QVERIFY(t.runSucceeded());
    QVERIFY(QFile::exists(out.filePath("LanduseResult.tif")));
  }

  void failingInputEndsCleanly_data() {
    QTest::addColumn<QString>("fault");
    // Only the missing-output row logs one "Iteration" line before it fails; every other row fails
    // before the first iteration.
    QTest::addColumn<int>("iterationLines");  // "Iteration %1" lines before the failure
    QTest::newRow("growth probability missing") << "pg missing" << 0;
    QTest::newRow("growth probability without geotransform") << "pg no geotransform" << 0;
    QTest::newRow("growth probability with too few bands") << "pg bands" << 0;
    QTest::newRow("growth probability of another size") << "pg size" << 0;
    QTest::newRow("start raster missing") << "start missing" << 0;
    QTest::newRow("reference of another size") << "reference size" << 0;
    QTest::newRow("constraint missing") << "constraint missing" << 0;
    QTest::newRow("empty output directory") << "output empty" << 0;
    QTest::newRow("output directory missing") << "output missing" << 1;
    QTest::newRow("forbidden transition names no type") << "restraint" << 0;
    QTest::newRow("weight list too short") << "weights" << 0;
    QTest::newRow("neighbourhood size 1") << "size 1" << 0;
    QTest::newRow("demand of another length") << "demand" << 0;
    QTest::newRow("demand above the cell count") << "demand above cells" << 0;
    QTest::newRow("demand near the int limit") << "demand int limit" << 0;
    QTest::newRow("code outside bytes") << "code" << 0;
  }
  void failingInputEndsCleanly() {
    QFETCH(QString, fault);
    QFETCH(int, iterationLines);
    QTemporaryDir out;
    moskModelThread t;
    configure(t, 2);
    QString s = start, r = reference, p = pg, c, o = out.path();
    if (fault == "pg missing") p = out.filePath("none.tif");
    if (fault == "pg no geotransform")
      p = writePg(out.filePath("pgnogt.tif"), kW, kH, std::vector<std::vector<double>>(3, std::vector<double>(kCells, 0.5)), false);
    if (fault == "pg bands")
      p = writePg(out.filePath("pg2.tif"), kW, kH, std::vector<std::vector<double>>(2, std::vector<double>(kCells, 0.5)));
    // Width and height are swapped, giving 5 by 7 with the same 35 cells, so only the shape
    // differs.
    if (fault == "pg size")
      p = writePg(out.filePath("pgsmall.tif"), kH, kW, std::vector<std::vector<double>>(3, std::vector<double>(kCells, 0.5)));
    if (fault == "start missing") s = out.filePath("none.tif");
    // Same swap for the reference: the cell count matches, the shape does not.
    if (fault == "reference size") r = writeCodes(out.filePath("ref53.tif"), kH, kW, std::vector<int>(kCells, 1));
    if (fault == "constraint missing") c = out.filePath("none.tif");
    if (fault == "output empty") o.clear();
    if (fault == "output missing") o = out.filePath("not/there");
    t.setFilePaths(s, r, p, c, o);
    // Type index 3 does not exist, since the scheme has only indices 0 to 2.
    if (fault == "restraint") t.setDemandAndRestraint({0, 0, 0}, {QPoint(0, 3)});
    // Two weights are given for three types.
    if (fault == "weights") t.setCAParas(3, {1, 1}, {1, 1, 1}, {1, 1, 1}, 2, 0.1, 400);
    if (fault == "size 1") t.setCAParas(1, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 2, 0.1, 400);
    // One demand entry is given for three types.
    if (fault == "demand") t.setDemandAndRestraint({5}, {});
    if (fault == "demand above cells") t.setDemandAndRestraint({0, kCells + 1, 0}, {});
    // 2147483647 is the largest int; the expected message is the same one as for kCells + 1.
    if (fault == "demand int limit") t.setDemandAndRestraint({0, 2147483647, 0}, {});
    // 300 lies above the range of a byte.
    if (fault == "code") t.setScheme({1, 2, 300}, {"a", "b", "c"}, {Qt::red, Qt::green, Qt::blue});

    Recorder rec;
    rec.attach(t);
    QVERIFY(runToEnd(t));
    QVERIFY(!t.runSucceeded());
    // exactly one red line, the last one
    QCOMPARE(rec.flags.count(false), 1);
    QCOMPARE(rec.flags.last(), false);
    QVERIFY(!rec.logs.last().isEmpty());
    QCOMPARE(rec.logs.filter(QRegularExpression("^Iteration ")).size(), iterationLines);
    QVERIFY(rec.logs.filter("Result is saved").isEmpty());
    QCOMPARE(rec.events.count("finished"), 1);
    QCOMPARE(rec.events.count("accuracy"), 1);
    // Whatever the fault, the last two events are always sig_finished and then sig_accurary.
    QCOMPARE(rec.events.mid(rec.events.size() - 2), (QStringList{"finished", "accuracy"}));
    QVERIFY(rec.fom.isEmpty() && rec.pa.isEmpty() && rec.ua.isEmpty());
    if (fault.startsWith("demand "))
      QVERIFY2(rec.logs.last().contains("exceeds the 35 cells"), qPrintable(rec.logs.last()));
    if (fault != "output missing")
      QVERIFY(QDir(out.path()).entryList({"*.tif"}).filter(QRegularExpression("^(\\d+|LanduseResult)\\.tif$")).isEmpty());
  }

  void failureMidRunKeepsFinishedIterations() {
    QTemporaryDir out;
    moskModelThread t;
    configure(t, 3);
    const QString o = out.filePath("run");
    QDir().mkpath(o);
    t.setFilePaths(start, reference, pg, QString(), o);
    Recorder rec;
    rec.attach(t);
    // the directory disappears once the first iteration is written
    QObject::connect(&t, &moskModelThread::sig_process, &t, [o](QString, int i) {
      if (i == 1) QDir(o).removeRecursively();
    }, Qt::DirectConnection);
    QVERIFY(runToEnd(t));
    QVERIFY(!t.runSucceeded());
    QCOMPARE(rec.logs.filter("Result is saved").size(), 1);
    QCOMPARE(rec.flags.count(false), 1);
    // The accuracy of the one completed iteration is still emitted: one value in each series.
    QCOMPARE(rec.fom.size(), 1);
    QCOMPARE(rec.pa.size(), 1);
    QCOMPARE(rec.ua.size(), 1);
    QCOMPARE(rec.events.mid(rec.events.size() - 2), (QStringList{"finished", "accuracy"}));
  }

  // A stop request ends the run at the next phase of an iteration, without a
  // line of its own: the iteration rasters go, the run did not succeed, and
  // it still ends with sig_finished and the finished iterations' series.
  void stopRequestEndsTheRun() {
    QTemporaryDir out;
    moskModelThread t;
    // Fifty iterations, so the run cannot finish on its own before the request made at iteration
    // 2.
    configure(t, 50);
    const QString o = out.filePath("run");
    QDir().mkpath(o);
    t.setFilePaths(start, reference, pg, QString(), o);
    Recorder rec;
    rec.attach(t);
    QObject::connect(&t, &moskModelThread::sig_process, &t, [&t](QString, int i) {
      // The request comes from the worker's own sig_process handler, right after iteration 2 is
      // saved.
      if (i == 2) t.requestInterruption();
    }, Qt::DirectConnection);
    QVERIFY(runToEnd(t));
    QVERIFY(!t.runSucceeded());
    QCOMPARE(rec.logs.filter("Result is saved").size(), 2);
    // Stopping logs no red line, unlike a failure.
    QCOMPARE(rec.flags.count(false), 0);
    QCOMPARE(rec.fom.size(), 2);
    QCOMPARE(rec.events.mid(rec.events.size() - 2), (QStringList{"finished", "accuracy"}));
    // The iteration rasters already written are removed, so the directory holds no files at all.
    QVERIFY(QDir(o).entryList(QDir::Files).isEmpty());
  }

  // One seeded run on 1 and on 8 threads: every raster and series the same,
  // byte for byte, with the cell-keyed and with the sequential source. The
  // map spans several blocks of cells and bands of columns.
  void sameRunOnOneAndEightThreads_data() {
    QTest::addColumn<bool>("keyed");
    QTest::newRow("cell-keyed source") << true;
    QTest::newRow("sequential source") << false;
  }
  void sameRunOnOneAndEightThreads() {
    QFETCH(bool, keyed);
    // 421 × 333 = 140193 cells.
    constexpr int W = 421, H = 333, cells = W * H, iterations = 3;
    QTemporaryDir in;
    std::mt19937 gen(17);
    std::vector<int> s = randomCodes(gen, cells, {1, 1, 2, 3, 4, 200});
    std::vector<int> r = s;
    // About one reference cell in 20 is reset; 1 + pick % 4 yields a code from 1 to 4 (for
    // example, a pick of 7 gives 4).
    std::uniform_int_distribution<int> pick(0, 19);
    for (int &v : r)
      if (pick(gen) == 0) v = 1 + pick(gen) % 4;
    const QString startFile = writeCodes(in.filePath("s.tif"), W, H, s);
    const QString referenceFile = writeCodes(in.filePath("r.tif"), W, H, r);
    const QString pgFile = writePg(in.filePath("pg.tif"), W, H, randomPg(gen, cells, 4));
    const QString constraintFile = writeCodes(in.filePath("c.tif"), W, H, randomCodes(gen, cells, {0, 1, 1, 1}));

    QStringList outputs;
    QVector<QVector<double>> series;
    for (int threads : {1, 8}) {
      QTemporaryDir out;
      // Auto-removal is turned off so each directory survives the end of its loop pass for the
      // comparison; both are removed at the end of the test.
      out.setAutoRemove(false);
      outputs << out.path();
      moskModelThread t;
      t.setConsoleOutput(nullptr);
      t.setThreadCount(threads);
      if (keyed)
        t.setRandomSource(std::make_shared<CMoskCounterRandom>(2024));
      else
        t.setRandomSource(std::make_shared<CMoskFastRandom>(2024));
      t.setFilePaths(startFile, referenceFile, pgFile, constraintFile, out.path());
      t.setCAParas(5, {1, 0.8, 1.2, 1}, {1, 1, 1, 1}, {0.5, 1, 1, 2}, iterations, 0.7, 100);
      t.setScheme({4, 3, 2, 1}, {"a", "b", "c", "d"}, {Qt::red, Qt::green, Qt::blue, Qt::black});
      // QPoint(3, 0) forbids type 3 (code 4, in ascending code order) from turning into type 0
      // (code 1).
      t.setDemandAndRestraint({0, 0, 0, 0}, {QPoint(3, 0)});
      Recorder rec;
      rec.attach(t);
      QVERIFY(runToEnd(t));
      QVERIFY(t.runSucceeded());
      QCOMPARE(rec.fom.size(), iterations);
      // Positions 0 to 2 hold the single-thread fom, pa and ua series, and positions 3 to 5 hold
      // those of the eight-thread run.
      series << rec.fom << rec.pa << rec.ua;
    }
    QStringList files{"LanduseResult.tif"};
    for (int i = 1; i <= iterations; ++i) files << QStringLiteral("%1.tif").arg(i);
    for (const QString &f : files) {
      const QByteArray one = orvo::test::readAll(outputs[0] + "/" + f);
      // A missing file reads as empty, so this stops two absent files from comparing equal.
      QVERIFY(!one.isEmpty());
      QVERIFY2(one == orvo::test::readAll(outputs[1] + "/" + f), qPrintable(f));
    }
    for (int k = 0; k < 3; ++k) QVERIFY(sameBits(series[k], series[k + 3]));
    const auto first = readCodes(outputs[0] + "/1.tif"), last = readCodes(outputs[0] + "/3.tif");
    QVERIFY(first != s && last != first);  // the run changes cells in every iteration
    for (const QString &o : outputs) QDir(o).removeRecursively();
  }

  // With the console switch off a run writes nothing to standard output; on,
  // the engine's text goes there unchanged.
  void consoleSwitchDecidesStandardOutput_data() {
    QTest::addColumn<bool>("on");
    QTest::newRow("off") << false;
    QTest::newRow("on") << true;
  }
  void consoleSwitchDecidesStandardOutput() {
    QFETCH(bool, on);
    // The console switch is global, so it is saved here and restored below whatever the row.
    const bool before = orvo::consoleEnabled();
    orvo::setConsoleEnabled(on);
    QTemporaryDir out;
    bool finished = false, succeeded = false;
    const QByteArray text = captureStandardOutput([&] {
      // No setConsoleOutput call is made, so the global switch alone decides whether text reaches
      // stdout.
      moskModelThread t;  // as the windows make it: no console set
      t.setRandomSource(std::make_shared<CMoskCounterRandom>(3));
      t.setFilePaths(start, reference, pg, QString(), out.path());
      t.setCAParas(3, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, 2, 0.1, 400);
      t.setScheme({3, 1, 2}, {"c", "a", "b"}, {Qt::red, Qt::green, Qt::blue});
      t.setDemandAndRestraint({0, 0, 0}, {});
      finished = runToEnd(t);
      succeeded = t.runSucceeded();
    });
    orvo::setConsoleEnabled(before);
    QVERIFY(finished && succeeded);
    if (!on) {
      QVERIFY2(text.isEmpty(), text.left(200).constData());
      return;
    }
    const QString s = QString::fromUtf8(text);
    // every growth-probability value read, one line per cell
    QCOMPARE(s.count(QStringLiteral("0.95 0.95 0.95 \n")), kCells);
    for (const char *line : {"类别发生转化的有效元胞数： ", "每个元胞面积 900\n", "限制每次迭代数量：\n",
                             "-------邻域计算中：-------\n", "仿射变换参数:\n", "-------Dk计算中：-------\n",
                             "-------OP计算中：-------\n", "-------精度：-------\n", "各类别用地统计\n",
                             "Kappa : ", "-------CA计算中：-------\n", "刷新模拟用地tiff\n"})
      QVERIFY2(s.contains(QString::fromUtf8(line)), line);
    // This marker appears once per iteration, so twice in this two-iteration run.
    QCOMPARE(s.count(QStringLiteral("-------OP计算中：-------")), 2);
    // one line per changed cell
    QRegularExpression changed(QStringLiteral("^\\[(\\d+)\\] (\\d+) ——> (\\d+)$"),
                               QRegularExpression::MultilineOption);
    int lines = 0;
    for (auto it = changed.globalMatch(s); it.hasNext(); it.next()) ++lines;
    QVERIFY(lines > 0);
  }

  // writePg fills the grid row by row: row 0 holds 1, 2, 3 and row 1 holds 4, 5, 6. readPgData
  // returns one row per cell, walking down each column (1, 4, 2, 5, 3, 6), and one column per
  // band.
  void readPgDataOrdersCellsByColumn() {
    // 3 columns x 2 rows, two bands
    const QString path = writePg(dir.filePath("pgorder.tif"), 3, 2, {{1, 2, 3, 4, 5, 6}, {10, 20, 30, 40, 50, 60}});
    QString why;
    const MoskPgGrid g = moskModelThread::readPgData(path.toLocal8Bit(), &why);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    QCOMPARE(g.rows(), Eigen::Index(6));
    QCOMPARE(g.cols(), Eigen::Index(2));
    const float column0[6] = {1, 4, 2, 5, 3, 6};
    for (int c = 0; c < 6; ++c) {
      QCOMPARE(g(c, 0), column0[c]);
      QCOMPARE(g(c, 1), column0[c] * 10);
    }
    // A missing file yields an empty grid and a non-empty reason.
    QVERIFY(moskModelThread::readPgData(dir.filePath("none.tif").toLocal8Bit(), &why).size() == 0);
    QVERIFY(!why.isEmpty());
  }
};

ORVO_TEST_MAIN(TestMoskModelThread)
#include "test_moskmodelthread.moc"
