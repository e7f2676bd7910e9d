/*
 * Checks that ForestEvaluator and NetworkEvaluator reproduce alglib's dfprocess and mlpprocess
 * outputs bit for bit, and that permutationImportance reproduces the permutation importances the
 * library puts in its report. Every data set, forest and network comes from a fixed seed, so each
 * run builds the same models. Each test builds a model with the library and evaluates a whole
 * batch through the class under test. It then replays the batch one row at a time through the
 * library and counts rows whose results differ in any bit. Separate tests check that a compressed
 * forest, and a network whose structure holds an activation code above 1, are reported as
 * unusable.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <set>

#include <dataanalysis.h>

#include "inputs/pgevaluators.h"
#include "support/testmain.h"

using namespace orvo::pg;

namespace {

// Compares object representations rather than values, so 0.0 and -0.0 count as different and a NaN
// matches a NaN with the same bits, where == would say the opposite in both cases.
bool sameBits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// A two-class data set of n variables whose label follows the first two
// variables, with noise; one variable may be constant.
alglib::real_2d_array dataSet(int rows, int n, unsigned seed, bool constantColumn = false) {
  // The same seed always yields the same table, so a forest or network built from it with a fixed
  // builder seed is also repeatable.
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  alglib::real_2d_array xy;
  xy.setlength(rows, n + 1);
  for (int r = 0; r < rows; ++r) {
    // Column k draws from [0, k + 1) and is rounded through float, so every training value
    // converts to float and back without change.
    for (int k = 0; k < n; ++k) xy[r][k] = double(float(u(gen) * (k + 1)));
    // Overwrites the last variable, which is the only one when n is 1, with 0.25 in every row,
    // giving the trainer a column with no spread.
    if (constantColumn) xy[r][n - 1] = 0.25;
    // For example, x0 = 0.6 and x1 = 0.8 give 0.6 + 0.4 = 1.0 before the noise term, which can
    // only add to it, so the label is 1. With one variable only x0 and the noise count.
    const double score = xy[r][0] + (n > 1 ? 0.5 * xy[r][1] : 0.0) + 0.3 * u(gen);
    // The label sits in column n and is only ever 0.0 or 1.0, matching the two classes passed to
    // the builders.
    xy[r][n] = score > 0.9 ? 1.0 : 0.0;
  }
  return xy;
}

// Cells for a forest: for every variable, each split value and the floats
// and doubles just around it, combined at random across variables, plus
// 0, large values and a few plain random ones.
std::vector<std::vector<double>> forestCells(const alglib::decisionforest &forest, int count,
                                             unsigned seed) {
  // Reads the library's internal structure directly; the walk below relies on the trees being
  // stored one after another in one array of doubles.
  const alglib_impl::decisionforest *df = forest.c_ptr();
  const int n = int(df->nvars);
  // Every variable starts from these four values: 0, a huge value, 3.5 and +infinity. Most of them
  // lie outside the [0, k + 1) training range, and the set drops any duplicate of a split value.
  const std::set<double> fixed{0.0, 1e30, 3.5, std::numeric_limits<double>::infinity()};
  std::vector<std::set<double>> candidates(static_cast<size_t>(n), fixed);
  const double *t = df->trees.ptr.p_double;
  // offset moves from tree to tree. t[offset] holds a tree's whole length, and its nodes fill the
  // slots from offset + 1 up to offset + size.
  for (std::int64_t offset = 0, tree = 0; tree < df->ntrees; ++tree) {
    const std::int64_t size = std::llround(t[offset]);
    for (std::int64_t p = offset + 1; p < offset + size;) {
      // A -1 marker starts a two-slot node. Any other node takes three slots: a variable index, a
      // split value, and a third slot not read here.
      if (t[p] == -1.0) {
        p += 2;
        continue;
      }
      const double s = t[p + 1];
      const float f = float(s);
      auto &c = candidates[size_t(std::llround(t[p]))];
      // Adds the split, its neighbouring doubles one step either side, and the same three taken
      // after rounding to float, so both input types are probed exactly at and just past each
      // threshold.
      for (double v : {s, std::nextafter(s, -1e300), std::nextafter(s, 1e300), double(f),
                       double(std::nextafter(f, -1e30f)), double(std::nextafter(f, 1e30f))})
        if (v >= 0.0) c.insert(v);
      p += 3;
    }
    offset += size;
  }
  std::mt19937 gen(seed);
  // Column-major: cells[k][i] is variable k of row i, the layout the evaluators take as one
  // pointer per variable.
  std::vector<std::vector<double>> cells(static_cast<size_t>(n), std::vector<double>(static_cast<size_t>(count)));
  for (int k = 0; k < n; ++k) {
    const std::vector<double> values(candidates[size_t(k)].begin(), candidates[size_t(k)].end());
    for (int i = 0; i < count; ++i)
      cells[size_t(k)][size_t(i)] = values[gen() % values.size()];
  }
  return cells;
}

}  // namespace

class TestPgEvaluators : public QObject {
  Q_OBJECT

 private slots:
  // The flattened forest gives dfprocess's y[1] bit for bit, for double
  // and for float inputs through both walks, at and beside every
  // split; with up to 8 variables the vector walk compares ranks held in
  // registers, with more it gathers the inputs.
  void forestMatchesLibrary_data() {
    // Data rows cover 1 variable, many trees with a small subsample, 9 variables (just past the 8
    // held in registers) and 33 variables.
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("trees");
    QTest::addColumn<double>("subsample");
    QTest::newRow("1 variable") << 1 << 7 << 0.5;
    QTest::newRow("4 variables, 80 trees") << 4 << 80 << 0.05;
    QTest::newRow("9 variables") << 9 << 13 << 0.3;
    QTest::newRow("33 variables") << 33 << 5 << 0.6;
  }
  void forestMatchesLibrary() {
    QFETCH(int, variables);
    QFETCH(int, trees);
    QFETCH(double, subsample);
    // The data seed depends on the variable count, so each data row trains on different data.
    const alglib::real_2d_array xy = dataSet(3000, variables, 11u + unsigned(variables));
    alglib::decisionforestbuilder builder;
    alglib::dfbuildercreate(builder);
    // Two classes, so dfprocess writes two probabilities and y[1] is the one for label 1.
    alglib::dfbuildersetdataset(builder, xy, xy.rows(), variables, 2);
    alglib::dfbuildersetsubsampleratio(builder, subsample);
    alglib::dfbuildersetseed(builder, 5);
    alglib::decisionforest forest;
    alglib::dfreport report;
    alglib::dfbuilderbuildrandomforest(builder, trees, forest, report);

    const ForestEvaluator eval(forest);
    QVERIFY(eval.usable());
    QCOMPARE(eval.variables(), variables);
    QCOMPARE(eval.trees(), trees);

    const int count = 9001;  // two blocks of the vector walk and part of a third group
    const std::vector<std::vector<double>> cells = forestCells(forest, count, 3u);
    std::vector<const double *> columns;
    // floats[k] is completely filled before its data() pointer is taken, and the outer vector
    // never resizes, so every pointer in floatColumns stays valid.
    std::vector<std::vector<float>> floats(static_cast<size_t>(variables));
    std::vector<const float *> floatColumns;
    for (int k = 0; k < variables; ++k) {
      columns.push_back(cells[size_t(k)].data());
      for (double v : cells[size_t(k)]) floats[size_t(k)].push_back(float(v));
      floatColumns.push_back(floats[size_t(k)].data());
    }
    std::vector<double> fromDoubles(static_cast<size_t>(count)), fromFloats(static_cast<size_t>(count)),
        fromFloatsScalar(static_cast<size_t>(count)), fromDoublesScalar(static_cast<size_t>(count));
    // Four runs: the default kernel and a forced Scalar kernel, each on double and on float
    // columns, all compared against the same references.
    eval.evaluate(columns.data(), count, fromDoubles.data());
    eval.evaluate(columns.data(), count, fromDoublesScalar.data(), ForestEvaluator::Kernel::Scalar);
    eval.evaluate(floatColumns.data(), count, fromFloats.data());
    eval.evaluate(floatColumns.data(), count, fromFloatsScalar.data(),
                  ForestEvaluator::Kernel::Scalar);

    alglib::real_1d_array x, y;
    x.setlength(variables);
    int mismatches = 0;
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < variables; ++k) x[k] = cells[size_t(k)][size_t(i)];
      alglib::dfprocess(forest, x, y);
      const double fromDouble = y[1];
      // The float reference feeds dfprocess the float widened to double, so a float input must
      // give exactly what the library gives for that widened value.
      for (int k = 0; k < variables; ++k) x[k] = double(floats[size_t(k)][size_t(i)]);
      alglib::dfprocess(forest, x, y);
      const double fromFloat = y[1];
      // A row counts once, however many of its four results differ.
      if (!sameBits(fromDoubles[size_t(i)], fromDouble) ||
          !sameBits(fromDoublesScalar[size_t(i)], fromDouble) ||
          !sameBits(fromFloats[size_t(i)], fromFloat) ||
          !sameBits(fromFloatsScalar[size_t(i)], fromFloat))
        ++mismatches;
    }
    QCOMPARE(mismatches, 0);
    // Without a vector unit the default run falls back to the scalar walk, so the four-variable
    // row only logs that the vector walk went untested.
    if (variables == 4 && !eval.vectorKernel())
      qInfo("no vector unit: the vector walk was not exercised");
  }

  // A forest stored in the library's compressed format is refused.
  void compressedForestRefused() {
    const alglib::real_2d_array xy = dataSet(500, 3, 2u);
    alglib::decisionforestbuilder builder;
    alglib::dfbuildercreate(builder);
    alglib::dfbuildersetdataset(builder, xy, xy.rows(), 3, 2);
    alglib::dfbuildersetseed(builder, 1);
    alglib::decisionforest forest;
    alglib::dfreport report;
    alglib::dfbuilderbuildrandomforest(builder, 4, forest, report);
    // Converts the forest to the library's compressed storage, the form both calls below must
    // reject.
    alglib::dfbinarycompression(forest);
    QVERIFY(!ForestEvaluator(forest).usable());
    // 1500 values are 500 rows of 3 variables in row order; refusal shows up as an empty result
    // instead of one importance per variable.
    const std::vector<double> values(1500, 0.5);
    const std::vector<std::uint8_t> labels(500, 0);
    QVERIFY(permutationImportance(forest, values.data(), labels.data(), 500, 3, 0.5, 1).empty());
  }

  // The importances estimated outside the library are the library's own
  // permutation importances for the same data set, subsample ratio and seed,
  // bit for bit, on one thread and on several; the forest built without the
  // library's estimate is the same forest.
  void permutationImportanceMatchesLibrary_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("trees");
    QTest::addColumn<double>("subsample");
    QTest::addColumn<int>("seed");
    QTest::addColumn<QString>("shape");
    // Data rows add a seed of 2147483647 (the largest int), only three rows with a 5 % subsample,
    // and a subsample of 1.0 so no row is left out of training.
    QTest::newRow("4 variables, 80 trees, 5 %") << 3000 << 4 << 80 << 0.05 << 17 << "";
    QTest::newRow("1 variable") << 700 << 1 << 9 << 0.5 << 3 << "";
    QTest::newRow("9 variables, several row chunks") << 5000 << 9 << 12 << 0.3 << 2024 << "";
    QTest::newRow("largest seed") << 900 << 3 << 10 << 0.2 << 2147483647 << "";
    QTest::newRow("constant variable, repeated rows") << 1200 << 3 << 15 << 0.1 << 9 << "repeated";
    QTest::newRow("one label only") << 400 << 2 << 6 << 0.25 << 5 << "one label";
    QTest::newRow("three rows, one trained on") << 3 << 2 << 4 << 0.05 << 8 << "";
    QTest::newRow("every row trained on") << 300 << 2 << 5 << 1.0 << 4 << "";
  }
  void permutationImportanceMatchesLibrary() {
    QFETCH(int, rows);
    QFETCH(int, variables);
    QFETCH(int, trees);
    QFETCH(double, subsample);
    QFETCH(int, seed);
    QFETCH(QString, shape);
    alglib::real_2d_array xy = dataSet(rows, variables, unsigned(rows + variables),
                                       shape == "repeated");
    for (int r = 0; r < rows; ++r) {
      // Every row with r % 3 == 1 copies row r - 1, label included. r - 1 is never negative here,
      // because r % 3 == 1 rules out r = 0.
      if (shape == "repeated" && r % 3 == 1)
        for (int k = 0; k <= variables; ++k) xy[r][k] = xy[r - 1][k];
      // Forces every label to 0, so the data holds only one class.
      if (shape == "one label") xy[r][variables] = 0.0;
    }
    // Both builds use identical settings and differ only in the importance mode, which lets the
    // two forests be compared bit for bit.
    auto build = [&](bool libraryImportance, alglib::decisionforest &forest,
                     alglib::dfreport &report) {
      alglib::decisionforestbuilder builder;
      alglib::dfbuildercreate(builder);
      alglib::dfbuildersetdataset(builder, xy, rows, variables, 2);
      alglib::dfbuildersetsubsampleratio(builder, subsample);
      alglib::dfbuildersetseed(builder, seed);
      if (libraryImportance) alglib::dfbuildersetimportancepermutation(builder);
      else alglib::dfbuildersetimportancenone(builder);
      alglib::dfbuilderbuildrandomforest(builder, trees, forest, report);
    };
    alglib::decisionforest reference, forest;
    alglib::dfreport expected, plain;
    build(true, reference, expected);
    build(false, forest, plain);
    // The trees arrays must match exactly. Otherwise the importances computed on forest would not
    // be comparable with those reported for reference.
    const alglib_impl::ae_vector &a = reference.c_ptr()->trees, &b = forest.c_ptr()->trees;
    QCOMPARE(a.cnt, b.cnt);
    QVERIFY(std::memcmp(a.ptr.p_double, b.ptr.p_double, size_t(a.cnt) * sizeof(double)) == 0);

    std::vector<double> values;
    std::vector<std::uint8_t> labels;
    // values is row-major, rows by variables, and labels holds 0 or 1 per row, the layout
    // permutationImportance is handed.
    for (int r = 0; r < rows; ++r) {
      for (int k = 0; k < variables; ++k) values.push_back(xy[r][k]);
      labels.push_back(xy[r][variables] == 1.0 ? 1 : 0);
    }
    // The same bits are expected for thread counts of 1, 3 and 0.
    for (const int threads : {1, 3, 0}) {
      const std::vector<double> importance = permutationImportance(
          forest, values.data(), labels.data(), rows, variables, subsample, seed, threads);
      QCOMPARE(importance.size(), size_t(variables));
      for (int k = 0; k < variables; ++k)
        QVERIFY2(sameBits(importance[size_t(k)], expected.varimportances[k]),
                 qPrintable(QStringLiteral("threads %1, variable %2: %3, the library %4")
                                .arg(threads)
                                .arg(k)
                                .arg(importance[size_t(k)], 0, 'g', 17)
                                .arg(expected.varimportances[k], 0, 'g', 17)));
    }
    // The first variable drives the label: unless nothing can be learnt,
    // its importance is far from 0, so the comparison is not of zeros.
    if (shape.isEmpty() && rows > 100 && subsample < 1.0)
      QVERIFY2(expected.varimportances[0] > 0.05, qPrintable(QString::number(expected.varimportances[0])));
  }

  // A stop, asked between chunks of rows, ends the estimate without a result;
  // one that never comes leaves it whole.
  void permutationImportanceStop() {
    const int rows = 5000;
    const alglib::real_2d_array xy = dataSet(rows, 3, 4u);
    alglib::decisionforestbuilder builder;
    alglib::dfbuildercreate(builder);
    alglib::dfbuildersetdataset(builder, xy, rows, 3, 2);
    alglib::dfbuildersetsubsampleratio(builder, 0.05);
    alglib::dfbuildersetseed(builder, 6);
    alglib::decisionforest forest;
    alglib::dfreport report;
    alglib::dfbuilderbuildrandomforest(builder, 8, forest, report);
    std::vector<double> values;
    std::vector<std::uint8_t> labels;
    for (int r = 0; r < rows; ++r) {
      for (int k = 0; k < 3; ++k) values.push_back(xy[r][k]);
      labels.push_back(xy[r][3] == 1.0 ? 1 : 0);
    }
    int asked = 0;
    // The stop callback returns true on its second call, so the estimate must end and return an
    // empty vector.
    QVERIFY(permutationImportance(forest, values.data(), labels.data(), rows, 3, 0.05, 6, 1,
                                  [&asked] { return ++asked == 2; })
                .empty());
    // Exactly two calls show the callback is no longer asked once it has answered true.
    QCOMPARE(asked, 2);
    // A callback that always answers false leaves a full result, one importance per variable.
    QCOMPARE(permutationImportance(forest, values.data(), labels.data(), rows, 3, 0.05, 6, 1,
                                   [] { return false; })
                 .size(),
             size_t(3));
  }

  // The batch network gives mlpprocess's y[1] bit for bit: classifier nets
  // of one and two hidden layers (dot products of every length modulo 4),
  // trained so that the input means and sigmas are set (one sigma 0), and a
  // regression net with standardised outputs.
  void networkMatchesLibrary_data() {
    QTest::addColumn<int>("kind");  // 1: one hidden layer, 2: two, 0: regression
    QTest::addColumn<int>("variables");
    QTest::addColumn<int>("hidden");
    QTest::newRow("c1, 4 inputs, 1 neuron") << 1 << 4 << 1;
    QTest::newRow("c1, 4 inputs, 5 neurons") << 1 << 4 << 5;
    QTest::newRow("c1, 2 inputs, 7 neurons") << 1 << 2 << 7;
    QTest::newRow("c1, 6 inputs, 40 neurons") << 1 << 6 << 40;
    QTest::newRow("c2, 3 inputs, 6 neurons") << 2 << 3 << 6;
    QTest::newRow("regression, 5 inputs, 3 neurons") << 0 << 5 << 3;
  }
  void networkMatchesLibrary() {
    QFETCH(int, kind);
    QFETCH(int, variables);
    QFETCH(int, hidden);
    // With more than two inputs the last column is constant, which gives the trained network an
    // input whose sigma is 0.
    const alglib::real_2d_array xy = dataSet(400, variables, 7u, variables > 2);
    alglib::multilayerperceptron network;
    alglib::mlptrainer trainer;
    if (kind == 0) {
      alglib::mlpcreate1(variables, hidden, 2, network);
      alglib::mlpcreatetrainer(variables, 2, trainer);
      alglib::real_2d_array reg;
      // Regression rows hold the inputs, then two targets: the class label and 3 * x0 - 1,
      // matching the two outputs of mlpcreate1.
      reg.setlength(xy.rows(), variables + 2);
      for (int r = 0; r < xy.rows(); ++r) {
        for (int k = 0; k <= variables; ++k) reg[r][k] = xy[r][k];
        reg[r][variables + 1] = 3.0 * xy[r][0] - 1.0;
      }
      alglib::mlpsetdataset(trainer, reg, reg.rows());
    } else {
      if (kind == 1) alglib::mlpcreatec1(variables, hidden, 2, network);
      else alglib::mlpcreatec2(variables, hidden, hidden - 1, 2, network);
      alglib::mlpcreatetrainercls(variables, 2, trainer);
      alglib::mlpsetdataset(trainer, xy, xy.rows());
    }
    alglib::mlpsetcond(trainer, 0.01, 20);
    alglib::mlpreport report;
    // Trains with one restart under the trainer's conditions set above.
    alglib::mlptrainnetwork(trainer, network, 1, report);

    const NetworkEvaluator eval(network);
    QVERIFY(eval.usable());
    QCOMPARE(eval.inputs(), variables);

    // Training values, values far outside them, 0 and values where a
    // hidden neuron saturates.
    const int count = 777;
    std::mt19937 gen(9);
    std::uniform_real_distribution<double> u(-0.5, 2.0);
    std::vector<std::vector<double>> cells(static_cast<size_t>(variables), std::vector<double>(static_cast<size_t>(count)));
    for (int i = 0; i < count; ++i)
      for (int k = 0; k < variables; ++k)
        cells[size_t(k)][size_t(i)] = i < 400 ? xy[i][k] : (i % 5 == 0 ? 0.0 : i % 7 == 0 ? 1e4 * u(gen) : u(gen));
    std::vector<const double *> columns;
    for (const auto &c : cells) columns.push_back(c.data());
    // scratch starts empty and is handed to both evaluate calls.
    std::vector<double> out(static_cast<size_t>(count)), scratch;
    eval.evaluate(columns.data(), count, out.data(), scratch);
    // A second, shorter batch reuses the scratch.
    std::vector<double> shorter(5);
    eval.evaluate(columns.data(), 5, shorter.data(), scratch);

    alglib::real_1d_array x, y;
    x.setlength(variables);
    int mismatches = 0;
    for (int i = 0; i < count; ++i) {
      for (int k = 0; k < variables; ++k) x[k] = cells[size_t(k)][size_t(i)];
      alglib::mlpprocess(network, x, y);
      if (!sameBits(out[size_t(i)], y[1])) ++mismatches;
      // The five-row batch is checked against the same references as the first five rows of the
      // full batch.
      if (i < 5 && !sameBits(shorter[size_t(i)], y[1])) ++mismatches;
    }
    QCOMPARE(mismatches, 0);
  }

  // A network with an activation other than tanh (the bounded-output
  // network) is refused.
  void otherActivationRefused() {
    alglib::multilayerperceptron network;
    // A bounded-output network with three inputs, four hidden neurons and two outputs, bounded by
    // 0.0 and 1.0.
    alglib::mlpcreateb1(3, 4, 2, 0.0, 1.0, network);
    const alglib_impl::ae_vector &s = network.c_ptr()->structinfo;
    bool other = false;
    // Entry 3 of structinfo gives the number of four-int records and entry 5 gives where they
    // start; the loop tests the first int of each record against 1.
    for (std::int64_t i = 0; i < s.ptr.p_int[3]; ++i)
      other = other || s.ptr.p_int[s.ptr.p_int[5] + 4 * i] > 1;
    // Confirms that the network really holds such a record, so the refusal below is not met
    // vacuously.
    QVERIFY(other);
    QVERIFY(!NetworkEvaluator(network).usable());
  }
};

ORVO_TEST_MAIN(TestPgEvaluators)
#include "test_pgevaluators.moc"
