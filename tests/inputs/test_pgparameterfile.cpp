// The growth-probability parameter file (builder, positional reader, short and
// malformed files, paths and numbers in any locale) and the sample CSV writer
// (names relative to the working directory, the lines of both rules, files
// that are never replaced).
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <set>

#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo::pg;
using orvo::test::RasterLayout;

namespace {

// Every field is set away from its default, including a tree count written even though learner is
// 1, so a round trip shows that each value was really read.
PgParameters sample(const QString &dir) {
  PgParameters p;
  p.landUse = dir + "/landuse.tif";
  p.drivingFiles = QStringList{dir + "/a.tif", dir + "/b.tif"};
  p.samplingMethod = RandomSampling;
  // 300 / 1000 gives 0.3, which the writer prints as 0.300000.
  p.samplingRate = 300 / 1000.0;
  p.sampleFile = "../2021_05_01_14_03_59_sample.csv";
  p.learner = 1;  // neural network: the tree count is still written
  p.decisionTrees = 120;
  p.hiddenLayer = 7;
  p.runningTimes = 12;
  return p;
}

// The XML declaration that the hand-made files below start with.
const QByteArray kHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";

// Lines of a CSV file, without the line ends.
QStringList csvLines(const QString &path) {
  const QString text = QString::fromUtf8(orvo::test::readAll(path));
  // For example "0,0\n0,2\n" splits to "0,0", "0,2" and "", and the trailing empty string is
  // dropped. An empty file splits to a single "" and so yields no lines.
  QStringList lines = text.split('\n');
  if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
  return lines;
}

}  // namespace

