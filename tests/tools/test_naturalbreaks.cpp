#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QPointer>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTimer>
#include <atomic>
#include <random>

#include <dataanalysis.h>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "tools/naturalbreaks.h"
#include "tools/naturalbreaksthread.h"
#include "tools/naturalbreaksv2.h"

using namespace orvo;
using Values = std::vector<double>;
Q_DECLARE_METATYPE(std::vector<Values>)
Q_DECLARE_METATYPE(std::optional<double>)
Q_DECLARE_METATYPE(Values)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

QString floatRaster(const QTemporaryDir &dir, const QString &name, std::vector<Values> bands,
                    std::optional<double> noData = -9999.0, GDALDataType type = GDT_Float32) {
  test::RasterLayout layout;
  layout.width = int(bands[0].size());
  layout.height = 1;
  layout.bands = int(bands.size());
  layout.type = type;
  layout.values = std::move(bands);
  layout.noData = noData;
  return test::makeRaster(dir.filePath(name), layout);
}

struct BatchResult {
  QVector<bool> rows;  // sig_process flags in index order
  int finished = 0;
};

// Runs the worker as the window does and waits for it.
BatchResult runWorker(const QVector<QString> &inputs, const QString &outDir, int k) {
  naturalBreaksThread worker;
  worker.setFilePaths(QString(), outDir);
  worker.setInputFiles(inputs);
  worker.setClassCount(k);
  BatchResult r;
  r.rows.fill(false, inputs.size());
  QVector<int> order;
  QObject::connect(&worker, &CBatchWorker::sig_process, [&](int i, bool ok) {
    order << i;
    r.rows[i] = ok;
  });
  QObject::connect(&worker, QOverload<>::of(&CBatchWorker::sig_finished), [&] { ++r.finished; });
  worker.start();
  worker.wait();
  QCoreApplication::processEvents();
  return r;
}

// ALGLIB's clusterizer on the values as the batch ran it before the sorted
// form: an n x 1 matrix, Euclidean distance, 5 restarts, no iteration limit.
bool libraryClusters(std::vector<double> &values, int k, std::vector<unsigned char> &clusterOf,
                     std::vector<double> &centres) {
  clusterOf.clear();
  centres.clear();
  if (values.empty()) return true;
  const alglib::ae_int_t n = alglib::ae_int_t(values.size());
  alglib::real_2d_array xy;
  xy.setlength(n, 1);
  for (alglib::ae_int_t i = 0; i < n; ++i) xy[i][0] = values[size_t(i)];
  alglib::clusterizerstate s;
  alglib::clusterizercreate(s);
  alglib::clusterizersetpoints(s, xy, n, 1, 2);
  alglib::clusterizersetkmeanslimits(s, 5, 0);
  alglib::kmeansreport rep;
  alglib::clusterizerrunkmeans(s, k, rep);
  if (rep.terminationtype != 1) return false;
  for (alglib::ae_int_t i = 0; i < n; ++i) clusterOf.push_back(static_cast<unsigned char>(rep.cidx[i]));
  for (int c = 0; c < k; ++c) centres.push_back(rep.c[c][0]);
  return true;
}

}  // namespace

class TestNaturalBreaks : public QObject {
  Q_OBJECT

