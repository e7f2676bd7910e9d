#pragma once
// Steps of one density CA iteration on height x width grids (row 0 at the
// top). Windows are n x n cells around a cell, r = (n - 1) / 2; window cells
// outside the grid are left out.
//
// Window sums are taken row by row: each window row is summed from the left,
// then the row sums from the top. Counts and maxima are exact in any order.
// The forms here run in O(1) (counts, maxima) or O(n) (sums) per cell and
// equal a per-cell loop over the window in that order bit for bit.

#include <Eigen/Dense>
#include <ctime>
#include <functional>
#include <memory>

namespace orvo::density {

// The C library's generator and the calendar clock, replaceable in tests.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual std::time_t now();         // time(nullptr)
  virtual void seed(unsigned value); // srand
  virtual int draw();                // rand
};

// Share of the other window cells whose state is 1 or more, over n*n - 1.
Eigen::MatrixXd neighborhoodEffect(const Eigen::MatrixXd &state, int n);

// ((G E) T) / (((M pi) w) w) for every cell: T the sum of the initial density
// over window cells of state above 0, M the largest initial density of window
// cells of state 1 or more (above 0), else the fallback maximum.
Eigen::MatrixXd changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                                  const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect,
                                  double pi, double windowSize, double fallbackMax, int n);

// 1 + (q / 1000 - 0.5) / 0.5 with q = draw() % 1000 (q / 1000 in single
// precision), after seed(now()); cells drawn rows from the top.
Eigen::MatrixXd randomFactor(Eigen::Index rows, Eigen::Index cols, RandomSource &random);

// state = (state + U) C for cells of state 0 or more; U the window sum of the
// change probability.
void urbanDevelopment(Eigen::MatrixXd &state, const Eigen::MatrixXd &change,
                      const Eigen::MatrixXd &constraint, int n);

// F (X + D) for urban cells, F D for cells from 0 to below 1, -1 elsewhere;
// X = change(row, column, D).
Eigen::MatrixXd urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                             const Eigen::MatrixXd &random,
                             const std::function<double(Eigen::Index, Eigen::Index, double)> &change);

struct DensityErrors {
  double mape, mae, mse, rmse;
};
// Errors of simulated against reference over the cells whose reference is
// above 0 (NaN when there is none); RMSE in single precision.
DensityErrors densityErrors(const Eigen::MatrixXd &reference, const Eigen::MatrixXd &simulated);

// Window sums of values: each window row summed from the left (from 0), then
// the row sums from the top (from 0).
Eigen::MatrixXd windowSums(const Eigen::MatrixXd &values, int n);

// Largest value of each window; values are 0 or more (no NaN), and window
// cells outside the grid count as 0. Two passes of block-wise running
// maxima, constant work per cell for any n.
Eigen::MatrixXd windowMaxima(const Eigen::MatrixXd &values, int n);

}  // namespace orvo::density
