/*
 * Checks the density cellular-automaton code against plain reference loops, using single-precision
 * rounding where the real code rounds. The oracle functions redo the window sums, maxima, change
 * probability, development, random factor and error scores cell by cell, and most results must
 * match bit for bit over many grid shapes and thread counts. The densityCAThread worker is always
 * configured through inputs() and prepare() and driven by run(). run() records its signals through
 * direct connections while the worker thread runs, so the order and content of lines can be
 * checked. Every raster goes into one QTemporaryDir owned by the test object.
 */
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <random>

#include "common/gdalutil.h"
#include "density_ca/densitycathread.h"
#include "density_ca/densityiteration.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using namespace orvo;
using Values = std::vector<double>;
using Eigen::MatrixXd;

namespace {

// NaN is placed in the initial densities so the tests cover how it spreads through window sums.
// sameBits counts any two NaNs as equal.
const double kNaN = std::nan("");
// The same constant goes to the code under test and to the oracle, so both divide by identical
// bits.
const double kPi = 3.1415926535;

// Stricter than ==: 0.0 and -0.0 differ because their bytes differ, yet two NaNs match whatever
// their payload. A grid that differs only in the sign of a zero therefore fails.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0 || (std::isnan(a) && std::isnan(b)); }

// Both grids use Eigen's default storage order, so walking data() compares the same cells. A shape
// mismatch fails before any cell is read.
bool sameGrid(const MatrixXd &a, const MatrixXd &b) {
  if (a.rows() != b.rows() || a.cols() != b.cols()) return false;
  for (Eigen::Index i = 0; i < a.size(); ++i)
    if (!sameBits(a.data()[i], b.data()[i])) return false;
  return true;
}

// ---- The oracle: per-cell loops in the order the iteration is described ----

MatrixXd oracleEffect(const MatrixXd &state, int n) {
  // Half-width of the window. For n = 3, r = 1; for n = 1, r = 0 and the divisor n*n-1 is 0, so
  // every cell becomes 0/0, which is NaN.
  const int r = (n - 1) / 2;
  MatrixXd e(state.rows(), state.cols());
  for (int row = 0; row < state.rows(); ++row)
    for (int c = 0; c < state.cols(); ++c) {
      // Only neighbours with state at least 1.0 count. Off-grid cells are skipped but still sit in
      // the fixed divisor, so a corner with all three neighbours urban gives 3/8.
      int count = 0;
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          const int y = row + i, x = c + j;
          if ((i == 0 && j == 0) || y < 0 || x < 0 || y >= state.rows() || x >= state.cols()) continue;
          if (state(y, x) >= 1.0) ++count;
        }
      e(row, c) = count / double(n * n - 1);
    }
  return e;
}

// Sum over the window of the cells take() admits: each window row from the
// left, then the row sums from the top.
template <typename Take>
double oracleWindowSum(const MatrixXd &values, int row, int c, int n, Take take) {
  // Floating-point addition is not associative. Each window row is summed left to right, then the
  // row sums are added top to bottom, and the window forms must keep this order to give the same
  // bits.
  const int r = (n - 1) / 2;
  double total = 0;
  for (int i = -r; i <= r; ++i) {
    const int y = row + i;
    if (y < 0 || y >= values.rows()) continue;
    double rowSum = 0;
    for (int j = -r; j <= r; ++j) {
      const int x = c + j;
      // Cells off the grid or refused by take() add nothing. An admitted NaN makes the whole sum
      // NaN.
      if (x < 0 || x >= values.cols() || !take(y, x)) continue;
      rowSum += values(y, x);
    }
    total += rowSum;
  }
  return total;
}

// Computes the change probability g * effect * t / (M * pi * w * w), with the products grouped
// exactly as the code under test groups them.
MatrixXd oracleChange(const MatrixXd &state, const MatrixXd &initial, const MatrixXd &g,
                      const MatrixXd &effect, double w, double fallback, int n) {
  const int r = (n - 1) / 2;
  MatrixXd p(state.rows(), state.cols());
  for (int row = 0; row < state.rows(); ++row)
    for (int c = 0; c < state.cols(); ++c) {
      // M is the largest initial density among window cells (centre included) whose state is at
      // least 1. It starts at 0, so only a positive density can become M.
      double m = 0;
      for (int i = -r; i <= r; ++i)
        for (int j = -r; j <= r; ++j) {
          const int y = row + i, x = c + j;
          if (y < 0 || x < 0 || y >= state.rows() || x >= state.cols()) continue;
          // A NaN density fails the > test and never becomes M, unlike in t below, where it is
          // summed.
          if (state(y, x) > 0 && state(y, x) >= 1.0 && initial(y, x) > m) m = initial(y, x);
        }
      // t sums the initial density of every window cell with state above 0, fractional states such
      // as 0.25 included. So t admits more cells than M does.
      const double t =
          oracleWindowSum(initial, row, c, n, [&](int y, int x) { return state(y, x) > 0; });
      // With no urban cell in the window, or none with positive density, M takes the fallback.
      // Example: a 3x3 grid of state 0.5 and density 2 gives M = 100000 and t = 18.
      if (m == 0) m = fallback;
      p(row, c) = ((g(row, c) * effect(row, c)) * t) / (((m * kPi) * w) * w);
    }
  return p;
}

// Maxima start from 0, so a window of values below 0 still yields 0. The window is clamped to the
// grid and includes the centre.
MatrixXd oracleMaxima(const MatrixXd &values, int n) {
  const int r = (n - 1) / 2;
  MatrixXd m = MatrixXd::Zero(values.rows(), values.cols());
  for (int row = 0; row < values.rows(); ++row)
    for (int c = 0; c < values.cols(); ++c)
      for (int y = std::max(0, row - r); y <= std::min(int(values.rows()) - 1, row + r); ++y)
        for (int x = std::max(0, c - r); x <= std::min(int(values.cols()) - 1, c + r); ++x)
          if (values(y, x) > m(row, c)) m(row, c) = values(y, x);
  return m;
}

