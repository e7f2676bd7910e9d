/*
 * Checks the land-use accuracy routine against hand-counted oracle values. Small byte rasters are
 * written to a temporary folder. They are passed to landUseAccuracy for the counts a, b, c and d,
 * and to evaluateLandUseAccuracy for FoM, PA, UA, Kappa and OA. Maps the routine rejects must
 * raise exactly one critical message and leave every output untouched. Further slots cover a
 * differing georeference, a 16,000,000-cell map whose class-count products exceed 32 bits, and
 * Kappa against a confusion matrix counted here. kappaFromConfusionMatrix and singleBandDataType
 * are also checked against their own tables of rows.
 */
#include <QTemporaryDir>
#include <QWidget>
#include <cmath>
#include <random>

#include "accuracy/landuseaccuracy.h"
#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo;

namespace {

using Cells = std::vector<double>;
// NaN marks a measure that is expected to be undefined because its denominator is zero; same()
// lets two NaNs match.
const double kNaN = std::nan("");

// 5 x 3 maps. Observed change: cells 1, 2 (1 -> 2), 7, 8 (2 -> 3) and 13 (3 -> 1).
const Cells kStart{1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
// The observed map holds the class counts (4, 5, 6) for classes 1, 2 and 3, which the worked
// chance agreements below use.
const Cells kObserved{1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 3, 3, 3, 1, 3};

// NaN equals NaN; other values agree to a relative 1e-12.
bool same(double a, double b) {
  // Two NaNs match, so an undefined measure can be expected; a NaN compared with a number fails.
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  // An infinity matches only an infinity of the same sign, because the relative test would compute
  // inf - inf.
  if (std::isinf(a) || std::isinf(b)) return a == b;
  // The tolerance is relative when |b| > 1 and an absolute 1e-12 below that, so expected zeros are
  // checked as well.
  return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b));
}

// Writes one single-band raster from values into dir, with an optional no-data value, and returns
// its path as test::makeRaster gives it.
QString byteMap(const QTemporaryDir &dir, const QString &name, const Cells &values,
                std::optional<double> noData = std::nullopt) {
  test::RasterLayout layout;
  layout.values = {values};
  layout.noData = noData;
  return test::makeRaster(dir.filePath(name), layout);
}

// A large Byte map written from a byte buffer (row-major).
QString bigByteMap(const QString &path, int width, int height,
                   const std::vector<std::uint8_t> &cells) {
  GdalDatasetPtr ds = createGTiff(path, width, height, 1, GDT_Byte);
  // An empty path is returned when creating or writing fails, so the caller's ok check then fails.
  if (!ds || !writeBand(ds->GetRasterBand(1), cells.data())) return {};
  return path;
}

}  // namespace

// Registering Cells and std::optional<double> lets them serve as QTest columns and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Cells)
Q_DECLARE_METATYPE(std::optional<double>)

class TestLandUseAccuracy : public QObject {
  Q_OBJECT

