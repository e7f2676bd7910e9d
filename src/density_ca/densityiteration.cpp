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

using Eigen::Index;

int radiusOf(int n) { return (n - 1) / 2; }

// Column range [first, last) of the window around column c.
inline std::pair<Index, Index> span(Index c, int r, Index size) {
  return {std::max<Index>(0, c - r), std::min<Index>(size, c + r + 1)};
}

// out[y] = the sum of across[y - r .. y + r] (rows inside the column), added
// from the top starting at 0.
void sumDown(const double *across, Index h, int r, double *out) {
  std::fill(out, out + h, 0.0);
  for (int i = -r; i <= r; ++i) {
    const Index from = std::max<Index>(0, -i), to = std::min<Index>(h, h - i);
    for (Index y = from; y < to; ++y) out[y] += across[y + i];
  }
}

// Window sums of output column c: add(j, across) adds column j into across,
// for the window's columns from the left starting at 0; then the row sums
// from the top go to out.
template <typename AddColumn>
void windowSumColumn(Index c, int r, Index h, Index w, AddColumn add, double *across, double *out) {
  std::fill(across, across + h, 0.0);
  const auto [first, last] = span(c, r, w);
  for (Index j = first; j < last; ++j) add(j, across);
  sumDown(across, h, r, out);
}

// Largest value of in[y - r .. y + r] for every y of a column (values 0 or
// more; cells outside count as 0): the column is padded with r zeros at both
// ends and cut into blocks of n; down holds the maximum from the start of a
// block, up the maximum to its end, so the window starting at padded row p is
// max(up(p), down(p + n - 1)).
class ColumnMaxima {
 public:
  void operator()(const double *in, Index h, int n, double *out) {
    const int r = radiusOf(n);
    const Index height = h + 2 * r;
    down.resize(size_t(height));
    up.resize(size_t(height));
    auto at = [&](Index p) { return p < r || p >= r + h ? 0.0 : in[p - r]; };
    for (Index p = 0; p < height; ++p)
      down[size_t(p)] = p % n == 0 ? at(p) : std::max(down[size_t(p - 1)], at(p));
    for (Index p = height - 1; p >= 0; --p)
      up[size_t(p)] =
          p == height - 1 || (p + 1) % n == 0 ? at(p) : std::max(up[size_t(p + 1)], at(p));
    for (Index y = 0; y < h; ++y) out[y] = std::max(up[size_t(y)], down[size_t(y + n - 1)]);
  }

 private:
  std::vector<double> down, up;
};

// Window maxima across columns of h values, streamed from the left:
// produce(j, out) gives column j (values 0 or more), deliver(c, maxima) takes
// the largest value of columns c - r .. c + r for every row. The same blocks
// of n as ColumnMaxima, over padded columns: the block of the window's first
// column keeps its maxima to the block's end, the next block a running
// maximum from its start; 2n + 1 columns are held at a time.
template <typename Produce, typename Deliver>
void slidingColumnMaxima(Index h, Index w, int n, Produce produce, Deliver deliver) {
  const int r = radiusOf(n);
  const size_t hs = size_t(h);
  std::vector<double> block(size_t(n) * hs), next(size_t(n) * hs), running(hs), out(hs);
  auto load = [&](Index p, double *column) {
    if (p < r || p >= r + w)
      std::fill(column, column + h, 0.0);
    else
      produce(p - r, column);
  };
  int loaded = 0;  // leading columns of the block already loaded
  for (Index start = 0; start < w; start += n) {
    for (int t = loaded; t < n; ++t) load(start + t, block.data() + size_t(t) * hs);
    for (int t = n - 2; t >= 0; --t) {
      double *col = block.data() + size_t(t) * hs;
      const double *after = col + hs;
      for (size_t y = 0; y < hs; ++y) col[y] = std::max(col[y], after[y]);
    }
    deliver(start, block.data());
    loaded = 0;
    for (int t = 1; t < n && start + t < w; ++t) {
      double *column = next.data() + size_t(t - 1) * hs;
      load(start + n + t - 1, column);
      if (t == 1)
        std::copy(column, column + h, running.begin());
      else
        for (size_t y = 0; y < hs; ++y) running[y] = std::max(running[y], column[y]);
      const double *tail = block.data() + size_t(t) * hs;
      for (size_t y = 0; y < hs; ++y) out[y] = std::max(tail[y], running[y]);
      deliver(start + t, out.data());
      loaded = t;
    }
    std::swap(block, next);
  }
}

Index rowsPerBlock(Index w) { return std::clamp<Index>(Index(1 << 17) / std::max<Index>(w, 1), 1, 64); }

}  // namespace

void forEachRowBlock(const Eigen::MatrixXd &grid,
                     const std::function<void(const double *, Index, Index)> &visit) {
  const Index h = grid.rows(), w = grid.cols();
  if (h == 0 || w == 0) return;
  const Index step = rowsPerBlock(w);
  std::vector<double> buffer(size_t(step) * size_t(w));
  for (Index top = 0; top < h; top += step) {
    const Index rows = std::min(step, h - top);
    for (Index c = 0; c < w; ++c) {
      const double *in = grid.col(c).data() + top;
      for (Index i = 0; i < rows; ++i) buffer[size_t(i * w + c)] = in[i];
    }
    visit(buffer.data(), top, rows);
  }
}