// Reads only the old state and writes into a copy, so a cell's update never feeds its neighbours
// within the same step. The trailing * 1.0 matches the grid of ones the tests pass to
// urbanDevelopment.
void oracleDevelopment(MatrixXd &state, const MatrixXd &change, int n) {
  MatrixXd next = state;
  for (int row = 0; row < state.rows(); ++row)
    for (int c = 0; c < state.cols(); ++c)
      if (state(row, c) >= 0)
        next(row, c) = (state(row, c) +
                        oracleWindowSum(change, row, c, n, [](int, int) { return true; })) * 1.0;
  state = next;
}

// Fills the grid in storage order from gen, so the same seed always gives the same grid. Repeating
// a value in choices makes it more likely.
MatrixXd randomGrid(int rows, int cols, std::mt19937 &gen, const Values &choices) {
  std::uniform_int_distribution<size_t> pick(0, choices.size() - 1);
  MatrixXd m(rows, cols);
  for (Eigen::Index i = 0; i < m.size(); ++i) m.data()[i] = choices[pick(gen)];
  return m;
}

// Draws a fixed cycle of values; the clock stands still.
class PinnedRandom : public density::RandomSource {
 public:
  // Its draws repeat the given cycle; the cycle must not be empty, since draw() takes the index
  // modulo its size.
  explicit PinnedRandom(std::vector<int> cycle) : values(std::move(cycle)) {}
  // With the clock fixed, a seed taken from now() is always 1234. Three iterations are expected to
  // seed with {1234, 1234, 1234}.
  std::time_t now() override { return 1234; }
  // Each seed restarts the cycle, so every iteration sees the same draws from the start; the
  // oracle mirrors this by resetting next.
  void seed(unsigned value) override {
    seeds.push_back(value);
    next = 0;
  }
  int draw() override { return values[next++ % values.size()]; }
  std::vector<int> values;
  std::vector<unsigned> seeds;
  size_t next = 0;
};

// The random factor uses each draw modulo 1000. For example, 1999 gives q = 999 and factor 1.998,
// 500 gives 1, and 0 gives 0. With eleven draws over 30 cells the cycle wraps, so cell 11 takes
// draw 0 and gets density 0.
const std::vector<int> kDraws{0, 1999, 500, 1234567, 42, 750, 3, 998, 251, 600, 77};

// The 6 x 5 fixture (width x height): state (0 outside), initial density,
// Pg band 2, reference density.
const Values kState{0, 1, 1, 2, 2, 1, 1, 2, 2, 2, 1, 1, 0, 1, 2, 1, 1, 1,
                    1, 1, 1, 1, 2, 0, 0, 1, 1, 1, 1, 1};
// Entry 16 (row 2, column 4) is NaN on an urban cell; the first output raster must show -1 there.
const Values kInitial{5, 10, 20, 400, 380, 30, 12, 350, 500, 420, 25, 8, 0, 15, 300,
                      40, kNaN, 9, 11, 6, 3, 7, 280, 4, 2, 5, 0, 1, 9, 3};
// Becomes band 2 of the growth-probability raster, which the oracle reads as g; band 1 is all 0.5.
const Values kPg{0.9, 0.1, 0.2, 0.8, 0.7, 0.3, 0.4, 0.6, 0.5, 0.9, 0.2, 0.1, 0.3, 0.5, 0.7,
                 0.2, 0.4, 0.6, 0.8, 0.1, 0.3, 0.5, 0.9, 0.2, 0.4, 0.6, 0.8, 0.1, 0.3, 0.5};
// Entries 12 and 16 are 0 and drop out of the scores, so each iteration averages over 28 cells.
const Values kReference{6, 12, 25, 450, 400, 35, 15, 380, 520, 450, 30, 10, 0, 20, 330,
                        45, 0, 12, 14, 7, 5, 9, 300, 6, 3, 6, 1, 2, 10, 4};

// Fills row by row, so flat entry i is cell (i / 6, i % 6), the same layout the raster fixtures
// use.
MatrixXd gridOf(const Values &v, int rows = 5, int cols = 6) {
  MatrixXd m(rows, cols);
  for (int i = 0; i < rows * cols; ++i) m(i / cols, i % cols) = v[size_t(i)];
  return m;
}

}  // namespace

class TestDensityIteration : public QObject {
  Q_OBJECT

 private:
  // Owned by the test object, so every raster written by its slots lives until the object is
  // destroyed.
  QTemporaryDir dir;
  QString path(const QString &name) const { return dir.filePath(name); }

  // Writes a 6 x 5 raster of 10-unit cells whose top edge is at originY. Cell (row, column) has
  // its corner at x = 10 column, y = originY - 10 row.
  QString raster(const QString &name, const std::vector<Values> &bands, GDALDataType type,
                 std::optional<double> noData = {}, double originY = 50.0) {
    test::RasterLayout layout;
    layout.width = 6;
    layout.height = 5;
    layout.bands = int(bands.size());
    layout.type = type;
    layout.values = bands;
    layout.noData = noData;
    layout.geoTransform = {{0.0, 10.0, 0.0, originY, 0.0, -10.0}};
    return test::makeRaster(path(name), layout);
  }

