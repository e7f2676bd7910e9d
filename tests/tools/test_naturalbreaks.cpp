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
  QStringList failures;  // sig_failed messages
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
  QObject::connect(&worker, &naturalBreaksThread::sig_failed,
                   [&](const QString &message) { r.failures << message; });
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
    // Classes closer than 1e-5 stay apart when all values are that close.
    QTest::newRow("values spanning less than 1e-5")
        << std::vector<Values>{{4e-6, 1e-7, 2e-6, 2e-6}} << std::optional<double>(-9999.0) << 3
        << std::vector<Values>{{3, 1, 2, 2}};
    QTest::newRow("a single value, one class") << std::vector<Values>{{-9999, 7.5}}
                                               << std::optional<double>(-9999.0) << 1
                                               << std::vector<Values>{{100, 1}};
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

  // A batch whose values can't be clustered writes nothing, and says why.
  void failedClusteringWritesNothing_data() {
    QTest::addColumn<Values>("values");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("k");
    QTest::addColumn<QString>("why");  // part of the message
    QTest::newRow("two distinct values, three classes")
        << Values{1, 1, 2, 2, 2} << int(GDT_Float32) << 3 << "fewer than 3 distinct values";
    QTest::newRow("fewer values than classes")
        << Values{1, 2, 3} << int(GDT_Float32) << 4 << "fewer than 4 distinct values";
    QTest::newRow("one hundred classes")
        << Values{1, 2, 3} << int(GDT_Float32) << 100 << "between 1 and 99";
    QTest::newRow("squares beyond the double range")
        << Values{1e200, 2e200, 3e200, -9999} << int(GDT_Float64) << 3
        << "too large to be clustered";
    QTest::newRow("denormal values")
        << Values{1e-310, 2e-310, 3e-310, -9999} << int(GDT_Float64) << 3
        << "lie so close together";
  }
  void failedClusteringWritesNothing() {
    QFETCH(Values, values);
    QFETCH(int, type);
    QFETCH(int, k);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {values}, -9999.0, GDALDataType(type));
    const QString b = floatRaster(dir, "b.tif", {values}, -9999.0, GDALDataType(type));
    const BatchResult r = runWorker({a, b}, dir.path(), k);
    QCOMPARE(r.rows, (QVector<bool>{false, false}));
    QCOMPARE(r.finished, 1);
    QCOMPARE(r.failures.size(), 1);
    QVERIFY2(r.failures[0].contains(why), qPrintable(r.failures[0]));
    QVERIFY(!QFile::exists(dir.filePath("a_breaks.tif")));
    QVERIFY(!QFile::exists(dir.filePath("b_breaks.tif")));
  }

  void unusableInputs() {
    QTemporaryDir dir;
    const QString good = floatRaster(dir, "good.tif", {{1, 5, 9}});
    // A raster of another type gets no output and a "False" row; the others go on.
    test::RasterLayout bytes;
    const QString byte = test::makeRaster(dir.filePath("byte.tif"), bytes);
    QCOMPARE(runWorker({byte, good}, dir.path(), 3).rows, (QVector<bool>{false, true}));
    QVERIFY(!QFile::exists(dir.filePath("byte_breaks.tif")));
    QCOMPARE(test::readRaster(dir.filePath("good_breaks.tif")), (Values{1, 2, 3}));
    // An output that can't be created is "False".
    QCOMPARE(runWorker({good}, dir.filePath("no/such/dir"), 3).rows, QVector<bool>{false});
  }

  // An input that cannot be read is left out with a line that names it and
  // says why; the others are classified without it, written and kept.
  void unreadableInputIsLeftOut_data() {
    QTest::addColumn<QString>("kind");  // what stands at the second input's path
    QTest::addColumn<QString>("why");
    QTest::newRow("missing") << "missing" << "it does not open as a raster";
    QTest::newRow("not a raster") << "text" << "it does not open as a raster";
    QTest::newRow("no geotransform") << "bare" << "it has no geotransform";
    QTest::newRow("cells cut off") << "truncated" << "its cells could not be read";
  }
  void unreadableInputIsLeftOut() {
    QFETCH(QString, kind);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString c = floatRaster(dir, "c.tif", {{3, 52, 102}}, -9999.0, GDT_Float64);
    const QString bad = dir.filePath("bad.tif");
    if (kind == "text") test::writeText(bad, "not a raster\n");
    if (kind == "bare" || kind == "truncated") {
      test::RasterLayout layout;
      layout.type = GDT_Float32;
      layout.width = 64;
      layout.height = 64;
      layout.values = {Values(64 * 64, 7.0)};
      layout.hasGeoTransform = kind != "bare";
      QVERIFY(!test::makeRaster(bad, layout).isEmpty());
    }
    if (kind == "truncated") {
      QFile f(bad);
      QVERIFY(f.resize(f.size() / 2));
    }
    const QString line = "The input " + bad + " was not classified: " + why + ".";

    CNaturalBreaks::Run run;
    QVector<bool> written;
    QVERIFY(!CNaturalBreaks::discretizeRasters(
        {a, bad, c}, {dir.filePath("a_out.tif"), dir.filePath("bad_out.tif"), dir.filePath("c_out.tif")},
        3, &written, &run));
    QCOMPARE(written, (QVector<bool>{true, false, true}));
    QCOMPARE(run.error, line);

    const BatchResult r = runWorker({a, bad, c}, dir.path(), 3);
    QCOMPARE(r.rows, (QVector<bool>{true, false, true}));
    QCOMPARE(r.finished, 1);
    QCOMPARE(r.failures, QStringList{line});
    // The classes of the two others, as if the left-out input were not listed.
    QCOMPARE(test::readRaster(dir.filePath("a_breaks.tif")), (Values{1, 1, 2, 2, 3, 3}));
    QCOMPARE(test::readRaster(dir.filePath("c_breaks.tif")), (Values{1, 2, 3}));
    QVERIFY(!QFile::exists(dir.filePath("bad_breaks.tif")));
    QVERIFY(!QFile::exists(dir.filePath("bad_out.tif")));
  }

  // Every input left out has its line; with none left, nothing is written.
  void everyInputLeftOutIsNamed() {
    QTemporaryDir dir;
    const QString gone = dir.filePath("gone.tif");
    test::RasterLayout noGeo;
    noGeo.type = GDT_Float32;
    noGeo.hasGeoTransform = false;
    noGeo.values = {{1, 2, 3}};
    const QString bare = test::makeRaster(dir.filePath("bare.tif"), noGeo);
    const BatchResult r = runWorker({gone, bare}, dir.path(), 3);
    QCOMPARE(r.rows, (QVector<bool>{false, false}));
    QCOMPARE(r.failures,
             QStringList{"The input " + gone + " was not classified: it does not open as a raster.\n"
                         "The input " + bare + " was not classified: it has no geotransform."});
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"bare.tif"});
  }

  // A listed raster that is gone by the time Run is clicked: the window's
  // box names it, its row reads "False" and the other row is written.
  void batchWindowNamesTheInputLeftOut() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaksV2 w;
    auto &ui = w.form();
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{3, 52, 102}});
    p.fileLists << QStringList{a, b};
    ui.pushButton->click();
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    p.files << out;
    ui.pushButton_2->click();
    QVERIFY(QFile::remove(b));
    ui.pushButton_3->click();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text,
             "The input " + b + " was not classified: it does not open as a raster.");
    QCOMPARE(ui.tableWidget->item(0, 6)->text(), QString("True"));
    QCOMPARE(ui.tableWidget->item(1, 6)->text(), QString("False"));
    QCOMPARE(test::readRaster(out + "/a_breaks.tif"), (Values{1, 1, 2, 2, 3, 3}));
    QVERIFY(!QFile::exists(out + "/b_breaks.tif"));
  }

  // The single-file window's box keeps its line and adds which file failed
  // and why.
  void singleFileWindowSaysWhichFileFailed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("detail");  // <in>, <out>: the paths; the box's second line starts so
    QTest::newRow("input missing")
        << "missing" << "The input <in> was not classified: it does not open as a raster.";
    QTest::newRow("input without geotransform")
        << "bare" << "The input <in> was not classified: it has no geotransform.";
    QTest::newRow("input of type Byte")
        << "byte" << "The input <in> was not classified: it is not a Float32 or Float64 raster.";
    QTest::newRow("fewer distinct values than classes")
        << "two values"
        << "The input <in> was not classified. Band 1: The valid cells hold fewer than 3 distinct "
           "values, so they can't be split into 3 classes.";
    QTest::newRow("output folder missing") << "no folder" << "The output <out> was not written: ";
  }
  void singleFileWindowSaysWhichFileFailed() {
    QFETCH(QString, kind);
    QFETCH(QString, detail);
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaks w;
    QSignalSpy announced(&w, &naturalBreaks::sig_finished);
    QString in = dir.filePath("in.tif");
    if (kind == "bare" || kind == "byte") {
      test::RasterLayout layout;
      layout.type = kind == "byte" ? GDT_Byte : GDT_Float32;
      layout.hasGeoTransform = kind != "bare";
      layout.values = {{1, 2, 3, 50, 51, 52, 100, 101, 102, 1, 2, 3, 50, 51, 52}};
      QVERIFY(!test::makeRaster(in, layout).isEmpty());
    } else if (kind == "two values") {
      in = floatRaster(dir, "in.tif", {{1, 2, 1, 2}});
    } else if (kind != "missing") {
      in = floatRaster(dir, "in.tif", {{1, 2, 50, 51, 100, 101}});
    }
    const QString out = kind == "no folder" ? dir.filePath("no/such/out.tif") : dir.filePath("out.tif");
    p.files << in << out;
    w.form().pushButton->click();
    w.form().pushButton_2->click();
    w.form().pushButton_3->click();
    QCOMPARE(announced.count(), 0);
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, Prompt::Icon::Critical);
    const QStringList lines = p.messages[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("The natural breaks of the input image failed!"));
    const QString expected = QString(detail).replace("<in>", in).replace("<out>", out);
    QVERIFY2(lines[1].startsWith(expected), qPrintable(lines[1]));
    QVERIFY(!QFileInfo::exists(out));
  }

  // Representatives within 1e-5 share the lower class number, or within 1e-7
  // of the values' span when that is less.
  void rankingTies_data() {
    QTest::addColumn<Values>("representatives");
    QTest::addColumn<double>("span");
    QTest::addColumn<QVector<int>>("classes");
    QTest::newRow("distinct") << Values{9, 1, 5} << 1000.0 << QVector<int>{3, 1, 2};
    QTest::newRow("within 1e-5 share the lower")
        << Values{5.000001, 9, 5} << 1000.0 << QVector<int>{1, 3, 1};
    QTest::newRow("just apart") << Values{5.00002, 9, 5} << 1000.0 << QVector<int>{2, 3, 1};
    QTest::newRow("span of 100: within 1e-5 still shared")
        << Values{5.000009, 9, 5} << 100.0 << QVector<int>{1, 3, 1};
    QTest::newRow("span of 1: within 1e-5, apart")
        << Values{0.500001, 0.9, 0.5} << 1.0 << QVector<int>{2, 3, 1};
    QTest::newRow("span of 1: within 1e-7 of it, shared")
        << Values{0.50000009, 0.9, 0.5} << 1.0 << QVector<int>{1, 3, 1};
    QTest::newRow("span of 4e-6") << Values{4e-6, 1e-7, 2e-6} << 3.9e-6 << QVector<int>{3, 1, 2};
  }
  void rankingTies() {
    QFETCH(Values, representatives);
    QFETCH(double, span);
    QFETCH(QVector<int>, classes);
    const auto got = CNaturalBreaks::rankClusters(representatives,
                                                  CNaturalBreaks::rankTolerance(-span / 2, span / 2));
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

  // An output that would replace the input, a file GDAL reads beside it, or
  // whose own side file is the input, is refused: nothing is announced and
  // the input stays as it was.
  void singleFileOutputOverItsInput_data() {
    QTest::addColumn<QString>("inputName");
    QTest::addColumn<QString>("outputName");
    QTest::addColumn<QString>("link");  // "hard" or "symbolic": the output links the input
    QTest::newRow("a hard link of the input") << "in.tif" << "hard.tif" << "hard";
    QTest::newRow("a symbolic link to the input") << "in.tif" << "link.tif" << "symbolic";
    QTest::newRow("the input's mask") << "in.tif" << "in.tif.msk" << "";
    QTest::newRow("the input's world file") << "in.tif" << "in.tfw" << "";
    QTest::newRow("the input is the output's mask") << "out.tif.msk" << "out.tif" << "";
    QTest::newRow("the input is the output's statistics") << "out.tif.aux.xml" << "out.tif" << "";
  }
  void singleFileOutputOverItsInput() {
    QFETCH(QString, inputName);
    QFETCH(QString, outputName);
    QFETCH(QString, link);
    QTemporaryDir dir;
    const QString in = floatRaster(dir, inputName, {{1, 2, 50, 51, 100, 101}});
    const QString out = dir.filePath(outputName);
    if (link == "hard") QVERIFY(!test::hardLink(in, out).isEmpty());
    if (link == "symbolic") QVERIFY(QFile::link(in, out));
    const QByteArray before = test::readAll(in);
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    naturalBreaks w;
    QSignalSpy announced(&w, &naturalBreaks::sig_finished);
    p.files << in << out;
    w.form().pushButton->click();
    w.form().pushButton_2->click();
    w.form().pushButton_3->click();
    QCOMPARE(announced.count(), 0);
    QCOMPARE(p.messages.size(), 1);
    const QStringList lines = p.messages[0].text.split('\n');
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QString("The natural breaks of the input image failed!"));
    // The refusal names the input (or the side file of it) that would be replaced.
    QVERIFY2(lines[1].startsWith("The output would replace the input ") &&
                 lines[1].endsWith("; choose another output path!"),
             qPrintable(lines[1]));
    QCOMPARE(test::readAll(in), before);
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

  // Cancelling at any check stops the batch; nothing it wrote is kept, and
  // an earlier result under an output's name stays as it was, also once the
  // batch has written one output or both.
  void cancelledBatchKeepsNothing_data() {
    QTest::addColumn<int>("afterChecks");  // -1: not by count
    QTest::addColumn<int>("afterWriting");  // cancelled once this output is written; -1: never
    QTest::addColumn<bool>("earlier");
    for (bool earlier : {false, true}) {
      const char *with = earlier ? ", earlier outputs" : "";
      for (int n : {0, 1, 2, 3, 4, 5}) QTest::addRow("check %d%s", n, with) << n << -1 << earlier;
      for (int d : {0, 1}) QTest::addRow("output %d written%s", d, with) << -1 << d << earlier;
    }
  }
  void cancelledBatchKeepsNothing() {
    QFETCH(int, afterChecks);
    QFETCH(int, afterWriting);
    QFETCH(bool, earlier);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    const QString b = floatRaster(dir, "b.tif", {{1, 2, 50, 51, 100, 101}});
    QStringList files{"a.tif", "b.tif"};
    QMap<QString, QByteArray> before;
    if (earlier) {
      for (const char *name : {"a_out.tif", "b_out.tif"}) {
        floatRaster(dir, name, {{7, 7, 7}});
        before[name] = test::readAll(dir.filePath(name));
      }
      files = QStringList{"a.tif", "a_out.tif", "b.tif", "b_out.tif"};
    }
    int checks = 0;
    bool cancel = false;
    CNaturalBreaks::Run run;
    run.cancelled = [&] { return cancel || (afterChecks >= 0 && checks++ >= afterChecks); };
    // "Writing" d comes after the check before output d, which is written
    // next; the next check sees the cancel.
    run.progress = [&](int d, int, const QString &stage) {
      if (stage == "Writing" && d == afterWriting) cancel = true;
    };
    QVector<bool> written;
    QVERIFY(!CNaturalBreaks::discretizeRasters(
        {a, b}, {dir.filePath("a_out.tif"), dir.filePath("b_out.tif")}, 3, &written, &run));
    QCOMPARE(written, (QVector<bool>{false, false}));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name), files);
    for (auto it = before.cbegin(); it != before.cend(); ++it) {
      QCOMPARE(test::readAll(dir.filePath(it.key())), it.value());
      QCOMPARE(test::readRaster(dir.filePath(it.key())), (Values{7, 7, 7}));
    }
  }

  // A batch that would not fit in memory, or that holds more valid cells
  // than the k-means start can draw from, is refused before the clustering.
  void refusedBeforeClustering_data() {
    QTest::addColumn<qint64>("available");
    QTest::addColumn<qint64>("maxValues");
    QTest::addColumn<QString>("refusal");  // part of the message; empty: the batch runs
    // 6 cells: a 24-byte buffer plus 48 bytes of pool; the buffer and 6 x 48
    // bytes to cluster.
    QTest::newRow("pool does not fit") << qint64(60) << qint64(-1) << "MB of memory";
    QTest::newRow("clustering does not fit") << qint64(200) << qint64(-1) << "MB of memory";
    QTest::newRow("fits") << qint64(6 * CNaturalBreaks::kClusterBytesPerValue + 24) << qint64(-1)
                          << QString();
    QTest::newRow("one value too many") << qint64(-1) << qint64(5) << "more than 5 valid cells";
    QTest::newRow("as many values as it takes") << qint64(-1) << qint64(6) << QString();
  }
  void refusedBeforeClustering() {
    QFETCH(qint64, available);
    QFETCH(qint64, maxValues);
    QFETCH(QString, refusal);
    const bool ok = refusal.isEmpty();
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 2, 50, 51, 100, 101}});
    CNaturalBreaks::Run run;
    run.availableBytes = available;
    run.maxValues = maxValues;
    QStringList stages;
    run.progress = [&](int, int, const QString &stage) { stages << stage; };
    QCOMPARE(CNaturalBreaks::discretizeRasters({a}, {dir.filePath("out.tif")}, 3, nullptr, &run),
             ok);
    QCOMPARE(QFile::exists(dir.filePath("out.tif")), ok);
    QCOMPARE(stages.contains("Clustering"), ok);
    QVERIFY2(ok ? run.error.isEmpty() : run.error.contains(refusal), qPrintable(run.error));
  }

  // An output that can't be written fails the batch before anything is
  // read, and the message says why.
  void unwritableOutputSaysWhy_data() {
    QTest::addColumn<QString>("obstacle");
    QTest::addColumn<QString>("why");  // part of the message
    QTest::newRow("a folder under the output's name")
        << "folder" << "a folder of that name is in the way";
    QTest::newRow("a read-only output folder") << "read-only" << "cannot be written";
    QTest::newRow("a missing output folder") << "missing" << "does not exist";
  }
  void unwritableOutputSaysWhy() {
    QFETCH(QString, obstacle);
    QFETCH(QString, why);
    QTemporaryDir dir;
    const QString a = floatRaster(dir, "a.tif", {{1, 5, 9}});
    const QString out = dir.filePath("out");
    if (obstacle != "missing") QDir().mkpath(out);
    if (obstacle == "folder") QDir().mkpath(out + "/a_breaks.tif");
    if (obstacle == "read-only") {
      QFile::setPermissions(out, QFile::ReadOwner | QFile::ExeOwner);
      QFile probe(out + "/probe");
      const bool writable = probe.open(QIODevice::WriteOnly);
      probe.remove();
      if (writable) QSKIP("read-only folders are writable for this user");
    }
    QStringList stages;
    CNaturalBreaks::Run run;
    run.progress = [&](int, int, const QString &stage) { stages << stage; };
    QVector<bool> written;
    const bool ok = CNaturalBreaks::discretizeRasters({a}, {out + "/a_breaks.tif"}, 3, &written, &run);
    // The worker hands the message to the window.
    const BatchResult r = runWorker({a}, out, 3);
    QFile::setPermissions(out, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!ok);
    QCOMPARE(written, QVector<bool>{false});
    QVERIFY(stages.isEmpty());
    QVERIFY2(run.error.contains(out + "/a_breaks.tif") && run.error.contains(why),
             qPrintable(run.error));
    QVERIFY(!QFileInfo(out + "/a_breaks.tif").isFile());
    QCOMPARE(r.rows, QVector<bool>{false});
    QCOMPARE(r.failures, QStringList{run.error});
  }

  // Values the clustering can't take are refused wherever they stand.
  void clusteringRefusesValuesItCannotTake_data() {
    QTest::addColumn<Values>("values");
    QTest::addColumn<QString>("why");
    QTest::newRow("NaN first") << Values{kNaN, 1, 2, 3} << "not a finite number";
    QTest::newRow("NaN inside") << Values{1, 2, kNaN, 3} << "not a finite number";
    QTest::newRow("NaN last") << Values{1, 2, 3, kNaN} << "not a finite number";
    QTest::newRow("infinity inside") << Values{1, kInf, 2, 3} << "not a finite number";
    QTest::newRow("values too far apart") << Values{-1e160, 0, 1e160} << "too large";
  }
  void clusteringRefusesValuesItCannotTake() {
    QFETCH(Values, values);
    QFETCH(QString, why);
    std::vector<unsigned char> clusterOf;
    std::vector<double> centres;
    QString failure;
    QVERIFY(!CNaturalBreaks::cluster(values, 2, clusterOf, centres, {}, &failure));
    QVERIFY(clusterOf.empty() && centres.empty());
    QVERIFY2(failure.contains(why), qPrintable(failure));
    const std::vector<float> floats(values.begin(), values.end());  // 1e160 turns infinite
    failure.clear();
    QVERIFY(!CNaturalBreaks::cluster(floats, 2, clusterOf, centres, {}, &failure));
    QVERIFY(!failure.isEmpty());
  }

  // n Float64 values a, then n values b, then one value x near their
  // midpoint: the library's first assignment puts x with the a's, and its
  // means, running sums in the values' order, miss the exact means by more
  // than x misses the midpoint, so its next assignment moves x to the b's.
  // Exact means would keep x with the a's. (Two million values 1000.1, two
  // million 1000.3 and 1000.1999999995 are such a case too, but take a
  // gigabyte to compare with the library.)
  void valueAtTheBoundaryFollowsTheLibrary_data() {
    QTest::addColumn<int>("n");
    QTest::addColumn<double>("a");
    QTest::addColumn<double>("b");
    QTest::addColumn<double>("x");
    QTest::newRow("twenty thousand each side, 2e-6 apart")
        << 20000 << 1000.1 << 1000.1 + 2e-6 << 1000.100000999954;
  }
  void valueAtTheBoundaryFollowsTheLibrary() {
    QFETCH(int, n);
    QFETCH(double, a);
    QFETCH(double, b);
    QFETCH(double, x);
    Values values(size_t(n), a);
    values.resize(2 * size_t(n), b);
    values.push_back(x);
    std::vector<unsigned char> clusterOf, libraryClusterOf;
    std::vector<double> centres, libraryCentres;
    Values copy = values;
    QVERIFY(libraryClusters(copy, 2, libraryClusterOf, libraryCentres));
    QCOMPARE(libraryClusterOf.back(), libraryClusterOf[size_t(n)]);  // with the b's
    QVERIFY(libraryClusterOf.front() != libraryClusterOf[size_t(n)]);
    QVERIFY(CNaturalBreaks::cluster(values, 2, clusterOf, centres));
    QVERIFY(clusterOf == libraryClusterOf);

    // The class raster: x in the class of the b's.
    QTemporaryDir dir;
    const QString in = floatRaster(dir, "in.tif", {values}, -9999.0, GDT_Float64);
    QVERIFY(CNaturalBreaks::discretizeRasters({in}, {dir.filePath("out.tif")}, 2));
    const Values classes = test::readRaster(dir.filePath("out.tif"));
    QCOMPARE(classes.front(), 1.0);
    QCOMPARE(classes[size_t(n)], 2.0);
    QCOMPARE(classes.back(), 2.0);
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