class TestPgParameterFile : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  PgParameterReading readText(const QByteArray &xml, const PgParameters &defaults = {}) {
    // Every call overwrites the same read.xml, so each read sees only the latest text.
    const QString path = orvo::test::writeText(dir.filePath("read.xml"), xml);
    return readPgParameters(path, defaults);
  }

  // A fresh folder "<name>/work" to run in; "../" then names "<name>".
  QString runFolder(const QString &name) {
    const QString base = dir.filePath(name);
    // Folder names repeat across data rows, so anything left by an earlier row is removed before
    // base and base/work are created again.
    QDir(base).removeRecursively();
    QDir().mkpath(base + "/work");
    return base;
  }

 private slots:
  // Every other test writes into dir, so they would all fail without it.
  void initTestCase() { QVERIFY(dir.isValid()); }

  void builderMatchesGoldenFile() {
    const QString path = dir.filePath("pg.xml");
    QVERIFY(savePgParameters(path, sample(dir.path())));
    QByteArray expected = orvo::test::readAll(orvo::test::sourceDir() +
                                              "/tests/inputs/data/pg_parameters.xml");
    // The golden file holds @DIR@ wherever the temporary folder path appears, because sample
    // writes absolute paths.
    expected.replace("@DIR@", dir.path().toUtf8());
    QCOMPARE(orvo::test::readAll(path), expected);
  }

  void emptyValuesAreWrittenAsEmptyElements() {
    PgParameters p;
    p.drivingFiles.clear();
    const QString path = dir.filePath("empty.xml");
    QVERIFY(savePgParameters(path, p));
    const QByteArray text = orvo::test::readAll(path);
    QVERIFY(text.contains("<LandUseData/>"));
    QVERIFY(text.contains("<Driving_Data/>"));
    QVERIFY(text.contains("<File/>"));
    // Shows that a default PgParameters has method 1 and rate 0.3.
    QVERIFY(text.contains("<Method>1</Method>\n    <Rate>0.300000</Rate>"));
    // Saving fails for an empty path, and also when the target folder does not exist.
    QVERIFY(!savePgParameters(QString(), p));
    QVERIFY(!savePgParameters(dir.filePath("missing/folder/pg.xml"), p));
  }

  // What was written reads back, with non-ASCII paths and a comma decimal
  // point in effect.
  void roundTrip_data() {
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("commaLocale");
    QTest::newRow("plain") << "plain" << false;
    QTest::newRow("non-ASCII path") << QString::fromUtf8("数据 é") << false;
    QTest::newRow("comma decimal locale") << QString::fromUtf8("ünïcode") << true;
  }
  void roundTrip() {
    QFETCH(QString, folder);
    QFETCH(bool, commaLocale);
    // The locale change lasts only as long as this object, that is, until the test ends.
    std::unique_ptr<orvo::test::CommaDecimalLocale> locale;
    if (commaLocale) {
      locale = std::make_unique<orvo::test::CommaDecimalLocale>();
      if (!locale->active()) QSKIP("no locale with a decimal comma");
    }
    const QString base = dir.filePath(folder);
    QVERIFY(QDir().mkpath(base));
    PgParameters written = sample(base);
    // Ties the sample name to the folder so every data row writes and reads back a different name.
    written.sampleFile = "../" + folder + "_sample.csv";
    const QString path = base + "/" + folder + ".xml";
    QVERIFY(savePgParameters(path, written));
    // The rate is written with a decimal point even when the comma locale is active.
    QVERIFY(orvo::test::readAll(path).contains("<Rate>0.300000</Rate>"));

    const PgParameterReading r = readPgParameters(path);
    QVERIFY(r.loaded);
    QVERIFY(r.drivingData);
    QVERIFY(r.sampleFile);
    QCOMPARE(r.learnerValuesRead, 4);
    QCOMPARE(r.values.drivingFiles, written.drivingFiles);
    QCOMPARE(r.values.sampleFile, written.sampleFile);
    QCOMPARE(r.values.learner, 1);
    QCOMPARE(r.values.decisionTrees, 120);
    QCOMPARE(r.values.hiddenLayer, 7);
    QCOMPARE(r.values.runningTimes, 12);
  }

  // The learner values are the first four children of "ML", by position.
  void learnerValuesByPosition_data() {
    // The expected values are in the order learner, trees, hidden, runs. Rows whose names differ
    // from those written show that only positions matter.
    QTest::addColumn<QByteArray>("ml");  // the body of <ML>
    QTest::addColumn<int>("read");
    QTest::addColumn<QVector<int>>("values");  // learner, trees, hidden, runs
    QTest::newRow("as written")
        << QByteArray("<Method>1</Method><RFTrees>90</RFTrees><Hidden_Layer>4</Hidden_Layer>"
                      "<Running_Times>9</Running_Times>")
        << 4 << QVector<int>{1, 90, 4, 9};
    QTest::newRow("renamed") << QByteArray("<a>1</a><b>90</b><c>4</c><d>9</d>") << 4
                             << QVector<int>{1, 90, 4, 9};
    QTest::newRow("reordered names keep positions")
        << QByteArray("<Running_Times>1</Running_Times><Hidden_Layer>90</Hidden_Layer>"
                      "<RFTrees>4</RFTrees><Method>9</Method>")
        << 4 << QVector<int>{1, 90, 4, 9};
    QTest::newRow("a fifth child is not read")
        << QByteArray("<a>0</a><b>5</b><c>6</c><d>7</d><e>8</e>") << 4 << QVector<int>{0, 5, 6, 7};
    QTest::newRow("comments take no place")
        << QByteArray("<a>1</a><!-- x --><b>2</b><c>3</c><!-- y --><d>6</d>") << 4
        << QVector<int>{1, 2, 3, 6};
    // A leading number is read and the rest ignored: " 1x" gives 1, "7.9" gives 7, and "abc" and
    // an empty element give 0.
    QTest::newRow("numeric prefixes and texts")
        << QByteArray("<a> 1x</a><b>abc</b><c/><d>7.9</d>") << 4 << QVector<int>{1, 0, 0, 7};
    // Short lists keep the defaults for what they do not reach.
    QTest::newRow("two children") << QByteArray("<a>1</a><b>30</b>") << 2
                                  << QVector<int>{1, 30, 1, 5};
    // The two short rows show the defaults: learner 0, 80 trees, 1 hidden neuron and 5 runs.
    QTest::newRow("empty ML") << QByteArray() << 0 << QVector<int>{0, 80, 1, 5};
  }
  void learnerValuesByPosition() {
    QFETCH(QByteArray, ml);
    QFETCH(int, read);
    QFETCH(QVector<int>, values);
    const PgParameterReading r =
        readText(kHead + "<Pg_Model_Parameters><ML>" + ml + "</ML></Pg_Model_Parameters>\n");
    QVERIFY(r.loaded);
    QCOMPARE(r.learnerValuesRead, read);
    QCOMPARE((QVector<int>{r.values.learner, r.values.decisionTrees, r.values.hiddenLayer,
                           r.values.runningTimes}),
             values);
  }

  // The "Data" children are counted, then that many children are taken from
  // the first on.
  void drivingDataByCount_data() {
    QTest::addColumn<QByteArray>("body");  // the body of the root
    QTest::addColumn<bool>("present");
    QTest::addColumn<QStringList>("files");
    QTest::newRow("two") << QByteArray("<Driving_Data><Data>a.tif</Data><Data>b.tif</Data>"
                                       "</Driving_Data>")
                         << true << QStringList{"a.tif", "b.tif"};
    // An empty Driving_Data still counts as present and replaces the default list with an empty
    // one.
    QTest::newRow("empty list clears") << QByteArray("<Driving_Data/>") << true << QStringList{};
    // One Data child is counted, so one child is taken from the first position on, and that child
    // is the Other element holding x.tif.
    QTest::newRow("another child counts as a position")
        << QByteArray("<Driving_Data><Other>x.tif</Other><Data>a.tif</Data></Driving_Data>")
        << true << QStringList{"x.tif"};
    QTest::newRow("UTF-8 text")
        << QByteArray("<Driving_Data><Data>/d/\xe9\x81\x93\xe8\xb7\xaf.tif</Data></Driving_Data>")
        << true << QStringList{QString::fromUtf8("/d/道路.tif")};
    QTest::newRow("missing keeps the defaults") << QByteArray("<LandUseData>x</LandUseData>")
                                                << false << QStringList{"keep.tif"};
  }
  void drivingDataByCount() {
    QFETCH(QByteArray, body);
    QFETCH(bool, present);
    QFETCH(QStringList, files);
    PgParameters defaults;
    defaults.drivingFiles = QStringList{"keep.tif"};
    const PgParameterReading r =
        readText(kHead + "<Pg_Model_Parameters>" + body + "</Pg_Model_Parameters>\n", defaults);
    QVERIFY(r.loaded);
    QCOMPARE(r.drivingData, present);
    QCOMPARE(r.values.drivingFiles, files);
    // Neither data row holds Sampling or ML, so no sample file or learner value is read.
    QVERIFY(!r.sampleFile);
    QCOMPARE(r.learnerValuesRead, 0);
  }

  void shortAndMalformedFiles_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loaded");
    QTest::newRow("empty file") << QByteArray() << false;
    QTest::newRow("not XML") << QByteArray("Pg_Model_Parameters, 1, 2") << false;
    QTest::newRow("cut short") << kHead + "<Pg_Model_Parameters><Driving_Data><Data>a" << false;
    // A different root still parses as loaded, but the asserts below show that none of its values
    // are taken.
    QTest::newRow("other root")
        << kHead + "<CA_Model_Parameters><ML><a>1</a></ML></CA_Model_Parameters>" << true;
    QTest::newRow("root only") << kHead + "<Pg_Model_Parameters/>" << true;
    QTest::newRow("Sampling without File")
        << kHead + "<Pg_Model_Parameters><Sampling><Method>1</Method></Sampling>"
                   "</Pg_Model_Parameters>"
        << true;
  }
  void shortAndMalformedFiles() {
    QFETCH(QByteArray, content);
    QFETCH(bool, loaded);
    // The defaults differ from a default PgParameters, so finding them unchanged proves that
    // nothing was overwritten.
    PgParameters defaults = sample("/d");
    const PgParameterReading r = readText(content, defaults);
    QCOMPARE(r.loaded, loaded);
    QVERIFY(!r.drivingData);
    QVERIFY(!r.sampleFile);
    QCOMPARE(r.learnerValuesRead, 0);
    QCOMPARE(r.values.drivingFiles, defaults.drivingFiles);
    QCOMPARE(r.values.sampleFile, defaults.sampleFile);
    QCOMPARE(r.values.decisionTrees, defaults.decisionTrees);

    QVERIFY(!readPgParameters(dir.filePath("no such file.xml")).loaded);
  }

  void sampleCsvFileNames_data() {
    QTest::addColumn<int>("suffix");
    QTest::addColumn<QString>("name");
    // With suffix 0 the name is just the timestamp; any other suffix goes between the seconds and
    // "_sample".
    QTest::newRow("plain") << 0 << "../2021_05_01_14_03_59_sample.csv";
    QTest::newRow("suffixed") << 2 << "../2021_05_01_14_03_59_2_sample.csv";
  }
  void sampleCsvFileNames() {
    QFETCH(int, suffix);
    QFETCH(QString, name);
    const QDateTime now(QDate(2021, 5, 1), QTime(14, 3, 59));
    QCOMPARE(sampleCsvFileName(now, suffix), name);
  }

  // Uniform sampling writes the valid cells at positions 0, step, 2 * step, ...
  void uniformSampleLines_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QVector<double>>("values");  // empty: all 1
    QTest::addColumn<double>("noData");           // NaN: none declared
    QTest::addColumn<int>("spin");
    QTest::addColumn<QStringList>("lines");
    const double none = std::nan("");
    // Values 1 to 6 on a 3 by 2 grid with no-data 5 leave five valid cells in row order. A rate of
    // 0.5 takes positions 0, 2 and 4, giving 0,0, 0,2 and 1,2 as row,column.
    QTest::newRow("no-data 5, step 2") << 3 << 2 << QVector<double>{1, 2, 3, 4, 5, 6} << 5.0
                                       << 500 << QStringList{"0,0", "0,2", "1,2"};
    // Ten valid cells at a rate of 0.3 give positions 0, 3, 6 and 9: 0,0, 0,3, 1,1 and 1,4 on a
    // grid five wide.
    QTest::newRow("300 of 10 cells") << 5 << 2 << QVector<double>{} << none << 300
                                     << QStringList{"0,0", "0,3", "1,1", "1,4"};
    QStringList all;
    for (int r = 0; r < 2; ++r)
      for (int c = 0; c < 3; ++c) all << QString("%1,%2").arg(r).arg(c);
    QTest::newRow("1000: every cell, row by row") << 3 << 2 << QVector<double>{} << none << 1000
                                                  << all;
    QStringList many;
    for (int r = 0; r < 20; ++r)
      for (int c = 0; c < 25; ++c) many << QString("%1,%2").arg(r).arg(c);
    // A rate of 0.001 over 500 cells is expected to write every cell.
    QTest::newRow("1 of 500 cells: step 1") << 25 << 20 << QVector<double>{} << none << 1 << many;
    // Every cell equals the no-data value, yet the call still reports Written, with an empty file.
    QTest::newRow("no valid cell: empty file") << 2 << 2 << QVector<double>{0, 0, 0, 0} << 0.0
                                               << 300 << QStringList{};
  }
  void uniformSampleLines() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QVector<double>, values);
    QFETCH(double, noData);
    QFETCH(int, spin);
    QFETCH(QStringList, lines);
    const QString base = runFolder("uniform");
    RasterLayout layout;
    layout.width = width;
    layout.height = height;
    layout.values = {values.isEmpty() ? std::vector<double>(size_t(width * height), 1.0)
                                      : std::vector<double>(values.begin(), values.end())};
    if (!std::isnan(noData)) layout.noData = noData;
    const QString landUse = orvo::test::makeRaster(base + "/landuse.tif", layout);
    QVERIFY(!landUse.isEmpty());

    orvo::test::ScopedWorkingDir work(base + "/work");
    QVERIFY(work.ok);
    // name starts with a dummy value, so the pattern match proves writeSampleFile assigned it.
    QString name = "unchanged";
    QCOMPARE(writeSampleFile(landUse, UniformSampling, spin / 1000.0, QDateTime::currentDateTime(),
                             &name),
             SampleFileStatus::Written);
    QVERIFY2(QRegularExpression("^\\.\\./\\d{4}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_\\d{2}_sample\\.csv$")
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    // mid(3) strips "../", which places the file in base, one level above the working folder.
    QVERIFY(QFile::exists(base + "/" + name.mid(3)));
    QCOMPARE(csvLines(name), lines);
  }

  // Random sampling draws distinct valid cells, in the order of the draws.
  void randomSampleLines() {
    const QString base = runFolder("random");
    RasterLayout layout;
    layout.width = 3;
    layout.height = 3;
    // The no-data value 9 sits at indices 1 and 4, that is, cells 0,1 and 1,1.
    layout.values = {{1, 9, 2, 3, 9, 4, 5, 6, 7}};  // 7 valid cells
    layout.noData = 9;
    const QString landUse = orvo::test::makeRaster(base + "/landuse.tif", layout);
    orvo::test::ScopedWorkingDir work(base + "/work");
    QVERIFY(work.ok);
    const QDateTime now(QDate(2022, 1, 2), QTime(3, 4, 5));

    // Pinned draws: always the last cell left.
    QString name;
    // A draw of bound - 1 takes the last remaining cell each time: first 2,2, then 2,1, then 2,0.
    // This shows that a drawn cell leaves the pool.
    QCOMPARE(writeSampleFile(landUse, RandomSampling, 0.5, now, &name,
                             [](qint64 bound) { return bound - 1; }),
             SampleFileStatus::Written);
    QCOMPARE(name, QString("../2022_01_02_03_04_05_sample.csv"));
    QCOMPARE(csvLines(name), (QStringList{"2,2", "2,1", "2,0"}));

    // The device: 3 distinct valid cells.
    QString second;
    // Without a draw function the device is used; its three lines must differ from one another and
    // avoid both no-data cells.
    QCOMPARE(writeSampleFile(landUse, RandomSampling, 0.5, now, &second),
             SampleFileStatus::Written);
    const QStringList lines = csvLines(second);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(std::set<QString>(lines.begin(), lines.end()).size(), size_t(3));
    for (const QString &line : lines) QVERIFY2(line != "0,1" && line != "1,1", qPrintable(line));
  }

  // Samples drawn within one second never replace each other.
  void sameSecondGivesNewFiles() {
    const QString base = runFolder("same second");
    RasterLayout layout;
    const QString landUse = orvo::test::makeRaster(base + "/landuse.tif", layout);
    orvo::test::ScopedWorkingDir work(base + "/work");
    QVERIFY(work.ok);
    const QDateTime now(QDate(2021, 5, 1), QTime(14, 3, 59));
    QString first, second, third;
    // All three files share one timestamp, so the second and third take suffixes 1 and 2 instead
    // of replacing the first.
    QCOMPARE(writeSampleFile(landUse, UniformSampling, 1.0, now, &first),
             SampleFileStatus::Written);
    QCOMPARE(writeSampleFile(landUse, UniformSampling, 0.5, now, &second),
             SampleFileStatus::Written);
    QCOMPARE(writeSampleFile(landUse, UniformSampling, 0.5, now, &third),
             SampleFileStatus::Written);
    QCOMPARE(first, QString("../2021_05_01_14_03_59_sample.csv"));
    QCOMPARE(second, QString("../2021_05_01_14_03_59_1_sample.csv"));
    QCOMPARE(third, QString("../2021_05_01_14_03_59_2_sample.csv"));
    // Rate 1.0 writes 15 lines and 0.5 writes 8, from the default layout.
    QCOMPARE(csvLines(first).size(), 15);
    QCOMPARE(csvLines(second).size(), 8);
  }

  void unreadableLandUse_data() {
    QTest::addColumn<int>("bands");
    // Each data row gives a land-use file the writer cannot use: a missing file, two bands, or a
    // Float32 or UInt16 band.
    QTest::addColumn<int>("type");  // GDALDataType; -1: no file
    QTest::newRow("missing") << 1 << -1;
    QTest::newRow("two bands") << 2 << int(GDT_Byte);
    QTest::newRow("Float32") << 1 << int(GDT_Float32);
    QTest::newRow("UInt16") << 1 << int(GDT_UInt16);
  }
  void unreadableLandUse() {
    QFETCH(int, bands);
    QFETCH(int, type);
    const QString base = runFolder("unreadable");
    QString landUse = base + "/landuse.tif";
    if (type >= 0) {
      RasterLayout layout;
      layout.bands = bands;
      layout.type = GDALDataType(type);
      QVERIFY(!orvo::test::makeRaster(landUse, layout).isEmpty());
    }
    orvo::test::ScopedWorkingDir work(base + "/work");
    QVERIFY(work.ok);
    // name must keep its dummy value on failure, and no CSV may appear in base.
    QString name = "unchanged";
    QCOMPARE(writeSampleFile(landUse, UniformSampling, 0.3, QDateTime::currentDateTime(), &name),
             SampleFileStatus::LandUseUnreadable);
    QCOMPARE(name, QString("unchanged"));
    QCOMPARE(QDir(base).entryList({"*.csv"}, QDir::Files), QStringList{});
  }
};

ORVO_TEST_MAIN(TestPgParameterFile)
#include "test_pgparameterfile.moc"