  struct Inputs {
    QString state, initial, pg, reference, zones, out;
  };
  // Builds the five inputs and an empty output folder, each named with tag so that cases do not
  // share files.
  Inputs inputs(const QString &tag, int pgBands = 2) {
    Inputs in;
    in.state = raster(tag + "state.tif", {kState}, GDT_Byte, 0.0);
    in.initial = raster(tag + "initial.tif", {kInitial}, GDT_Float32);
    std::vector<Values> pg{Values(30, 0.5), kPg};
    // Resizing to one band keeps only the constant 0.5 band, which the worker then refuses as too
    // few bands.
    pg.resize(size_t(pgBands));
    in.pg = raster(tag + "pg.tif", pg, GDT_Float32, -1.0);
    in.reference = raster(tag + "reference.tif", {kReference}, GDT_Float32);
    // One zone over the left half of the grid (corners x 0..20, all rows).
    in.zones = test::makeShapefile(path(tag + "zones.shp"), wkbPolygon,
                                   {{QStringLiteral("FID"), OFTString, 8}},
                                   {{QStringLiteral("POLYGON ((0 10,20 10,20 50,0 50,0 10))"), {"7"}}});
    // Created up front because the worker writes its rasters there, and several tests require it
    // to end up empty.
    in.out = path(tag + "out");
    QDir().mkpath(in.out);
    return in;
  }

  // Every test configures the worker in this one order. The 3.0 and 100000.0 are the w and the
  // fallback M that the oracle receives. buildZoneGrowthModel fits no curve yet; the curves stay
  // empty until the run.
  static void prepare(densityCAThread &w, const Inputs &in, int iterations) {
    w.setIterationRounds(iterations);
    w.setInputData(in.state, densityCAThread::DensitySimulation);
    w.readDensityStateData(in.state);
    w.readOriginalDensityData(in.initial);
    w.readPgData(in.pg);
    w.setNeighborhoodSize(3);
    w.setProbabilityParas(3.0, 100000.0);
    w.setCellRadius(1.0);
    w.setOutputDir(in.out);
    w.setReferenceData(in.reference);
    w.buildZoneGrowthModel(in.initial, in.reference, in.zones);
  }