 private slots:
  // Oracle cases through the files and the routine the windows call.
  void oracleCases_data() {
    QTest::addColumn<Cells>("start");
    QTest::addColumn<Cells>("simulated");
    QTest::addColumn<Cells>("observed");
    QTest::addColumn<std::optional<double>>("startNoData");
    QTest::addColumn<std::optional<double>>("simulatedNoData");
    // In every row, the expected FoM, PA and UA equal b/(a+b+c+d), b/(a+b+c) and b/(b+c+d) of this
    // row's counts, and are NaN where that sum is 0.
    QTest::addColumn<QVector<qint64>>("abcd");
    // FoM, PA, UA, Kappa, OA
    QTest::addColumn<QVector<double>>("expected");

    const std::optional<double> none;
    // Simulated equals observed, so all five changed cells fall in b and every measure is 1.
    QTest::newRow("S = R") << kStart << kObserved << kObserved << none << none
                           << QVector<qint64>{0, 5, 0, 0} << QVector<double>{1, 1, 1, 1, 1};
    // po = 10/15; nS = (5, 5, 5), nR = (4, 5, 6): pe = 75/225.
    QTest::newRow("S = P") << kStart << kStart << kObserved << none << none
                           << QVector<qint64>{5, 0, 0, 0}
                           << QVector<double>{0, 0, kNaN, (10.0 / 15 - 1.0 / 3) / (2.0 / 3),
                                              10.0 / 15};
    // No map changes anywhere, so all four counts are 0; FoM, PA and UA divide by zero, while
    // Kappa and OA stay 1.
    QTest::newRow("P = S = R") << kObserved << kObserved << kObserved << none << none
                               << QVector<qint64>{0, 0, 0, 0}
                               << QVector<double>{kNaN, kNaN, kNaN, 1, 1};

    // Zeros in P (cell 0), S (cell 5) and R (cell 14); S wrong at cell 13.
    const Cells p0{0, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3, 3};
    const Cells s0{1, 2, 2, 1, 1, 0, 2, 3, 3, 2, 3, 3, 3, 2, 3};
    // With the start map's no-data value 0, cells 0, 5 and 14 all drop out, so that value also
    // removes cells where S or R holds it; Kappa = (11/12 - 51/144)/(1 - 51/144) = 81/93.
    const Cells r0{1, 2, 2, 1, 1, 2, 2, 3, 3, 2, 3, 3, 3, 1, 0};
    // 12 valid cells, 11 agreeing; nS = (2, 5, 5), nR = (3, 4, 5): pe = 51/144.
    QTest::newRow("no-data 0 on P") << p0 << s0 << r0 << std::optional<double>(0) << none
                                    << QVector<qint64>{0, 4, 1, 0}
                                    << QVector<double>{0.8, 0.8, 0.8, 81.0 / 93, 11.0 / 12};
    // Only the start map's no-data value counts: nothing is skipped and 0 is a
    // class. 12 of 15 agree; nS = (1, 3, 5, 6), nR = (1, 4, 5, 5) over 0..3.
    QTest::newRow("no-data only on S") << p0 << s0 << r0 << none << std::optional<double>(0)
                                       << QVector<qint64>{1, 5, 1, 1}
                                       << QVector<double>{5.0 / 8, 5.0 / 7, 5.0 / 7,
                                                          112.0 / 157, 12.0 / 15};
    // A value (9) the observed map never holds disagrees in po but is outside N.
    Cells s9 = kObserved;
    // Here po = 14/15 and pe = 73/196 = (3·4 + 5·5 + 6·6)/14², which multiplies the simulated
    // counts (3, 5, 6) without the 9 by the observed counts (4, 5, 6); the expected OA is still 1.
    s9[3] = 9;
    QTest::newRow("S holds a non-class value")
        << kStart << s9 << kObserved << none << none << QVector<qint64>{0, 5, 0, 1}
        << QVector<double>{5.0 / 6, 1, 5.0 / 6, (14.0 / 15 - 73.0 / 196) / (1 - 73.0 / 196), 1};
    // A no-data value of 300 truncates to no byte: every cell counts.
    QTest::newRow("no-data out of byte range") << kStart << kObserved << kObserved
                                               << std::optional<double>(300) << none
                                               << QVector<qint64>{0, 5, 0, 0}
                                               << QVector<double>{1, 1, 1, 1, 1};
    // Two classes of 7 valid cells, every cell swapped: po = 0, pe = 0.5, a
    // valid Kappa of -1.
    const Cells half{1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 2, 2, 0};
    // The start map's no-data value 0 drops cell 14 and all 14 remaining cells fall in d, so PA is
    // 0/0 and pe = (7·7 + 7·7)/14² = 0.5.
    const Cells swapped{2, 2, 2, 2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 1, 0};
    QTest::newRow("Kappa -1") << half << swapped << half << std::optional<double>(0) << none
                              << QVector<qint64>{0, 0, 0, 14}
                              << QVector<double>{0, kNaN, 0, -1, 0};
  }
  // Each row is checked twice: the counts come from landUseAccuracy, and the five measures come
  // from evaluateLandUseAccuracy, which the windows call.
  void oracleCases() {
    QFETCH(Cells, start);
    QFETCH(Cells, simulated);
    QFETCH(Cells, observed);
    QFETCH(std::optional<double>, startNoData);
    QFETCH(std::optional<double>, simulatedNoData);
    QFETCH(QVector<qint64>, abcd);
    QFETCH(QVector<double>, expected);
    QTemporaryDir dir;
    const QString p = byteMap(dir, "p.tif", start, startNoData);
    const QString s = byteMap(dir, "s.tif", simulated, simulatedNoData);
    // Only the start and simulated maps take a no-data value; the observed map is written without
    // one.
    const QString r = byteMap(dir, "r.tif", observed);

    const LandUseAccuracyResult direct = landUseAccuracy(p, s, r);
    QVERIFY2(direct.ok, qPrintable(direct.failure));
    QCOMPARE((QVector<qint64>{direct.scores.a, direct.scores.b, direct.scores.c, direct.scores.d}),
             abcd);

    // While guard lives, messages the routine shows are collected in prompt.messages, and a
    // successful run must add none.
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    QWidget parent;
    // Outputs start at -1, so a measure left unwritten shows up as a mismatch; OA is the only
    // output passed by pointer.
    double v[5] = {-1, -1, -1, -1, -1};
    QVERIFY(evaluateLandUseAccuracy(&parent, p, s, r, v[0], v[1], v[2], v[3], &v[4]));
    QVERIFY(prompt.messages.isEmpty());
    for (int k = 0; k < 5; ++k)
      QVERIFY2(same(v[k], expected[k]),
               qPrintable(QStringLiteral("measure %1: %2, expected %3").arg(k).arg(v[k]).arg(expected[k])));
  }