Eigen::MatrixXd windowSums(const Eigen::MatrixXd &values, int n) {
  const int r = radiusOf(n);
  const Index h = values.rows(), w = values.cols();
  Eigen::MatrixXd sums(h, w);
  std::vector<double> across(static_cast<size_t>(h));
  for (Index c = 0; c < w; ++c)
    windowSumColumn(
        c, r, h, w,
        [&](Index j, double *acc) {
          const double *v = values.col(j).data();
          for (Index y = 0; y < h; ++y) acc[y] += v[y];
        },
        across.data(), sums.col(c).data());
  return sums;
}

Eigen::MatrixXd windowMaxima(const Eigen::MatrixXd &values, int n) {
  const Index h = values.rows(), w = values.cols();
  Eigen::MatrixXd maxima(h, w);
  if (h == 0 || w == 0) return maxima;
  ColumnMaxima down;
  slidingColumnMaxima(
      h, w, n, [&](Index j, double *out) { down(values.col(j).data(), h, n, out); },
      [&](Index c, const double *m) { std::copy(m, m + h, maxima.col(c).data()); });
  return maxima;
}

void neighborhoodEffect(const Eigen::MatrixXd &state, int n, Eigen::MatrixXd &effect) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  effect.resize(h, w);
  // Sliding counts: the urban cells of each window row, kept up to date as
  // the window moves right, then running sums down the column. Exact integers.
  std::vector<int> across(size_t(h), 0), prefix(size_t(h) + 1, 0);
  auto addColumn = [&](Index j, int sign) {
    const double *s = state.col(j).data();
    for (Index y = 0; y < h; ++y) across[size_t(y)] += sign * int(s[y] >= 1.0);
  };
  for (Index j = 0; j < std::min<Index>(r, w); ++j) addColumn(j, 1);
  const double divisor = double(n * n - 1);
  for (Index c = 0; c < w; ++c) {
    if (c + r < w) addColumn(c + r, 1);
    if (c - r - 1 >= 0) addColumn(c - r - 1, -1);
    for (Index y = 0; y < h; ++y) prefix[size_t(y) + 1] = prefix[size_t(y)] + across[size_t(y)];
    const double *s = state.col(c).data();
    double *out = effect.col(c).data();
    for (Index y = 0; y < h; ++y) {
      const auto [first, last] = span(y, r, h);
      const int count = prefix[size_t(last)] - prefix[size_t(first)] - int(s[y] >= 1.0);
      out[y] = double(count) / divisor;
    }
  }
}

Eigen::MatrixXd neighborhoodEffect(const Eigen::MatrixXd &state, int n) {
  Eigen::MatrixXd effect;
  neighborhoodEffect(state, n, effect);
  return effect;
}

void changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                       const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect, double pi,
                       double windowSize, double fallbackMax, int n, Eigen::MatrixXd &change) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  change.resize(h, w);
  if (h == 0 || w == 0) return;
  const size_t hs = static_cast<size_t>(h);
  std::vector<double> urban(hs), across(hs), t(hs);
  ColumnMaxima down;
  // M: largest density of the urban cells above 0; 0 is the floor, so
  // cells outside the grid and cells that do not count hold 0.
  auto urbanDensities = [&](Index j, double *out) {
    const double *s = state.col(j).data(), *d = initial.col(j).data();
    for (Index y = 0; y < h; ++y) urban[size_t(y)] = s[y] >= 1.0 && d[y] > 0.0 ? d[y] : 0.0;
    down(urban.data(), h, n, out);
  };
  // T: initial density of the cells above 0, others add nothing (+0 leaves
  // every partial sum as it is, since no sum started at +0 becomes -0).
  auto addDensities = [&](Index j, double *acc) {
    const double *s = state.col(j).data(), *d = initial.col(j).data();
    for (Index y = 0; y < h; ++y) acc[y] += s[y] > 0.0 ? d[y] : 0.0;
  };
  slidingColumnMaxima(h, w, n, urbanDensities, [&](Index c, const double *m) {
    windowSumColumn(c, r, h, w, addDensities, across.data(), t.data());
    const double *g = growth.col(c).data(), *e = effect.col(c).data();
    double *out = change.col(c).data();
    for (Index y = 0; y < h; ++y) {
      const double maxDensity = m[y] == 0 ? fallbackMax : m[y];
      out[y] = ((g[y] * e[y]) * t[size_t(y)]) / (((maxDensity * pi) * windowSize) * windowSize);
    }
  });
}

Eigen::MatrixXd changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                                  const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect,
                                  double pi, double windowSize, double fallbackMax, int n) {
  Eigen::MatrixXd change;
  changeProbability(state, initial, growth, effect, pi, windowSize, fallbackMax, n, change);
  return change;
}

