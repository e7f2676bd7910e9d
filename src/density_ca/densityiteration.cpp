#include "density_ca/densityiteration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace orvo::density {

std::time_t RandomSource::now() { return std::time(nullptr); }
void RandomSource::seed(unsigned value) { std::srand(value); }
int RandomSource::draw() { return std::rand(); }

namespace {

int radiusOf(int n) { return (n - 1) / 2; }

// Column range [first, last) of the window around column c.
inline std::pair<Eigen::Index, Eigen::Index> span(Eigen::Index c, int r, Eigen::Index size) {
  return {std::max<Eigen::Index>(0, c - r), std::min<Eigen::Index>(size, c + r + 1)};
}

}  // namespace

Eigen::MatrixXd windowSums(const Eigen::MatrixXd &values, int n) {
  const int r = radiusOf(n);
  const Eigen::Index h = values.rows(), w = values.cols();
  // Window rows summed from the left: whole columns at a time (Eigen stores
  // columns contiguously), each cell adding its columns in the same order.
  Eigen::MatrixXd across = Eigen::MatrixXd::Zero(h, w);
  for (Eigen::Index c = 0; c < w; ++c) {
    const auto [first, last] = span(c, r, w);
    for (Eigen::Index j = first; j < last; ++j) across.col(c) += values.col(j);
  }
  // Then the row sums from the top.
  Eigen::MatrixXd sums = Eigen::MatrixXd::Zero(h, w);
  for (int i = -r; i <= r; ++i) {
    const Eigen::Index from = std::max<Eigen::Index>(0, -i), to = std::min<Eigen::Index>(h, h - i);
    if (to <= from) continue;
    sums.middleRows(from, to - from) += across.middleRows(from + i, to - from);
  }
  return sums;
}

Eigen::MatrixXd windowMaxima(const Eigen::MatrixXd &values, int n) {
  const int r = radiusOf(n);
  const Eigen::Index h = values.rows(), w = values.cols();
  Eigen::MatrixXd across(h, w);
  if (h == 0 || w == 0) return across;
  // Along each window row, in strips of rows, whole columns at a time. The
  // row is padded with r zeros at both ends and cut into blocks of n: g holds
  // the maximum from the start of a block, b the maximum to its end, so the
  // window starting at padded column c is max(b(c), g(c + n - 1)).
  const Eigen::Index length = w + 2 * r, strip = 256;
  Eigen::ArrayXXd g, b;
  for (Eigen::Index top = 0; top < h; top += strip) {
    const Eigen::Index rows = std::min(strip, h - top);
    g.resize(rows, length);
    b.resize(rows, length);
    auto padded = [&](Eigen::Index p, auto &out) {
      if (p < r || p >= r + w)
        out.setZero();
      else
        out = values.block(top, p - r, rows, 1).array();
    };
    for (Eigen::Index p = 0; p < length; ++p) {
      auto col = g.col(p);
      padded(p, col);
      if (p % n != 0) col = col.max(g.col(p - 1));
    }
    for (Eigen::Index p = length - 1; p >= 0; --p) {
      auto col = b.col(p);
      padded(p, col);
      if (p != length - 1 && (p + 1) % n != 0) col = col.max(b.col(p + 1));
    }
    for (Eigen::Index c = 0; c < w; ++c)
      across.block(top, c, rows, 1) = b.col(c).max(g.col(c + n - 1)).matrix();
  }
  g.resize(0, 0);
  b.resize(0, 0);
  // Then down each column of row maxima, the same way.
  Eigen::MatrixXd maxima(h, w);
  const Eigen::Index height = h + 2 * r;
  std::vector<double> down(static_cast<size_t>(height)), up(static_cast<size_t>(height));
  for (Eigen::Index c = 0; c < w; ++c) {
    const double *in = across.col(c).data();
    auto at = [&](Eigen::Index p) { return p < r || p >= r + h ? 0.0 : in[p - r]; };
    for (Eigen::Index p = 0; p < height; ++p)
      down[size_t(p)] = p % n == 0 ? at(p) : std::max(down[size_t(p - 1)], at(p));
    for (Eigen::Index p = height - 1; p >= 0; --p)
      up[size_t(p)] = p == height - 1 || (p + 1) % n == 0 ? at(p) : std::max(up[size_t(p + 1)], at(p));
    double *out = maxima.col(c).data();
    for (Eigen::Index row = 0; row < h; ++row)
      out[row] = std::max(up[size_t(row)], down[size_t(row + n - 1)]);
  }
  return maxima;
}