  // Maps the routine can't use: one message, no output touched.
  void unusableMaps_data() {
    QTest::addColumn<QString>("broken");  // which map is replaced
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bands");
    QTest::newRow("narrow S") << "s" << 4 << int(GDT_Byte) << 1;
    QTest::newRow("UInt16 R") << "r" << 5 << int(GDT_UInt16) << 1;
    QTest::newRow("two-band S") << "s" << 5 << int(GDT_Byte) << 2;
    QTest::newRow("Float32 P") << "p" << 5 << int(GDT_Float32) << 1;
    QTest::newRow("missing P") << "p" << 0 << 0 << 0;
    QTest::newRow("missing S") << "s" << 0 << 0 << 0;
  }
  void unusableMaps() {
    QFETCH(QString, broken);
    QFETCH(int, width);
    QFETCH(int, type);
    QFETCH(int, bands);
    QTemporaryDir dir;
    QString paths[3] = {byteMap(dir, "p.tif", kStart), byteMap(dir, "s.tif", kObserved),
                        byteMap(dir, "r.tif", kObserved)};
    // Gives index 0, 1 or 2 in the order start, simulated, observed; a width of 0 marks a row
    // whose map does not exist at all.
    const int which = QStringLiteral("psr").indexOf(broken);
    if (width == 0) {
      paths[which] = dir.filePath("missing.tif");
    } else {
      test::RasterLayout layout;
      layout.width = width;
      layout.type = GDALDataType(type);
      layout.bands = bands;
      // The replacement is too narrow (4 of 5 columns), not of Byte type, or has two bands, and
      // the routine must reject each of these.
      paths[which] = test::makeRaster(dir.filePath("broken.tif"), layout);
    }
    test::ScriptedPrompt prompt;
    test::ScopedPrompt guard(&prompt);
    QWidget parent;
    // Every output is -1 beforehand, so the final loop proves that a rejected run writes none of
    // them.
    double v[5] = {-1, -1, -1, -1, -1};
    QVERIFY(!evaluateLandUseAccuracy(&parent, paths[0], paths[1], paths[2], v[0], v[1], v[2], v[3],
                                     &v[4]));
    // Whichever map is wrong, exactly one critical message appears, with a parent window and the
    // same title and text.
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].icon, Prompt::Icon::Critical);
    QCOMPARE(prompt.messages[0].title, QString("error"));
    QCOMPARE(prompt.messages[0].text, QString("The land-use data is Invalid!"));
    QVERIFY(prompt.messages[0].hadParent);
    for (double x : v) QCOMPARE(x, -1.0);
  }

  void georeferenceIsNotCompared() {
    QTemporaryDir dir;
    test::RasterLayout other;
    other.values = {kObserved};
    // The simulated map gets a different origin and no projection, yet the run succeeds with FoM
    // 1, so neither is compared with the other maps.
    other.geoTransform = {{0, 1, 0, 0, 0, -1}};
    other.projection.clear();
    const LandUseAccuracyResult r =
        landUseAccuracy(byteMap(dir, "p.tif", kStart), test::makeRaster(dir.filePath("s.tif"), other),
                        byteMap(dir, "r.tif", kObserved));
    QVERIFY(r.ok);
    QCOMPARE(r.scores.fom, 1.0);
  }

  // 4000 x 4000 cells, two classes of 8,000,000 cells in both maps: the chance
  // agreement is exactly 0.5 (its products exceed 32 bits).
  void halfChanceOnLargeMaps() {
    QTemporaryDir dir;
    const int w = 4000, h = 4000;
    // A quarter of the 16,000,000 cells is 1,000 rows of 4,000 cells.
    const size_t quarter = size_t(w) * 1000;
    std::vector<std::uint8_t> p(size_t(w) * h, 1), r(p.size(), 1), s(p.size(), 1);
    std::fill(r.begin() + std::ptrdiff_t(2 * quarter), r.end(), 2);
    std::fill(s.begin() + std::ptrdiff_t(quarter), s.begin() + std::ptrdiff_t(2 * quarter), 2);
    // R changes 1 -> 2 in quarters 2 and 3 and S in quarters 1 and 3. Quarter 2 changes in R only
    // (a), quarter 3 in both (b) and quarter 1 in S only (d), so FoM = 4/12.
    std::fill(s.begin() + std::ptrdiff_t(3 * quarter), s.end(), 2);
    const LandUseAccuracyResult res =
        landUseAccuracy(bigByteMap(dir.filePath("p.tif"), w, h, p),
                        bigByteMap(dir.filePath("s.tif"), w, h, s),
                        bigByteMap(dir.filePath("r.tif"), w, h, r));
    QVERIFY2(res.ok, qPrintable(res.failure));
    // pe = 2·(8,000,000)²/(16,000,000)², and products near 6.4e13 need 64-bit counts; po is 0.5
    // because quarters 0 and 3 agree.
    QCOMPARE(res.scores.pe, 0.5);
    QCOMPARE(res.scores.po, 0.5);
    QCOMPARE(res.scores.kappa, 0.0);
    QCOMPARE(res.scores.classCells, qint64(16000000));
    QCOMPARE((QVector<qint64>{res.scores.a, res.scores.b, res.scores.c, res.scores.d}),
             (QVector<qint64>{4000000, 4000000, 0, 4000000}));
    QCOMPARE(res.scores.fom, 4.0 / 12);
  }

  // Kappa and OA of random 3-class maps against a confusion matrix counted here.
  void kappaMatchesConfusionMatrix() {
    // A fixed seed keeps the random maps the same on every run.
    std::mt19937 gen(20240611);
    std::uniform_int_distribution<int> cls(1, 3);
    const int w = 37, h = 23;
    Cells p(size_t(w * h)), s(p.size()), r(p.size());
    for (size_t i = 0; i < p.size(); ++i) {
      p[i] = cls(gen);
      s[i] = cls(gen);
      r[i] = cls(gen);
    }
    double m[3][3] = {};
    // Rows are simulated classes and columns are observed classes; the values 1..3 map to indexes
    // 0..2.
    for (size_t i = 0; i < p.size(); ++i) m[int(s[i]) - 1][int(r[i]) - 1] += 1;
    double total = 0, diagonal = 0, chance = 0;
    for (int i = 0; i < 3; ++i) {
      double row = 0, col = 0;
      for (int j = 0; j < 3; ++j) {
        row += m[i][j];
        col += m[j][i];
        total += m[i][j];
      }
      diagonal += m[i][i];
      // chance sums each row total times the matching column total, and dividing by total² gives
      // pe.
      chance += row * col;
    }
    const double oa = diagonal / total;
    const double pe = chance / (total * total);
    const double kappa = (oa - pe) / (1 - pe);

    QTemporaryDir dir;
    test::RasterLayout layout;
    layout.width = w;
    layout.height = h;
    auto make = [&](const char *name, const Cells &v) {
      layout.values = {v};
      return test::makeRaster(dir.filePath(name), layout);
    };
    const LandUseAccuracyResult res = landUseAccuracy(make("p.tif", p), make("s.tif", s),
                                                      make("r.tif", r));
    QVERIFY(res.ok);
    QVERIFY(same(res.scores.oa, oa));
    QVERIFY(same(res.scores.kappa, kappa));

    // The same counts, in the vector-of-vectors form kappaFromConfusionMatrix takes, must give the
    // same Kappa and OA.
    std::vector<std::vector<double>> matrix(3, std::vector<double>(3));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) matrix[size_t(i)][size_t(j)] = m[i][j];
    double k2 = 0, oa2 = 0;
    QVERIFY(kappaFromConfusionMatrix(matrix, 3, k2, oa2));
    QVERIFY(same(oa2, oa));
    QVERIFY(same(k2, kappa));
  }

  void confusionMatrix_data() {
    QTest::addColumn<QVector<QVector<double>>>("matrix");
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<double>("kappa");
    QTest::addColumn<double>("oa");
    // G = 50, T = 35, rows (25, 25), columns (30, 20).
    QTest::newRow("2x2") << QVector<QVector<double>>{{20, 5}, {10, 15}} << 2 << true << 0.4 << 0.7;
    QTest::newRow("perfect") << QVector<QVector<double>>{{4, 0}, {0, 6}} << 2 << true << 1.0 << 1.0;
    // A short row, or an n that differs from the matrix size, makes the call return false.
    QTest::newRow("ragged") << QVector<QVector<double>>{{1, 2}, {3}} << 2 << false << 0.0 << 0.0;
    QTest::newRow("wrong n") << QVector<QVector<double>>{{1, 2}, {3, 4}} << 3 << false << 0.0
                             << 0.0;
  }
  void confusionMatrix() {
    QFETCH(QVector<QVector<double>>, matrix);
    QFETCH(int, n);
    QFETCH(bool, ok);
    QFETCH(double, kappa);
    QFETCH(double, oa);
    std::vector<std::vector<double>> m;
    for (const auto &row : matrix) m.emplace_back(row.begin(), row.end());
    // -7 marks the outputs, and a failed call must leave k unchanged.
    double k = -7, o = -7;
    QCOMPARE(kappaFromConfusionMatrix(m, n, k, o), ok);
    if (!ok) {
      QCOMPARE(k, -7.0);
      return;
    }
    QVERIFY(same(k, kappa));
    QVERIFY(same(o, oa));
  }

  void singleBandType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("expected");
    QTest::newRow("Byte") << int(GDT_Byte) << 1 << 1;
    QTest::newRow("UInt16") << int(GDT_UInt16) << 1 << 2;
    // Expected codes are the GDALDataType values themselves (Byte 1, UInt16 2, Float32 6); -1
    // means the path is not a single-band raster.
    QTest::newRow("Float32") << int(GDT_Float32) << 1 << 6;
    QTest::newRow("two bands") << int(GDT_Byte) << 2 << -1;
    QTest::newRow("missing") << 0 << 0 << -1;
    QTest::newRow("not a raster") << -1 << 0 << -1;
  }
  void singleBandType() {
    QFETCH(int, type);
    QFETCH(int, bands);
    QFETCH(int, expected);
    QTemporaryDir dir;
    QString path = dir.filePath("x.tif");
    // type > 0 writes a raster, type < 0 writes a text file, and type 0 leaves the path without
    // any file.
    if (type > 0) {
      test::RasterLayout layout;
      layout.type = GDALDataType(type);
      layout.bands = bands;
      test::makeRaster(path, layout);
    } else if (type < 0) {
      test::writeText(path, "not a raster");
    }
    QCOMPARE(orvo::singleBandDataType(path), expected);
  }
};

ORVO_TEST_MAIN(TestLandUseAccuracy)
#include "test_landuseaccuracy.moc"
