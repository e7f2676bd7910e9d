// The engine (sliding-window counts, byte and float storage, cell-major type
// rows, passes on several threads, prefetched allocation, the cell-keyed
// allocation by quotas) against a straightforward model that follows the rules
// literally: dense double grids, an n x n window scan per cell with a linear
// code search, the maps kept in memory, and a visit of every cell in order.
// Both take every draw from the same pinned source, so rasters and accuracy
// series must agree bit for bit. With a sequential source the model draws in
// the fixed order; with a cell-keyed source it takes each cell's draws of the
// iteration and visits the cells by ascending visiting key.

#include <QDir>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>

#include "landuse_ca/moskmodelthread.h"
#include "moskfixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace mosktest;

namespace {

// One input set drives both the engine and the reference model.
struct Inputs {
  int width = 0, height = 0, window = 3, iterations = 4;
  std::vector<int> start, reference, constraint;  // row-major; constraint may be empty
  std::optional<double> constraintNoData;
  // The model sorts the codes, then reads band t for the t-th smallest code.
  std::vector<std::vector<double>> pg;  // row-major per band
  std::vector<int> codes;               // any order
  // Each weight vector is indexed by sorted type position, not by the order of `codes`.
  std::vector<double> neighborWeights, dkWeights, seedWeights;
  // If any entry is positive, this replaces the gain-based quotas. It is indexed by sorted type.
  std::vector<int> demand;
  // x is the sorted index of the current type and y that of the candidate type; the pair marks
  // transition(x, y) as forbidden.
  std::vector<QPoint> forbidden;
  // The allocation threshold is patch^exponent times a deviate, so a larger exponent lowers it.
  double patch = 0.3;
  // Whenever the total gap shrinks by less than this in one iteration, the exponent grows by one.
  int stepSize = 400;
};

// The rules followed one by one.
class Straightforward {
 public:
  // keyed is null for sequential sources, and every draw then goes through rng in a fixed order.
  Straightforward(const Inputs &in, CMoskRandom &rng) : in(in), rng(rng), keyed(rng.cellDraws()) {}

  std::vector<std::vector<int>> maps;  // row-major map after each iteration
  std::vector<double> fom, pa, ua;

  void run() {
    const int W = in.width, H = in.height;
    const Eigen::Index cells = Eigen::Index(W) * H;
    // Cells are indexed column-major as x * H + y. With W = 3 and H = 2, cell (2, 1) becomes 5.
    auto columnMajor = [&](const std::vector<int> &rowMajor) {
      Eigen::MatrixXd g(cells, 1);
      for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) g(Eigen::Index(x) * H + y, 0) = rowMajor[size_t(x + y * W)];
      return g;
    };
    start = columnMajor(in.start);
    reference = columnMajor(in.reference);
    initial = start;
    current = start;
    next = start;