Eigen::MatrixXd neighborhoodEffect(const Eigen::MatrixXd &state, int n) {
  const int r = radiusOf(n);
  const Eigen::Index h = state.rows(), w = state.cols();
  // Sliding counts from prefix sums: exact integers.
  Eigen::MatrixXi urban = (state.array() >= 1.0).cast<int>().matrix();
  Eigen::MatrixXi prefix = Eigen::MatrixXi::Zero(h, w + 1);
  for (Eigen::Index c = 0; c < w; ++c) prefix.col(c + 1) = prefix.col(c) + urban.col(c);
  Eigen::MatrixXi across(h, w);
  for (Eigen::Index c = 0; c < w; ++c) {
    const auto [first, last] = span(c, r, w);
    across.col(c) = prefix.col(last) - prefix.col(first);
  }
  prefix.resize(h + 1, w);
  prefix.row(0).setZero();
  for (Eigen::Index row = 0; row < h; ++row) prefix.row(row + 1) = prefix.row(row) + across.row(row);
  const double divisor = double(n * n - 1);
  Eigen::MatrixXd effect(h, w);
  for (Eigen::Index c = 0; c < w; ++c)
    for (Eigen::Index row = 0; row < h; ++row) {
      const auto [first, last] = span(row, r, h);
      const int count = prefix(last, c) - prefix(first, c) - urban(row, c);
      effect(row, c) = double(count) / divisor;
    }
  return effect;
}

Eigen::MatrixXd changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                                  const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect,
                                  double pi, double windowSize, double fallbackMax, int n) {
  const Eigen::Index h = state.rows(), w = state.cols();
  // T: initial density of the cells above 0, others add nothing (+0 leaves
  // every partial sum as it is, since no sum started at +0 becomes -0).
  Eigen::MatrixXd masked = (state.array() > 0.0).select(initial.array(), 0.0).matrix();
  const Eigen::MatrixXd t = windowSums(masked, n);
  // M: largest density of the urban cells above 0; 0 is the floor, so
  // cells outside the grid and cells that do not count hold 0.
  masked = ((state.array() >= 1.0) && (initial.array() > 0.0)).select(initial.array(), 0.0).matrix();
  const Eigen::MatrixXd m = windowMaxima(masked, n);
  masked.resize(0, 0);
  Eigen::MatrixXd change(h, w);
  for (Eigen::Index c = 0; c < w; ++c)
    for (Eigen::Index row = 0; row < h; ++row) {
      double maxDensity = m(row, c);
      if (maxDensity == 0) maxDensity = fallbackMax;
      change(row, c) = ((growth(row, c) * effect(row, c)) * t(row, c)) /
                       (((maxDensity * pi) * windowSize) * windowSize);
    }
  return change;
}

Eigen::MatrixXd randomFactor(Eigen::Index rows, Eigen::Index cols, RandomSource &random) {
  Eigen::MatrixXd factor(rows, cols);
  random.seed(unsigned(random.now()));
  for (Eigen::Index row = 0; row < rows; ++row)
    for (Eigen::Index c = 0; c < cols; ++c) {
      const int q = random.draw() % 1000;
      factor(row, c) = 1.0 + (double(float(q) / 1000.0f) - 0.5) / 0.5;
    }
  return factor;
}

void urbanDevelopment(Eigen::MatrixXd &state, const Eigen::MatrixXd &change,
                      const Eigen::MatrixXd &constraint, int n) {
  const Eigen::MatrixXd u = windowSums(change, n);
  for (Eigen::Index i = 0, size = state.size(); i < size; ++i) {
    double &s = state.data()[i];
    if (s >= 0) s = (s + u.data()[i]) * constraint.data()[i];
  }
}

Eigen::MatrixXd urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                             const Eigen::MatrixXd &random,
                             const std::function<double(Eigen::Index, Eigen::Index, double)> &change) {
  const Eigen::Index h = state.rows(), w = state.cols();
  Eigen::MatrixXd density = Eigen::MatrixXd::Constant(h, w, -1.0);
  for (Eigen::Index row = 0; row < h; ++row)
    for (Eigen::Index c = 0; c < w; ++c) {
      const double s = state(row, c), d = initial(row, c), f = random(row, c);
      if (s >= 1.0)
        density(row, c) = f * (change(row, c, d) + d);
      else if (s >= 0.0)
        density(row, c) = f * d;
    }
  return density;
}

DensityErrors densityErrors(const Eigen::MatrixXd &reference, const Eigen::MatrixXd &simulated) {
  double ape = 0, ae = 0, se = 0;
  long long count = 0;
  for (Eigen::Index row = 0; row < reference.rows(); ++row)
    for (Eigen::Index c = 0; c < reference.cols(); ++c) {
      const double rv = reference(row, c);
      if (!(rv > 0)) continue;
      const double e = rv - simulated(row, c);
      ape += std::fabs(e / rv);
      ae += std::fabs(e);
      se += e * e;
      ++count;
    }
  DensityErrors out;
  out.mape = ape / double(count);
  out.mae = ae / double(count);
  out.mse = se / double(count);
  out.rmse = double(std::sqrt(float(out.mse)));
  return out;
}

}  // namespace orvo::density