void randomFactor(Index rows, Index cols, RandomSource &random, Eigen::MatrixXd &factor) {
  factor.resize(rows, cols);
  random.seed(unsigned(random.now()));
  // Drawn rows from the top into a block of rows, then put in place column
  // by column.
  const Index step = rowsPerBlock(cols);
  std::vector<double> block(size_t(step) * size_t(std::max<Index>(cols, 0)));
  for (Index top = 0; top < rows; top += step) {
    const Index count = std::min(step, rows - top);
    for (size_t i = 0, size = size_t(count * cols); i < size; ++i) {
      const int q = random.draw() % 1000;
      block[i] = 1.0 + (double(float(q) / 1000.0f) - 0.5) / 0.5;
    }
    for (Index c = 0; c < cols; ++c) {
      double *out = factor.col(c).data() + top;
      for (Index i = 0; i < count; ++i) out[i] = block[size_t(i * cols + c)];
    }
  }
}

Eigen::MatrixXd randomFactor(Index rows, Index cols, RandomSource &random) {
  Eigen::MatrixXd factor;
  randomFactor(rows, cols, random, factor);
  return factor;
}

void urbanDevelopment(Eigen::MatrixXd &state, const Eigen::MatrixXd &change,
                      const Eigen::MatrixXd &constraint, int n) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  std::vector<double> across(static_cast<size_t>(h)), u(static_cast<size_t>(h));
  // U reads the change probability only, so each column of the state is
  // updated as soon as its sums are known.
  for (Index c = 0; c < w; ++c) {
    windowSumColumn(
        c, r, h, w,
        [&](Index j, double *acc) {
          const double *p = change.col(j).data();
          for (Index y = 0; y < h; ++y) acc[y] += p[y];
        },
        across.data(), u.data());
    double *s = state.col(c).data();
    const double *k = constraint.col(c).data();
    for (Index y = 0; y < h; ++y)
      if (s[y] >= 0) s[y] = (s[y] + u[size_t(y)]) * k[y];
  }
}

void urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                  const Eigen::MatrixXd &random, const ChangeFunction &change,
                  Eigen::MatrixXd &density) {
  const Index h = state.rows(), w = state.cols();
  density.resize(h, w);
  // Each cell stands alone, so the grid is walked in storage order.
  for (Index c = 0; c < w; ++c) {
    const double *s = state.col(c).data(), *d = initial.col(c).data(), *f = random.col(c).data();
    double *out = density.col(c).data();
    for (Index y = 0; y < h; ++y) {
      if (s[y] >= 1.0)
        out[y] = f[y] * (change(y, c, d[y]) + d[y]);
      else if (s[y] >= 0.0)
        out[y] = f[y] * d[y];
      else
        out[y] = -1.0;
    }
  }
}

Eigen::MatrixXd urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                             const Eigen::MatrixXd &random, const ChangeFunction &change) {
  Eigen::MatrixXd density;
  urbanDensity(state, initial, random, change, density);
  return density;
}

template <typename T>
std::optional<DensityErrors> densityErrors(const ReferenceRows<T> &rowsOf, Index refWidth,
                                           Index refHeight, const Eigen::MatrixXd &simulated) {
  double ape = 0, ae = 0, se = 0;
  long long count = 0;
  bool read = true;
  const Index w = simulated.cols();
  forEachRowBlock(simulated, [&](const double *block, Index top, Index rows) {
    const T *refRows = nullptr;
    if (read && top < refHeight) {
      refRows = rowsOf(top, std::min(rows, refHeight - top));
      read = refRows != nullptr;
    }
    if (!read) return;
    for (Index i = 0; i < rows; ++i) {
      const Index row = top + i;
      const double *sim = block + i * w;
      const T *ref = row < refHeight ? refRows + i * refWidth : nullptr;
      for (Index c = 0; c < w; ++c) {
        const double rv = ref && c < refWidth ? double(ref[c]) : sim[c];
        if (!(rv > 0)) continue;
        const double e = rv - sim[c];
        ape += std::fabs(e / rv);
        ae += std::fabs(e);
        se += e * e;
        ++count;
      }
    }
  });
  if (!read) return std::nullopt;
  DensityErrors out;
  out.mape = ape / double(count);
  out.mae = ae / double(count);
  out.mse = se / double(count);
  out.rmse = double(std::sqrt(float(out.mse)));
  return out;
}

template <typename T>
DensityErrors densityErrors(const T *reference, Index refWidth, Index refHeight,
                            const Eigen::MatrixXd &simulated) {
  const ReferenceRows<T> rowsOf = [&](Index top, Index) { return reference + top * refWidth; };
  return *densityErrors(rowsOf, refWidth, refHeight, simulated);
}

template std::optional<DensityErrors> densityErrors<float>(const ReferenceRows<float> &, Index,
                                                           Index, const Eigen::MatrixXd &);
template std::optional<DensityErrors> densityErrors<double>(const ReferenceRows<double> &, Index,
                                                            Index, const Eigen::MatrixXd &);
template DensityErrors densityErrors<float>(const float *, Index, Index, const Eigen::MatrixXd &);
template DensityErrors densityErrors<double>(const double *, Index, Index, const Eigen::MatrixXd &);

}  // namespace orvo::density
