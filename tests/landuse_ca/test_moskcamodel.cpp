// Engine of the land-use CA, driven directly on small non-square fixtures.

#include <QTemporaryDir>
#include <cmath>
#include <cstdio>
#include <map>
#include <set>

#include "common/gdalutil.h"
#include "landuse_ca/moskcamodel.h"
#include "moskfixtures.h"
#include "support/testmain.h"

using namespace mosktest;
using IntList = QVector<int>;
using RealList = QVector<double>;

namespace {

// Converts a QVector to a std::vector so QCOMPARE can compare it with the engine's std::vector
// members.
std::vector<int> toStd(const IntList &v) { return std::vector<int>(v.begin(), v.end()); }

// An engine with one cell and three types (codes 1, 2, 3) ready to allocate.
void prepareOneCell(CMoskCAModel &m, const RealList &op, const RealList &pg, int current) {
  // Type index t stands for code vTypeCodes[t], so op[1] and pg[1] belong to code 2.
  m.vTypeCodes = {1, 2, 3};
  m.mOP.resize(1, 3);
  m.mPg.resize(1, 3);
  for (int t = 0; t < 3; ++t) {
    m.mOP(0, t) = op[t];
    m.mPg(0, t) = float(pg[t]);
  }
  // The cell's starting code. A code outside 1 to 3 lets the allocation rows check cells that are
  // not of the run.
  m.mCurrentLandUse = {std::uint8_t(current)};
  m.mNextLandUse = m.mCurrentLandUse;
  // All ones allows every transition; a row zeroes one entry to forbid it.
  m.mTransition = Eigen::MatrixXd::Ones(3, 3);
  m.vIterationQuota = {10, 10, 10};
  // Distinct gaps let allocateOneCell see that allocation copies them into vPreviousGap.
  m.vCurrentGap = {7, 8, 9};
  // With exponent 1, the change threshold is 0.5 times the drawn deviate.
  m.dPatchGenerate = 0.5;
  m.nDeclineExponent = 1;
}

}  // namespace

