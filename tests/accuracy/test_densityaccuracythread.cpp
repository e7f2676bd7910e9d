/*
 * Runs the density accuracy worker against small generated rasters and checks what it reports for
 * each file: five measures, log lines and questions. Each test writes raster files (and sometimes
 * a zone shapefile) into a temporary directory and points a worker at them with setInputData. It
 * then hands the worker to runWorker, which starts the thread, waits for it to end and flushes the
 * queued signals into a Run record. The checks read that record: the arrival order of normal
 * results, partitioned results and finished; each result's index and measures; and the text after
 * the log stamp. Prompts are scripted through a ScopedPrompt, so questions are counted and
 * inspected instead of shown.
 */
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>

#include "accuracy/densityaccuracythread.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

// Expected value for measures that cannot be computed. It is compared through same(), because NaN
// never equals itself under ==.
const double kNaN = std::nan("");
using Values = std::vector<double>;

// Two NaNs count as equal, and a NaN never matches a number. Otherwise the tolerance is relative
// to b and never below 1e-12. For example, b = 120 allows a difference of 1.2e-10, and b = 0
// allows 1e-12.
bool same(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// 5 x 3 benchmark: counted cells are those above 0.
const Values kBenchmark{1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 11, 12, 13, 14, 15};

// Builds a single-band layout with the given cell values and cell type. Every other field keeps
// its RasterLayout default, and tests override those fields (geotransform, width) when they need a
// faulty file.
test::RasterLayout densityLayout(const Values &values, GDALDataType type = GDT_Float32) {
  test::RasterLayout layout;
  layout.type = type;
  layout.values = {values};
  return layout;
}

// A prompt that also notes the thread each question was asked in.
class ThreadNotingPrompt : public test::ScriptedPrompt {
 public:
  // One entry per message() call, at the same index as the matching entry in messages.
  QVector<QThread *> threads;
  QMessageBox::StandardButton message(Icon icon, QWidget *parent, const QString &title,
                                      const QString &text, QMessageBox::StandardButtons b,
                                      QMessageBox::StandardButton def) override {
    // The thread is recorded before delegating, so the two vectors stay index-aligned even if the
    // scripted answer inspects them.
    threads << QThread::currentThread();
    return ScriptedPrompt::message(icon, parent, title, text, b, def);
  }
};

struct Result {
  int index;
  QVector<double> measures;
};

// What one run delivered to the GUI thread, in arrival order.
struct Run {
  // normal is filled from the six-argument sig_finished, and partitioned from sig_finished_div.
  QVector<Result> normal, partitioned;
  QStringList logs;
  QStringList order;  // "result", "div", "finished"
};

// The lambdas capture run by reference and use receiver, which lives in the calling thread, as
// their context. Signals emitted from the worker thread are therefore queued to this thread, and
// they are disconnected when receiver is destroyed at return.
Run runWorker(densityAccuracyThread *worker) {
  Run run;
  QObject receiver;
  QObject::connect(worker,
                   QOverload<int, double, double, double, double, double>::of(
                       &densityAccuracyThread::sig_finished),
                   &receiver, [&](int i, double a, double b, double c, double d, double e) {
                     run.normal << Result{i, {a, b, c, d, e}};
                     run.order << "result";
                   });
  QObject::connect(worker, &densityAccuracyThread::sig_finished_div, &receiver,
                   [&](int i, double a, double b, double c, double d, double e) {
                     run.partitioned << Result{i, {a, b, c, d, e}};
                     run.order << "div";
                   });
  QObject::connect(worker, &densityAccuracyThread::sig_log, &receiver,
                   [&](const QString &line) { run.logs << line; });
  QObject::connect(worker, QOverload<>::of(&densityAccuracyThread::sig_finished), &receiver,
                   [&] { run.order << "finished"; });
  worker->start();
  // The worker posts its questions to this thread and never waits for the
  // answers, so waiting for the thread itself cannot hold it up; what it
  // posted (results, log lines, questions) is delivered afterwards, in order.
  if (!worker->wait(orvo::test::kPatienceMs)) qFatal("density accuracy worker did not end");
  // The queued results, logs and finished signal are delivered here. Without this call the
  // returned Run would still be empty.
  QCoreApplication::sendPostedEvents();
  return run;
}

// Both vectors must hold at least five entries, one per measure.
bool sameMeasures(const QVector<double> &a, const QVector<double> &b) {
  for (int k = 0; k < 5; ++k)
    if (!same(a[k], b[k])) return false;
  return true;
}

const QVector<double> kAllNaN{kNaN, kNaN, kNaN, kNaN, kNaN};

}  // namespace

