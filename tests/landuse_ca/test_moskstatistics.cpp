// CMoskCAModel::exportTypeStatistics, getCellularData and getAllCellularDada
// on small rasters made by the test.
#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>

#include "landuse_ca/moskcamodel.h"
#include "moskfixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

Q_DECLARE_METATYPE(RasterLayout)

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();

// A 6 x 4 Byte map holding the given number of cells of each code, in runs.
QString countsMap(const QString &path, const QVector<QPair<int, int>> &codeCells) {
  std::vector<int> v;
  for (const auto &cc : codeCells) v.insert(v.end(), size_t(cc.second), cc.first);
  return mosktest::writeCodes(path, 6, 4, v);
}

// A single-band Float32 driving factor of 3 x 2 cells, row-major.
RasterLayout factor(const std::vector<double> &values) {
  RasterLayout layout;
  layout.width = 3;
  layout.height = 2;
  layout.type = GDT_Float32;
  layout.values = {values};
  return layout;
}

QList<QByteArray> localPaths(const QStringList &paths) {
  QList<QByteArray> out;
  for (const QString &p : paths) out << QFile::encodeName(p);
  return out;
}

}  // namespace

class TestMoskStatistics : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QStringList factors;  // two 3 x 2 factors; see the cases below

  // An engine that has loaded a 3 x 2 land-use map; cells (0,0), (1,0) and
  // (2,1) changed towards the reference.
  void prepare(CMoskCAModel &engine) {
    engine.nWidth = 3;
    engine.nHeight = 2;
    engine.vChangedCells = {{0, 0, 2}, {1, 0, 2}, {2, 1, 3}};
  }

 private slots:
  void initTestCase() {
    // cell (x, y):      (0,0) (1,0) (2,0) / (0,1) (1,1) (2,1)
    factors << orvo::test::makeRaster(dir.filePath("f1.tif"),
                                      factor({0.5, 1.5, 0.25, 0.0, kNaN, 1.0}))
            << orvo::test::makeRaster(dir.filePath("f2.tif"),
                                      factor({0.0, 0.5, -0.001, 0.75, 0.5, 0.125}));
    for (const QString &f : factors) QVERIFY(!f.isEmpty());
  }

  // Three maps whose counts follow P = [.3 0 .3; .4 .9 0; .3 .1 .7] exactly
  // (column j: the shares of class j going to classes 1, 2, 3), so class 2
  // never becomes 1 and class 3 never becomes 2: (1, 4, 19) -> (6, 4, 14) ->
  // (6, 6, 12). With both changes forbidden that P is the only exact fit.
  // Projected from (6, 6, 12), each product truncated before it is added:
  // (1.8 + 0 + 3.6 -> 1 + 4, 2.4 + 5.4 + 0 -> 2 + 5, 1.8 + 0.6 + 8.4 -> 1 + 0
  // + 8) = (4, 7, 9), then (3, 7, 7) and (2, 7, 4). A raster that is no
  // land-use map fails and leaves the old file as it was.
  void exportTypeStatistics() {
    const QList<QByteArray> maps =
        localPaths({countsMap(dir.filePath("m0.tif"), {{1, 1}, {2, 4}, {3, 19}}),
                    countsMap(dir.filePath("m1.tif"), {{1, 6}, {2, 4}, {3, 14}}),
                    countsMap(dir.filePath("m2.tif"), {{1, 6}, {2, 6}, {3, 12}})});
    const QString out = orvo::test::writeText(dir.filePath("types.csv"), "old,\nold,\nold,\nold,\nold,\n");
    CMoskCAModel engine;
    QVERIFY2(engine.exportTypeStatistics(maps, {QPoint(2, 1), QPoint(3, 2)}, 3,
                                         QFile::encodeName(out)),
             qPrintable(engine.lastError()));
    QCOMPARE(orvo::test::readAll(out), QByteArray("Type1,Type2,Type3,\n4,7,9,\n3,7,7,\n2,7,4,\n"));

    const QByteArray before = orvo::test::readAll(out);
    QList<QByteArray> broken = maps;
    broken[1] = QFile::encodeName(factors[0]);
    QVERIFY(!engine.exportTypeStatistics(broken, {}, 1, QFile::encodeName(out)));
    QCOMPARE(engine.lastError(), QString("No land use data"));
    QCOMPARE(orvo::test::readAll(out), before);
  }

  // Only changed cells whose every factor lies in 0 .. 1 are kept: (1,0) has
  // 1.5; (0,0) and (2,1) hold the bounds 0 and 1 themselves.
  void getCellularData() {
    CMoskCAModel engine;
    prepare(engine);
    mosktest::ConsoleCapture console(engine);
    CMoskCAModel::CellularData data;
    QVERIFY2(engine.getCellularData(localPaths(factors), data), qPrintable(engine.lastError()));
    QCOMPARE(console.text(), QString::fromUtf8("元胞数： 3\n空间辅助变量像元有效值数量： 2\n"));
    QCOMPARE(data.factors, 2);
    QCOMPARE(data.cells, (std::vector<std::int64_t>{0, 5}));  // column * 2 + row
    QCOMPARE(data.values, (std::vector<float>{0.5f, 0.0f, 1.0f, 0.125f}));
  }

  // Every cell in cell order: (0,1) is kept; (1,0) with 1.5, (1,1) with NaN
  // and (2,0) with -0.001 are not.
  void getAllCellularDada() {
    CMoskCAModel engine;
    prepare(engine);
    mosktest::ConsoleCapture console(engine);
    CMoskCAModel::CellularData data;
    QVERIFY2(engine.getAllCellularDada(localPaths(factors), data), qPrintable(engine.lastError()));
    QCOMPARE(console.text(), QString("getAllCellularDada...\n"));
    QCOMPARE(data.cells, (std::vector<std::int64_t>{0, 1, 5}));
    QCOMPARE(data.values, (std::vector<float>{0.5f, 0.0f, 0.0f, 0.75f, 1.0f, 0.125f}));
  }

  void refusedFactors_data() {
    QTest::addColumn<RasterLayout>("layout");  // width 0: no file at all
    RasterLayout bytes = factor({0, 0, 0, 0, 0, 0});
    bytes.type = GDT_Byte;
    RasterLayout twoBands = factor({0, 0, 0, 0, 0, 0});
    twoBands.bands = 2;
    twoBands.values = {twoBands.values[0], twoBands.values[0]};
    RasterLayout wider = factor({0, 0, 0, 0, 0, 0, 0, 0});
    wider.width = 4;
    RasterLayout missing;
    missing.width = 0;
    QTest::newRow("Byte") << bytes;
    QTest::newRow("two bands") << twoBands;
    QTest::newRow("another size") << wider;
    QTest::newRow("missing file") << missing;
  }
  void refusedFactors() {
    QFETCH(RasterLayout, layout);
    const QString bad = layout.width == 0 ? dir.filePath("none.tif")
                                          : orvo::test::makeRaster(dir.filePath("bad.tif"), layout);
    for (const bool all : {false, true}) {
      CMoskCAModel engine;
      prepare(engine);
      mosktest::ConsoleCapture console(engine);
      CMoskCAModel::CellularData data;
      const QList<QByteArray> files = localPaths({factors[0], bad});
      QVERIFY(!(all ? engine.getAllCellularDada(files, data) : engine.getCellularData(files, data)));
      QVERIFY(!engine.lastError().isEmpty());
      QVERIFY(data.cells.empty() && data.values.empty());
      QVERIFY(!console.text().contains(QString::fromUtf8("元胞数")));
    }
  }
};

ORVO_TEST_MAIN(TestMoskStatistics)
#include "test_moskstatistics.moc"
