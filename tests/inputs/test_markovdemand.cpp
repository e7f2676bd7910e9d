// The Markov land-demand engine: counting, the constrained estimate, the
// truncating projection and the two CSV files.
#include <QTemporaryDir>

#include "common/gdalutil.h"
#include "common/markovdemand.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::markov::Matrix;
using orvo::test::RasterLayout;

Q_DECLARE_METATYPE(Matrix)
Q_DECLARE_METATYPE(QVector<qint64>)

namespace {

// A 10 x 6 Byte map holding the given number of cells of each code, in runs.
QString countsMap(const QString &path, const QVector<QPair<int, int>> &codeCells,
                  std::optional<double> noData = std::nullopt) {
  RasterLayout layout;
  layout.width = 10;
  layout.height = 6;
  layout.noData = noData;
  std::vector<double> v;
  for (const auto &cc : codeCells) v.insert(v.end(), size_t(cc.second), double(cc.first));
  v.resize(60, noData.value_or(0));
  layout.values = {v};
  return orvo::test::makeRaster(path, layout);
}

Matrix solve(const QVector<QString> &paths, const QVector<QPoint> &forbidden) {
  std::vector<orvo::markov::Histogram> hs;
  double firstNoData = 0;
  for (int k = 0; k < paths.size(); ++k) {
    orvo::markov::Histogram h;
    double nd = 0;
    QString failure;
    if (!orvo::markov::readHistogram(paths[k], &h, &nd, &failure)) return {};
    if (k == 0) firstNoData = nd;
    hs.push_back(h);
  }
  Matrix p;
  QString failure;
  if (!orvo::markov::estimateTransitions(orvo::markov::countClasses(hs, firstNoData), forbidden,
                                         &p, &failure))
    return {};
  return p;
}

}  // namespace