    // Counts, per reference code, the cells whose start code is below 100 and differs from it.
    int gain[100] = {};
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y) {
        const int s = in.start[size_t(x + y * W)];
        int r = in.reference[size_t(x + y * W)];
        // Reference codes of 15 or more are treated as having no reference.
        if (r >= 15) r = -1;
        if (r != -1 && s < 100 && s != r) gain[r]++;
      }
    codes = in.codes;
    // The sorted codes define the type indices: {5, 1, 3, 2} becomes 1, 2, 3, 5 at indices 0..3.
    std::sort(codes.begin(), codes.end());
    const int T = int(codes.size());
    pg.resize(cells, T);
    for (int t = 0; t < T; ++t)
      for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y)
          pg(Eigen::Index(x) * H + y, t) = double(float(in.pg[size_t(t)][size_t(x + y * W)]));
    constraint = Eigen::MatrixXd::Ones(cells, 1);
    if (!in.constraint.empty()) {
      const Eigen::MatrixXd c = columnMajor(in.constraint);
      // Cells equal to the no-data value, or to −1 when there is none, get constraint 0 and
      // therefore zero probability.
      const int nd = in.constraintNoData ? int(*in.constraintNoData) : -1;
      for (Eigen::Index i = 0; i < cells; ++i) constraint(i, 0) = c(i, 0) == nd ? 0.0 : c(i, 0);
    }
    transition = Eigen::MatrixXd::Ones(T, T);
    for (const QPoint &p : in.forbidden) transition(p.x(), p.y()) = 0;
    dkValues = in.dkWeights;

    std::vector<int> quota;
    for (int code : codes) quota.push_back(code < 100 ? gain[code] : 0);
    // Demand replaces the gains wholesale, negative entries included. For example, −3 / 4
    // truncates to 0, and a type with quota 0 never receives cells.
    if (std::any_of(in.demand.begin(), in.demand.end(), [](int d) { return d > 0; })) quota = in.demand;
    // The previous gap keeps the full, undivided quota.
    previousGap = quota;
    // Divides the quota across iterations with truncation: 10 cells over 4 iterations gives 2 per
    // iteration.
    for (int &q : quota) q /= in.iterations;
    // Raises the per-iteration quota of the second sorted type by 20%, truncated: 5 becomes 6,
    // while 2 stays 2.
    if (T > 1) quota[1] = int(quota[1] * 1.2);

    for (int i = 1; i <= in.iterations; ++i) {
      if (keyed) key = keyed->roundKey(std::uint64_t(i));
      // Same rule as the gains, but measured against the current map instead of the start map.
      int gap[100] = {};
      for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) {
          const int s = int(current(Eigen::Index(x) * H + y, 0));
          int r = in.reference[size_t(x + y * W)];
          if (r >= 15) r = -1;
          if (r != -1 && s < 100 && s != r) gap[r]++;
        }
      currentGap.clear();
      for (int code : codes) currentGap.push_back(code < 100 ? gap[code] : 0);

      // Order matters: the densities read current, inertia reads both gaps, and allocate writes
      // next before copying it into current.
      neighbourhood();
      inertia();
      overallProbability();
      allocate(quota);
      score();
      std::vector<int> map(static_cast<size_t>(cells));
      for (int x = 0; x < W; ++x)
        for (int y = 0; y < H; ++y) map[size_t(x + y * W)] = int(next(Eigen::Index(x) * H + y, 0));
      maps.push_back(map);
    }
  }

 private:
  // Linear search. Codes outside the scheme, such as 9, 100 or 120, yield −1.
  int typeOf(int code) const {
    for (size_t t = 0; t < codes.size(); ++t)
      if (codes[t] == code) return int(t);
    return -1;
  }

  void neighbourhood() {
    // r = (n − 1) / 2. For the even window 4, r = 1, so the window covers x − 1 .. x + 2 and is
    // asymmetric.
    const int W = in.width, H = in.height, n = in.window, r = (n - 1) / 2, T = int(codes.size());
    neighbor = Eigen::MatrixXd::Zero(Eigen::Index(W) * H, T);
    for (int x = 0; x < W; ++x)
      for (int y = 0; y < H; ++y)
        for (int k = 0; k < n; ++k)
          for (int l = 0; l < n; ++l) {
            const int cx = x - r + k, cy = y - r + l;
            if (cx < 0 || cy < 0 || cx >= W || cy >= H || (k == r && l == r)) continue;
            const int t = typeOf(int(current(Eigen::Index(cx) * H + cy, 0)));
            if (t >= 0) neighbor(Eigen::Index(x) * H + y, t) += 1;
          }
    // Divides by n² − 1 even where the window runs off the map, so edge cells get lower densities.
    // An interior cell with all 8 neighbours of one type gets 1 for n = 3.
    neighbor /= double(n * n - 1);
    for (int t = 0; t < T; ++t) neighbor.col(t) *= in.neighborWeights[size_t(t)];
  }

  // When a type's gap grows in magnitude in the same direction, its weight is scaled by the growth
  // ratio. For example, D = 1.1, P = 10 and G = 15 give 1.65. The result carries into the next
  // iteration.
  void inertia() {
    const int T = int(codes.size());
    dk.resize(1, T);
    int previousSum = 0, currentSum = 0;
    for (int i = 0; i < T; ++i) {
      const int P = previousGap[size_t(i)], G = currentGap[size_t(i)];
      const double D = dkValues[size_t(i)];
      double k = D;
      // Any other case, including a sign change or P = 0, keeps the previous weight.
      if (std::abs(G) <= std::abs(P))
        k = D;
      else if (P < 0 && G < P)
        k = D * (double(P) / double(G));
      else if (P > 0 && G > P)
        k = D * (double(G) / double(P));
      dk(0, i) = k;
      previousSum += P;
      currentSum += G;
    }
    if (previousSum - currentSum < in.stepSize) ++exponent;
    for (int i = 0; i < T; ++i) dkValues[size_t(i)] = dk(0, i);
  }

  void overallProbability() {
    op.resize(pg.rows(), pg.cols());
    for (Eigen::Index c = 0; c < pg.rows(); ++c)
      for (Eigen::Index t = 0; t < pg.cols(); ++t) {
        // Sequential sources are drawn cell by cell and, within a cell, type by type. Keyed draws
        // use the cell and the type index as slot.
        const double r = keyed ? CMoskCellDraws::unit(key, c, int(t)) : rng.unitDraw();
        const double N = neighbor(c, t), P = pg(c, t), K = dk(0, t), C = constraint(c, 0);
        // Seed case: with no neighbours of the type and P above the draw, the seed weight replaces
        // the density. For example, P = 0.8, r = 0.5, K = 1, seed weight 2 and C = 1 give 0.8.
        if (N == 0 && P > r)
          op(c, t) = P * K * in.seedWeights[size_t(t)] * C * r;
        else
          op(c, t) = N * P * K * C * r;
      }
  }

  void allocate(const std::vector<int> &quota) {
    const Eigen::Index N = op.rows(), T = op.cols();
    std::vector<Eigen::Index> order(static_cast<size_t>(N));
    for (Eigen::Index i = 0; i < N; ++i) order[size_t(i)] = i;
    if (keyed) {
      // Visits cells by ascending visiting key, breaking ties by cell index.
      std::sort(order.begin(), order.end(), [&](Eigen::Index a, Eigen::Index b) {
        const std::uint64_t ka = CMoskCellDraws::visitKey(key, a), kb = CMoskCellDraws::visitKey(key, b);
        return ka != kb ? ka < kb : a < b;
      });
    } else {
      // Swap shuffle with one shuffleDraw per position, reduced modulo the cells still unplaced,
      // so exactly N draws are consumed.
      for (Eigen::Index j = 0; j < N; ++j) {
        const Eigen::Index d = rng.shuffleDraw();
        const Eigen::Index k = d % (N - j) + j;
        std::swap(order[size_t(j)], order[size_t(k)]);
      }
    }
    std::vector<int> remaining = quota;
    for (Eigen::Index c : order) {
      // A cell is eligible only if its code is below 100 and every probability is ≥ 0; NaN fails
      // that test.
      bool eligible = current(c, 0) < 100;
      for (Eigen::Index t = 0; t < T; ++t)
        if (!(op(c, t) >= 0)) eligible = false;
      if (!eligible) continue;
      double S = 0;
      for (Eigen::Index t = 0; t < T; ++t) S += op(c, t);
      // Cells skipped here consume no roulette draw and no deviate draw, which the engine must
      // match to keep the sequential stream aligned.
      if (S <= 0) continue;
      const int cur = int(current(c, 0));
      const double u = keyed ? CMoskCellDraws::roulette(key, c, S) : rng.rouletteDraw(S);
      int k = -1;
      double A = 0;
      // Picks the first type whose interval [A, A + op) contains u. With op = (0.2, 0, 0.5) and u
      // = 0.4, this is type 2.
      for (Eigen::Index t = 0; t < T && k < 0; ++t) {
        if (u >= A && u < A + op(c, t)) k = int(t);
        A += op(c, t);
      }
      // If rounding leaves u past the last bound, the last type with a positive probability is
      // taken.
      if (k < 0)
        for (Eigen::Index t = T - 1; t >= 0 && k < 0; --t)
          if (op(c, t) > 0) k = int(t);
      int candidate = codes[size_t(k)];
      const int j = typeOf(cur);
      // A deviate is drawn for every eligible cell, whether or not the cell changes.
      const double z = keyed ? CMoskCellDraws::thresholdDeviate(key, c) : rng.thresholdDeviate();
      const double threshold = std::pow(in.patch, exponent) * z;
      // The candidate stands only if the current code is a scheme type, the transition is allowed
      // and its probability beats the threshold.
      if (!(j >= 0 && transition(j, k) == 1 && pg(c, k) > threshold)) candidate = cur;
      // Decisions read current, which stays fixed throughout the pass; only next and the remaining
      // quotas change.
      if (candidate != cur && remaining[size_t(k)] > 0) {
        next(c, 0) = candidate;
        remaining[size_t(k)]--;
      }
    }
    current = next;
    previousGap = currentGap;
  }

  void score() {
    long long A = 0, B = 0, C = 0, D = 0;
    for (Eigen::Index c = 0; c < next.rows(); ++c) {
      // Compared with the initial map: A counts misses, B hits, C wrong hits and D false alarms.
      // Cells with any code outside 0..100 are skipped.
      const int S = int(next(c, 0)), I = int(initial(c, 0)), R = int(reference(c, 0));
      if (S < 0 || S > 100 || I < 0 || I > 100 || R < 0 || R > 100) continue;
      if (R != I && S == I) ++A;
      else if (R != I && S == R) ++B;
      else if (R != I && S != I && S != R) ++C;
      else if (R == I && S != I) ++D;
    }
    // An empty denominator yields NaN or infinity, and these are compared by bits as well.
    fom.push_back(double(B) / double(A + B + C + D));
    pa.push_back(double(B) / double(A + B + C));
    ua.push_back(double(B) / double(B + C + D));
  }

  const Inputs &in;
  CMoskRandom &rng;
  const CMoskCellDraws *keyed;
  std::uint64_t key = 0;
  std::vector<int> codes, previousGap, currentGap;
  std::vector<double> dkValues;
  int exponent = 1;
  Eigen::MatrixXd start, reference, initial, current, next, pg, constraint, transition, neighbor, op, dk;
};

