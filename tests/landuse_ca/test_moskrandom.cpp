// The cheap random scheme (one long-lived generator) draws from the same
// distributions as the system scheme (a device draw per value, a new MT19937 per
// threshold deviate). Statistical checks use a false-alarm rate of about 1e-6.

#include <algorithm>
#include <cmath>
#include <memory>

#include "landuse_ca/moskrandom.h"
#include "support/testmain.h"

namespace {

enum Kind { Unit, Roulette, Deviate };
constexpr double kRouletteSum = 3.7;
constexpr int kSamples = 20000;

std::unique_ptr<CMoskRandom> makeSource(const QString &name) {
  if (name == "system") return std::make_unique<CMoskSystemRandom>();
  if (name == "fast, device seed") return std::make_unique<CMoskFastRandom>();
  return std::make_unique<CMoskFastRandom>(20240601);
}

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

double normalCdf(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// The distribution each kind must follow.
double expectedCdf(int kind, double x) {
  switch (kind) {
    case Unit: return std::clamp(x, 0.0, 1.0);
    case Roulette: return std::clamp(x / kRouletteSum, 0.0, 1.0);
    default: {
      // normal(1, 1) restricted to [0, 2]
      const double lo = normalCdf(-1.0), hi = normalCdf(1.0);
      return std::clamp((normalCdf(x - 1.0) - lo) / (hi - lo), 0.0, 1.0);
    }
  }
}

double ksOneSample(const std::vector<double> &sorted, int kind) {
  double d = 0.0;
  const double n = double(sorted.size());
  for (size_t i = 0; i < sorted.size(); ++i) {
    const double f = expectedCdf(kind, sorted[i]);
    d = std::max({d, std::fabs(f - double(i) / n), std::fabs(double(i + 1) / n - f)});
  }
  return d;
}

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
  const double c = std::sqrt(-std::log(1e-6 / 2) / 2);
  return c * std::sqrt((n + m) / (n * m));
}

// Chi-square critical value (Wilson-Hilferty) at a false-alarm rate of 1e-6.
double chiSquareCritical(int df) {
  const double z = 4.753, k = double(df);
  return k * std::pow(1 - 2 / (9 * k) + z * std::sqrt(2 / (9 * k)), 3);
}

}  // namespace

class TestMoskRandom : public QObject {
  Q_OBJECT

 private slots:
  void continuousDraws_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("kind");
    for (const char *source : {"system", "fast, device seed", "fast, fixed seed"}) {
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
    const double top = kind == Unit ? 1.0 : kind == Roulette ? kRouletteSum : 2.0;
    QVERIFY(v.front() >= 0.0);
    if (kind == Deviate)
      QVERIFY(v.back() <= top);
    else
      QVERIFY(v.back() < top);
    const double d = ksOneSample(v, kind);
    QVERIFY2(d < ksCritical(kSamples, 1e12), qPrintable(QString::number(d)));
  }

  void fastSchemeMatchesSystemScheme_data() {
    QTest::addColumn<int>("kind");
    QTest::newRow("unit") << int(Unit);
    QTest::newRow("roulette") << int(Roulette);
    QTest::newRow("threshold deviate") << int(Deviate);
  }
  void fastSchemeMatchesSystemScheme() {
    QFETCH(int, kind);
    CMoskSystemRandom system;
    CMoskFastRandom fast;
    const auto a = sample(system, kind, kSamples);
    const auto b = sample(fast, kind, kSamples);
    const double d = ksTwoSample(a, b);
    QVERIFY2(d < ksCritical(kSamples, kSamples), qPrintable(QString::number(d)));
    // first two moments agree as well
    auto mean = [](const std::vector<double> &v) {
      double s = 0;
      for (double x : v) s += x;
      return s / double(v.size());
    };
    const double expectedMean = kind == Unit ? 0.5 : kind == Roulette ? kRouletteSum / 2 : 1.0;
    QVERIFY(std::fabs(mean(a) - expectedMean) < 0.02 * std::max(1.0, expectedMean));
    QVERIFY(std::fabs(mean(b) - expectedMean) < 0.02 * std::max(1.0, expectedMean));
  }

  // The visiting order takes d mod (cells left): every residue must be equally
  // likely, and the whole range up to the fixed maximum must be reachable.
  void shuffleDraws_data() {
    QTest::addColumn<QString>("source");
    QTest::newRow("system") << "system";
    QTest::newRow("fast, device seed") << "fast, device seed";
    QTest::newRow("fast, fixed seed") << "fast, fixed seed";
  }
  void shuffleDraws() {
    QFETCH(QString, source);
    auto rng = makeSource(source);
    const int moduli[] = {2, 3, 10, 97};
    std::vector<std::vector<int>> residues;
    for (int m : moduli) residues.emplace_back(static_cast<size_t>(m), 0);
    int topTenth = 0;
    std::uint32_t largest = 0;
    for (int i = 0; i < kSamples; ++i) {
      const std::uint32_t d = rng->shuffleDraw();
      QVERIFY(d <= CMoskRandom::kShuffleMax);
      largest = std::max(largest, d);
      if (d > CMoskRandom::kShuffleMax - CMoskRandom::kShuffleMax / 10) ++topTenth;
      for (size_t k = 0; k < residues.size(); ++k) ++residues[k][d % std::uint32_t(moduli[k])];
    }
    for (size_t k = 0; k < residues.size(); ++k) {
      const double expected = double(kSamples) / moduli[k];
      double chi = 0;
      for (int c : residues[k]) chi += (c - expected) * (c - expected) / expected;
      QVERIFY2(chi < chiSquareCritical(moduli[k] - 1),
               qPrintable(QStringLiteral("mod %1: %2").arg(moduli[k]).arg(chi)));
    }
    // about a tenth of the draws fall in the top tenth of the range
    const double p = 0.1, sd = std::sqrt(kSamples * p * (1 - p));
    QVERIFY2(std::fabs(topTenth - kSamples * p) < 5 * sd, qPrintable(QString::number(topTenth)));
    QVERIFY(largest > CMoskRandom::kShuffleMax - CMoskRandom::kShuffleMax / 1000);
  }

  void fixedSeedRepeats() {
    CMoskFastRandom a(5), b(5), c(6);
    bool differs = false;
    for (int i = 0; i < 100; ++i) {
      const double x = a.unitDraw();
      QCOMPARE(x, b.unitDraw());
      differs |= x != c.unitDraw();
      QCOMPARE(a.shuffleDraw(), b.shuffleDraw());
      QCOMPARE(a.thresholdDeviate(), b.thresholdDeviate());
      QCOMPARE(a.rouletteDraw(2.5), b.rouletteDraw(2.5));
    }
    QVERIFY(differs);
  }
};

ORVO_TEST_MAIN(TestMoskRandom)
#include "test_moskrandom.moc"
