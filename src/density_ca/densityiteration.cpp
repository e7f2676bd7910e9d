#include "density_ca/densityiteration.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "common/parallellines.h"

namespace orvo::density {

std::time_t RandomSource::now() { return std::time(nullptr); }
void RandomSource::seed(unsigned value) { std::srand(value); }
int RandomSource::draw() { return std::rand(); }
void RandomSource::drawMany(int *out, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) out[i] = draw();
}

void CRandSequence::seed(unsigned value) {
  // The C library's seeding: 31 values of the minimal standard generator
  // (16807 x mod 2^31 - 1, Schrage's form), then 310 draws thrown away.
  if (value == 0) value = 1;
  std::int32_t word = std::int32_t(value);
  history[0] = std::uint32_t(word);
  for (int i = 1; i < 31; ++i) {
    const long hi = word / 127773, lo = word % 127773;
    word = std::int32_t(16807 * lo - 2836 * hi);
    if (word < 0) word += 2147483647;
    history[i] = std::uint32_t(word);
  }
  // x[31 .. 33] = x[0 .. 2]: the first draws add x[3 ..] to the seed values.
  next = 3;
  for (int i = 0; i < 310; ++i) draw();
}

int CRandSequence::draw() {
  // history[next] is x[k - 31], history[next - 3] (cyclically) x[k - 3].
  const int back = next >= 3 ? next - 3 : next + 28;
  const std::uint32_t value = history[next] + history[back];
  history[next] = value;
  next = next == 30 ? 0 : next + 1;
  return int(value >> 1);
}

void CRandSequence::drawMany(int *out, std::size_t count) {
  // The same recurrence on a straight buffer: x[i + 31] = x[i] + x[i + 28].
  constexpr std::size_t kChunk = 4096;
  std::uint32_t x[31 + kChunk];
  while (count > 0) {
    const std::size_t step = std::min(count, kChunk);
    for (int j = 0; j < 31; ++j) x[j] = history[(next + j) % 31];
    for (std::size_t i = 0; i < step; ++i) {
      x[i + 31] = x[i] + x[i + 28];
      out[i] = int(x[i + 31] >> 1);
    }
    for (int j = 0; j < 31; ++j) history[j] = x[step + size_t(j)];
    next = 0;
    out += step;
    count -= step;
  }
}

