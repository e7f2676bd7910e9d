#pragma once
// Steps of one density CA iteration on height x width grids (row 0 at the
// top). Windows are n x n cells around a cell, r = (n - 1) / 2; window cells
// outside the grid are left out.
//
// Window sums are taken row by row: each window row is summed from the left,
// then the row sums from the top. Counts and maxima are exact in any order.
// The forms here run in O(1) (counts, maxima) or O(n) (sums, vectorised
// adds of whole columns) per cell and equal a per-cell loop over the window
// in that order bit for bit.
//
// Grids are stored column by column (Eigen's default), so the window steps
// stream over whole columns and keep only a few columns of working values;
// the output grids are reused when they already have the size. Every step
// cuts the columns into chunks that the threads share (threads: 0 = one per
// core); each column is computed by one thread in the same order, so the
// results do not depend on the thread count.

#include <Eigen/Dense>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <optional>

namespace orvo::density {

// The C library's generator and the calendar clock, replaceable in tests.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::time_t now();         // time(nullptr)
  virtual void seed(unsigned value); // srand
  virtual int draw();                // rand
  // count draws in order; draw() count times unless a source has a faster way.
  virtual void drawMany(int *out, std::size_t count);
};

// The sequence of the C library's rand() after srand(value) (glibc's additive
// feedback generator, x[i] = x[i - 31] + x[i - 3], each draw x >> 1), kept on
// a state of its own: no lock per draw, and no other user of rand() in the
// program moves it. The worker's default source.
class CRandSequence : public RandomSource {
 public:
  CRandSequence() { seed(1); }
  void seed(unsigned value) override;
  int draw() override;
  void drawMany(int *out, std::size_t count) override;

 private:
  std::uint32_t history[31];  // the last 31 values, oldest first from next
  int next = 0;
};

// Share of the other window cells whose state is 1 or more, over n*n - 1.
void neighborhoodEffect(const Eigen::MatrixXd &state, int n, Eigen::MatrixXd &effect,
                        int threads = 0);
Eigen::MatrixXd neighborhoodEffect(const Eigen::MatrixXd &state, int n);

// ((G E) T) / (((M pi) w) w) for every cell: T the sum of the initial density
// over window cells of state above 0, M the largest initial density of window
// cells of state 1 or more (above 0), else the fallback maximum.
void changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                       const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect, double pi,
                       double windowSize, double fallbackMax, int n, Eigen::MatrixXd &change,
                       int threads = 0);
Eigen::MatrixXd changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                                  const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect,
                                  double pi, double windowSize, double fallbackMax, int n);

// 1 + (q / 1000 - 0.5) / 0.5 with q = draw() % 1000 (q / 1000 in single
// precision), after seed(now()); cells drawn rows from the top.
void randomFactor(Eigen::Index rows, Eigen::Index cols, RandomSource &random,
                  Eigen::MatrixXd &factor, int threads = 0);
Eigen::MatrixXd randomFactor(Eigen::Index rows, Eigen::Index cols, RandomSource &random);

// state = (state + U) C for cells of state 0 or more; U the window sum of the
// change probability.
void urbanDevelopment(Eigen::MatrixXd &state, const Eigen::MatrixXd &change,
                      const Eigen::MatrixXd &constraint, int n, int threads = 0);

// F (X + D) for urban cells, F D for cells from 0 to below 1, -1 elsewhere;
// X = change(row, column, D), asked once per urban cell (from several
// threads at once).
using ChangeFunction = std::function<double(Eigen::Index, Eigen::Index, double)>;
void urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                  const Eigen::MatrixXd &random, const ChangeFunction &change,
                  Eigen::MatrixXd &density, int threads = 0);
Eigen::MatrixXd urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                             const Eigen::MatrixXd &random, const ChangeFunction &change);

struct DensityErrors {
  double mape, mae, mse, rmse;
};
// Errors of simulated against a reference over the cells whose reference is
// above 0 (NaN when there is none), summed rows from the top; RMSE in single
// precision. The reference is refWidth x refHeight cells given by rows of
// it: rowsOf(top, count) returns rows top .. top + count - 1, row-major, or
// nullptr when they cannot be had (the result is then empty). A cell outside
// the reference takes the simulated density as its reference. Rows are asked
// for from the top, in blocks.
template <typename T>
using ReferenceRows = std::function<const T *(Eigen::Index top, Eigen::Index count)>;
template <typename T>
std::optional<DensityErrors> densityErrors(const ReferenceRows<T> &rowsOf, Eigen::Index refWidth,
                                           Eigen::Index refHeight,
                                           const Eigen::MatrixXd &simulated);
// Over a whole row-major reference buffer.
template <typename T>
DensityErrors densityErrors(const T *reference, Eigen::Index refWidth, Eigen::Index refHeight,
                            const Eigen::MatrixXd &simulated);

// Calls visit(block, firstRow, rows) for blocks of rows from the top, with
// the block's cells copied row by row into one buffer (row firstRow + i
// starts at block + i * width, copied by every core): row-major walks over a
// column-major grid without striding through the whole grid.
void forEachRowBlock(const Eigen::MatrixXd &grid,
                     const std::function<void(const double *block, Eigen::Index firstRow,
                                              Eigen::Index rows)> &visit);

// Window sums of values: each window row summed from the left (from 0), then
// the row sums from the top (from 0).
Eigen::MatrixXd windowSums(const Eigen::MatrixXd &values, int n);

// Largest value of each window; values are 0 or more (no NaN), and window
// cells outside the grid count as 0. Block-wise running maxima down the
// columns, then across them: constant work per cell for any n.
Eigen::MatrixXd windowMaxima(const Eigen::MatrixXd &values, int n);

}  // namespace orvo::density
