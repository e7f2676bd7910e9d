// The cheap random schemes (one long-lived generator; counter-based draws keyed
// by cell and iteration) draw from the same distributions as the system scheme
// (a device draw per value, a new MT19937 per threshold deviate). Statistical
// checks use a false-alarm rate of about 1e-6.

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "landuse_ca/moskrandom.h"
#include "support/testmain.h"

namespace {

// Selects both the draw `sample` makes and the reference CDF `expectedCdf` uses. Any value other
// than Unit or Roulette falls to the threshold-deviate branch in both.
enum Kind { Unit, Roulette, Deviate };
// Roulette draws span [0, 3.7), so their reference CDF is x / 3.7 and their expected mean is 1.85.
constexpr double kRouletteSum = 3.7;
// With 20000 draws the one-sample KS bound comes to about 0.019, and the two-sample bound to about
// 0.027.
constexpr int kSamples = 20000;

// Each name serves both as a data-row label and as the key `makeSource` matches. Both fixed-seed
// entries use the seed 20240601.
const char *const kSources[] = {"system", "fast, device seed", "fast, fixed seed",
                                 "counter, device seed", "counter, fixed seed"};

// Any name not matched below, including "fast, fixed seed", gets the fast generator with the fixed
// seed.
std::unique_ptr<CMoskRandom> makeSource(const QString &name) {
  if (name == "system") return std::make_unique<CMoskSystemRandom>();
  if (name == "fast, device seed") return std::make_unique<CMoskFastRandom>();
  if (name == "counter, device seed") return std::make_unique<CMoskCounterRandom>();
  if (name == "counter, fixed seed") return std::make_unique<CMoskCounterRandom>(20240601);
  return std::make_unique<CMoskFastRandom>(20240601);
}

// Returns the n draws sorted ascending, which both KS helpers rely on.
std::vector<double> sample(CMoskRandom &rng, int kind, int n) {
  std::vector<double> v(static_cast<size_t>(n));
  for (double &x : v) {
    switch (kind) {
      case Unit: x = rng.unitDraw(); break;
      case Roulette: x = rng.rouletteDraw(kRouletteSum); break;
      default: x = rng.thresholdDeviate(); break;
    }
  }
  std::sort(v.begin(), v.end());
  return v;
}

// Standard normal CDF through erfc. At x = 0 it gives 0.5 * erfc(0) = 0.5.
double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The distribution each kind must follow.
double expectedCdf(int kind, double x) {
  switch (kind) {
    case Unit: return std::clamp(x, 0.0, 1.0);
    case Roulette: return std::clamp(x / kRouletteSum, 0.0, 1.0);
    default: {
      // normal(1, 1) restricted to [0, 2]
      const double lo = normalCdf(-1.0), hi = normalCdf(1.0);
      // Removes the mass below 0 (Φ(-1) ≈ 0.159) and divides by the mass inside [0, 2] (≈ 0.683).
      // At x = 1 this gives (0.5 − 0.159) / 0.683 = 0.5, the median. Values outside [0, 2] clamp
      // to 0 or 1.
      return std::clamp((normalCdf(x - 1.0) - lo) / (hi - lo), 0.0, 1.0);
    }
  }
}

// Takes sorted input. At each value it compares the model CDF with the empirical step just below
// (i / n) and just above ((i + 1) / n) and keeps the largest gap. An empty vector yields 0.
double ksOneSample(const std::vector<double> &sorted, int kind) {
  double d = 0.0;
  const double n = double(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const double f = expectedCdf(kind, sorted[i]);
    d = std::max({d, std::fabs(f - double(i) / n), std::fabs(double(i + 1) / n - f)});
  }
  return d;
}

// Both inputs must be sorted. Each round advances both indices past every value ≤ the smaller
// head, so tied values step together before the two empirical CDFs are compared.
double ksTwoSample(const std::vector<double> &a, const std::vector<double> &b) {
  size_t i = 0, j = 0;
  double d = 0.0;
  while (i < a.size() && j < b.size()) {
    const double x = std::min(a[i], b[j]);
    while (i < a.size() && a[i] <= x) ++i;
    while (j < b.size() && b[j] <= x) ++j;
    d = std::max(d, std::fabs(double(i) / a.size() - double(j) / b.size()));
  }
  return d;
}

// Kolmogorov-Smirnov critical distance at a false-alarm rate of 1e-6.
double ksCritical(double n, double m) {
  // c = sqrt(−ln(α/2) / 2) with α = 1e-6 is about 2.69. For n = m = 20000 the bound is 2.69 ·
  // sqrt(2/20000) ≈ 0.027. Passing m = 1e12 leaves about c / sqrt(n), the one-sample bound.
  const double c = std::sqrt(-std::log(1e-6 / 2) / 2);
  return c * std::sqrt((n + m) / (n * m));
}

// Chi-square critical value (Wilson-Hilferty) at a false-alarm rate of 1e-6.
double chiSquareCritical(int df) {
  // z is the upper normal quantile for 1e-6. Worked values: df = 1 gives 3.018³ ≈ 27.5, and df =
  // 96 gives 96 · 1.2264³ ≈ 177.
  const double z = 4.753, k = double(df);
  return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

}  // namespace

class TestMoskRandom : public QObject {
  Q_OBJECT