namespace {

using Eigen::Index;

int radiusOf(int n) { return (n - 1) / 2; }

// Column range [first, last) of the window around column c.
inline std::pair<Index, Index> span(Index c, int r, Index size) {
  return {std::max<Index>(0, c - r), std::min<Index>(size, c + r + 1)};
}

// Runs the columns [0, w) on the threads in chunks whose first column is a
// multiple of align: makeWorker() is called once per thread and returns a
// callable taking (first, last), the columns first <= c < last.
template <typename MakeWorker>
void forColumnChunks(Index w, int threads, Index align, MakeWorker makeWorker) {
  if (w <= 0) return;
  const Index blocks = (w + align - 1) / align;
  orvo::forEachLineChunk(blocks, threads, [&] {
    return [w, align, worker = makeWorker()](qint64 first, qint64 last) mutable {
      worker(Index(first) * align, std::min(w, Index(last) * align));
    };
  });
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
// the largest value of columns c - r .. c + r for every row, for the columns
// first <= c < last (first a multiple of n). The same blocks of n as
// ColumnMaxima, over padded columns: the block of the window's first column
// keeps its maxima to the block's end, the next block a running maximum from
// its start; 2n + 1 columns are held at a time.
class SlidingMaxima {
 public:
  template <typename Produce, typename Deliver>
  void operator()(Index h, Index w, int n, Index first, Index last, Produce produce,
                  Deliver deliver) {
    const int r = radiusOf(n);
    const size_t hs = size_t(h);
    block.resize(size_t(n) * hs);
    next.resize(size_t(n) * hs);
    running.resize(hs);
    out.resize(hs);
    auto load = [&](Index p, double *column) {
      if (p < r || p >= r + w)
        std::fill(column, column + h, 0.0);
      else
        produce(p - r, column);
    };
    int loaded = 0;  // leading columns of the block already loaded
    for (Index start = first; start < last; start += n) {
      for (int t = loaded; t < n; ++t) load(start + t, block.data() + size_t(t) * hs);
      for (int t = n - 2; t >= 0; --t) {
        double *col = block.data() + size_t(t) * hs;
        const double *after = col + hs;
        for (size_t y = 0; y < hs; ++y) col[y] = std::max(col[y], after[y]);
      }
      deliver(start, block.data());
      loaded = 0;
      for (int t = 1; t < n && start + t < last; ++t) {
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

 private:
  std::vector<double> block, next, running, out;
};

// Rows per block of the row-major walks: about a million cells.
Index rowsPerBlock(Index w) {
  return std::clamp<Index>(Index(1 << 20) / std::max<Index>(w, 1), 1, 1024);
}

// 1 + (q / 1000 - 0.5) / 0.5, q / 1000 in single precision.
inline double factorOf(int q) { return 1.0 + (double(float(q) / 1000.0f) - 0.5) / 0.5; }

}  // namespace

void forEachRowBlock(const Eigen::MatrixXd &grid,
                     const std::function<void(const double *, Index, Index)> &visit) {
  const Index h = grid.rows(), w = grid.cols();
  if (h == 0 || w == 0) return;
  const Index step = rowsPerBlock(w);
  std::vector<double> buffer(size_t(std::min(step, h)) * size_t(w));
  for (Index top = 0; top < h; top += step) {
    const Index rows = std::min(step, h - top);
    double *out = buffer.data();
    forColumnChunks(w, 0, 1, [&] {
      return [&](Index first, Index last) {
        for (Index c = first; c < last; ++c) {
          const double *in = grid.col(c).data() + top;
          for (Index i = 0; i < rows; ++i) out[size_t(i * w + c)] = in[i];
        }
      };
    });
    visit(buffer.data(), top, rows);
  }
}

Eigen::MatrixXd windowSums(const Eigen::MatrixXd &values, int n) {
  const int r = radiusOf(n);
  const Index h = values.rows(), w = values.cols();
  Eigen::MatrixXd sums(h, w);
  forColumnChunks(w, 0, 1, [&] {
    return [&, across = std::vector<double>(size_t(h))](Index first, Index last) mutable {
      for (Index c = first; c < last; ++c)
        windowSumColumn(
            c, r, h, w,
            [&](Index j, double *acc) {
              const double *v = values.col(j).data();
              for (Index y = 0; y < h; ++y) acc[y] += v[y];
            },
            across.data(), sums.col(c).data());
    };
  });
  return sums;
}

Eigen::MatrixXd windowMaxima(const Eigen::MatrixXd &values, int n) {
  const Index h = values.rows(), w = values.cols();
  Eigen::MatrixXd maxima(h, w);
  if (h == 0 || w == 0) return maxima;
  forColumnChunks(w, 0, n, [&] {
    return [&, down = ColumnMaxima(), across = SlidingMaxima()](Index first, Index last) mutable {
      across(
          h, w, n, first, last, [&](Index j, double *out) { down(values.col(j).data(), h, n, out); },
          [&](Index c, const double *m) { std::copy(m, m + h, maxima.col(c).data()); });
    };
  });
  return maxima;
}

void neighborhoodEffect(const Eigen::MatrixXd &state, int n, Eigen::MatrixXd &effect,
                        int threads) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  effect.resize(h, w);
  if (h == 0 || w == 0) return;
  const double divisor = double(n * n - 1);
  // Sliding counts: the urban cells of each window row, kept up to date as
  // the window moves right, then running sums down the column. Exact integers.
  forColumnChunks(w, threads, 1, [&] {
    return [&, across = std::vector<int>(size_t(h)),
            prefix = std::vector<int>(size_t(h) + 1)](Index first, Index last) mutable {
      auto addColumn = [&](Index j, int sign) {
        const double *s = state.col(j).data();
        for (Index y = 0; y < h; ++y) across[size_t(y)] += sign * int(s[y] >= 1.0);
      };
      std::fill(across.begin(), across.end(), 0);
      for (Index j = std::max<Index>(0, first - r); j < std::min<Index>(w, first + r); ++j)
        addColumn(j, 1);
      for (Index c = first; c < last; ++c) {
        if (c + r < w) addColumn(c + r, 1);
        if (c > first && c - r - 1 >= 0) addColumn(c - r - 1, -1);
        prefix[0] = 0;
        for (Index y = 0; y < h; ++y) prefix[size_t(y) + 1] = prefix[size_t(y)] + across[size_t(y)];
        const double *s = state.col(c).data();
        double *out = effect.col(c).data();
        for (Index y = 0; y < h; ++y) {
          const auto [top, bottom] = span(y, r, h);
          const int count = prefix[size_t(bottom)] - prefix[size_t(top)] - int(s[y] >= 1.0);
          out[y] = double(count) / divisor;
        }
      }
    };
  });
}

Eigen::MatrixXd neighborhoodEffect(const Eigen::MatrixXd &state, int n) {
  Eigen::MatrixXd effect;
  neighborhoodEffect(state, n, effect);
  return effect;
}

void changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                       const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect, double pi,
                       double windowSize, double fallbackMax, int n, Eigen::MatrixXd &change,
                       int threads) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  change.resize(h, w);
  if (h == 0 || w == 0) return;
  const size_t hs = static_cast<size_t>(h);
  forColumnChunks(w, threads, n, [&] {
    return [&, urban = std::vector<double>(hs), across = std::vector<double>(hs),
            t = std::vector<double>(hs), down = ColumnMaxima(), maxima = SlidingMaxima(),
            counted = std::vector<double>(size_t(n) * hs),
            held = std::vector<Index>(size_t(n), -1)](Index first, Index last) mutable {
      // M: largest density of the urban cells above 0; 0 is the floor, so
      // cells outside the grid and cells that do not count hold 0.
      auto urbanDensities = [&](Index j, double *out) {
        const double *s = state.col(j).data(), *d = initial.col(j).data();
        for (Index y = 0; y < h; ++y) urban[size_t(y)] = s[y] >= 1.0 && d[y] > 0.0 ? d[y] : 0.0;
        down(urban.data(), h, n, out);
      };
      // T: initial density of the cells above 0, others add nothing (+0
      // leaves every partial sum as it is, since no sum started at +0
      // becomes -0). Each column's counted densities are formed once and
      // held while the window passes over it (slot j mod n).
      auto addDensities = [&](Index j, double *acc) {
        double *v = counted.data() + size_t(j % n) * hs;
        if (held[size_t(j % n)] != j) {
          const double *s = state.col(j).data(), *d = initial.col(j).data();
          for (Index y = 0; y < h; ++y) v[y] = s[y] > 0.0 ? d[y] : 0.0;
          held[size_t(j % n)] = j;
        }
        for (Index y = 0; y < h; ++y) acc[y] += v[y];
      };
      maxima(h, w, n, first, last, urbanDensities, [&](Index c, const double *m) {
        windowSumColumn(c, r, h, w, addDensities, across.data(), t.data());
        const double *g = growth.col(c).data(), *e = effect.col(c).data();
        double *out = change.col(c).data();
        for (Index y = 0; y < h; ++y) {
          const double maxDensity = m[y] == 0 ? fallbackMax : m[y];
          out[y] =
              ((g[y] * e[y]) * t[size_t(y)]) / (((maxDensity * pi) * windowSize) * windowSize);
        }
      });
    };
  });
}

Eigen::MatrixXd changeProbability(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                                  const Eigen::MatrixXd &growth, const Eigen::MatrixXd &effect,
                                  double pi, double windowSize, double fallbackMax, int n) {
  Eigen::MatrixXd change;
  changeProbability(state, initial, growth, effect, pi, windowSize, fallbackMax, n, change);
  return change;
}

void randomFactor(Index rows, Index cols, RandomSource &random, Eigen::MatrixXd &factor,
                  int threads) {
  factor.resize(rows, cols);
  random.seed(unsigned(random.now()));
  if (rows <= 0 || cols <= 0) return;
  std::vector<double> table(1000);
  for (int q = 0; q < 1000; ++q) table[size_t(q)] = factorOf(q);
  // Drawn in order, rows from the top, a block of rows at a time; the block
  // is then put in place column by column on every core.
  const Index step = rowsPerBlock(cols);
  std::vector<int> draws(size_t(std::min(step, rows)) * size_t(cols));
  for (Index top = 0; top < rows; top += step) {
    const Index count = std::min(step, rows - top);
    random.drawMany(draws.data(), size_t(count) * size_t(cols));
    forColumnChunks(cols, threads, 1, [&] {
      return [&](Index first, Index last) {
        for (Index c = first; c < last; ++c) {
          double *out = factor.col(c).data() + top;
          for (Index i = 0; i < count; ++i) {
            const int q = draws[size_t(i * cols + c)] % 1000;
            out[i] = q >= 0 ? table[size_t(q)] : factorOf(q);
          }
        }
      };
    });
  }
}

Eigen::MatrixXd randomFactor(Index rows, Index cols, RandomSource &random) {
  Eigen::MatrixXd factor;
  randomFactor(rows, cols, random, factor);
  return factor;
}

void urbanDevelopment(Eigen::MatrixXd &state, const Eigen::MatrixXd &change,
                      const Eigen::MatrixXd &constraint, int n, int threads) {
  const int r = radiusOf(n);
  const Index h = state.rows(), w = state.cols();
  // U reads the change probability only, so each column of the state is
  // updated as soon as its sums are known.
  forColumnChunks(w, threads, 1, [&] {
    return [&, across = std::vector<double>(size_t(h)),
            u = std::vector<double>(size_t(h))](Index first, Index last) mutable {
      for (Index c = first; c < last; ++c) {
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
    };
  });
}

void urbanDensity(const Eigen::MatrixXd &state, const Eigen::MatrixXd &initial,
                  const Eigen::MatrixXd &random, const ChangeFunction &change,
                  Eigen::MatrixXd &density, int threads) {
  const Index h = state.rows(), w = state.cols();
  density.resize(h, w);
  // Each cell stands alone, so the grid is walked in storage order.
  forColumnChunks(w, threads, 1, [&] {
    return [&](Index first, Index last) {
      for (Index c = first; c < last; ++c) {
        const double *s = state.col(c).data(), *d = initial.col(c).data(),
                     *f = random.col(c).data();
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
    };
  });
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