class TestMoskCAModel : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

  // Console output is sent nowhere so tests stay quiet. The caller owns the engine and wraps it in
  // a unique_ptr.
  CMoskCAModel *quietEngine() {
    auto *m = new CMoskCAModel;
    m->console().setOutput(nullptr);
    return m;
  }

 private slots:
  // ---- loading ----

  void gainsOfOneCell_data() {
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("reference");
    QTest::addColumn<bool>("counted");
    QTest::newRow("changed") << 1 << 2 << true;
    QTest::newRow("same code") << 5 << 5 << false;
    QTest::newRow("reference 14") << 1 << 14 << true;
    QTest::newRow("reference 15 is no code") << 1 << 15 << false;
    QTest::newRow("reference 200 is no code") << 1 << 200 << false;
    QTest::newRow("start 99") << 99 << 2 << true;
    QTest::newRow("start 100 skipped") << 100 << 2 << false;
    QTest::newRow("start 255 skipped") << 255 << 3 << false;
  }
  // By the rows, a cell counts as a gain when its start and reference codes differ, the reference
  // code is at most 14 and the start code is below 100. The gain is booked under the reference
  // code, and the cell is recorded with its column, row and reference code.
  void gainsOfOneCell() {
    QFETCH(int, start);
    QFETCH(int, reference);
    QFETCH(bool, counted);
    // 5 x 3, every cell 1 in both maps except cell (3, 2)
    std::vector<int> s(15, 1), r(15, 1);
    // Row-major file index 13 is column 3, row 2 of a map 5 cells wide.
    s[3 + 2 * 5] = start;
    r[3 + 2 * 5] = reference;
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strLandUseFile = writeCodes(dir.filePath("gs.tif"), 5, 3, s).toLocal8Bit();
    m->strReferenceFile = writeCodes(dir.filePath("gr.tif"), 5, 3, r).toLocal8Bit();
    QVERIFY(m->loadLandUseData());
    int total = 0;
    for (int v : m->pGainCount) total += v;
    QCOMPARE(total, counted ? 1 : 0);
    QCOMPARE(int(m->vChangedCells.size()), counted ? 1 : 0);
    if (counted) {
      QCOMPARE(m->pGainCount[size_t(reference)], 1);
      QCOMPARE(m->vChangedCells[0].column, 3);
      QCOMPARE(m->vChangedCells[0].row, 2);
      QCOMPARE(m->vChangedCells[0].referenceCode, reference);
    }
  }

  // Loading turns row-major files into column-major engine order, so engine cell c is compared
  // with file value rowMajorIndex(c, 5, 3). Because the values run 0 to 14, any mix-up of order
  // shows.
  void loadKeepsCellOrderAndInitialMap() {
    std::vector<int> rowMajor(15);
    for (int i = 0; i < 15; ++i) rowMajor[size_t(i)] = i;
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    // A nonzero exponent and a stale type list show that loading resets both: the exponent returns
    // to 1 and the type list is cleared.
    m->nDeclineExponent = 4;
    m->vTypeCodes = {9};
    m->strLandUseFile = writeCodes(dir.filePath("ls.tif"), 5, 3, rowMajor).toLocal8Bit();
    m->strReferenceFile = m->strLandUseFile;
    QVERIFY(m->loadLandUseData());
    QCOMPARE(m->nWidth, 5);
    QCOMPARE(m->nHeight, 3);
    QCOMPARE(m->nCellArea, 900);
    QCOMPARE(m->nDeclineExponent, 1);
    QVERIFY(m->vTypeCodes.empty());
    // After loading, the start map is also the current file, and all four maps hold the same
    // codes.
    QCOMPARE(m->strCurrentFile, m->strLandUseFile);
    for (std::int64_t c = 0; c < 15; ++c)
      QCOMPARE(int(m->mStartLandUse[size_t(c)]), rowMajor[rowMajorIndex(c, 5, 3)]);
    QVERIFY(m->mNextLandUse == m->mStartLandUse);
    QVERIFY(m->mCurrentLandUse == m->mStartLandUse);
    QVERIFY(m->mInitialLandUse == m->mStartLandUse);
    QCOMPARE(m->nInitialKept, 1);

    // a reload never replaces the initial map
    const auto initial = m->mInitialLandUse;
    // A second load with all 7s replaces the start map, while the initial map keeps the first
    // load's codes.
    m->strLandUseFile = writeCodes(dir.filePath("ls2.tif"), 5, 3, std::vector<int>(15, 7)).toLocal8Bit();
    m->strReferenceFile = m->strLandUseFile;
    QVERIFY(m->loadLandUseData());
    QVERIFY(m->mInitialLandUse == initial);
    QCOMPARE(int(m->mStartLandUse[0]), 7);
  }

  void loadFailures_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("reference");
    QTest::newRow("missing start") << "nothing.tif" << "ok.tif";
    QTest::newRow("missing reference") << "ok.tif" << "nothing.tif";
    // small.tif is 3 x 5, the same 15 cells as the 5 x 3 start, so only a width and height check
    // can refuse it.
    QTest::newRow("reference of another size") << "ok.tif" << "small.tif";
    QTest::newRow("not a raster") << "text.tif" << "ok.tif";
  }
  void loadFailures() {
    QFETCH(QString, start);
    QFETCH(QString, reference);
    writeCodes(dir.filePath("ok.tif"), 5, 3, std::vector<int>(15, 1));
    writeCodes(dir.filePath("small.tif"), 3, 5, std::vector<int>(15, 1));
    // Text saved under a .tif name must still fail to open as a raster.
    orvo::test::writeText(dir.filePath("text.tif"), "not a raster");
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strLandUseFile = dir.filePath(start).toLocal8Bit();
    m->strReferenceFile = dir.filePath(reference).toLocal8Bit();
    QVERIFY(!m->loadLandUseData());
    // Each failure leaves a message in lastError().
    QVERIFY(!m->lastError().isEmpty());
  }

  // ---- quotas ----

  void quotas_data() {
    QTest::addColumn<IntList>("demand");
    QTest::addColumn<int>("iterations");
    QTest::addColumn<IntList>("quota");
    // Demand is divided by the iteration count with integer truncation. The second entry is then
    // scaled by 1.2 and truncated, while the first is not: 500 / 10 = 50; 1000 / 10 = 100, then
    // 120; 35 / 10 = 3.
    QTest::newRow("three types") << IntList{500, 1000, 35} << 10 << IntList{50, 120, 3};
    // 95 / 10 = 9, then 9 x 1.2 = 10.8 truncates to 10: the division comes before the scaling.
    QTest::newRow("95 on the second code") << IntList{0, 95} << 10 << IntList{0, 10};
    QTest::newRow("remainder dropped") << IntList{999, 0, 0} << 10 << IntList{99, 0, 0};
    // Integer division truncates toward zero, so -15 / 10 gives -1 and 7 / 10 gives 0.
    QTest::newRow("negative demand") << IntList{-15, 0, 7} << 10 << IntList{-1, 0, 0};
    QTest::newRow("single type") << IntList{95} << 10 << IntList{9};
    // With one iteration nothing is divided: 7 stays 7, and 7 x 1.2 = 8.4 gives 8.
    QTest::newRow("one iteration") << IntList{7, 7} << 1 << IntList{7, 8};
    // 1.2 times these no longer fits an int: the quota saturates, never turns negative
    QTest::newRow("int limit") << IntList{0, 2147483647} << 1 << IntList{0, 2147483647};
    // 2000000000 x 1.2 = 2.4e9 exceeds the int range and saturates at 2147483647; the negative row
    // below saturates at the int minimum.
    QTest::newRow("above the int limit once scaled") << IntList{5, 2000000000} << 1 << IntList{5, 2147483647};
    QTest::newRow("negative beyond the int limit") << IntList{0, -2000000000} << 1 << IntList{0, -2147483647 - 1};
    // 1789569706 x 1.2 = 2147483647.2, which truncates to exactly the int maximum.
    QTest::newRow("largest that fits") << IntList{0, 1789569706} << 1 << IntList{0, 2147483647};
  }
  void quotas() {
    QFETCH(IntList, demand);
    QFETCH(int, iterations);
    QFETCH(IntList, quota);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->nIterations = iterations;
    m->vIterationQuota = toStd(demand);
    m->limitIterationChanges();
    QCOMPARE(m->vIterationQuota, toStd(quota));
    // The raw demand is also kept as vPreviousGap.
    QCOMPARE(m->vPreviousGap, toStd(demand));
  }

  // collectTypeGaps sorts the codes as signed ints and then reads one counter per code. With
  // false, the gain counts become the iteration quota; with true, the gap counts become the
  // current gap. Codes -2 and 150 give 0.
  void collectTypeGapsSortsAndGuardsCounters() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->vTypeCodes = {150, 7, 3, -2};
    m->pGainCount[3] = 4;
    m->pGainCount[7] = 2;
    m->pGapCount[7] = 5;
    m->collectTypeGaps(false);
    QCOMPARE(m->vTypeCodes, (std::vector<int>{-2, 3, 7, 150}));
    QCOMPARE(m->vIterationQuota, (std::vector<int>{0, 4, 2, 0}));
    m->collectTypeGaps(true);
    QCOMPARE(m->vCurrentGap, (std::vector<int>{0, 0, 5, 0}));
  }

  // ---- constraint ----

  void constraint_data() {
    QTest::addColumn<bool>("withRaster");
    QTest::addColumn<double>("noData");  // NaN: none declared
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("factor");
    const double none = std::nan("");
    // By the rows, every factor is 1 without a constraint raster. With one, the factor is the
    // cell's value, except that it is 0 where the value equals the declared no-data value,
    // truncated to an integer first. No-data -1 matches no byte, so 255 stays 255.
    QTest::newRow("no raster") << false << none << 0 << 1;
    QTest::newRow("declared no-data") << true << 3.0 << 3 << 0;
    QTest::newRow("value beside no-data") << true << 3.0 << 7 << 7;
    QTest::newRow("no no-data declared") << true << none << 3 << 3;
    QTest::newRow("zero without no-data") << true << none << 0 << 0;
    QTest::newRow("no-data outside bytes") << true << -1.0 << 255 << 255;
    QTest::newRow("fractional no-data truncated") << true << 7.9 << 7 << 0;
  }
  void constraint() {
    QFETCH(bool, withRaster);
    QFETCH(double, noData);
    QFETCH(int, value);
    QFETCH(int, factor);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->nWidth = 5;
    m->nHeight = 3;
    // mPg is sized to 15 cells by 2 types for the 5 x 3 map.
    m->mPg = MoskPgGrid::Zero(15, 2);
    if (withRaster) {
      std::vector<int> v(15, 9);
      v[1 + 2 * 5] = value;  // column 1, row 2
      std::optional<double> nd;
      if (!std::isnan(noData)) nd = noData;
      m->strConstraintFile = writeCodes(dir.filePath("c.tif"), 5, 3, v, nd).toLocal8Bit();
    }
    QVERIFY(m->loadConstraintData());
    QCOMPARE(int(m->mConstraint.size()), 15);
    // The engine index is column x height + row, so column 1, row 2 is 1 x 3 + 2 = 5.
    QCOMPARE(int(m->mConstraint[1 * 3 + 2]), factor);
    // Column 4, row 0 is index 12, an untouched cell: 9 from the raster, or 1 without one.
    QCOMPARE(int(m->mConstraint[4 * 3 + 0]), withRaster ? 9 : 1);
  }

  // A transposed 3 x 5 raster and a missing file both fail, unlike having no constraint file at
  // all, which gives factors of 1.
  void constraintOfAnotherSizeFails() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->nWidth = 5;
    m->nHeight = 3;
    m->mPg = MoskPgGrid::Zero(15, 2);
    m->strConstraintFile = writeCodes(dir.filePath("c35.tif"), 3, 5, std::vector<int>(15, 1)).toLocal8Bit();
    QVERIFY(!m->loadConstraintData());
    m->strConstraintFile = dir.filePath("none.tif").toLocal8Bit();
    QVERIFY(!m->loadConstraintData());
  }

  // ---- neighbourhood ----

  void neighborhood_data() {
    QTest::addColumn<int>("x");
    QTest::addColumn<int>("y");
    QTest::addColumn<int>("n");
    QTest::addColumn<IntList>("counts");  // per type: codes 1, 2, 3
    // Counts cover the n x n window around the cell and leave out the cell itself, cells off the
    // map, and codes of no type. Corner (0, 0) sees (1, 0) = 1, (0, 1) = 1 and (1, 1) = 2.
    QTest::newRow("corner") << 0 << 0 << 3 << IntList{2, 1, 0};
    QTest::newRow("corner with no-type code") << 4 << 0 << 3 << IntList{0, 0, 2};
    QTest::newRow("centre not its own neighbour") << 1 << 1 << 3 << IntList{7, 1, 0};
    QTest::newRow("inner cell") << 2 << 2 << 3 << IntList{3, 3, 2};
    // Window 5 at (2, 2) reaches row 4, which is off a 4-row map, yet the value still divides by 5
    // x 5 - 1 = 24.
    QTest::newRow("window larger than map rows") << 2 << 2 << 5 << IntList{9, 5, 3};
    // An even window reaches one cell before the centre and two after: columns 1 to 4 and rows 1
    // to 3 give five 1s, three 2s and two 3s, divided by 15.
    QTest::newRow("even window") << 2 << 2 << 4 << IntList{5, 3, 2};
    // Row 3 is the last row, so only rows 2 and 3 fall in the window.
    QTest::newRow("bottom edge") << 2 << 3 << 3 << IntList{3, 1, 1};
  }
  void neighborhood() {
    QFETCH(int, x);
    QFETCH(int, y);
    QFETCH(int, n);
    QFETCH(IntList, counts);
    // 5 columns x 4 rows; code 9 is no type
    const std::vector<int> map = {1, 1, 2, 3, 9,  //
                                  1, 2, 1, 3, 9,  //
                                  1, 1, 1, 3, 1,  //
                                  2, 2, 2, 1, 1};
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strCurrentFile = writeCodes(dir.filePath("nb.tif"), 5, 4, map).toLocal8Bit();
    m->vTypeCodes = {3, 1, 2};  // sorted before use
    // Called with true so that the codes are sorted to 1, 2, 3 before the weights are matched to
    // them by index.
    m->collectTypeGaps(true);
    // After sorting, weight 0.5 goes with code 1, 2.0 with code 2 and 0.0 with code 3.
    m->vNeighborWeights = {0.5, 2.0, 0.0};
    m->nNeighborSize = n;
    QVERIFY(m->calculateNeighborhood());
    // Column-major engine index for a map 4 rows high.
    const std::int64_t c = std::int64_t(x) * 4 + y;
    for (int t = 0; t < 3; ++t) {
      QCOMPARE(int(m->mNeighbor.count(c, t)), counts[t]);
      // The value is count / (n x n - 1) x weight; for the corner's code 1, 2 / 8 x 0.5 = 0.125.
      QCOMPARE(m->mNeighbor.value(c, t), double(counts[t]) / double(n * n - 1) * m->vNeighborWeights[size_t(t)]);
    }
  }

  // nNeighborSize is left at its default. The expected values fit a window of 3, where a corner
  // has 3 of its 8 neighbours on the map, a top-edge cell 5, and an inner cell all 8.
  void cornerEffectIsThreeEighths() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strCurrentFile = writeCodes(dir.filePath("all4.tif"), 6, 4, std::vector<int>(24, 4)).toLocal8Bit();
    m->vTypeCodes = {4};
    m->collectTypeGaps(true);
    m->vNeighborWeights = {0.8};
    QVERIFY(m->calculateNeighborhood());
    QCOMPARE(m->mNeighbor.value(0, 0), 0.8 * 3 / 8);
    // Index 23 is column 5, row 3, the opposite corner.
    QCOMPARE(m->mNeighbor.value(23, 0), 0.8 * 3 / 8);
    QCOMPARE(m->mNeighbor.value(1 * 4 + 1, 0), 0.8);  // surrounded
    QCOMPARE(m->mNeighbor.value(2 * 4 + 0, 0), 0.8 * 5 / 8);  // top edge
  }

  void neighborhoodOfMissingMapFails() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strCurrentFile = dir.filePath("gone.tif").toLocal8Bit();
    m->vTypeCodes = {1};
    m->vNeighborWeights = {1};
    QVERIFY(!m->calculateNeighborhood());
    // The error message names the file that could not be read.
    QVERIFY(m->lastError().contains("gone.tif"));
  }

  // ---- adaptive inertia ----

  void dk_data() {
    QTest::addColumn<double>("previousCoefficient");
    QTest::addColumn<int>("previousGap");
    QTest::addColumn<int>("currentGap");
    QTest::addColumn<double>("coefficient");
    // When a positive gap grows, the coefficient is multiplied by current / previous: 1.0 x 150 /
    // 100 = 1.5. When the gap shrinks, stays equal, starts at zero or changes sign, the
    // coefficient is kept.
    QTest::newRow("gap grows") << 1.0 << 100 << 150 << 1.5;
    QTest::newRow("gap shrinks") << 1.5 << 150 << 100 << 1.5;
    QTest::newRow("gap equal") << 2.0 << 50 << 50 << 2.0;
    // For a negative gap growing in size, the same ratio applies, -10 / -20 = 0.5, which lowers
    // the coefficient.
    QTest::newRow("negative gap grows in size") << 1.0 << -10 << -20 << 0.5;
    QTest::newRow("negative gap shrinks") << 1.0 << -20 << -10 << 1.0;
    QTest::newRow("previous gap zero keeps") << 1.25 << 0 << 7 << 1.25;
    QTest::newRow("signs differ, current larger") << 1.25 << -3 << 10 << 1.25;
    QTest::newRow("signs differ the other way") << 1.25 << 3 << -10 << 1.25;
  }
  void dk() {
    QFETCH(double, previousCoefficient);
    QFETCH(int, previousGap);
    QFETCH(int, currentGap);
    QFETCH(double, coefficient);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->vTypeCodes = {1, 2};
    m->vDkValues = {previousCoefficient, 3.0};
    m->vPreviousGap = {previousGap, 5};
    m->vCurrentGap = {currentGap, 5};
    m->calculateDk(1);
    QCOMPARE(m->mDk(0, 0), coefficient);
    QCOMPARE(m->vDkValues[0], coefficient);
    // The coefficients form row 0 of mDk, one column per type. The second type's gap is unchanged,
    // so it keeps 3.0.
    QCOMPARE(m->mDk(0, 1), 3.0);
  }

  // Each call starts from the coefficient the previous call left: 1.0 x 1.5 = 1.5, kept when the
  // gap shrinks, then 1.5 x 300 / 100 = 4.5.
  void dkBuildsOnThePreviousIteration() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->vTypeCodes = {1};
    m->vDkValues = {1.0};
    m->vPreviousGap = {100};
    m->vCurrentGap = {150};
    m->calculateDk(1);
    QCOMPARE(m->vDkValues[0], 1.5);
    m->vPreviousGap = {150};
    m->vCurrentGap = {100};
    m->calculateDk(2);
    QCOMPARE(m->vDkValues[0], 1.5);
    m->vPreviousGap = {100};
    m->vCurrentGap = {300};
    m->calculateDk(3);
    QCOMPARE(m->vDkValues[0], 4.5);
  }

  void declineExponent_data() {
    QTest::addColumn<IntList>("previousGaps");
    QTest::addColumn<IntList>("currentGaps");
    QTest::addColumn<int>("stepSize");
    QTest::addColumn<int>("exponent");
    // By the rows, the exponent rises from 1 to 2 unless the gaps together shrank by at least
    // nStepSize. For example, 200 + 200 = 400 reaches a step of 400 but not one of 401, and a
    // grown gap never reaches it.
    QTest::newRow("gaps unchanged") << IntList{10, 20} << IntList{10, 20} << 400 << 2;
    QTest::newRow("shrank by less than the step") << IntList{500, 500} << IntList{300, 300} << 401 << 2;
    QTest::newRow("shrank by exactly the step") << IntList{500, 500} << IntList{300, 300} << 400 << 1;
    QTest::newRow("shrank by more") << IntList{900, 500} << IntList{100, 100} << 400 << 1;
    QTest::newRow("gap grew") << IntList{10, 10} << IntList{400, 10} << 1 << 2;
  }
  void declineExponent() {
    QFETCH(IntList, previousGaps);
    QFETCH(IntList, currentGaps);
    QFETCH(int, stepSize);
    QFETCH(int, exponent);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->vTypeCodes = {1, 2};
    m->vDkValues = {1, 1};
    m->vPreviousGap = toStd(previousGaps);
    m->vCurrentGap = toStd(currentGaps);
    m->nStepSize = stepSize;
    // A fresh engine starts with exponent 1.
    QCOMPARE(m->nDeclineExponent, 1);
    m->calculateDk(1);
    QCOMPARE(m->nDeclineExponent, exponent);
  }

  // ---- overall probability ----

  void overallProbability_data() {
    QTest::addColumn<int>("neighbours");  // of 8 (window 3), weight 1
    QTest::addColumn<double>("pg");
    QTest::addColumn<double>("dk");
    QTest::addColumn<double>("seed");
    QTest::addColumn<int>("constraint");
    QTest::addColumn<double>("draw");
    QTest::addColumn<double>("op");
    // The rows fit op = pg x n x dk x constraint x draw. Here n is the neighbourhood value, or the
    // seed weight when there are no neighbours and pg is strictly above the draw, else 0. For the
    // seed cell: 0.5 x 3 x 2 x 1 x 0.25 = 0.75.
    QTest::newRow("seed cell") << 0 << 0.5 << 2.0 << 3.0 << 1 << 0.25 << 0.75;
    QTest::newRow("no neighbours, draw above pg") << 0 << 0.2 << 2.0 << 3.0 << 1 << 0.25 << 0.0;
    QTest::newRow("pg equal to draw is no seed") << 0 << 0.25 << 2.0 << 3.0 << 1 << 0.25 << 0.0;
    // 4 of 8 neighbours at weight 1 give 0.5, so 0.5 x 0.5 x 2 x 2 x 0.25 = 0.25.
    QTest::newRow("neighbours") << 4 << 0.5 << 2.0 << 3.0 << 2 << 0.25 << 0.25;
    QTest::newRow("neighbours ignore the seed weight") << 8 << 0.75 << 1.0 << 9.0 << 1 << 0.5 << 0.375;
    QTest::newRow("constraint zero") << 0 << 0.5 << 2.0 << 3.0 << 0 << 0.25 << 0.0;
    // A negative pg keeps its sign through the product: -1 x 0.5 x 2 x 1 x 0.25 = -0.25.
    QTest::newRow("no-data pg with neighbours") << 4 << -1.0 << 2.0 << 3.0 << 1 << 0.25 << -0.25;
  }
  void overallProbability() {
    QFETCH(int, neighbours);
    QFETCH(double, pg);
    QFETCH(double, dk);
    QFETCH(double, seed);
    QFETCH(int, constraint);
    QFETCH(double, draw);
    QFETCH(double, op);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    auto rng = std::make_shared<ScriptedRandom>();
    rng->units = {draw};
    m->setRandomSource(rng);
    m->mPg = MoskPgGrid::Constant(1, 1, float(pg));
    // One cell, one type, window 3 and neighbour weight 1, so count / 8 is the neighbourhood
    // value.
    m->mNeighbor.reset(1, 1, 3, {1.0});
    m->mNeighbor.cellCounts(0)[0] = std::uint16_t(neighbours);
    m->mDk = Eigen::MatrixXd::Constant(1, 1, dk);
    m->vSeedWeights = {seed};
    m->mConstraint = {std::uint8_t(constraint)};
    QVERIFY(m->calculateOP());
    // Exactly one unit draw is taken per cell and type.
    QCOMPARE(rng->unitCalls, 1);
    QCOMPARE(m->mOP(0, 0), op);
  }

  void overallProbabilityDrawsPerCellAndType() {
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    auto rng = std::make_shared<ScriptedRandom>();
    rng->units = {0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    m->setRandomSource(rng);
    m->mPg = MoskPgGrid::Constant(3, 2, 0.05f);
    m->mNeighbor.reset(3, 2, 3, {1.0, 1.0});
    for (int c = 0; c < 3; ++c) m->mNeighbor.cellCounts(c)[0] = m->mNeighbor.cellCounts(c)[1] = 8;
    m->mDk = Eigen::MatrixXd::Ones(1, 2);
    m->vSeedWeights = {1, 1};
    m->mConstraint = {1, 1, 1};
    QVERIFY(m->calculateOP());
    // cells in index order, types inside a cell
    QCOMPARE(m->mOP(0, 1), double(0.05f) * 0.2);
    QCOMPARE(m->mOP(1, 0), double(0.05f) * 0.3);
    QCOMPARE(m->mOP(2, 1), double(0.05f) * 0.6);
  }

  // ---- allocation ----

  void allocateOneCell_data() {
    QTest::addColumn<RealList>("op");
    QTest::addColumn<double>("fraction");  // roulette draw / sum
    QTest::addColumn<RealList>("pg");
    QTest::addColumn<int>("current");
    QTest::addColumn<bool>("forbidOneToTwo");
    QTest::addColumn<int>("quotaOfTwo");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("roulettes");
    const RealList pg{0.9, 0.9, 0.9};
    // The roulette picks the type whose running-sum interval holds fraction x sum. With shares
    // 0.2, 0.3, 0.5, a fraction of 0.1 falls in [0, 0.2) and keeps code 1, while 0.3 falls in
    // [0.2, 0.5) and gives code 2.
    QTest::newRow("first interval keeps the code") << RealList{0.2, 0.3, 0.5} << 0.1 << pg << 1 << false << 5 << 1 << 1;
    QTest::newRow("second interval") << RealList{0.2, 0.3, 0.5} << 0.3 << pg << 1 << false << 5 << 2 << 1;
    QTest::newRow("zero share never chosen") << RealList{0.2, 0.0, 0.8} << 0.25 << pg << 1 << false << 5 << 3 << 1;
    // A fraction of 1.0 lands at the end of the sum and gives code 2, never the zero-share code 3.
    QTest::newRow("draw past the last sum") << RealList{0.2, 0.8, 0.0} << 1.0 << pg << 1 << false << 5 << 2 << 1;
    // A change needs the chosen type's pg strictly above the threshold 0.5: 0.5 stays, 0.51
    // changes.
    QTest::newRow("pg at the threshold stays") << RealList{0.0, 1.0, 0.0} << 0.5 << RealList{0.9, 0.5, 0.9} << 1 << false << 5 << 1 << 1;
    QTest::newRow("pg above the threshold") << RealList{0.0, 1.0, 0.0} << 0.5 << RealList{0.9, 0.51, 0.9} << 1 << false << 5 << 2 << 1;
    // mTransition(0, 1) = 0 forbids only code 1 to code 2; from code 3 the change still happens.
    QTest::newRow("forbidden transition") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 1 << true << 5 << 1 << 1;
    QTest::newRow("forbidden only from code 1") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 3 << true << 5 << 2 << 1;
    // A quota of zero or below refuses the change, though the roulette and threshold are still
    // drawn.
    QTest::newRow("quota used up") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 1 << false << 0 << 1 << 1;
    QTest::newRow("negative quota") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 1 << false << -2 << 1 << 1;
    // Code 9 is not a type of the run: a roulette is drawn, but the cell keeps 9.
    QTest::newRow("code not of the run") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 9 << false << 5 << 9 << 1;
    // Codes of 100 or more, a negative or NaN probability, and all-zero shares each skip the cell
    // before any roulette or deviate draw.
    QTest::newRow("code 100 is passed over") << RealList{0.0, 1.0, 0.0} << 0.5 << pg << 100 << false << 5 << 100 << 0;
    QTest::newRow("negative probability") << RealList{-0.1, 1.0, 0.0} << 0.5 << pg << 1 << false << 5 << 1 << 0;
    QTest::newRow("probability not a number") << RealList{std::nan(""), 1.0, 0.0} << 0.5 << pg << 1 << false << 5 << 1 << 0;
    QTest::newRow("empty roulette") << RealList{0.0, 0.0, 0.0} << 0.5 << pg << 1 << false << 5 << 1 << 0;
  }
  void allocateOneCell() {
    QFETCH(RealList, op);
    QFETCH(double, fraction);
    QFETCH(RealList, pg);
    QFETCH(int, current);
    QFETCH(bool, forbidOneToTwo);
    QFETCH(int, quotaOfTwo);
    QFETCH(int, result);
    QFETCH(int, roulettes);
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    auto rng = std::make_shared<ScriptedRandom>();
    rng->rouletteFractions = {fraction};
    rng->deviateFallback = 1.0;  // threshold 0.5 ^ 1 * 1
    m->setRandomSource(rng);
    prepareOneCell(*m, op, pg, current);
    if (forbidOneToTwo) m->mTransition(0, 1) = 0.0;
    m->vIterationQuota[1] = quotaOfTwo;
    QVERIFY(m->allocateLandUse());
    QCOMPARE(int(m->mNextLandUse[0]), result);
    // After allocation, the current map equals the next one.
    QCOMPARE(int(m->mCurrentLandUse[0]), result);
    // One shuffle draw for the single cell.
    QCOMPARE(rng->shuffleCalls, 1);
    QCOMPARE(rng->rouletteCalls, roulettes);
    QCOMPARE(rng->deviateCalls, roulettes);  // a threshold for every roulette
    // Allocation copies the current gaps into vPreviousGap.
    QCOMPARE(m->vPreviousGap, (std::vector<int>{7, 8, 9}));
  }

  void declineThresholdShrinksWithTheExponent() {
    // 0.9 ^ 2 * z: pg 1 passes only when z < 1 / 0.81
    for (const auto &[z, passes] : std::vector<std::pair<double, bool>>{{1.2, true}, {1.24, false}}) {
      std::unique_ptr<CMoskCAModel> m(quietEngine());
      auto rng = std::make_shared<ScriptedRandom>();
      rng->deviates = {z};
      m->setRandomSource(rng);
      prepareOneCell(*m, {0, 1, 0}, {0, 1, 0}, 1);
      m->dPatchGenerate = 0.9;
      m->nDeclineExponent = 2;
      QVERIFY(m->allocateLandUse());
      QCOMPARE(int(m->mNextLandUse[0]), passes ? 2 : 1);
    }
  }

  void visitingOrderFollowsTheShuffleDraws() {
    // 4 cells, all want code 2 with a quota of 1: the first visited cell wins.
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    auto rng = std::make_shared<ScriptedRandom>();
    // j = 0: k = 7 % 4 = 3 -> order 3 1 2 0; later draws 0 keep it
    rng->shuffles = {7};
    m->setRandomSource(rng);
    m->vTypeCodes = {1, 2};
    m->mOP = MoskOpGrid::Zero(4, 2);
    m->mOP.col(1).setOnes();
    m->mPg = MoskPgGrid::Ones(4, 2);
    m->mCurrentLandUse = {1, 1, 1, 1};
    m->mNextLandUse = m->mCurrentLandUse;
    m->mTransition = Eigen::MatrixXd::Ones(2, 2);
    // Code 2 may gain one cell, so the other three cells keep code 1.
    m->vIterationQuota = {0, 1};
    m->dPatchGenerate = 0.5;
    QVERIFY(m->allocateLandUse());
    // One shuffle draw per cell.
    QCOMPARE(rng->shuffleCalls, 4);
    // Cell 3, visited first, takes the only quota.
    QCOMPARE(m->mNextLandUse, (MoskCodeGrid{1, 1, 1, 2}));
  }

  void allocationInvariants_data() {
    QTest::addColumn<bool>("keyed");
    QTest::newRow("sequential source") << false;
    QTest::newRow("cell-keyed source") << true;
  }
  void allocationInvariants() {
    QFETCH(bool, keyed);
    // 23 x 17 = 391 cells on a non-square map.
    const int W = 23, H = 17, cells = W * H;
    const std::vector<int> codes = {1, 2, 3, 4};
    // For each seed, one generator builds the inputs and a random source of the chosen kind is
    // seeded the same.
    for (std::uint64_t seed : {1u, 2u, 3u}) {
      std::mt19937 gen(static_cast<unsigned>(seed));
      std::unique_ptr<CMoskCAModel> m(quietEngine());
      ConsoleCapture console(*m);
      if (keyed)
        m->setRandomSource(std::make_shared<CMoskCounterRandom>(seed));
      else
        m->setRandomSource(std::make_shared<CMoskFastRandom>(seed));
      m->vTypeCodes = codes;
      // Start codes include 9, which is no type, and 100 and 200, which allocation passes over.
      std::vector<int> start = randomCodes(gen, cells, {1, 2, 3, 4, 1, 2, 3, 4, 9, 100, 200});
      m->mCurrentLandUse.assign(start.begin(), start.end());
      m->mNextLandUse = m->mCurrentLandUse;
      std::uniform_real_distribution<double> u(0.0, 1.0);
      m->mOP.resize(cells, 4);
      m->mPg.resize(cells, 4);
      for (int c = 0; c < cells; ++c)
        for (int t = 0; t < 4; ++t) {
          // About 3% of probabilities are negative, which makes the whole cell ineligible.
          m->mOP(c, t) = u(gen) < 0.03 ? -0.5 : u(gen);
          m->mPg(c, t) = float(u(gen));
        }
      m->mTransition = Eigen::MatrixXd::Ones(4, 4);
      m->mTransition(0, 2) = 0;  // 1 -> 3
      m->mTransition(3, 1) = 0;  // 4 -> 2
      // Code 2 has quota 0 and code 4 quota -1, so neither may gain a cell.
      m->vIterationQuota = {15, 0, 20, -1};
      m->dPatchGenerate = 0.3;
      QVERIFY(m->allocateLandUse());

      std::vector<int> into(4, 0);
      int changed = 0;
      for (int c = 0; c < cells; ++c) {
        const int before = start[size_t(c)], after = m->mNextLandUse[size_t(c)];
        // A cell may change only if its code is below 100 and no probability in its row is
        // negative. Code 9 is of no type and never changes either.
        const bool eligible = before < 100 && m->mOP.row(c).minCoeff() >= 0;
        if (!eligible || before == 9) QCOMPARE(after, before);
        if (after == before) continue;
        ++changed;
        // typeIndexOf returns a negative index for a code not in vTypeCodes, so both ends of a
        // change must be run types.
        const int from = m->typeIndexOf(before), to = m->typeIndexOf(after);
        QVERIFY(from >= 0 && to >= 0);
        // The transition must be allowed; 1 to 3 and 4 to 2 are forbidden.
        QCOMPARE(m->mTransition(from, to), 1.0);
        QVERIFY(double(m->mPg(c, to)) > 0.0);
        ++into[size_t(to)];
      }
      QVERIFY(changed > 0);
      // Gains stay within the quotas of 15 and 20, and none go to the types with quota 0 or -1.
      QVERIFY(into[0] <= 15);
      QCOMPARE(into[1], 0);
      QVERIFY(into[2] <= 20);
      QCOMPARE(into[3], 0);
      QVERIFY(m->mCurrentLandUse == m->mNextLandUse);

      // one console line per changed cell, no cell twice
      const QStringList lines = console.text().split('\n', Qt::SkipEmptyParts);
      std::set<QString> cellsSeen;
      for (const QString &line : lines) {
        QVERIFY2(line.startsWith('[') && line.contains(" ——> "), qPrintable(line));
        // The text before ']' names the cell, and insert fails on a second line for the same cell.
        QVERIFY(cellsSeen.insert(line.section(']', 0, 0)).second);
      }
      // Exactly one line per changed cell.
      QCOMPARE(int(lines.size()), changed);
    }
  }

  // Cell-keyed draws: the cells that change into a type whose quota is short
  // are those of smallest visiting key, and the console lists the changes in
  // visiting order. A quota that covers every cell takes them all.
  void keyedVisitTakesTheSmallestKeys_data() {
    QTest::addColumn<int>("quota");
    QTest::newRow("quota short") << 7;
    QTest::newRow("quota of one") << 1;
    QTest::newRow("quota covers all") << 60;
  }
  void keyedVisitTakesTheSmallestKeys() {
    QFETCH(int, quota);
    // Fifty cells, all of code 1, with probability 1 for code 2 and pg 1 everywhere.
    constexpr int kCellsHere = 50;
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    ConsoleCapture console(*m);
    m->setRandomSource(std::make_shared<CMoskCounterRandom>(11));
    m->vTypeCodes = {1, 2};
    m->mOP = MoskOpGrid::Zero(kCellsHere, 2);
    m->mOP.col(1).setOnes();
    m->mPg = MoskPgGrid::Ones(kCellsHere, 2);
    m->mCurrentLandUse.assign(kCellsHere, 1);
    m->mNextLandUse = m->mCurrentLandUse;
    m->mTransition = Eigen::MatrixXd::Ones(2, 2);
    m->vIterationQuota = {0, quota};
    m->dPatchGenerate = 0.25;  // threshold below 0.5: every cell passes
    QVERIFY(m->allocateLandUse());

    // no calculateOP yet: the draws of round 0
    const std::uint64_t key = CMoskCellDraws(11).roundKey(0);
    std::vector<std::pair<std::uint64_t, int>> byKey;
    // Sorting (key, cell) pairs gives the visiting order, smallest key first.
    for (int c = 0; c < kCellsHere; ++c) byKey.push_back({CMoskCellDraws::visitKey(key, c), c});
    std::sort(byKey.begin(), byKey.end());
    // Quota 60 exceeds the 50 cells, so all of them change.
    const int taken = std::min(quota, kCellsHere);
    QStringList expectedLines;
    for (int i = 0; i < kCellsHere; ++i) {
      const int c = byKey[size_t(i)].second;
      QCOMPARE(int(m->mNextLandUse[size_t(c)]), i < taken ? 2 : 1);
      // Each line has the form [cell] old ——> new, listed in visiting order.
      if (i < taken) expectedLines << QStringLiteral("[%1] 1 ——> 2").arg(c);
    }
    QCOMPARE(console.text().split('\n', Qt::SkipEmptyParts), expectedLines);
    QVERIFY(m->mCurrentLandUse == m->mNextLandUse);

    // without an overall probability of the iteration there is nothing to visit
    m->mOP = MoskOpGrid();
    // An empty mOP makes allocateLandUse fail.
    QVERIFY(!m->allocateLandUse());
  }

  // ---- accuracy and iteration rasters ----

  void accuracy_data() {
    QTest::addColumn<bool>("simulateNothing");
    QTest::addColumn<IntList>("abcd");
    // From the initial, simulated and reference codes: A counts reference changes the simulation
    // kept; B, changes to the reference code; C, changes to another code; D, cells the reference
    // kept but the simulation changed. In the mixed row, (1,1,2), (1,1,3) and (100,100,1) give A =
    // 3, while every cell holding 101 is left out.
    QTest::newRow("mixed") << false << IntList{3, 2, 1, 3};
    // With nothing simulated, B, C and D are 0, and A counts each reference change among cells
    // free of 101, seven in all.
    QTest::newRow("nothing simulated") << true << IntList{7, 0, 0, 0};
  }
  void accuracy() {
    QFETCH(bool, simulateNothing);
    QFETCH(IntList, abcd);
    // 15 cells: (initial, simulated, reference)
    const int cases[15][3] = {{1, 1, 2},     {1, 1, 3},   {1, 2, 2}, {2, 3, 3}, {1, 3, 2},
                              {1, 2, 1},     {2, 3, 2},   {1, 1, 1}, {2, 2, 2}, {100, 100, 1},
                              {101, 1, 2},   {1, 101, 2}, {1, 1, 101}, {3, 3, 3}, {3, 1, 3}};
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    ConsoleCapture console(*m);
    m->vTypeCodes = {1, 2, 3};
    for (const auto &cell : cases) {
      m->mInitialLandUse.push_back(std::uint8_t(cell[0]));
      m->mNextLandUse.push_back(std::uint8_t(simulateNothing ? cell[0] : cell[1]));
      m->mReferenceLandUse.push_back(std::uint8_t(cell[2]));
    }
    m->nWidth = 5;
    m->nHeight = 3;
    m->nIterations = 4;
    m->strLandUseFile = writeCodes(dir.filePath("acc_start.tif"), 5, 3, std::vector<int>(15, 1)).toLocal8Bit();
    m->strOutputDir = QDir(dir.path()).absolutePath().toLocal8Bit();
    QVERIFY(m->evaluateAndSave(1));
    const double A = abcd[0], B = abcd[1], C = abcd[2], D = abcd[3];
    // One series entry per evaluateAndSave call.
    QCOMPARE(int(m->vFoMSeries.size()), 1);
    QCOMPARE(m->vFoMSeries[0], B / (A + B + C + D));
    QCOMPARE(m->vPASeries[0], B / (A + B + C));
    // With B + C + D = 0, the user's accuracy is 0 / 0, which is NaN.
    if (B + C + D == 0)
      QVERIFY(std::isnan(m->vUASeries[0]));
    else
      QCOMPARE(m->vUASeries[0], B / (B + C + D));
    const QString text = console.text();
    QVERIFY2(text.contains(QStringLiteral("A: %1B: %2C: %3D: %4\n").arg(abcd[0]).arg(abcd[1]).arg(abcd[2]).arg(abcd[3])),
             qPrintable(text));
    if (!simulateNothing) {
      QVERIFY2(text.contains("N 11 Right 5  Sum 43\nKappa : 0.0950855\n"), qPrintable(text));
      QVERIFY(text.contains("各类别用地统计\n4  3\n3  5\n4  4\n"));
    }
  }

  void iterationRaster_data() {
    QTest::addColumn<bool>("startHasNoData");
    QTest::newRow("start declares no-data") << true;
    QTest::newRow("start without no-data") << false;
  }
  void iterationRaster() {
    QFETCH(bool, startHasNoData);
    QTemporaryDir out;
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    std::optional<double> nd;
    if (startHasNoData) nd = 0.0;
    m->strLandUseFile = writeCodes(dir.filePath("tpl.tif"), 5, 3, std::vector<int>(15, 1), nd).toLocal8Bit();
    m->strOutputDir = out.path().toLocal8Bit();
    m->nWidth = 5;
    m->nHeight = 3;
    m->nIterations = 2;
    m->vTypeCodes = {1, 2};
    m->mInitialLandUse.assign(15, 1);
    m->mReferenceLandUse.assign(15, 2);
    m->mNextLandUse.resize(15);
    // Engine cell c holds code c, so the file must hold c at rowMajorIndex(c, 5, 3).
    for (int c = 0; c < 15; ++c) m->mNextLandUse[size_t(c)] = std::uint8_t(c);

    // A stale result file shows whether and when it is replaced.
    orvo::test::writeText(out.filePath("LanduseResult.tif"), "stale");
    // Iteration 1 of 2 writes 1.tif, makes it the current file, and leaves the result file as it
    // was.
    QVERIFY(m->evaluateAndSave(1));
    QCOMPARE(m->strCurrentFile, (out.path() + "/1.tif").toLocal8Bit());
    QCOMPARE(orvo::test::readAll(out.filePath("LanduseResult.tif")), QByteArray("stale"));
    // The last iteration's raster is copied to LanduseResult.tif.
    QVERIFY(m->evaluateAndSave(2));
    QCOMPARE(orvo::test::readAll(out.filePath("LanduseResult.tif")), orvo::test::readAll(out.filePath("2.tif")));

    auto ds = orvo::openRaster(out.filePath("2.tif"));
    auto tpl = orvo::openRaster(dir.filePath("tpl.tif"));
    QVERIFY(ds && tpl);
    double gt[6], tgt[6];
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    tpl->GetGeoTransform(tgt);
    // Georeferencing and projection come from the start raster.
    for (int i = 0; i < 6; ++i) QCOMPARE(gt[i], tgt[i]);
    QCOMPARE(QString(ds->GetProjectionRef()), QString(tpl->GetProjectionRef()));
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    // The output declares no-data only when the start raster does, with the same value 0.
    QCOMPARE(orvo::hasNoData(ds->GetRasterBand(1)), startHasNoData);
    if (startHasNoData) QCOMPARE(orvo::noDataValue(ds->GetRasterBand(1)), 0.0);
    const auto written = readCodes(out.filePath("2.tif"));
    for (std::int64_t c = 0; c < 15; ++c) QCOMPARE(written[rowMajorIndex(c, 5, 3)], int(c));
  }

  void iterationRasterFailures_data() {
    QTest::addColumn<QString>("outputDir");
    QTest::addColumn<QString>("start");
    // Each row must fail with a message: a missing output directory, a missing start raster to
    // take the georeferencing from, and an empty directory path.
    QTest::newRow("missing directory") << "no/such/dir" << "tpl.tif";
    QTest::newRow("missing template") << "." << "gone.tif";
    QTest::newRow("empty directory") << "" << "tpl.tif";
  }
  void iterationRasterFailures() {
    QFETCH(QString, outputDir);
    QFETCH(QString, start);
    writeCodes(dir.filePath("tpl.tif"), 5, 3, std::vector<int>(15, 1));
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strLandUseFile = dir.filePath(start).toLocal8Bit();
    m->strOutputDir = outputDir.isEmpty() ? QByteArray() : dir.filePath(outputDir).toLocal8Bit();
    m->nWidth = 5;
    m->nHeight = 3;
    m->vTypeCodes = {1};
    m->mInitialLandUse.assign(15, 1);
    m->mReferenceLandUse.assign(15, 1);
    m->mNextLandUse.assign(15, 1);
    QVERIFY(!m->evaluateAndSave(1));
    QVERIFY(!m->lastError().isEmpty());
  }

  // The iteration raster is the hand-over: the next gap count and
  // neighbourhood see the file as it is, also when it changed after writing.
  void iterationRasterIsTheHandOver() {
    QTemporaryDir out;
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strLandUseFile = writeCodes(dir.filePath("hstart.tif"), 5, 3, std::vector<int>(15, 1)).toLocal8Bit();
    m->strReferenceFile = writeCodes(dir.filePath("href.tif"), 5, 3, std::vector<int>(15, 2)).toLocal8Bit();
    m->strOutputDir = out.path().toLocal8Bit();
    m->nWidth = 5;
    m->nHeight = 3;
    m->nIterations = 3;
    m->vTypeCodes = {1, 2};
    m->vNeighborWeights = {1, 1};
    m->mInitialLandUse.assign(15, 1);
    m->mReferenceLandUse.assign(15, 2);
    m->mNextLandUse.assign(15, 1);
    // One cell of code 2 among 1s, against a reference of 2 everywhere.
    m->mNextLandUse[0] = 2;  // column 0, row 0
    QVERIFY(m->evaluateAndSave(1));
    QVERIFY(m->countRemainingGap());
    // The gap is read from the written 1.tif: 14 cells still differ from reference code 2.
    QCOMPARE(m->pGapCount[2], 14);
    QVERIFY(m->calculateNeighborhood());
    QCOMPARE(int(m->mNeighbor.count(1, 1)), 1);  // (0, 1) sees the 2 at (0, 0)

    std::vector<int> edited(15, 2);
    edited[14] = 1;  // column 4, row 2
    // Overwriting the current file by hand changes what both reads see.
    writeCodes(QString::fromLocal8Bit(m->strCurrentFile), 5, 3, edited);
    QVERIFY(m->countRemainingGap());
    // Only cell 14 still differs from the reference.
    QCOMPARE(m->pGapCount[2], 1);
    QVERIFY(m->calculateNeighborhood());
    // (0, 1) now has five neighbours of code 2: (0, 0), (1, 0), (1, 1), (0, 2) and (1, 2).
    QCOMPARE(int(m->mNeighbor.count(1, 1)), 5);
    // Column 4, row 1 sees the one remaining code 1, at (4, 2).
    QCOMPARE(int(m->mNeighbor.count(4 * 3 + 1, 0)), 1);

    QFile::remove(QString::fromLocal8Bit(m->strCurrentFile));
    // With the file gone, both reads fail.
    QVERIFY(!m->countRemainingGap());
    QVERIFY(!m->calculateNeighborhood());
  }

  void remainingGapReadsTheLatestMap() {
    // reference 2 everywhere except one cell of code 20 (no code)
    std::vector<int> ref(15, 2);
    ref[0] = 20;
    std::vector<int> latest(15, 1);
    latest[1] = 2;    // agrees
    latest[2] = 100;  // skipped
    std::unique_ptr<CMoskCAModel> m(quietEngine());
    m->strReferenceFile = writeCodes(dir.filePath("gref.tif"), 5, 3, ref).toLocal8Bit();
    m->strCurrentFile = writeCodes(dir.filePath("glat.tif"), 5, 3, latest).toLocal8Bit();
    // A stale count under code 5, which counting must clear.
    m->pGapCount[5] = 3;
    QVERIFY(m->countRemainingGap());
    // 15 cells, less the one with reference 20, the one that agrees and the one of code 100,
    // leaves 12.
    QCOMPARE(m->pGapCount[2], 12);
    QCOMPARE(m->pGapCount[5], 0);
    m->strCurrentFile = dir.filePath("gone.tif").toLocal8Bit();
    // A missing latest map makes counting fail.
    QVERIFY(!m->countRemainingGap());
  }
};

ORVO_TEST_MAIN(TestMoskCAModel)
#include "test_moskcamodel.moc"