 private slots:
  // Crosses every source with all three kinds, giving 15 rows.
  void continuousDraws_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    for (const char *source : kSources) {
      QTest::addRow("%s: unit", source) << QString(source) << int(Unit);
      QTest::addRow("%s: roulette", source) << QString(source) << int(Roulette);
      QTest::addRow("%s: threshold deviate", source) << QString(source) << int(Deviate);
    }
  }
  void continuousDraws() {
    QFETCH(QString, source);
    QFETCH(int, kind);
    auto rng = makeSource(source);
    const auto v = sample(*rng, kind, kSamples);
    // Upper bound of each kind. Only the deviate may reach its bound of 2 exactly; unit and
    // roulette must stay strictly below theirs.
    const double top = kind == Unit ? 1.0 : kind == Roulette ? kRouletteSum : 2.0;
    QVERIFY(v.front() >= 0.0);
    if (kind == Deviate)
      QVERIFY(v.back() <= top);
    else
      QVERIFY(v.back() < top);
    const double d = ksOneSample(v, kind);
    // Uses the one-sample form, about 0.019 for 20000 draws.
    QVERIFY2(d < ksCritical(kSamples, 1e12), qPrintable(QString::number(d)));
  }

  void fastSchemeMatchesSystemScheme_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    // Only the device-seeded cheap sources are compared here; fixed seeds are already covered by
    // continuousDraws.
    for (const char *source : {"fast, device seed", "counter, device seed"}) {
      QTest::addRow("%s: unit", source) << QString(source) << int(Unit);
      QTest::addRow("%s: roulette", source) << QString(source) << int(Roulette);
      QTest::addRow("%s: threshold deviate", source) << QString(source) << int(Deviate);
    }
  }
  void fastSchemeMatchesSystemScheme() {
    QFETCH(QString, source);
    QFETCH(int, kind);
    CMoskSystemRandom system;
    auto cheap = makeSource(source);
    CMoskRandom &fast = *cheap;
    const auto a = sample(system, kind, kSamples);
    const auto b = sample(fast, kind, kSamples);
    const double d = ksTwoSample(a, b);
    // Two-sample bound, about 0.027.
    QVERIFY2(d < ksCritical(kSamples, kSamples), qPrintable(QString::number(d)));
    // first two moments agree as well
    auto mean = [](const std::vector<double> &v) {
      double s = 0;
      for (double x : v) s += x;
      return s / double(v.size());
    };
    // The deviate's mean is 1 because the truncation to [0, 2] is symmetric about the normal's
    // centre.
    const double expectedMean = kind == Unit ? 0.5 : kind == Roulette ? kRouletteSum / 2 : 1.0;
    // Allows 2% of the mean but at least 0.02: that is 0.02 for unit and deviate, and 0.037 for
    // roulette.
    QVERIFY(std::fabs(mean(a) - expectedMean) < 0.02 * std::max(1.0, expectedMean));
    QVERIFY(std::fabs(mean(b) - expectedMean) < 0.02 * std::max(1.0, expectedMean));
  }

  // The visiting order takes d mod (cells left): every residue must be equally
  // likely, and the whole range up to the fixed maximum must be reachable.
  void shuffleDraws_data() {
    QTest::addColumn<QString>("source");
    for (const char *source : kSources) QTest::newRow(source) << QString(source);
  }
  void shuffleDraws() {
    QFETCH(QString, source);
    auto rng = makeSource(source);
    // A small even modulus, an odd one, a decimal one and a prime, so that bias in low bits or in
    // particular residues shows up.
    const int moduli[] = {2, 3, 10, 97};
    std::vector<std::vector<int>> residues;
    for (int m : moduli) residues.emplace_back(static_cast<size_t>(m), 0);
    int topTenth = 0;
    std::uint32_t largest = 0;
    for (int i = 0; i < kSamples; ++i) {
      const std::uint32_t d = rng->shuffleDraw();
      // kShuffleMax is an inclusive upper bound.
      QVERIFY(d <= CMoskRandom::kShuffleMax);
      largest = std::max(largest, d);
      // The top tenth starts at kShuffleMax − kShuffleMax / 10, using integer division.
      if (d > CMoskRandom::kShuffleMax - CMoskRandom::kShuffleMax / 10) ++topTenth;
      for (size_t k = 0; k < residues.size(); ++k) ++residues[k][d % std::uint32_t(moduli[k])];
    }
    for (size_t k = 0; k < residues.size(); ++k) {
      // For modulus 97 each residue expects 20000 / 97 ≈ 206.2 draws.
      const double expected = double(kSamples) / moduli[k];
      double chi = 0;
      for (int c : residues[k]) chi += (c - expected) * (c - expected) / expected;
      QVERIFY2(chi < chiSquareCritical(moduli[k] - 1),
               qPrintable(QStringLiteral("mod %1: %2").arg(moduli[k]).arg(chi)));
    }
    // about a tenth of the draws fall in the top tenth of the range
    const double p = 0.1, sd = std::sqrt(kSamples * p * (1 - p));
    QVERIFY2(std::fabs(topTenth - kSamples * p) < 5 * sd, qPrintable(QString::number(topTenth)));
    // Uniform draws miss the top thousandth with probability 0.999^20000 ≈ e^-20, so failing here
    // means the range is cut short.
    QVERIFY(largest > CMoskRandom::kShuffleMax - CMoskRandom::kShuffleMax / 1000);
  }

  void fixedSeedRepeats_data() {
    QTest::addColumn<QString>("scheme");
    QTest::newRow("fast") << "fast";
    QTest::newRow("counter") << "counter";
  }
  void fixedSeedRepeats() {
    QFETCH(QString, scheme);
    auto make = [&](std::uint64_t seed) -> std::unique_ptr<CMoskRandom> {
      if (scheme == "fast") return std::make_unique<CMoskFastRandom>(seed);
      return std::make_unique<CMoskCounterRandom>(seed);
    };
    auto a = make(5), b = make(5), c = make(6);
    bool differs = false;
    // a and b make the same calls in the same order, so their streams stay aligned. c makes only
    // unit draws and is used only to detect a difference.
    for (int i = 0; i < 100; ++i) {
      const double x = a->unitDraw();
      QCOMPARE(x, b->unitDraw());
      differs |= x != c->unitDraw();
      QCOMPARE(a->shuffleDraw(), b->shuffleDraw());
      QCOMPARE(a->thresholdDeviate(), b->thresholdDeviate());
      QCOMPARE(a->rouletteDraw(2.5), b->rouletteDraw(2.5));
    }
    QVERIFY(differs);
    // The counter scheme exposes keyed cell draws; the fast scheme returns null.
    QCOMPARE(a->cellDraws() != nullptr, scheme == "counter");
  }

  // ---- draws keyed by cell and iteration ----

  // Over the cells of one iteration, and over the iterations of one cell, each
  // keyed draw follows its distribution.
  void cellDrawsFollowTheDistributions_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("slot");  // type of a unit draw
    QTest::addColumn<bool>("acrossRounds");
    for (bool rounds : {false, true}) {
      const char *over = rounds ? "iterations of one cell" : "cells of one iteration";
      QTest::addRow("unit of type 0, %s", over) << int(Unit) << 0 << rounds;
      QTest::addRow("unit of type 5, %s", over) << int(Unit) << 5 << rounds;
      QTest::addRow("roulette, %s", over) << int(Roulette) << 0 << rounds;
      QTest::addRow("threshold deviate, %s", over) << int(Deviate) << 0 << rounds;
    }
  }
  void cellDrawsFollowTheDistributions() {
    QFETCH(int, kind);
    QFETCH(int, slot);
    QFETCH(bool, acrossRounds);
    const CMoskCellDraws draws(777);
    std::vector<double> v;
    for (int i = 0; i < kSamples; ++i) {
      // Across rounds, iterations 1..20000 are used with the one cell 123456. Otherwise iteration
      // 3 is fixed and cells 0..19999 are used.
      const std::uint64_t key = draws.roundKey(acrossRounds ? std::uint64_t(i + 1) : 3);
      const std::int64_t cell = acrossRounds ? 123456 : i;
      v.push_back(kind == Unit       ? CMoskCellDraws::unit(key, cell, slot)
                  : kind == Roulette ? CMoskCellDraws::roulette(key, cell, kRouletteSum)
                                     : CMoskCellDraws::thresholdDeviate(key, cell));
    }
    std::sort(v.begin(), v.end());
    QVERIFY(v.front() >= 0.0);
    const double d = ksOneSample(v, kind);
    QVERIFY2(d < ksCritical(kSamples, 1e12), qPrintable(QString::number(d)));
  }

  // The draws of one cell for different types, and of neighbouring cells, are
  // uncorrelated; the same seed, iteration and cell repeat a draw.
  void cellDrawsAreIndependentAndRepeat() {
    const CMoskCellDraws draws(99), same(99), other(100);
    const std::uint64_t key = draws.roundKey(1);
    // The round key depends only on the seed and the iteration, so separate objects with equal
    // seeds agree.
    QCOMPARE(same.roundKey(1), key);
    QVERIFY(other.roundKey(1) != key);
    QVERIFY(draws.roundKey(2) != key);
    // Pearson correlation from raw sums: covariance divided by the root of both variances.
    auto correlation = [&](auto first, auto second) {
      double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
      for (int c = 0; c < kSamples; ++c) {
        const double x = first(c), y = second(c);
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
      }
      const double n = kSamples;
      return (sxy / n - sx / n * sy / n) /
             std::sqrt((sxx / n - sx / n * sx / n) * (syy / n - sy / n * sy / n));
    };
    // Under independence the sample correlation has a spread of about 1 / sqrt(n), so 5 /
    // sqrt(20000) ≈ 0.035 is five spreads.
    const double limit = 5.0 / std::sqrt(double(kSamples));
    using D = CMoskCellDraws;
    // Same cell, unit slots 0 and 1.
    QVERIFY(std::fabs(correlation([&](int c) { return D::unit(key, c, 0); },
                                  [&](int c) { return D::unit(key, c, 1); })) < limit);
    // Neighbouring cells, same slot.
    QVERIFY(std::fabs(correlation([&](int c) { return D::unit(key, c, 0); },
                                  [&](int c) { return D::unit(key, c + 1, 0); })) < limit);
    // Roulette and deviate of the same cell.
    QVERIFY(std::fabs(correlation([&](int c) { return D::roulette(key, c, 1.0); },
                                  [&](int c) { return D::thresholdDeviate(key, c); })) < limit);
    // The same cell and slot in iterations 1 and 2.
    QVERIFY(std::fabs(correlation([&](int c) { return D::unit(key, c, 0); },
                                  [&](int c) { return D::unit(draws.roundKey(2), c, 0); })) < limit);
    for (int c = 0; c < 100; ++c) {
      QCOMPARE(D::unit(key, c, 3), D::unit(same.roundKey(1), c, 3));
      QCOMPARE(D::thresholdDeviate(key, c), D::thresholdDeviate(same.roundKey(1), c));
      QCOMPARE(D::visitKey(key, c), D::visitKey(same.roundKey(1), c));
    }
  }

  // Visiting cells by ascending key gives every order of four cells equally
  // often, like the shuffle of the sequential schemes.
  void visitingKeysGiveUniformOrders() {
    const CMoskCellDraws draws(4242);
    // 4! = 24 orders; over 24000 rounds each order is expected 1000 times.
    constexpr int kOrders = 24, kRounds = 24000;
    std::map<std::vector<int>, int> seen;
    for (int round = 1; round <= kRounds; ++round) {
      const std::uint64_t key = draws.roundKey(std::uint64_t(round));
      std::vector<int> order{0, 1, 2, 3};
      std::sort(order.begin(), order.end(), [&](int a, int b) {
        return CMoskCellDraws::visitKey(key, a) < CMoskCellDraws::visitKey(key, b);
      });
      ++seen[order];
    }
    // Every one of the 24 orders must occur at least once.
    QCOMPARE(int(seen.size()), kOrders);
    const double expected = double(kRounds) / kOrders;
    double chi = 0;
    for (const auto &entry : seen) chi += (entry.second - expected) * (entry.second - expected) / expected;
    // df = 23 gives a bound of roughly 77.
    QVERIFY2(chi < chiSquareCritical(kOrders - 1), qPrintable(QString::number(chi)));
  }
};

ORVO_TEST_MAIN(TestMoskRandom)
#include "test_moskrandom.moc"
