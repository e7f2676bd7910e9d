// The reproduced random source of the k-means start against ALGLIB's own.
#include <alglibmisc.h>

#include "common/kmeansstart.h"
#include "support/testmain.h"

using orvo::kmeans::LibraryRandom;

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
};

ORVO_TEST_MAIN(TestKMeansStart)
#include "test_kmeansstart.moc"