  struct Run {
    QStringList order;
    QStringList lines;
    QVector<double> mapePercent, rmse;
  };
  // The connections are direct, so each lambda runs in the worker thread the moment a signal is
  // emitted. r.order therefore records the true emission order. The reference capture of r holds
  // only because wait() returns before r does.
  static Run run(densityCAThread &w) {
    Run r;
    QObject::connect(&w, &densityCAThread::sig_finished, &w, [&] { r.order << "finished"; }, Qt::DirectConnection);
    QObject::connect(
        &w, &densityCAThread::sig_acc, &w,
        [&](QVector<double> a, QVector<double> b) {
          r.order << "acc";
          r.mapePercent = a;
          r.rmse = b;
        },
        Qt::DirectConnection);
    QObject::connect(
        &w, &densityCAThread::sig_log, &w,
        [&](QString line, bool ok) {
          // Strips the leading time stamp so lines compare the same on every run. Lines flagged as
          // not ok are prefixed with RED.
          static const QRegularExpression stamp(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-\\d{2}:\\d{2}:\\d{2} >> "));
          QString text = line;
          text.remove(stamp);
          r.lines << (ok ? text : QStringLiteral("RED ") + text);
        },
        Qt::DirectConnection);
    // start() launches the worker thread; wait() blocks until its run ends, after which r is
    // complete.
    w.start();
    w.wait();
    return r;
  }

 private slots:
  // The sliding and row-then-column window forms equal per-cell loops bit for
  // bit, on grids with edges, NaN and zero densities, n up to 31.
  // Every thread count gives the same bits: chunks of one column up to the
  // whole grid on one thread.
  void windowFormsMatchPerCellLoops_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("n");
    QTest::addColumn<int>("threads");
    for (int n : {1, 3, 5, 7, 31}) {
      QTest::addRow("9 x 13, n = %d", n) << 9 << 13 << n << 0;
      QTest::addRow("40 x 37, n = %d", n) << 40 << 37 << n << 0;
      QTest::addRow("40 x 37, n = %d, one thread", n) << 40 << 37 << n << 1;
      QTest::addRow("300 x 11, n = %d", n) << 300 << 11 << n << 3;  // more rows than a strip
      QTest::addRow("20 x 700, n = %d", n) << 20 << 700 << n << 5;  // many chunks of columns
    }
  }
  void windowFormsMatchPerCellLoops() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, n);
    QFETCH(int, threads);
    // The seed comes from the shape and n, so a failing data row can be rerun with the same grids.
    std::mt19937 gen(unsigned(rows * 1000 + cols * 10 + n));
    // Includes -1 (outside the area), fractional states, and states at or above 1, so every branch
    // of effect, M, t and development is reached.
    MatrixXd state = randomGrid(rows, cols, gen, {-1, 0, 0, 0.25, 0.5, 1, 1, 1.5});
    const MatrixXd initial = randomGrid(rows, cols, gen, {0, 3.5, 7.25, 100, 1e-3, 2500.5, kNaN, -2});
    const MatrixXd g = randomGrid(rows, cols, gen, {0.1, 0.33, 0.5, 0.9});
    MatrixXd effect;
    // threads = 0 lets the function choose the thread count. The other rows fix it, and every
    // setting must give the oracle's bits.
    density::neighborhoodEffect(state, n, effect, threads);
    QVERIFY(sameGrid(effect, oracleEffect(state, n)));
    // Holds 0, a tiny positive value and a very large one, so a maximum taken with the wrong
    // comparison or order shows up.
    const MatrixXd heights = randomGrid(rows, cols, gen, {0, 0, 0.5, 1e-300, 3.25, 7e12, 2});
    QVERIFY(sameGrid(density::windowMaxima(heights, n), oracleMaxima(heights, n)));
    MatrixXd change;
    // Passes w = n and fallback 100000.0, the same values given to oracleChange below.
    density::changeProbability(state, initial, g, effect, kPi, double(n), 100000.0, n, change,
                               threads);
    QVERIFY(sameGrid(change, oracleChange(state, initial, g, effect, double(n), 100000.0, n)));
    MatrixXd expected = state;
    oracleDevelopment(expected, change, n);
    // Updates state in place; expected was copied and advanced by the oracle first.
    density::urbanDevelopment(state, change, MatrixXd::Ones(rows, cols), n, threads);
    QVERIFY(sameGrid(state, expected));
    // Density: urban cells ask the change function (from any thread), the
    // others keep F D or -1.
    const MatrixXd factor = randomGrid(rows, cols, gen, {0, 0.5, 1.25, 1.998});
    MatrixXd density;
    density::urbanDensity(
        state, initial, factor, [](Eigen::Index y, Eigen::Index x, double d) { return d * 0.5 + y - x; },
        density, threads);
    bool same = true;
    for (int row = 0; row < rows; ++row)
      for (int c = 0; c < cols; ++c) {
        const double s = state(row, c), d = initial(row, c), f = factor(row, c);
        // Urban cells add the callback's value to d before scaling by f. For example, s = 1.5, d =
        // 2, f = 0.5 at row 3, column 1 gives 0.5 * ((1 + 3 - 1) + 2) = 2.5. Cells with 0 <= s < 1
        // give f * d; negative cells give -1.
        const double want = s >= 1.0 ? f * ((d * 0.5 + row - c) + d) : s >= 0.0 ? f * d : -1.0;
        same = same && sameBits(density(row, c), want);
      }
    QVERIFY(same);
  }

  // The forms that walk a column-stored grid rows from the top in blocks of
  // rows (random draws, error sums, written and read rasters) equal plain
  // row-by-row loops: one row per block up to several blocks, references smaller and
  // larger than the grid.
  void rowBlockFormsMatchPlainLoops_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("cols");
    QTest::addColumn<int>("refRows");
    QTest::addColumn<int>("refCols");
    QTest::newRow("130 x 3, same size") << 130 << 3 << 130 << 3;
    QTest::newRow("1100 x 3, two blocks") << 1100 << 3 << 1100 << 3;
    QTest::newRow("150 x 2000, smaller reference") << 150 << 2000 << 97 << 1500;
    QTest::newRow("1200 x 2000, smaller reference") << 1200 << 2000 << 797 << 1500;
    QTest::newRow("3 x 200000, larger reference") << 3 << 200000 << 5 << 200003;
    QTest::newRow("12 x 200000, blocks of 5 rows") << 12 << 200000 << 13 << 200003;
  }
  void rowBlockFormsMatchPlainLoops() {
    QFETCH(int, rows);
    QFETCH(int, cols);
    QFETCH(int, refRows);
    QFETCH(int, refCols);
    std::mt19937 gen(unsigned(rows + cols));
    // A cycle of 1009 draws that wraps within the larger grids, so the factor's draw index must
    // keep running across blocks of rows.
    std::vector<int> draws(1009);
    for (int &d : draws) d = int(gen() % 100000);
    PinnedRandom random(draws);
    // Draws one value per cell, row by row from the top, the order the loop below replays.
    const MatrixXd factor = density::randomFactor(rows, cols, random);
    bool same = true;
    size_t next = 0;
    for (int row = 0; row < rows; ++row)
      for (int c = 0; c < cols; ++c) {
        const int q = draws[next++ % draws.size()] % 1000;
        // q is divided in single precision and then widened. For example, q = 250 gives 0.25 and
        // factor 0.5. The range runs from 0 (q = 0) to 1.998 (q = 999).
        same = same && sameBits(factor(row, c), 1 + ((double)((float)q / 1000.0f) - 0.5) / 0.5);
      }
    QVERIFY(same);

    const MatrixXd sim = randomGrid(rows, cols, gen, {-1, 0, 3.5, 12.25, kNaN, 700, 1e-7});
    // Stored row by row with stride refCols, which may be smaller or larger than the grid's width.
    std::vector<float> ref(size_t(refRows) * size_t(refCols));
    const std::vector<float> refChoices{0, -1, 4.5f, 11.0f, 650.0f, float(kNaN), 3.5f};
    for (float &v : ref) v = refChoices[gen() % refChoices.size()];
    // Where the reference covers the grid, its value replaces the simulated one. Elsewhere the
    // simulated value stays, so such a cell, if positive, counts with zero error.
    MatrixXd accuracy = sim;
    for (int row = 0; row < std::min(rows, refRows); ++row)
      for (int c = 0; c < std::min(cols, refCols); ++c)
        accuracy(row, c) = double(ref[size_t(row) * size_t(refCols) + size_t(c)]);
    double ape = 0, ae = 0, se = 0;
    long long count = 0;
    for (int row = 0; row < rows; ++row)
      for (int c = 0; c < cols; ++c)
        if (accuracy(row, c) > 0) {
          const double e = accuracy(row, c) - sim(row, c);
          ape += std::fabs(e / accuracy(row, c));
          ae += std::fabs(e);
          se += e * e;
          ++count;
        }
    // From a whole buffer and from the raster read in blocks of rows.
    test::RasterLayout layout;
    layout.width = refCols;
    layout.height = refRows;
    layout.type = GDT_Float32;
    layout.values = {Values(ref.begin(), ref.end())};
    const QString refPath = test::makeRaster(path(QStringLiteral("blockref.tif")), layout);
    density::DensityErrors read{};
    bool isFloat = false;
    // Reads the reference raster in blocks of rows and reports the load status, and through
    // isFloat whether the raster holds floating values.
    QCOMPARE(int(density::scoreAgainstReference(refPath, sim, read, isFloat)),
             int(density::LoadStatus::Loaded));
    QVERIFY(isFloat);
    // The buffer form and the block-read form must both give the loop's exact bits.
    for (const density::DensityErrors &errors :
         {density::densityErrors(ref.data(), refCols, refRows, sim), read}) {
      QVERIFY(sameBits(errors.mape, ape / double(count)));
      QVERIFY(sameBits(errors.mae, ae / double(count)));
      QVERIFY(sameBits(errors.mse, se / double(count)));
      // RMSE takes its square root in single precision and widens the result, so the expected
      // value is rounded the same way.
      QVERIFY(sameBits(errors.rmse, double(std::sqrt(float(se / double(count))))));
    }

    // Written rasters: every cell in single precision, or the cells of 0 or
    // more in double precision (-1 elsewhere).
    const QString source = raster(QStringLiteral("blocksource.tif"), {kState}, GDT_Byte);
    // A worker that never runs; its grids are assigned through the accessors and written with the
    // source raster's path passed in.
    densityCAThread worker;
    worker.changeProbabilityGrid() = sim;
    worker.saveChangeProbability(path(QStringLiteral("blocks32.tif")), source);
    worker.simulatedDensityGrid() = sim;
    worker.saveUrbanDensity(path(QStringLiteral("blocks64.tif")), source);
    const Values every = test::readRaster(path(QStringLiteral("blocks32.tif")));
    const Values kept = test::readRaster(path(QStringLiteral("blocks64.tif")));
    QCOMPARE(every.size(), size_t(rows) * size_t(cols));
    QCOMPARE(kept.size(), every.size());
    for (int row = 0; row < rows && same; ++row)
      for (int c = 0; c < cols; ++c) {
        const double v = sim(row, c);
        const size_t i = size_t(row) * size_t(cols) + size_t(c);
        // The single-precision raster keeps every cell rounded to float. The double raster keeps
        // cells of 0 or more and writes -1 for negatives and NaN, since NaN fails v >= 0.
        same = same && sameBits(every[i], double(float(v))) && sameBits(kept[i], v >= 0 ? v : -1.0);
      }
    QVERIFY(same);
  }

  // The worker's default source gives rand()'s sequence after srand() of
  // the same seed, one draw at a time and in runs that cross its buffer, and
  // leaves the C library's own generator where it was.
  void defaultSourceFollowsRand_data() {
    QTest::addColumn<unsigned>("seed");
    QTest::newRow("0 (taken as 1)") << 0u;
    QTest::newRow("1") << 1u;
    QTest::newRow("a clock value") << 1765600000u;
    QTest::newRow("above 2^31") << 0x80000001u;
    QTest::newRow("all bits") << 0xFFFFFFFFu;
  }
  void defaultSourceFollowsRand() {
    QFETCH(unsigned, seed);
    // The base RandomSource supplies the sequence the own generator must reproduce.
    density::RandomSource library;
    density::CRandSequence own;
    library.seed(seed);
    std::vector<int> expected(20000);
    for (int &v : expected) v = library.draw();
    // The first rand() after srand(99) is recorded, then the generator is reseeded to 99. If the
    // own sequence never touches the C library's state, the next rand() repeats the recorded
    // value.
    std::srand(99);
    const int untouched = std::rand();
    std::srand(99);
    own.seed(seed);
    std::vector<int> drawn(expected.size());
    // Mixes single draws with batches of 4097, 3 and the remainder, ending at offsets 40, 4137,
    // 4140, 4200 and 20000.
    for (size_t i = 0; i < 40; ++i) drawn[i] = own.draw();
    own.drawMany(drawn.data() + 40, 4097);
    own.drawMany(drawn.data() + 4137, 3);
    for (size_t i = 4140; i < 4200; ++i) drawn[i] = own.draw();
    own.drawMany(drawn.data() + 4200, drawn.size() - 4200);
    QVERIFY(drawn == expected);
    QCOMPARE(std::rand(), untouched);
  }

  void neighborhoodCorner() {
    MatrixXd state = MatrixXd::Zero(4, 5);
    // Cell (0, 0) has exactly these three urban neighbours, giving 3/8. The -1 at (2, 2) is not
    // urban, and (3, 4) has no urban neighbour.
    state(0, 1) = state(1, 0) = state(1, 1) = 1.0;
    state(2, 2) = -1;
    const MatrixXd e = density::neighborhoodEffect(state, 3);
    QCOMPARE(e(0, 0), 3.0 / 8.0);
    QCOMPARE(e(3, 4), 0.0);
    // Change probability: M falls back without urban cells; denominator M pi 9.
    MatrixXd half = MatrixXd::Constant(3, 3, 0.5);
    const MatrixXd d = MatrixXd::Constant(3, 3, 2.0);
    const MatrixXd p = density::changeProbability(half, d, MatrixXd::Ones(3, 3),
                                                  MatrixXd::Ones(3, 3), kPi, 3.0, 100000.0, 3);
    QCOMPARE(p(1, 1), ((1.0 * 1.0) * 18.0) / (((100000.0 * kPi) * 3.0) * 3.0));
  }

  // Three iterations on the 6 x 5 fixture (a NaN initial density included) under a pinned generator against
  // the oracle: rasters, series, lines.
  void threeIterationsMatchOracle() {
    const Inputs in = inputs(QStringLiteral("a"));
    densityCAThread worker;
    prepare(worker, in, 3);
    // Shared, so the test can still read the recorded seeds after the worker has used the source.
    auto random = std::make_shared<PinnedRandom>(kDraws);
    worker.setRandomSource(random);
    // The curves are fitted by the run, in the worker thread.
    QVERIFY(worker.zoneModel() && worker.zoneModel()->curves().isEmpty());

    // Oracle state, from the same loaders.
    MatrixXd state = worker.stateGrid();
    const MatrixXd initial = worker.initialDensityGrid();
    const MatrixXd g = worker.pgGrids()[1];
    const density::GeoTransform gt = worker.geoTransform();
    const Run r = run(worker);
    QVERIFY(worker.zoneModel()->curves().size() == 1);
    const CZoneGrowthModel &model = *worker.zoneModel();
    MatrixXd reference = gridOf(kReference);
    // The reference is read from a Float32 raster, so the oracle rounds its values through float
    // as well.
    for (Eigen::Index i = 0; i < reference.size(); ++i) reference.data()[i] = double(float(reference.data()[i]));

    QVector<double> mapePercent, rmse;
    MatrixXd effect, change;
    std::vector<MatrixXd> densities;
    size_t next = 0;
    for (int k = 1; k <= 3; ++k) {
      effect = oracleEffect(state, 3);
      change = oracleChange(state, initial, g, effect, 3.0, 100000.0, 3);
      MatrixXd f(5, 6);
      // Resetting next mirrors PinnedRandom::seed(), which restarts the cycle for each iteration.
      next = 0;
      for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 6; ++c) {
          const int q = kDraws[next++ % kDraws.size()] % 1000;
          f(row, c) = 1 + ((double)((float)q / 1000.0f) - 0.5) / 0.5;
        }
      // Development uses the change grid computed from the state before this step. The density
      // below then reads the developed state.
      oracleDevelopment(state, change, 3);
      MatrixXd sim = MatrixXd::Constant(5, 6, -1.0);
      for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 6; ++c) {
          const double d = initial(row, c);
          if (state(row, c) >= 1.0) {
            // Coordinates of the cell's corner from the geotransform; cell (0, 0) is at (0, 50).
            const double x = gt[0] + c * gt[1] + row * gt[2], y = gt[3] + c * gt[4] + row * gt[5];
            // Urban cells add the zone model's predicted change to the initial density before the
            // random factor scales it.
            sim(row, c) = f(row, c) * (model.predict(x, y, d) + d);
          } else if (state(row, c) >= 0) {
            sim(row, c) = f(row, c) * d;
          }
        }
      double ape = 0, se = 0;
      int count = 0;
      for (int row = 0; row < 5; ++row)
        for (int c = 0; c < 6; ++c)
          if (reference(row, c) > 0) {
            const double e = reference(row, c) - sim(row, c);
            ape += std::fabs(e / reference(row, c));
            se += e * e;
            ++count;
          }
      // Stored as a percent; the log line shows it divided by 100.
      mapePercent << ape / count * 100;
      // Rounded through float, as in the code under test.
      rmse << double(std::sqrt(float(se / count)));
      densities.push_back(sim);
    }

    QCOMPARE(r.order, (QStringList{"finished", "acc"}));
    QCOMPARE(random->seeds, (std::vector<unsigned>{1234, 1234, 1234}));
    QCOMPARE(r.mapePercent.size(), 3);
    for (int k = 0; k < 3; ++k) {
      // Here a relative tolerance of 1e-12 replaces bitwise equality for the series and the
      // density rasters.
      QVERIFY(std::fabs(r.mapePercent[k] - mapePercent[k]) <= 1e-12 * std::fabs(mapePercent[k]));
      QVERIFY(std::fabs(r.rmse[k] - rmse[k]) <= 1e-12 * std::fabs(rmse[k]));
      const Values written = test::readRaster(in.out + QStringLiteral("/%1.tif").arg(k + 1));
      QCOMPARE(written.size(), size_t(30));
      for (int i = 0; i < 30; ++i) {
        double want = densities[size_t(k)](i / 6, i % 6);
        // A negative or NaN density is expected as -1 in the raster, since !(want >= 0) holds for
        // both.
        if (!(want >= 0)) want = -1;
        QVERIFY2(std::fabs(written[size_t(i)] - want) <= 1e-12 * std::fabs(want),
                 qPrintable(QStringLiteral("iteration %1 cell %2: %3 vs %4").arg(k + 1).arg(i).arg(written[size_t(i)]).arg(want)));
      }
    }
    // A draw of q = 0 gives density 0; a NaN density is written as -1 (and
    // its NaN spreads through the windows in later iterations).
    QCOMPARE(test::readRaster(in.out + "/1.tif")[11], 0.0);
    QCOMPARE(test::readRaster(in.out + "/1.tif")[16], -1.0);
    // Neighbor.tif and OP.tif carry the grids of the last iteration only, in single precision, so
    // they are compared with the oracle's final effect and change.
    const Values neighbor = test::readRaster(in.out + "/Neighbor.tif");
    const Values op = test::readRaster(in.out + "/OP.tif");
    for (int i = 0; i < 30; ++i) {
      QCOMPARE(neighbor[size_t(i)], double(float(effect(i / 6, i % 6))));
      QCOMPARE(op[size_t(i)], double(float(change(i / 6, i % 6))));
    }
    // Lines of one iteration, in order.
    QStringList one{QStringLiteral("neighborhood effect file has been saved to \"%1/Neighbor.tif\".").arg(in.out),
                    "calculate change probability start.",
                    "calculate change probability completed.",
                    QStringLiteral("change probability file has been saved to \"%1/OP.tif\".").arg(in.out),
                    "urban development calculate start.",
                    "urban development calculate completed.",
                    "urban development density calculate start.",
                    "urban development density calculate completed."};
    // Each iteration logs ten lines: the eight fixed ones, the score line and the density file
    // line.
    QCOMPARE(r.lines.size(), 30);
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(r.lines.mid(k * 10, 8), one);
      QVERIFY(r.lines[k * 10 + 8].startsWith(
          QStringLiteral("MAPE = %1, MAE = ").arg(r.mapePercent[k] / 100)));
      QCOMPARE(r.lines[k * 10 + 9],
               QStringLiteral("urban density file has been saved to \"%1/%2.tif\".").arg(in.out).arg(k + 1));
    }
  }

  // A neighbourhood that is no odd size of at least 1 is refused by the worker
  // itself: one red line, no raster.
  void neighbourhoodRefused_data() {
    QTest::addColumn<int>("size");
    // Covers zero, even sizes and a negative size.
    for (const int n : {0, 2, 4, -1}) QTest::newRow(qPrintable(QString::number(n))) << n;
  }
  void neighbourhoodRefused() {
    QFETCH(int, size);
    // The tag uses size + 1, so -1 gives "n0" and each case writes to its own files.
    const Inputs in = inputs(QStringLiteral("n%1").arg(size + 1));
    densityCAThread worker;
    prepare(worker, in, 2);
    worker.setNeighborhoodSize(size);
    const Run r = run(worker);
    QCOMPARE(r.order, (QStringList{"finished", "acc"}));
    QCOMPARE(r.lines, QStringList{QStringLiteral("RED the neighborhood size %1 is not an odd number "
                                                 "of at least 1; no iteration is run.")
                                      .arg(size)});
    // Not even the neighbourhood or change-probability rasters may appear.
    QVERIFY(QDir(in.out).entryList(QDir::Files).isEmpty());
  }

  // The zones are looked up on the density rasters' grid, also when the
  // growth-probability raster's origin differs (as it does for a land use
  // without projection); zones that hold no cell of the grid get a red line.
  void zoneLookupOnTheDensityGrid() {
    const Inputs same = inputs(QStringLiteral("zs"));
    Inputs moved = inputs(QStringLiteral("zm"));
    // Only the growth-probability raster moves, 1000 units south; the density rasters and zones
    // stay put, so the density output must not change.
    moved.pg = raster("zmpg_moved.tif", {Values(30, 0.5), kPg}, GDT_Float32, -1.0, -1000.0);
    // Curves fitted on another grid, 1000 units north: none of their zones
    // holds a cell of the run's grid.
    const Inputs away = inputs(QStringLiteral("za"));
    const QString farZones = test::makeShapefile(
        path("za_far.shp"), wkbPolygon, {{QStringLiteral("FID"), OFTString, 8}},
        {{QStringLiteral("POLYGON ((0 1010,20 1010,20 1050,0 1050,0 1010))"), {"7"}}});
    // Placed at the far zone's latitude, so the curve can be fitted there even though no cell of
    // the run's grid falls in that zone.
    const QString farInitial = raster("za_far_initial.tif", {kInitial}, GDT_Float32, {}, 1050.0);
    const QString farReference =
        raster("za_far_reference.tif", {kReference}, GDT_Float32, {}, 1050.0);
    QVector<Run> runs;
    for (const Inputs *in : std::initializer_list<const Inputs *>{&same, &moved, &away}) {
      densityCAThread worker;
      prepare(worker, *in, 1);
      // Replaces the model built by prepare() with one fitted on the far data.
      if (in == &away) worker.buildZoneGrowthModel(farInitial, farReference, farZones);
      worker.setRandomSource(std::make_shared<PinnedRandom>(kDraws));
      runs << run(worker);
      QVERIFY(worker.zoneModel() && worker.zoneModel()->curves().size() == 1);
    }
    const QString none = QStringLiteral("RED no cell of the density rasters lies in a zone of the "
                                        "growth curves; every density change is 0.");
    QVERIFY(!runs[0].lines.contains(none));
    QVERIFY(!runs[1].lines.contains(none));
    QCOMPARE(test::readRaster(moved.out + "/1.tif"), test::readRaster(same.out + "/1.tif"));
    QCOMPARE(runs[2].lines.first(), none);
    // With no zone covering the grid, every change is 0 and the density output differs from the
    // normal run.
    QVERIFY(test::readRaster(away.out + "/1.tif") != test::readRaster(same.out + "/1.tif"));
  }

  // A stop request ends the run at the next step of an iteration; the rasters
  // it wrote go, and the run still ends with sig_finished() and sig_acc.
  void stopRequestEndsTheRun() {
    const Inputs in = inputs(QStringLiteral("stop"));
    densityCAThread worker;
    // Fifty rounds, so the stop request, not the count, is what ends the run.
    prepare(worker, in, 50);
    // In the worker's thread, when iteration 2 has written its density.
    QObject::connect(
        &worker, &densityCAThread::sig_log, &worker,
        [&](QString line) {
          // Fires on the log line announcing 2.tif, which comes after iteration 2's score line; so
          // two scores are expected.
          if (line.endsWith("/2.tif\".")) worker.requestInterruption();
        },
        Qt::DirectConnection);
    const Run r = run(worker);
    QCOMPARE(r.order, (QStringList{"finished", "acc"}));
    QCOMPARE(r.mapePercent.size(), 2);
    QVERIFY(r.lines.last().endsWith("/2.tif\"."));
    // Every raster written before the stop, 1.tif and 2.tif included, is removed.
    QVERIFY(QDir(in.out).entryList(QDir::Files).isEmpty());
  }

  // Rasters too large to hold are refused by the loaders with a red line; the
  // run then iterates nothing.
  void rastersTooLargeToHold() {
    Inputs in = inputs(QStringLiteral("huge"));
    // Points a VRT at the real raster but declares a size too large for the loaders to hold.
    const QString state = test::makeHugeVrt(path("huge_state.vrt"), in.state);
    const QString pg = test::makeHugeVrt(path("huge_pg.vrt"), in.pg);
    densityCAThread worker;
    QStringList lines;
    QObject::connect(&worker, &densityCAThread::sig_log, &worker,
                     [&](QString line, bool ok) { lines << (ok ? line : "RED " + line); });
    worker.readDensityStateData(state);
    worker.readPgData(pg);
    // Delivers any log calls posted to the worker object before the lines are counted.
    QCoreApplication::sendPostedEvents(&worker, QEvent::MetaCall);
    QCOMPARE(lines.size(), 2);
    QVERIFY(lines[0].startsWith("RED ") && lines[0].endsWith(state + " is too large to be read."));
    QVERIFY(lines[1].startsWith("RED ") && lines[1].endsWith(pg + " is too large to be read."));
    // A refused load leaves both grids empty.
    QVERIFY(worker.stateGrid().size() == 0 && worker.pgGrids().isEmpty());
  }

  // The zone curves are fitted when the run starts, in the worker thread,
  // not in the thread that set the worker up: the line about a zone left
  // without a curve comes from the worker thread.
  void zoneFitRunsInWorkerThread() {
    Inputs in = inputs(QStringLiteral("fit"));
    // The second zone lies far outside the grid, so no curve can be fitted for it and a red line
    // is expected.
    in.zones = test::makeShapefile(
        path(QStringLiteral("fitzones2.shp")), wkbPolygon, {{QStringLiteral("FID"), OFTString, 8}},
        {{QStringLiteral("POLYGON ((0 10,20 10,20 50,0 50,0 10))"), {"7"}},
         {QStringLiteral("POLYGON ((500 500,600 500,600 600,500 600,500 500))"), {"8"}}});
    densityCAThread worker;
    prepare(worker, in, 1);
    QVERIFY(worker.zoneModel() && worker.zoneModel()->curves().isEmpty());
    QThread *sender = nullptr;
    QObject::connect(
        &worker, &densityCAThread::sig_log, &worker,
        [&](QString line, bool) {
          if (line.contains(QStringLiteral("zones have no growth curve"))) sender = QThread::currentThread();
        },
        Qt::DirectConnection);
    const Run r = run(worker);
    // The worker is itself the QThread, so a line emitted from its run reports the worker as the
    // current thread.
    QCOMPARE(sender, static_cast<QThread *>(&worker));
    QCOMPARE(r.lines.filter(QStringLiteral("RED 1 zones have no growth curve")).size(), 1);
    QCOMPARE(worker.zoneModel()->curves().size(), 1);
    QCOMPARE(worker.zoneModel()->curves()[0].zoneId, QByteArray("7"));
  }

  // A stop request during the zone fit ends it with no curve kept, and the
  // run with nothing written and no line about zones.
  void stopDuringTheZoneFit() {
    const Inputs in = inputs(QStringLiteral("fitstop"));
    densityCAThread worker;
    prepare(worker, in, 3);
    // In the worker's thread, before the run starts fitting.
    QObject::connect(
        &worker, &QThread::started, &worker, [&worker] { worker.requestInterruption(); },
        Qt::DirectConnection);
    const Run r = run(worker);
    QCOMPARE(r.order, (QStringList{"finished", "acc"}));
    QVERIFY(r.mapePercent.isEmpty());
    QVERIFY2(r.lines.isEmpty(), qPrintable(r.lines.join('\n')));
    QVERIFY(worker.zoneModel()->curves().isEmpty());
    QVERIFY(QDir(in.out).entryList(QDir::Files).isEmpty());
  }

  // Runs that cannot score or cannot iterate still end with sig_finished()
  // and sig_acc.
  void runsWithoutSeries_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<int>("rasters");
    QTest::addColumn<QString>("line");
    QTest::newRow("no iteration") << "zero" << 0 << 0 << "";
    QTest::newRow("missing reference") << "reference" << 2 << 2 << "open %1 failed.";
    QTest::newRow("one Pg band") << "pg" << 2 << 0
                                 << "RED the density state, initial density and growth-probability "
                                    "data are missing or differ in size; no iteration is run.";
  }
  void runsWithoutSeries() {
    QFETCH(QString, kind);
    QFETCH(int, iterations);
    QFETCH(int, rasters);
    QFETCH(QString, line);
    // The "pg" case keeps only the constant band, so the worker refuses to iterate.
    const Inputs in = inputs(kind, kind == "pg" ? 1 : 2);
    densityCAThread worker;
    prepare(worker, in, iterations);
    const QString absent = path(QStringLiteral("absent.tif"));
    // The run still writes each iteration's density raster, but logs one failed open per iteration
    // and records no score.
    if (kind == "reference") worker.setReferenceData(absent);
    const Run r = run(worker);
    QCOMPARE(r.order, (QStringList{"finished", "acc"}));
    QVERIFY(r.mapePercent.isEmpty());
    QVERIFY(r.rmse.isEmpty());
    const QStringList files = QDir(in.out).entryList(QDir::Files);
    // Only the numbered density rasters are counted; Neighbor.tif and OP.tif are not.
    QCOMPARE(files.filter(QRegularExpression("^\\d+\\.tif$")).size(), rasters);
    if (!line.isEmpty())
      QCOMPARE(r.lines.filter(line.arg(absent)).size(), kind == "reference" ? iterations : 1);
    else
      QVERIFY(r.lines.isEmpty());
  }
};

ORVO_TEST_MAIN(TestDensityIteration)
#include "test_densityiteration.moc"