class TestMarkovDemand : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QVector<QString> maps;  // 2000, 2005, 2010: classes 1, 2, 3; the last also holds 7
  QVector<QString> chain;  // the counts of handWorkedChain, 255 as no-data

 private slots:
  void initTestCase() {
    maps = {countsMap(dir.filePath("m0.tif"), {{1, 30}, {2, 20}, {3, 10}}),
            countsMap(dir.filePath("m1.tif"), {{1, 24}, {2, 24}, {3, 12}}),
            countsMap(dir.filePath("m2.tif"), {{1, 19}, {2, 26}, {3, 13}, {7, 2}})};
    chain = {countsMap(dir.filePath("c0.tif"), {{1, 1}, {2, 4}, {3, 19}}, 255),
             countsMap(dir.filePath("c1.tif"), {{1, 6}, {2, 4}, {3, 14}}, 255),
             countsMap(dir.filePath("c2.tif"), {{7, 5}, {1, 6}, {2, 6}, {3, 12}}, 255)};
    for (const QString &m : maps + chain) QVERIFY(!m.isEmpty());
  }

  void projection_data() {
    QTest::addColumn<QVector<qint64>>("x");
    QTest::addColumn<Matrix>("p");
    QTest::addColumn<int>("steps");
    QTest::addColumn<QVector<qint64>>("projected");
    QTest::addColumn<QVector<qint64>>("demand");
    const Matrix half{{0.5, 0.5}, {0.5, 0.5}};
    // 3 * 0.5 twice: each product is truncated before it is added, 1 + 1
    QTest::newRow("two products of 1.5") << QVector<qint64>{3, 3} << half << 1
                                         << QVector<qint64>{2, 2} << QVector<qint64>{0, 0};
    // unrounded three steps would give 0.625 and 4.375 (0 and 4); whole
    // numbers carried from step to step give {2,2}, {1,3}, {0,3}
    const Matrix drain{{0.5, 0.0}, {0.5, 1.0}};
    QTest::newRow("three steps carry whole numbers") << QVector<qint64>{5, 0} << drain << 3
                                                     << QVector<qint64>{0, 3}
                                                     << QVector<qint64>{0, 3};
    QTest::newRow("one step of the same") << QVector<qint64>{5, 0} << drain << 1
                                          << QVector<qint64>{2, 2} << QVector<qint64>{0, 2};
    const Matrix identity{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    QTest::newRow("identity keeps counts") << QVector<qint64>{7, 0, 9} << identity << 4
                                           << QVector<qint64>{7, 0, 9}
                                           << QVector<qint64>{0, 0, 0};
    // counts past 2^31 are carried exactly
    QTest::newRow("64-bit counts") << QVector<qint64>{3000000000LL, 0}
                                   << Matrix{{0.5, 0.0}, {0.5, 1.0}} << 1
                                   << QVector<qint64>{1500000000LL, 1500000000LL}
                                   << QVector<qint64>{0, 1500000000LL};
  }

  void projection() {
    QFETCH(QVector<qint64>, x);
    QFETCH(Matrix, p);
    QFETCH(int, steps);
    QFETCH(QVector<qint64>, projected);
    QFETCH(QVector<qint64>, demand);
    const QVector<qint64> got = orvo::markov::projectCounts(x, p, steps);
    QCOMPARE(got, projected);
    QCOMPARE(orvo::markov::demandFromProjection(got, x), demand);
  }

  // A forbidden change fixes its share at exactly 0 and the columns still sum
  // to 1; a pair naming a code that is no class of the earliest map changes
  // nothing.
  void forbiddenChangeIsExactlyZero() {
    const Matrix free = solve(maps, {});
    QCOMPARE(int(free.size()), 3);
    QVERIFY(free[0][1] > 1e-6);  // without the constraint some 2 turns into 1

    const Matrix p = solve(maps, {QPoint(2, 1)});  // class 2 may not become class 1
    QCOMPARE(int(p.size()), 3);
    QCOMPARE(p[0][1], 0.0);
    for (int j = 0; j < 3; ++j) {
      double sum = 0;
      for (int i = 0; i < 3; ++i) {
        QVERIFY(p[i][j] >= 0.0);
        sum += p[i][j];
      }
      QVERIFY2(std::abs(sum - 1.0) < 1e-9, qPrintable(QString::number(sum, 'g', 17)));
    }

    // 7 occurs only in a later map, 9 nowhere: both pairs are skipped
    QCOMPARE(solve(maps, {QPoint(2, 1), QPoint(7, 1), QPoint(1, 9)}), p);
  }

  // The classes come from the earliest map only, without its no-data value;
  // values of later maps that are no class are counted nowhere.
  void classesOfTheEarliestMap() {
    const QString first = countsMap(dir.filePath("nd0.tif"), {{255, 5}, {4, 30}, {2, 25}}, 255);
    const QString later = countsMap(dir.filePath("nd1.tif"), {{255, 5}, {4, 20}, {2, 25}, {9, 10}});
    std::vector<orvo::markov::Histogram> hs(2);
    double nd0 = 0, nd1 = 0;
    QString failure;
    QVERIFY(orvo::markov::readHistogram(first, &hs[0], &nd0, &failure));
    QVERIFY(orvo::markov::readHistogram(later, &hs[1], &nd1, &failure));
    QCOMPARE(nd0, 255.0);
    QCOMPARE(nd1, orvo::kUnsetNoData);
    const orvo::markov::ClassCounts c = orvo::markov::countClasses(hs, nd0);
    QCOMPARE(c.classes, (QVector<int>{2, 4}));
    QCOMPARE(c.counts, (Matrix{{25, 30}, {25, 20}}));
    // a map without a declared no-data value excludes no value
    QCOMPARE(orvo::markov::countClasses({hs[1]}, nd1).classes, (QVector<int>{2, 4, 9, 255}));
  }

  void csvBytes() {
    QCOMPARE(orvo::markov::demandCsv({1, 2, 5}, {0, 12, 300}),
             QByteArray("Type1,Type2,Type5,\n0,12,300,\n"));
    QCOMPARE(orvo::markov::restrictionCsv({"Type 1", "Type 200"},
                                          {{"True", "False"}, {"True", "True"}}),
             QByteArray(",Type 1,Type 200,\nType 1,True,False,\nType 200,True,True,\n"));
    QCOMPARE(orvo::markov::restrictionCsv({}, {}), QByteArray(",\n"));
  }

  // Three maps whose class counts follow P = [.3 0 .3; .4 .9 0; .3 .1 .7]
  // exactly (column j holds the shares of class j going to classes 1, 2, 3):
  // (1, 4, 19) -> (6, 4, 14) -> (6, 6, 12). Class 2 never becomes 1 and
  // class 3 never becomes 2; with both changes forbidden, that P is the only
  // exact fit of the two steps. The no-data value 255 of the earliest map and
  // the code 7, found only in the latest, are counted nowhere.
  void handWorkedChain() {
    const Matrix expected{{0.3, 0.0, 0.3}, {0.4, 0.9, 0.0}, {0.3, 0.1, 0.7}};
    const Matrix p = solve(chain, {QPoint(2, 1), QPoint(3, 2)});
    QCOMPARE(int(p.size()), 3);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        QVERIFY2(std::abs(p[i][j] - expected[i][j]) < 1e-6,
                 qPrintable(QString("P[%1][%2] = %3").arg(i).arg(j).arg(p[i][j], 0, 'g', 17)));
    QCOMPARE(p[0][1], 0.0);
    QCOMPARE(p[1][2], 0.0);

    // Each product truncated before it is added: from (6, 6, 12),
    // (1.8 + 0 + 3.6 -> 1 + 4, 2.4 + 5.4 + 0 -> 2 + 5, 1.8 + 0.6 + 8.4 -> 1 + 0 + 8)
    // = (4, 7, 9); then (3, 7, 7) and (2, 7, 4).
    const QVector<qint64> latest{6, 6, 12};
    QCOMPARE(orvo::markov::projectCounts(latest, p, 1), (QVector<qint64>{4, 7, 9}));
    QCOMPARE(orvo::markov::projectCounts(latest, p, 2), (QVector<qint64>{3, 7, 7}));
    QCOMPARE(orvo::markov::projectCounts(latest, p, 3), (QVector<qint64>{2, 7, 4}));
  }

  // A run replaces a longer old file by exactly its two lines: two steps
  // ahead (3, 7, 7) against the latest (6, 6, 12) gain only one cell of
  // class 2; the code 7 of the latest map has no column.
  void writesTwoLinesOverALongerFile() {
    const QString out =
        orvo::test::writeText(dir.filePath("old.csv"), "Type1,Type2,Type3,Type4,\n9,9,9,9,\n1,1,\n");
    QString failure;
    QVERIFY2(orvo::markov::predictDemand(chain, {QPoint(2, 1), QPoint(3, 2)}, 2, out, &failure),
             qPrintable(failure));
    QCOMPARE(orvo::test::readAll(out), QByteArray("Type1,Type2,Type3,\n0,1,0,\n"));
  }

  void failuresKeepTheOldFile_data() {
    QTest::addColumn<QString>("middle");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("failure");
    RasterLayout twoBands;
    twoBands.bands = 2;
    RasterLayout floats;
    floats.type = GDT_Float32;
    RasterLayout empty;  // every cell the no-data value
    empty.noData = 0;
    const QString old = dir.filePath("keep.csv");
    QTest::newRow("missing map") << dir.filePath("none.tif") << old << "No land use data";
    QTest::newRow("two bands") << orvo::test::makeRaster(dir.filePath("two.tif"), twoBands) << old
                               << "No land use data";
    QTest::newRow("not Byte") << orvo::test::makeRaster(dir.filePath("f.tif"), floats) << old
                              << "No land use data";
    QTest::newRow("too large to hold")
        << orvo::test::makeHugeVrt(dir.filePath("huge.vrt"), maps[1]) << old
        << "The raster is too large to be read!";
    QTest::newRow("earliest without class")
        << orvo::test::makeRaster(dir.filePath("empty.tif"), empty) << old
        << "The earliest land-use data holds no land-use class!";
    QTest::newRow("output does not open") << maps[1] << dir.path() << "The output file cannot be written!";
  }

  void failuresKeepTheOldFile() {
    QFETCH(QString, middle);
    QFETCH(QString, output);
    QFETCH(QString, failure);
    const QByteArray before("Type1,\n5,\nthird,\n");
    orvo::test::writeText(dir.filePath("keep.csv"), before);
    QVector<QString> paths{maps[0], middle, maps[2]};
    if (failure.startsWith("The earliest")) paths = {middle, maps[1], maps[2]};
    QString got;
    QVERIFY(!orvo::markov::predictDemand(paths, {}, 1, output, &got));
    QCOMPARE(got, failure);
    QCOMPARE(orvo::test::readAll(dir.filePath("keep.csv")), before);
  }
};

ORVO_TEST_MAIN(TestMarkovDemand)
#include "test_markovdemand.moc"