 private slots:
  void batchSharesRangesAcrossFiles() {
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1.0, 50, 101, -9999, 1.1, kNaN}});
    const QString b =
        floatRaster(dir, "b.2020.tif", {{100, 1.2, 51, -9999.0000005}}, -9999.0, GDT_Float64);
    const BatchResult r = runWorker({a, b}, dir.path(), 3);
    QCOMPARE(r.rows, (QVector<bool>{true, true}));
    QCOMPARE(r.finished, 1);
    QCOMPARE(test::readRaster(dir.filePath("a_breaks.tif")), (Values{1, 2, 3, 100, 1, 100}));
    // The base name ends at the first ".".
    QCOMPARE(test::readRaster(dir.filePath("b_breaks.tif")), (Values{3, 1, 2, 100}));

    auto out = openRaster(dir.filePath("a_breaks.tif"));
    auto in = openRaster(a);
    QVERIFY(out && in);
    QCOMPARE(out->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    QCOMPARE(noDataValue(out->GetRasterBand(1)), 100.0);
    double gi[6], go[6];
    QVERIFY(in->GetGeoTransform(gi) == CE_None && out->GetGeoTransform(go) == CE_None);
    QCOMPARE(std::vector<double>(go, go + 6), std::vector<double>(gi, gi + 6));
    QCOMPARE(QString(out->GetProjectionRef()), QString(in->GetProjectionRef()));
  }

  void classesAscendByValue_data() {
    QTest::addColumn<std::vector<Values>>("bands");
    QTest::addColumn<std::optional<double>>("noData");
    QTest::addColumn<int>("k");
    QTest::addColumn<std::vector<Values>>("expected");
    QTest::newRow("unordered input") << std::vector<Values>{{300, 5, 7, 100, 6, 301}}
                                     << std::optional<double>(-9999.0) << 3
                                     << std::vector<Values>{{3, 1, 1, 2, 1, 3}};
    QTest::newRow("negative values, four classes")
        << std::vector<Values>{{-40, -41, -1, 0, 30, 31, 90, 91}} << std::optional<double>(-9999.0)
        << 4 << std::vector<Values>{{1, 1, 2, 2, 3, 3, 4, 4}};
    QTest::newRow("infinite cells are no-data")
        << std::vector<Values>{{1, kInf, 10, -kInf, 20}} << std::optional<double>(-9999.0) << 3
        << std::vector<Values>{{1, 100, 2, 100, 3}};
    QTest::newRow("NaN no-data marks only NaN cells")
        << std::vector<Values>{{kNaN, 1, 10, 20}} << std::optional<double>(kNaN) << 3
        << std::vector<Values>{{100, 1, 2, 3}};
    QTest::newRow("no declared no-data") << std::vector<Values>{{0, 10, 20}}
                                         << std::optional<double>() << 3
                                         << std::vector<Values>{{1, 2, 3}};
    // A band in which one cluster has no cell keeps the common numbering.
    QTest::newRow("band without a cluster")
        << std::vector<Values>{{1, 2, 50, 51, 100, 101}, {100, 101, 100, 1, 100, 101}}
        << std::optional<double>(-9999.0) << 3
        << std::vector<Values>{{1, 1, 2, 2, 3, 3}, {3, 3, 3, 1, 3, 3}};
    QTest::newRow("no valid cell") << std::vector<Values>{{-9999, kNaN}}
                                   << std::optional<double>(-9999.0) << 3
                                   << std::vector<Values>{{100, 100}};
  }
  void classesAscendByValue() {
    QFETCH(std::vector<Values>, bands);
    QFETCH(std::optional<double>, noData);
    QFETCH(int, k);
    QFETCH(std::vector<Values>, expected);
    QTemporaryDir dir;
    const QString in = floatRaster(dir, "in.tif", bands, noData, GDT_Float64);
    QVector<bool> written;
    QVERIFY(CNaturalBreaks::discretizeRasters({in}, {dir.filePath("out.tif")}, k, &written));
    QCOMPARE(written, QVector<bool>{true});
    for (size_t b = 0; b < expected.size(); ++b)
      QCOMPARE(test::readRaster(dir.filePath("out.tif"), int(b) + 1), expected[b]);
  }

  void failedClusteringWritesNothing_data() {
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("k");
    QTest::newRow("two distinct values, three classes") << Values{1, 1, 2, 2, 2} << 3;
    QTest::newRow("fewer values than classes") << Values{1, 2, 3} << 4;
    QTest::newRow("one hundred classes") << Values{1, 2, 3} << 100;
  }
  void failedClusteringWritesNothing() {
    QFETCH(Values, values);
    QFETCH(int, k);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {values});
    const QString b = floatRaster(dir, "b.tif", {values});
    const BatchResult r = runWorker({a, b}, dir.path(), k);
    QCOMPARE(r.rows, (QVector<bool>{false, false}));
    QCOMPARE(r.finished, 1);
    QVERIFY(!QFile::exists(dir.filePath("a_breaks.tif")));
    QVERIFY(!QFile::exists(dir.filePath("b_breaks.tif")));
  }

  void unusableInputs() {
    QTemporaryDir dir;
    const QString good = floatRaster(dir, "good.tif", {{1, 5, 9}});
    test::RasterLayout noGeo;
    noGeo.type = GDT_Float32;
    noGeo.hasGeoTransform = false;
    noGeo.values = {{1, 2, 3}};
    const QString bare = test::makeRaster(dir.filePath("bare.tif"), noGeo);
    // Without a geotransform, or missing: the whole batch fails, nothing is written.
    QCOMPARE(runWorker({good, bare}, dir.path(), 3).rows, (QVector<bool>{false, false}));
    QCOMPARE(runWorker({good, dir.filePath("gone.tif")}, dir.path(), 3).rows,
             (QVector<bool>{false, false}));
    QVERIFY(!QFile::exists(dir.filePath("good_breaks.tif")));
    // A raster of another type gets no output and a "False" row; the others go on.
    test::RasterLayout bytes;
    const QString byte = test::makeRaster(dir.filePath("byte.tif"), bytes);
    QCOMPARE(runWorker({byte, good}, dir.path(), 3).rows, (QVector<bool>{false, true}));
    QVERIFY(!QFile::exists(dir.filePath("byte_breaks.tif")));
    QCOMPARE(test::readRaster(dir.filePath("good_breaks.tif")), (Values{1, 2, 3}));
    // An output that can't be created is "False".
    QCOMPARE(runWorker({good}, dir.filePath("no/such/dir"), 3).rows, QVector<bool>{false});
  }

  void rankingTies_data() {
    QTest::addColumn<Values>("representatives");
    QTest::addColumn<QVector<int>>("classes");
    QTest::newRow("distinct") << Values{9, 1, 5} << QVector<int>{3, 1, 2};
    QTest::newRow("within 1e-5 share the lower") << Values{5.000001, 9, 5} << QVector<int>{1, 3, 1};
    QTest::newRow("just apart") << Values{5.00002, 9, 5} << QVector<int>{2, 3, 1};
  }
  void rankingTies() {
    QFETCH(Values, representatives);
    QFETCH(QVector<int>, classes);
    const auto got = CNaturalBreaks::rankClusters(representatives);
    QVector<int> asInts;
    for (unsigned char c : got) asInts << c;
    QCOMPARE(asInts, classes);
  }

  void singleFileClassifiesBandsOnTheirOwn() {
    QTemporaryDir dir;
    const QString in = floatRaster(dir, "in.tif", {{1, 2, 50, 51, 100, -9999}, {7, 8, 9, 1000, 1001, 2000}});
    const QString out = dir.filePath("classes.tif");
    QVERIFY(CNaturalBreaks::discretizeRaster(in, out, 3));
    QCOMPARE(test::readRaster(out, 1), (Values{1, 1, 2, 2, 3, 100}));
    QCOMPARE(test::readRaster(out, 2), (Values{1, 1, 1, 2, 2, 3}));
    QVERIFY(!CNaturalBreaks::discretizeRaster(floatRaster(dir, "two.tif", {{1, 2, 1}}),
                                              dir.filePath("x.tif"), 3));
    QVERIFY(!QFile::exists(dir.filePath("x.tif")));
  }

  void batchWindowRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaksV2 w;
    auto &ui = w.form();
    QCOMPARE(w.windowTitle(), QString("Natural Breaks"));
    QCOMPARE(ui.spinBox->minimum(), 3);
    QCOMPARE(ui.spinBox->maximum(), 999);
    QCOMPARE(ui.spinBox->value(), 3);
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{3, 52, 102}}, -9999.0, GDT_Float64);
    test::RasterLayout bytes;
    const QString byte = test::makeRaster(dir.filePath("c.tif"), bytes);
    p.fileLists << QStringList{a, byte, b};
    ui.pushButton->click();
    QCOMPARE(w.inputFiles(), (QVector<QString>{a, b}));  // only Float32/Float64 are listed

    ui.pushButton_3->click();  // no output directory yet
    QCOMPARE(p.messages.last().text, QString("Please check the parameter settings!"));
    p.files << dir.path();
    ui.pushButton_2->click();
    ui.spinBox->setValue(100);
    ui.pushButton_3->click();  // 100 classes are refused
    QCOMPARE(p.messages.size(), 2);
    QCOMPARE(p.messages.last().text, QString("Please check the parameter settings!"));
    ui.spinBox->setValue(3);
    ui.pushButton_3->click();  // waits until the batch is done
    QVERIFY(w.isEnabled());
    QCOMPARE(p.messages.size(), 2);
    for (int r = 0; r < 2; ++r) {
      QCOMPARE(ui.tableWidget->item(r, 6)->text(), QString("True"));
      QCOMPARE(ui.tableWidget->item(r, 0)->background().color(), QColor(Qt::green));
    }
    QCOMPARE(test::readRaster(dir.filePath("b_breaks.tif")), (Values{1, 2, 3}));
  }

  void singleFileWindowAnnouncesOutput() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaks w;
    auto &ui = w.form();
    QSignalSpy announced(&w, &naturalBreaks::sig_finished);
    ui.pushButton_3->click();
    QCOMPARE(p.messages.last().text, QString("Please check the parameter settings!"));
    ui.pushButton->click();  // cancelled
    QCOMPARE(p.messages.last().text, QString("The input image path may be wrong!"));
    const QString in = floatRaster(dir, "in.tif", {{1, 2, 50, 51, 100, 101}});
    const QString out = dir.filePath("out.tif");
    p.files << in << out;
    ui.pushButton->click();
    ui.pushButton_2->click();
    QCOMPARE(p.fileCaptions, (QStringList{"Open raster file", "Open raster file",
                                          "Create raster layer"}));
    QCOMPARE(ui.lineEdit->text(), in);
    ui.pushButton_2->click();  // cancelled: the earlier output stays
    QCOMPARE(p.messages.last().text, QString("The output image path may be wrong!"));
    QCOMPARE(ui.lineEdit_2->text(), out);
    const int before = p.messages.size();
    ui.pushButton_3->click();
    QCOMPARE(p.messages.size(), before);
    QCOMPARE(announced.count(), 1);
    QCOMPARE(announced[0][0].toString(), out);
    QCOMPARE(test::readRaster(out), (Values{1, 1, 2, 2, 3, 3}));
    QVERIFY(w.isEnabled());
    if (qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR"))
      w.grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/naturalBreaks.png");
  }

  // Rows whose output is another row's output or a listed input get no
  // output and "False"; every input is still pooled and stays as it was.
  void collidingOutputsAreRefused_data() {
    QTest::addColumn<QStringList>("names");  // inputs, "sub/" for a second folder
    QTest::addColumn<QVector<bool>>("rows");
    QTest::newRow("same base name before the first dot")
        << QStringList{"a.2010.tif", "a.2020.tif", "c.tif"} << QVector<bool>{false, false, true};
    QTest::newRow("same file name in two folders")
        << QStringList{"a.tif", "sub/a.tif", "c.tif"} << QVector<bool>{false, false, true};
    QTest::newRow("output is a listed input")
        << QStringList{"c_breaks.tif", "c.tif", "d.tif"} << QVector<bool>{true, false, true};
  }
  void collidingOutputsAreRefused() {
    QFETCH(QStringList, names);
    QFETCH(QVector<bool>, rows);
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("sub");
    QVector<QString> inputs;
    QMap<QString, QByteArray> before;
    double v = 1;
    for (const QString &name : names) {
      inputs << floatRaster(dir, name, {{v, v + 1, v + 50, v + 51, v + 100, v + 101}});
      before[inputs.back()] = test::readAll(inputs.back());
      v += 0.5;
    }
    const BatchResult r = runWorker(inputs, dir.path(), 3);
    QCOMPARE(r.rows, rows);
    for (const QString &input : inputs) QCOMPARE(test::readAll(input), before[input]);
    // The refused rows were still pooled: the written outputs number as if all were written.
    for (int i = 0; i < inputs.size(); ++i)
      if (rows[i])
        QCOMPARE(test::readRaster(dir.filePath(QFileInfo(names[i]).fileName().section('.', 0, 0) +
                                               "_breaks.tif")),
                 (Values{1, 1, 2, 2, 3, 3}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files).size(),
             names.filter(QRegularExpression("^[^/]*$")).size() + rows.count(true));
  }

  void emptyOutputFolderWritesNothing() {
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const BatchResult r = runWorker({a}, QString(), 3);
    QCOMPARE(r.rows, QVector<bool>{false});
    QCOMPARE(r.finished, 1);
    QVERIFY(!QFile::exists("/a_breaks.tif"));
  }

  // Pass 2 must find the files pass 1 read; a changed file fails the batch
  // and the outputs written before it are removed.
  void changedFileFailsTheBatch_data() {
    QTest::addColumn<Values>("replacement");
    QTest::addColumn<int>("type");
    QTest::newRow("more valid cells") << Values{1, 2, 50, 51, 100, 101, 7} << int(GDT_Float32);
    QTest::newRow("fewer valid cells") << Values{1, 2, 50, 51, 100, -9999} << int(GDT_Float32);
    QTest::newRow("other type") << Values{1, 2, 50, 51, 100, 101} << int(GDT_Float64);
    QTest::newRow("same count, other values") << Values{9, 8, 7, 6, 5, 4} << -1;
  }
  void changedFileFailsTheBatch() {
    QFETCH(Values, replacement);
    QFETCH(int, type);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{1, 2, 50, 51, 100, 101}});
    CNaturalBreaks::Run run;
    run.progress = [&](int, int, const QString &stage) {
      if (stage == "Clustering")
        floatRaster(dir, "b.tif", {replacement}, -9999.0,
                    type < 0 ? GDT_Float32 : GDALDataType(type));
    };
    QVector<bool> written;
    const bool ok = CNaturalBreaks::discretizeRasters(
        {a, b}, {dir.filePath("a_out.tif"), dir.filePath("b_out.tif")}, 3, &written, &run);
    if (type < 0) {  // values are not compared, only what the positions depend on
      QVERIFY(ok);
      return;
    }
    QVERIFY(!ok);
    QCOMPARE(written, (QVector<bool>{false, false}));
    QVERIFY(!QFile::exists(dir.filePath("a_out.tif")));
    QVERIFY(!QFile::exists(dir.filePath("b_out.tif")));
    QVERIFY(run.error.contains("b.tif"));
  }

  // Cancelling at any check stops the batch; nothing it wrote is kept.
  void cancelledBatchKeepsNothing_data() {
    QTest::addColumn<int>("afterChecks");
    for (int n : {0, 1, 2, 3, 4, 5}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }
  void cancelledBatchKeepsNothing() {
    QFETCH(int, afterChecks);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{1, 2, 50, 51, 100, 101}});
    int checks = 0;
    CNaturalBreaks::Run run;
    run.cancelled = [&] { return checks++ >= afterChecks; };
    QVector<bool> written;
    QVERIFY(!CNaturalBreaks::discretizeRasters(
        {a, b}, {dir.filePath("a_out.tif"), dir.filePath("b_out.tif")}, 3, &written, &run));
    QCOMPARE(written, (QVector<bool>{false, false}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), (QStringList{"a.tif", "b.tif"}));
  }

  void memoryEstimateRefusesBeforeClustering_data() {
    QTest::addColumn<qint64>("available");
    QTest::addColumn<bool>("ok");
    // 6 cells: a 24-byte buffer plus 48 bytes of pool; the buffer and 6 x 48
    // bytes to cluster.
    QTest::newRow("pool does not fit") << qint64(60) << false;
    QTest::newRow("clustering does not fit") << qint64(200) << false;
    QTest::newRow("fits") << qint64(6 * CNaturalBreaks::kClusterBytesPerValue + 24) << true;
  }
  void memoryEstimateRefusesBeforeClustering() {
    QFETCH(qint64, available);
    QFETCH(bool, ok);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    CNaturalBreaks::Run run;
    run.availableBytes = available;
    QStringList stages;
    run.progress = [&](int, int, const QString &stage) { stages << stage; };
    QCOMPARE(CNaturalBreaks::discretizeRasters({a}, {dir.filePath("out.tif")}, 3, nullptr, &run),
             ok);
    QCOMPARE(QFile::exists(dir.filePath("out.tif")), ok);
    QCOMPARE(stages.contains("Clustering"), ok);
    QCOMPARE(run.error.contains("MB of memory"), !ok);
  }

  // The sorted form of the k-means gives the clusters of ALGLIB's clusterizer
  // run on the same values: the same cluster of every value, the same centres.
  void sortedFormGivesTheLibrarysClusters_data() {
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("k");
    std::mt19937 random(11);
    std::lognormal_distribution<double> lognormal(2.0, 1.0);
    Values skewed(5000);
    for (double &v : skewed) v = lognormal(random);
    // Float32 cells of a smooth surface with noise, as a density raster gives.
    std::normal_distribution<float> noise(0.0f, 4.0f);
    Values surface;
    for (int r = 0; r < 150; ++r)
      for (int c = 0; c < 150; ++c)
        surface.push_back(double(float(100.0 * (std::sin(6.0 * c / 150) * std::cos(5.0 * r / 150) + 1.0)) +
                                 noise(random)));
    // Few distinct values, each many times: ties at every boundary.
    Values integers;
    for (int i = 0; i < 3000; ++i) integers.push_back(double((i * 7) % 10));
    Values twoValues(400, 5.0);
    for (size_t i = 0; i < twoValues.size(); i += 3) twoValues[i] = -2.5;
    QTest::newRow("skewed doubles, 3") << skewed << 3;
    QTest::newRow("skewed doubles, 7") << skewed << 7;
    QTest::newRow("surface, 3") << surface << 3;
    QTest::newRow("surface, 7") << surface << 7;
    QTest::newRow("surface, 12") << surface << 12;
    QTest::newRow("ten integers, 3") << integers << 3;
    QTest::newRow("ten integers, 9") << integers << 9;
    QTest::newRow("ten integers, 10") << integers << 10;
    QTest::newRow("two values, 2") << twoValues << 2;
    QTest::newRow("one value, 1") << Values(50, 4.25) << 1;
    QTest::newRow("signed zeros") << Values{-0.0, 0.0, 1, 1, 8, -0.0, 9} << 3;
    QTest::newRow("fewer distinct values than k") << integers << 11;
    QTest::newRow("fewer values than k") << Values{1, 2} << 3;
  }
  void sortedFormGivesTheLibrarysClusters() {
    QFETCH(Values, values);
    QFETCH(int, k);
    std::vector<unsigned char> clusterOf, libraryClusterOf;
    std::vector<double> centres, libraryCentres;
    Values copy = values;
    const bool ok = CNaturalBreaks::cluster(values, k, clusterOf, centres);
    QCOMPARE(ok, libraryClusters(copy, k, libraryClusterOf, libraryCentres));
    QCOMPARE(clusterOf, libraryClusterOf);
    QCOMPARE(centres.size(), libraryCentres.size());
    // The library sums each cluster in the values' order, the sorted form
    // exactly: the centres agree to the last bits.
    for (size_t c = 0; c < centres.size(); ++c)
      QVERIFY2(std::fabs(centres[c] - libraryCentres[c]) <= 1e-13 * std::fabs(libraryCentres[c]),
               qPrintable(QString("%1: %2 %3").arg(c).arg(centres[c], 0, 'g', 17)
                              .arg(libraryCentres[c], 0, 'g', 17)));
  }

  // The batch writes the same class rasters with either form of the
  // clustering, and fails in the same cases.
  void classRastersOfBothForms_data() {
    QTest::addColumn<std::vector<Values>>("files");  // one band each
    QTest::addColumn<int>("k");
    QTest::newRow("ties") << std::vector<Values>{{1, 1, 1, 2, 2, 5, 5, 5, 9, 9, -9999}} << 3;
    QTest::newRow("ties across files")
        << std::vector<Values>{{4, 4, 4, 0, 0, 12}, {12, 12, 4, 0, 7, 7, -9999}} << 3;
    QTest::newRow("a single distinct value, one class") << std::vector<Values>{{6, 6, 6, -9999, 6}} << 1;
    QTest::newRow("a single distinct value, three classes")
        << std::vector<Values>{{6, 6, 6, -9999, 6}} << 3;
    QTest::newRow("k larger than the distinct values") << std::vector<Values>{{1, 2, 2, 3, 3, 3}} << 4;
    QTest::newRow("as many classes as values") << std::vector<Values>{{3, -1, 10, 4.5}} << 4;
    QTest::newRow("no valid cell") << std::vector<Values>{{-9999, kNaN}} << 3;
  }
  void classRastersOfBothForms() {
    QFETCH(std::vector<Values>, files);
    QFETCH(int, k);
    QTemporaryDir dir;
    QVector<QString> inputs, sorted, library;
    for (size_t i = 0; i < files.size(); ++i) {
      inputs << floatRaster(dir, QString("in%1.tif").arg(i), {files[i]});
      sorted << dir.filePath(QString("sorted%1.tif").arg(i));
      library << dir.filePath(QString("library%1.tif").arg(i));
    }
    QVector<bool> writtenSorted, writtenLibrary;
    const bool okSorted = CNaturalBreaks::discretizeRasters(inputs, sorted, k, &writtenSorted);
    CNaturalBreaks::Run run;
    run.clusterer = libraryClusters;
    const bool okLibrary =
        CNaturalBreaks::discretizeRasters(inputs, library, k, &writtenLibrary, &run);
    QCOMPARE(okSorted, okLibrary);
    QCOMPARE(writtenSorted, writtenLibrary);
    for (int i = 0; i < inputs.size(); ++i) {
      QCOMPARE(QFile::exists(sorted[i]), QFile::exists(library[i]));
      if (QFile::exists(library[i])) QCOMPARE(test::readRaster(sorted[i]), test::readRaster(library[i]));
    }
  }

  // The clustering stops when asked, from whichever thread asks.
  void clusteringStopsWhenCancelled() {
    Values values;
    for (int i = 0; i < 200000; ++i) values.push_back(double((i * 7919) % 100003) / 7.0);
    std::atomic<int> asked{0};
    std::vector<unsigned char> clusterOf;
    std::vector<double> centres;
    QVERIFY(!CNaturalBreaks::cluster(values, 5, clusterOf, centres, [&] { return ++asked > 2; }));
    QVERIFY(clusterOf.empty());
  }

  // The batch window shows the stage of the run and the memory refusal.
  void batchWindowProgressAndFailure() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaksV2 w;
    auto &ui = w.form();
    w.showProgress(1, 4, "Reading");
    QCOMPARE(ui.progressBar->text(), QString("Reading 1/4"));
    w.showProgress(0, 0, "Clustering");
    QCOMPARE(ui.progressBar->maximum(), 0);
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{1, 2, 50, 51, 100, 101}});
    p.fileLists << QStringList{a, b};
    ui.pushButton->click();
    p.files << dir.path();
    ui.pushButton_2->click();
    ui.pushButton_3->click();
    QCOMPARE(ui.progressBar->text(), QString("Writing 2/2"));
    if (qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR"))
      w.grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/naturalBreaksV2.png");
  }

  // Closing the window while the batch runs ends Run; the worker stops at its
  // next check and keeps nothing it wrote.
  void closingTheBatchWindowAbandonsTheRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new naturalBreaksV2;
    QPointer<naturalBreaksV2> window(w);
    QVector<QString> inputs;
    for (int i = 0; i < 6; ++i) {
      test::RasterLayout layout;
      layout.width = 700;
      layout.height = 500;
      layout.type = GDT_Float32;
      Values cells(size_t(layout.width) * size_t(layout.height));
      for (size_t c = 0; c < cells.size(); ++c) cells[c] = double((c * 7919 + size_t(i)) % 1000);
      layout.values = {cells};
      inputs << test::makeRaster(dir.filePath(QString("r%1.tif").arg(i)), layout);
    }
    p.fileLists << QStringList(inputs.begin(), inputs.end());
    w->form().pushButton->click();
    p.files << dir.path();
    w->form().pushButton_2->click();
    w->show();
    // Closed from the first turn of the run's event loop: the worker has
    // started and is far from through its six maps. That Run returns without
    // waiting for the worker is the shared frame's rule (its own test holds
    // the worker at a gate meanwhile).
    QPointer<CBatchWorker> worker;
    QTimer::singleShot(0, w, [&] {
      worker = w->currentWorker();
      w->close();
    });
    w->form().pushButton_3->click();
    QVERIFY(worker);
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), orvo::test::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), orvo::test::kPatienceMs);
    for (int i = 0; i < 6; ++i) QVERIFY(!QFile::exists(dir.filePath(QString("r%1_breaks.tif").arg(i))));
    QVERIFY(p.messages.isEmpty());
  }
};

ORVO_TEST_MAIN(TestNaturalBreaks)
#include "test_naturalbreaks.moc"