// Needed so QTest can hold Values in a data column.
Q_DECLARE_METATYPE(Values)

class TestDensityAccuracyThread : public QObject {
  Q_OBJECT

 private slots:
  // One simulated file per row against the benchmark, "Normal" mode.
  void normalFile_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("type");
    QTest::addColumn<Values>("values");
    QTest::addColumn<QVector<double>>("expected");
    QTest::addColumn<QString>("log");  // expected log text after the stamp, "" for none

    // Two counted cells 2 and 7 against 3 and 0: cell 0 and cell 6 of a benchmark
    // whose other cells are 0 or below; see oracleBenchmark().
    const Values oracle{3, 5, 5, 5, 5, 5, 0, 5, 5, 5, 5, 5, 5, 5, 5};
    // Counted cells are 2→3 and 7→0, giving errors of +1 and −7. MSE = (1+49)/2 = 25 and RMSE = 5.
    // MAE = (1+7)/2 = 4. MAPE = (1/2 + 7/7)/2·100 = 75. SMAPE = (1/2.5 + 7/3.5)/2·100 = 120, using
    // (B+S)/2 as the denominator.
    const QVector<double> oracleMeasures{25, 5, 4, 75, 120};
    // With empty values, the simulated file is written from the benchmark itself (see normalFile),
    // so every error is zero.
    QTest::newRow("equal") << "file" << int(GDT_Float32) << Values{} << QVector<double>{0, 0, 0, 0, 0}
                           << "";
    QTest::newRow("oracle Float32") << "oracle" << int(GDT_Float32) << oracle << oracleMeasures << "";
    // The oracle values are small non-negative integers, so the integer types store them exactly
    // and must give the same measures as Float32.
    QTest::newRow("oracle Byte") << "oracle" << int(GDT_Byte) << oracle << oracleMeasures << "";
    QTest::newRow("oracle Int16") << "oracle" << int(GDT_Int16) << oracle << oracleMeasures << "";
    QTest::newRow("oracle UInt32") << "oracle" << int(GDT_UInt32) << oracle << oracleMeasures << "";
    QTest::newRow("oracle Float64") << "oracle" << int(GDT_Float64) << oracle << oracleMeasures << "";
    // No file is written for "missing", so the type is unused. The log text holds two spaces
    // because nothing sits between "open" and the quoted path.
    QTest::newRow("unopenable") << "missing" << 0 << Values{} << kAllNaN << "open  '%1' error";
    QTest::newRow("no geotransform") << "no transform" << int(GDT_Float32) << Values{} << kAllNaN
                                     << "get affine transformation parameters failed.";
    QTest::newRow("rotation differs")
        << "rotated" << int(GDT_Float32) << Values{} << kAllNaN
        << "the affine transformation parameters of Benchmark File are differ from '%1'.";
    QTest::newRow("wider") << "wider" << int(GDT_Float32) << Values{} << kAllNaN
                           << "the size of '%1' differs from Benchmark File.";
    // A complex cell type in the simulated file yields NaN for every measure with no log line and
    // no question.
    QTest::newRow("complex type") << "file" << int(GDT_CInt16) << Values{} << kAllNaN << "";
  }
  void normalFile() {
    QFETCH(QString, kind);
    QFETCH(int, type);
    QFETCH(Values, values);
    QFETCH(QVector<double>, expected);
    QFETCH(QString, log);
    QTemporaryDir dir;
    const bool oracle = kind == "oracle";
    // In the oracle benchmark only cells 0 and 6 are above 0. The −1 at cell 8 is not counted.
    const Values benchmark =
        oracle ? Values{2, 0, 0, 0, 0, 0, 7, 0, -1, 0, 0, 0, 0, 0, 0} : kBenchmark;
    const QString bench = test::makeRaster(dir.filePath("bench.tif"), densityLayout(benchmark));
    test::RasterLayout layout = densityLayout(values.empty() ? benchmark : values, GDALDataType(type));
    if (kind == "no transform") layout.hasGeoTransform = false;
    if (kind == "rotated") layout.geoTransform[2] = 0.5;
    if (kind == "wider") layout.width = 6;
    const QString file = dir.filePath("sim.tif");
    if (kind != "missing") QVERIFY(!test::makeRaster(file, layout).isEmpty());

    ThreadNotingPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    densityAccuracyThread worker;
    worker.setInputData(bench, {file});
    const Run run = runWorker(&worker);
    // Even a file that fails gives exactly one result, followed by finished.
    QCOMPARE(run.order, (QStringList{"result", "finished"}));
    QCOMPARE(run.normal.size(), 1);
    QCOMPARE(run.normal[0].index, 0);
    QVERIFY2(sameMeasures(run.normal[0].measures, expected),
             qPrintable(QStringLiteral("%1 %2 %3 %4 %5")
                            .arg(run.normal[0].measures[0]).arg(run.normal[0].measures[1])
                            .arg(run.normal[0].measures[2]).arg(run.normal[0].measures[3])
                            .arg(run.normal[0].measures[4])));
    if (log.isEmpty()) {
      QVERIFY(run.logs.isEmpty());
    } else {
      QCOMPARE(run.logs.size(), 1);
      // Every log line starts with a "yyyy-MM-dd-hh:mm:ss >> " stamp. Only the text after it is
      // compared.
      QVERIFY(run.logs[0].contains(QRegularExpression("^\\d{4}-\\d\\d-\\d\\d-\\d\\d:\\d\\d:\\d\\d >> ")));
      // Expected texts with a %1 placeholder get the simulated file's path.
      QCOMPARE(run.logs[0].section(" >> ", 1), log.contains("%1") ? log.arg(file) : log);
    }
    if (kind == "missing") {
      // The question is asked by the GUI thread, without a parent.
      QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), 1, orvo::test::kPatienceMs);
      QCOMPARE(prompt.messages[0].icon, Prompt::Icon::Question);
      QCOMPARE(prompt.messages[0].title, QString("Information"));
      QCOMPARE(prompt.messages[0].text, QString("Open file error"));
      QCOMPARE(prompt.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
      QCOMPARE(prompt.messages[0].defaultButton, QMessageBox::Yes);
      QVERIFY(!prompt.messages[0].hadParent);
      QCOMPARE(prompt.threads[0], QCoreApplication::instance()->thread());
    } else {
      // Flushes any posted question before asserting that none was asked.
      QCoreApplication::processEvents();
      QVERIFY(prompt.messages.isEmpty());
    }
  }

  // A benchmark that can't be read gives NaN for every file, in both modes.
  void unreadableBenchmark_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("partitioned");
    QTest::addColumn<QString>("log");
    QTest::addColumn<int>("questions");
    // A missing benchmark asks once per run, not once per file, and both files still report NaN.
    QTest::newRow("missing, Normal") << "missing" << false << "open benchmark data '%1' error" << 1;
    QTest::newRow("missing, Partitioned") << "missing" << true << "open benchmark data '%1' error"
                                          << 1;
    QTest::newRow("no geotransform") << "no transform" << false
                                     << "get affine transformation parameters failed." << 0;
    QTest::newRow("no geotransform, Partitioned")
        << "no transform" << true << "get affine transformation parameters failed." << 0;
    QTest::newRow("complex type") << "complex" << false << "" << 0;
  }
  void unreadableBenchmark() {
    QFETCH(QString, kind);
    QFETCH(bool, partitioned);
    QFETCH(QString, log);
    QFETCH(int, questions);
    QTemporaryDir dir;
    test::RasterLayout layout = densityLayout(kBenchmark);
    if (kind == "no transform") layout.hasGeoTransform = false;
    if (kind == "complex") layout.type = GDT_CFloat32;
    const QString bench = dir.filePath("bench.tif");
    // For "missing", the benchmark path stays unwritten. The simulated file is always valid, so
    // every failure comes from the benchmark.
    if (kind != "missing") test::makeRaster(bench, layout);
    const QString sim = test::makeRaster(dir.filePath("sim.tif"), densityLayout(kBenchmark));
    const QString zones = test::makeShapefile(
        dir.filePath("zones.shp"), wkbPolygon, {{"name", OFTString, 10}},
        {{"POLYGON ((500000 4000000,500150 4000000,500150 3999910,500000 4000000))", {"z"}}});

    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    densityAccuracyThread worker;
    if (partitioned)
      worker.setInputData(bench, zones, {sim, sim});
    else
      worker.setInputData(bench, {sim, sim});
    const Run run = runWorker(&worker);
    const QVector<Result> &results = partitioned ? run.partitioned : run.normal;
    // Each of the two listed files still gets its own result, with its own index.
    QCOMPARE(results.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(results[i].index, i);
      QVERIFY(sameMeasures(results[i].measures, kAllNaN));
    }
    QCOMPARE(run.order.last(), QString("finished"));
    if (log.isEmpty())
      QVERIFY(run.logs.isEmpty());
    else
      QCOMPARE(run.logs.value(0).section(" >> ", 1), log.contains("%1") ? log.arg(bench) : log);
    // Only a missing benchmark asks a question. An unreadable geotransform or complex type asks
    // none.
    QTRY_COMPARE_WITH_TIMEOUT(prompt.messages.size(), questions, orvo::test::kPatienceMs);
  }

  // Partitioned: two zones, the measures are taken across the zone sums.
  void partitionedRun() {
    QTemporaryDir dir;
    const QString bench = test::makeRaster(dir.filePath("bench.tif"), densityLayout(kBenchmark));
    Values plusOne = kBenchmark;
    // Every simulated cell is one above the benchmark. A zone's sum difference therefore equals
    // its number of counted cells: 3 in west and 4 in east.
    for (double &v : plusOne) v += 1;
    const QString sim = test::makeRaster(dir.filePath("sim.tif"), densityLayout(plusOne));
    const QString equal = test::makeRaster(dir.filePath("equal.tif"), densityLayout(kBenchmark));
    // Cell centres under the fixture's geotransform (origin 500000, 4000000; 30 m).
    auto ring = [](QVector<QPoint> cells) {
      QStringList pts;
      // Closes the ring by repeating the first vertex. The vertices are cell centres, not cell
      // corners.
      cells << cells.first();
      for (const QPoint &c : cells)
        pts << QStringLiteral("%1 %2").arg(500000 + (c.x() + 0.5) * 30, 0, 'f', 1)
                   .arg(4000000 - (c.y() + 0.5) * 30, 0, 'f', 1);
      return QStringLiteral("((%1))").arg(pts.join(","));
    };
    // west: cells x 0..1, y 0..1 (values 1, 6, 2 and a 0 that doesn't count);
    // east: cells x 3..4, y 1..2 (values 9, 14, 10, 15).
    const QString zones = test::makeShapefile(
        dir.filePath("zones.shp"), wkbPolygon, {{"name", OFTString, 10}},
        {{"POLYGON " + ring({{0, 0}, {2, 0}, {2, 2}, {0, 2}}), {"west"}},
         {"POLYGON " + ring({{3, 1}, {5, 1}, {5, 3}, {3, 3}}), {"east"}}});
    QVERIFY(!zones.isEmpty());

    densityAccuracyThread worker;
    worker.setInputData(bench, zones, {sim, equal});
    const Run run = runWorker(&worker);
    // In partitioned mode only sig_finished_div is emitted, never the per-file result.
    QVERIFY(run.normal.isEmpty());
    QCOMPARE(run.order, (QStringList{"div", "div", "finished"}));
    // Zone names are kept in shapefile feature order, which fixes the order used in the sums.
    QCOMPARE(worker.zones().names, (std::vector<QString>{"west", "east"}));
    // Sums: west B = 9, S = 12; east B = 48, S = 52.
    const QVector<double> expected{12.5, std::sqrt(12.5), 3.5, (3.0 / 9 + 4.0 / 48) / 2 * 100,
                                   (3 / 10.5 + 4.0 / 50) / 2 * 100};
    QCOMPARE(run.partitioned[0].index, 0);
    QVERIFY(sameMeasures(run.partitioned[0].measures, expected));
    QCOMPARE(run.partitioned[1].index, 1);
    // The benchmark against itself gives zero for every zone, so every measure is 0.
    QVERIFY(sameMeasures(run.partitioned[1].measures, QVector<double>{0, 0, 0, 0, 0}));

    // A zone file that does not open gives no zone: every measure is 0/0.
    densityAccuracyThread noZones;
    // The zone path does not exist. Unlike a missing benchmark or raster, this produces neither a
    // log line nor a question.
    noZones.setInputData(bench, dir.filePath("missing.shp"), {sim});
    const Run none = runWorker(&noZones);
    QCOMPARE(none.partitioned.size(), 1);
    QVERIFY(sameMeasures(none.partitioned[0].measures, kAllNaN));
    QVERIFY(none.logs.isEmpty());
  }

  void emptyFileList() {
    QTemporaryDir dir;
    const QString bench = test::makeRaster(dir.filePath("bench.tif"), densityLayout(kBenchmark));
    densityAccuracyThread worker;
    worker.setInputData(bench, {});
    const Run run = runWorker(&worker);
    // With no files the worker only signals finished.
    QCOMPARE(run.order, QStringList{"finished"});
  }

  // Files are reported in list order, each with its own index.
  void severalFilesInOrder() {
    QTemporaryDir dir;
    const QString bench = test::makeRaster(dir.filePath("bench.tif"), densityLayout(kBenchmark));
    Values zeros(kBenchmark.size(), 0.0);
    const QString zero = test::makeRaster(dir.filePath("zero.tif"), densityLayout(zeros));
    densityAccuracyThread worker;
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    // The middle entry is never written, so it fails between two valid files.
    worker.setInputData(bench, {bench, dir.filePath("missing.tif"), zero});
    const Run run = runWorker(&worker);
    QCOMPARE(run.order, (QStringList{"result", "result", "result", "finished"}));
    QCOMPARE(run.normal[0].index, 0);
    // The benchmark compared with itself gives an MSE of 0.
    QCOMPARE(run.normal[0].measures[0], 0.0);
    QVERIFY(std::isnan(run.normal[1].measures[0]));
    QCOMPARE(run.normal[2].index, 2);
    // Against an all-zero file, each counted cell gives |0−B|/B = 1, so MAPE = 100. It also gives
    // |0−B|/((0+B)/2) = 2, so SMAPE = 200.
    QCOMPARE(run.normal[2].measures[3], 100.0);
    QCOMPARE(run.normal[2].measures[4], 200.0);
  }
};

ORVO_TEST_MAIN(TestDensityAccuracyThread)
#include "test_densityaccuracythread.moc"