// Compares bit patterns, so NaN matches only an identical NaN and 0.0 differs from −0.0.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace

class TestMoskStraightforward : public QObject {
  Q_OBJECT

 private slots:
  void engineMatchesStraightforwardForm_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("window");
    QTest::addColumn<bool>("withConstraint");
    QTest::addColumn<bool>("withDemand");
    QTest::addColumn<int>("seed");
    QTest::addColumn<bool>("keyed");  // cell-keyed source, else the sequential one
    QTest::addColumn<int>("threads");
    struct Fixture {
      const char *name;
      int width, height, window;
      bool constraint, demand;
      int seed;
    };
    const Fixture fixtures[] = {
        {"31x17, window 3", 31, 17, 3, false, false, 1},
        {"17x31, window 5, constraint", 17, 31, 5, true, false, 2},
        {"40x9, window 7, demand", 40, 9, 7, false, true, 3},
        {"23x19, even window 4", 23, 19, 4, true, true, 4},
        {"6x4, window 9 wider than the map", 6, 4, 9, true, true, 5},
        {"60x45, window 3, constraint and demand", 60, 45, 3, true, true, 6},
    };
    // Twelve single-thread rows, plus two eight-thread rows below.
    for (bool keyed : {false, true})
      for (const Fixture &f : fixtures)
        QTest::addRow("%s: %s", keyed ? "keyed" : "sequential", f.name)
            << f.width << f.height << f.window << f.constraint << f.demand << f.seed << keyed << 1;
    // maps of several blocks of cells and columns, on 8 threads
    for (bool keyed : {false, true})
      QTest::addRow("%s: 290x250, window 7, constraint and demand, 8 threads", keyed ? "keyed" : "sequential")
          << 290 << 250 << 7 << true << true << 7 << keyed << 8;
  }
  void engineMatchesStraightforwardForm() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, window);
    QFETCH(bool, withConstraint);
    QFETCH(bool, withDemand);
    QFETCH(int, seed);
    QFETCH(bool, keyed);
    QFETCH(int, threads);
    // This generator builds only the inputs; the engine and the model each get their own source
    // seeded with the same value.
    std::mt19937 gen(static_cast<unsigned>(seed));
    const int cells = width * height;
    Inputs in;
    in.width = width;
    in.height = height;
    in.window = window;
    in.codes = {5, 1, 3, 2};
    // Codes 9, 100 and 120 are outside the scheme, and 100 and 120 are also never eligible.
    in.start = randomCodes(gen, cells, {1, 1, 1, 2, 2, 3, 5, 9, 100, 120});
    in.reference = in.start;
    std::uniform_int_distribution<int> pick(0, 9);
    // 15 and 40 fall at or above 15, so they count as no reference.
    const int referenceCodes[] = {1, 2, 3, 5, 3, 2, 15, 40, 5, 2};
    for (int &v : in.reference)
      if (pick(gen) < 4) v = referenceCodes[pick(gen)];
    in.pg = randomPg(gen, cells, 4);
    if (withConstraint) {
      in.constraint = randomCodes(gen, cells, {0, 1, 1, 1, 2, 7, 7});
      in.constraintNoData = 7;
    }
    in.neighborWeights = {1.0, 0.7, 0.0, 1.3};
    in.dkWeights = {1.0, 0.9, 1.1, 1.2};
    in.seedWeights = {0.6, 1.0, 2.0, 0.1};
    in.demand = withDemand ? std::vector<int>{cells / 5, cells / 2, -3, cells / 3}
                           : std::vector<int>{0, 0, 0, 0};
    // In sorted indices these forbid code 1 → 3 and code 5 → 2.
    in.forbidden = {QPoint(0, 2), QPoint(3, 1)};
    in.stepSize = cells / 30;

    QTemporaryDir dir;
    const QString start = writeCodes(dir.filePath("s.tif"), width, height, in.start);
    const QString reference = writeCodes(dir.filePath("r.tif"), width, height, in.reference);
    const QString pg = writePg(dir.filePath("pg.tif"), width, height, in.pg);
    const QString constraint =
        withConstraint ? writeCodes(dir.filePath("c.tif"), width, height, in.constraint, in.constraintNoData)
                       : QString();
    const QString out = dir.filePath("out");
    QDir().mkpath(out);

    moskModelThread worker;
    worker.setConsoleOutput(nullptr);
    // Each call returns a fresh source, so the engine and the model start from the same generator
    // state.
    auto source = [&]() -> std::shared_ptr<CMoskRandom> {
      if (keyed) return std::make_shared<CMoskCounterRandom>(std::uint64_t(seed));
      return std::make_shared<CMoskFastRandom>(std::uint64_t(seed));
    };
    worker.setRandomSource(source());
    worker.setThreadCount(threads);
    worker.setFilePaths(start, reference, pg, constraint, out);
    worker.setCAParas(window, QVector<double>(in.neighborWeights.begin(), in.neighborWeights.end()),
                      QVector<double>(in.dkWeights.begin(), in.dkWeights.end()),
                      QVector<double>(in.seedWeights.begin(), in.seedWeights.end()), in.iterations,
                      in.patch, in.stepSize);
    worker.setScheme(QVector<int>(in.codes.begin(), in.codes.end()), {"a", "b", "c", "d"},
                     {Qt::red, Qt::green, Qt::blue, Qt::black});
    worker.setDemandAndRestraint(QVector<int>(in.demand.begin(), in.demand.end()),
                                 QVector<QPoint>(in.forbidden.begin(), in.forbidden.end()));
    QVector<double> fom, pa, ua;
    // The slot runs in the worker thread, and the captured vectors are read only after wait
    // returns.
    connect(&worker, &moskModelThread::sig_accurary, this,
            [&](QVector<double> f, QVector<double> p, QVector<double> u) {
              fom = f;
              pa = p;
              ua = u;
            },
            Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QVERIFY(worker.runSucceeded());

    auto pinned = source();
    Straightforward model(in, *pinned);
    model.run();

    int changed = 0;
    for (int i = 0; i < in.iterations; ++i) {
      // Reads the raster left for iteration i + 1 in the output folder.
      const auto written = readCodes(QStringLiteral("%1/%2.tif").arg(out).arg(i + 1));
      QCOMPARE(written, model.maps[size_t(i)]);
      QVERIFY(sameBits(fom[i], model.fom[size_t(i)]));
      QVERIFY(sameBits(pa[i], model.pa[size_t(i)]));
      QVERIFY(sameBits(ua[i], model.ua[size_t(i)]));
    }
    for (int c = 0; c < cells; ++c) changed += model.maps.back()[size_t(c)] != in.start[size_t(c)];
    // Guards against a vacuous pass where nothing changed.
    QVERIFY2(changed > 0, "the fixture must make the allocation change cells");
  }

  // The window counts on their own, for windows up to larger than the map.
  void neighbourhoodCountsMatchTheWindowScan_data() {
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<int>("window");
    // Six window sizes on three maps give 18 rows, including windows wider than a 2 x 3 map.
    for (int n : {3, 4, 5, 7, 8, 15})
      for (auto [w, h] : {std::pair{13, 7}, std::pair{5, 19}, std::pair{2, 3}})
        QTest::addRow("%dx%d, window %d", w, h, n) << w << h << n;
  }
  void neighbourhoodCountsMatchTheWindowScan() {
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(int, window);
    std::mt19937 gen(static_cast<unsigned>(width * 100 + height * 10 + window));
    // Codes 1 and 250 are not among the scheme codes set below.
    const auto map = randomCodes(gen, width * height, {0, 1, 2, 4, 4, 250});
    QTemporaryDir dir;
    CMoskCAModel m;
    m.console().setOutput(nullptr);
    m.strCurrentFile = writeCodes(dir.filePath("m.tif"), width, height, map).toLocal8Bit();
    m.vTypeCodes = {4, 0, 2};
    m.collectTypeGaps(true);
    m.vNeighborWeights = {1, 1, 1};
    m.nNeighborSize = window;
    QVERIFY(m.calculateNeighborhood());
    const int r = (window - 1) / 2;
    for (int x = 0; x < width; ++x)
      for (int y = 0; y < height; ++y) {
        int expected[3] = {};
        for (int k = 0; k < window; ++k)
          for (int l = 0; l < window; ++l) {
            const int cx = x - r + k, cy = y - r + l;
            if (cx < 0 || cy < 0 || cx >= width || cy >= height || (k == r && l == r)) continue;
            const int t = m.typeIndexOf(map[size_t(cx + cy * width)]);
            if (t >= 0) ++expected[t];
          }
        // Counts are indexed by the column-major cell index x * height + y.
        for (int t = 0; t < 3; ++t) QCOMPARE(int(m.mNeighbor.count(std::int64_t(x) * height + y, t)), expected[t]);
      }
  }
};

ORVO_TEST_MAIN(TestMoskStraightforward)
#include "test_moskstraightforward.moc"
