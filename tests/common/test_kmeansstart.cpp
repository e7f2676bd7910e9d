// The reproduced random source of the k-means start against ALGLIB's own.
#include <alglibmisc.h>
#include <algorithm>
#include <random>
#include <stdexcept>

#include "common/kmeansstart.h"
#include "support/testmain.h"

using orvo::kmeans::LibraryRandom;

namespace {

// Points on a line, each given copies[i] times.
struct LineRuns {
  std::vector<double> x;
  std::vector<qint64> n;
  qint64 runs() const { return qint64(x.size()); }
  double point(qint64 r) const { return x[size_t(r)]; }
  qint64 copies(qint64 r) const { return n[size_t(r)]; }
  qint64 runOfPoint(qint64 i) const {
    qint64 r = 0;
    for (qint64 before = 0; before + n[size_t(r)] <= i; ++r) before += n[size_t(r)];
    return r;
  }
  double distance2(double a, double b) const { return (a - b) * (a - b); }
  void prepareSamples(std::vector<double> &) const {}
  double nearest2(double a, const std::vector<double> &samples) const {
    double best = orvo::kmeans::kMaxReal;
    for (double s : samples) best = std::min(best, distance2(a, s));
    return best;
  }
};

}  // namespace

class TestKMeansStart : public QObject {
  Q_OBJECT

 private slots:
  void drawsAreTheLibrarys_data() {
    QTest::addColumn<qint64>("seed1");
    QTest::addColumn<qint64>("seed2");
    QTest::newRow("clusterizer default") << qint64(325355) << qint64(1);
    QTest::newRow("other seeds") << qint64(7) << qint64(2147483000);
  }
  void drawsAreTheLibrarys() {
    QFETCH(qint64, seed1);
    QFETCH(qint64, seed2);
    alglib::hqrndstate library;
    alglib::hqrndseed(seed1, seed2, library);
    LibraryRandom ours(seed1, seed2);
    for (int i = 0; i < 20000; ++i) {
      const qint64 n = i % 3 == 0 ? 2147483562 : 1 + (qint64(i) * 7919) % 100000;
      if (i % 2) {
        const double a = alglib::hqrnduniformr(library), b = ours.uniformR();
        QVERIFY2(a == b, qPrintable(QString("draw %1").arg(i)));
      } else {
        QCOMPARE(qint64(alglib::hqrnduniformi(library, n)), ours.uniformI(n));
      }
    }
  }

  // The seeds do not depend on how the distances are measured: in one window
  // of every run (the draws reading them back) or in small windows (the
  // draws measuring again), restart after restart from one random source.
  void seedsOfSmallWindowsAreTheWholeWindows() {
    LineRuns runs;
    std::mt19937 random(9);
    std::uniform_real_distribution<double> x(0.0, 1000.0);
    std::uniform_int_distribution<int> copies(1, 6);
    qint64 points = 0;
    for (int i = 0; i < 300000; ++i) {  // enough runs for several threads
      runs.x.push_back(x(random));
      runs.n.push_back(copies(random));
      points += runs.n.back();
    }
    LibraryRandom whole = LibraryRandom::clusterizerDefault();
    LibraryRandom windows = LibraryRandom::clusterizerDefault();
    std::vector<double> scratch;
    for (int restart = 0; restart < 3; ++restart) {
      std::vector<double> a, b;
      QVERIFY(orvo::kmeans::fastGreedySeeds<double>(runs, points, 4, whole, a, {}, &scratch));
      QVERIFY(orvo::kmeans::fastGreedySeeds<double>(runs, points, 4, windows, b, {}, nullptr,
                                                    7919));
      QCOMPARE(a.size(), size_t(4));
      QVERIFY(a == b);
      QVERIFY(whole == windows);
    }
  }

  void skipEqualsThatManyDraws() {
    for (quint64 draws : {0ull, 1ull, 2ull, 999ull, 123457ull}) {
      LibraryRandom stepped = LibraryRandom::clusterizerDefault();
      for (quint64 i = 0; i < draws; ++i) stepped.uniformR();
      LibraryRandom jumped = LibraryRandom::clusterizerDefault();
      jumped.skip(draws);
      QVERIFY(jumped == stepped);
      QCOMPARE(jumped.uniformR(), stepped.uniformR());
    }
  }

  // A draw among more numbers than the source has, or among none, is
  // refused: the rejection loop would never end (or divide by zero).
  void drawsOutsideTheSourcesRangeAreRefused() {
    LibraryRandom random = LibraryRandom::clusterizerDefault();
    for (qint64 n : {LibraryRandom::kMaxDrawRange + 1, qint64(1) << 40, qint64(0), qint64(-3)})
      QVERIFY_EXCEPTION_THROWN(random.uniformI(n), std::out_of_range);
    QVERIFY(random == LibraryRandom::clusterizerDefault());
    QVERIFY(random.uniformI(LibraryRandom::kMaxDrawRange) < LibraryRandom::kMaxDrawRange);
  }
};

ORVO_TEST_MAIN(TestKMeansStart)
#include "test_kmeansstart.moc"
