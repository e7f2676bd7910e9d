#include "density_ca/zonegrowthmodel.h"

#include <QString>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <csetjmp>
#include <future>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <optimization.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"
#include "common/uninitializedbuffer.h"

namespace orvo::density {

double logistic(const QVector<double> &coefficients, double density) {
  const double a = coefficients[0], b = coefficients[1], c = coefficients[2];
  const double q = a / b - 1.0;
  return a / (1.0 + q * std::exp(-c * density));
}

}  // namespace orvo::density

namespace {

using Transform = std::array<double, 6>;

double mapX(const Transform &gt, qint64 row, qint64 col) {
  return gt[0] + double(col) * gt[1] + double(row) * gt[2];
}
double mapY(const Transform &gt, qint64 row, qint64 col) {
  return gt[3] + double(col) * gt[4] + double(row) * gt[5];
}

// The indices i in [0, n) where lo <= v(i) <= hi, for v monotone in i: an
// interval [first, last), found by bisection with the same comparisons as a
// full scan.
template <typename V>
std::pair<qint64, qint64> monotoneRange(qint64 n, double lo, double hi, V v) {
  if (n <= 0) return {0, 0};
  const bool increasing = v(n - 1) >= v(0);
  auto firstWhere = [&](auto pred) {  // pred false...true over [0, n)
    qint64 a = 0, b = n;
    while (a < b) {
      const qint64 m = a + (b - a) / 2;
      if (pred(m))
        b = m;
      else
        a = m + 1;
    }
    return a;
  };
  qint64 first, last;
  if (increasing) {
    first = firstWhere([&](qint64 i) { return v(i) >= lo; });
    last = firstWhere([&](qint64 i) { return !(v(i) <= hi); });
  } else {
    first = firstWhere([&](qint64 i) { return v(i) <= hi; });
    last = firstWhere([&](qint64 i) { return !(v(i) >= lo); });
  }
  if (last < first) last = first;
  return {first, last};
}

// Appends the values of the cells whose upper-left corner lies in the box,
// rows from the top, columns from the left.
void scanBox(const std::vector<float> &band, int width, int height, const Transform &gt,
             const ZoneSample &box, QVector<double> &out) {
  const bool axisAligned = gt[2] == 0.0 && gt[4] == 0.0 && std::isfinite(gt[1]) &&
                           std::isfinite(gt[5]) && std::isfinite(gt[0]) && std::isfinite(gt[3]);
  if (!axisAligned) {
    for (qint64 r = 0; r < height; ++r)
      for (qint64 c = 0; c < width; ++c) {
        const double x = mapX(gt, r, c), y = mapY(gt, r, c);
        if (CZoneGrowthModel::inRange(box.minX, box.maxX, x) &&
            CZoneGrowthModel::inRange(box.minY, box.maxY, y))
          out.append(double(band[size_t(r) * size_t(width) + size_t(c)]));
      }
    return;
  }
  // x depends on the column only and y on the row only: the box is a block.
  const auto cols = monotoneRange(width, box.minX, box.maxX,
                                  [&](qint64 c) { return mapX(gt, 0, c); });
  const auto rows = monotoneRange(height, box.minY, box.maxY,
                                  [&](qint64 r) { return mapY(gt, r, 0); });
  const int base = out.size();
  out.resize(base + int((rows.second - rows.first) * (cols.second - cols.first)));
  double *to = out.data() + base;
  for (qint64 r = rows.first; r < rows.second; ++r) {
    const float *line = band.data() + size_t(r) * size_t(width);
    for (qint64 c = cols.first; c < cols.second; ++c) *to++ = double(line[c]);
  }
}

}  // namespace

CZoneGrowthModel::CZoneGrowthModel(const QByteArray &zone, const QByteArray &t1,
                                   const QByteArray &t2)
    : zonePath(zone), t1Path(t1), t2Path(t2) {}

bool CZoneGrowthModel::fit(const std::function<bool()> &stop) {
  // Both rasters at once (each read is a dataset of its own).
  auto second = std::async(std::launch::async, [this] { return readZoneSamples(zonePath, t2Path); });
  QVector<ZoneSample> s1 = readZoneSamples(zonePath, t1Path);
  QVector<ZoneSample> s2 = second.get();
  if (stop && stop()) return false;
  // Handed over, so that fitZones can drop each zone's values once used.
  return fitZones(std::move(s1), std::move(s2), stop);
}

bool CZoneGrowthModel::inRange(double min, double max, double value) {
  return min <= value && value <= max;
}

void CZoneGrowthModel::logisticFunction(const alglib::real_1d_array &c,
                                        const alglib::real_1d_array &x, double &f, void *) {
  const double a = c[0], b = c[1], k = c[2];
  const double q = a / b - 1.0;
  f = a / (1.0 + q * std::exp(-k * x[0]));
}

QVector<ZoneSample> CZoneGrowthModel::readZoneSamples(const QByteArray &zone,
                                                      const QByteArray &raster) {
  QVector<ZoneSample> samples;
  orvo::GdalDatasetPtr vector = orvo::openVector(QString::fromLocal8Bit(zone));
  if (!vector || vector->GetLayerCount() < 1) return samples;
  OGRLayer *layer = vector->GetLayer(0);
  orvo::GdalDatasetPtr ds = orvo::openRaster(QString::fromLocal8Bit(raster));
  if (!ds) return samples;
  const int width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  const int bands = ds->GetRasterCount();
  Transform gt{};
  ds->GetGeoTransform(gt.data());
  // Each band is read once and shared by every zone.
  std::vector<std::vector<float>> values(size_t(std::max(bands, 0)));
  for (int b = 0; b < bands; ++b)
    if (!orvo::readBand(ds->GetRasterBand(b + 1), values[size_t(b)])) return {};
  layer->ResetReading();
  while (OGRFeature *raw = layer->GetNextFeature()) {
    std::unique_ptr<OGRFeature> feature(raw);
    const OGRGeometry *geometry = feature->GetGeometryRef();
    if (!geometry) break;
    ZoneSample sample;
    const int idField = feature->GetFieldIndex("FID");
    if (idField >= 0) sample.zoneId = QByteArray(feature->GetFieldAsString(idField));
    OGREnvelope env;
    geometry->getEnvelope(&env);
    sample.maxX = env.MaxX;
    sample.maxY = env.MaxY;
    sample.minX = env.MinX;
    sample.minY = env.MinY;
    for (int b = 0; b < bands; ++b) scanBox(values[size_t(b)], width, height, gt, sample, sample.values);
    samples.append(sample);
  }
  return samples;
}

namespace {

// The points of one zone (x the density at t1, y the change less the shift)
// and the coefficients fitted to them.
struct ZonePoints {
  std::vector<double> x, y;
  double shift = 0;
  orvo::density::LogisticFit fit;
};

// ALGLIB's Levenberg-Marquardt (minlm) for a vector of residuals with a
// numerical Jacobian, for n = 3 coefficients without bounds, unit scales and
// no iteration limit, written out so that its passes over the points run on
// several threads. Every value the library computes is computed here by the
// same operations in the same order: the residuals, the central-difference
// Jacobian and its secant updates point by point, and the sums over points
// in the library's order (J'J in its blocks of at most 32 points, the blocks
// on several threads and added up in order; J'f and f'f point by point on
// one thread); the small quadratic subproblem of every step is handed to
// the library's own QP solver with the settings minlm gives it. The path,
// and so every coefficient, is the library's bit for bit, whatever the
// number of threads.
class LogisticLevenbergMarquardt {
 public:
  // threads() gives the threads of each pass over the points.
  LogisticLevenbergMarquardt(const std::vector<double> &x, const std::vector<double> &y,
                             std::function<int()> threads)
      : x(x.data()), y(y.data()), m(qint64(x.size())), threads(std::move(threads)) {}

  orvo::density::LogisticFit run(const std::function<bool()> &stop);

 private:
  static constexpr int n = 3;
  static constexpr double diffStep = 1e-4;  // minlmcreatev's step
  static constexpr double epsX = 1e-6;      // minlmsetcond's step bound
  static constexpr int maxModelAge = 2 * n;  // secant updates between Jacobians
  static constexpr double lambdaUp = 2.0, lambdaDown = 0.33, suspiciousNu = 16;
  static constexpr double maxReal = 1e300, minReal = 1e-300;
  static constexpr qint64 block = 1 << 14;  // points per chunk of a pass (a multiple of 4)

  using Point = std::array<double, 3>;

  const double *x, *y;
  const qint64 m;
  const std::function<int()> threads;
  // Per point, left uninitialised until the first pass writes them (on the
  // threads that later use them): the residuals at the base point, their
  // change to the last trial point, and the Jacobian's columns.
  orvo::UninitializedVector<double> fiBase, deltaF, jac[n];
  std::vector<qint64> leafStarts;              // J'J blocks, then m
  orvo::UninitializedVector<double> leafSums;  // 6 per block: 00, 01, 02, 11, 12, 22
  orvo::UninitializedVector<double> groupSums;  // f'f of every 4 points of a trial
  // The point of the last evaluation of the residuals: what the library
  // reports as the result (it can be a trial step that was not taken).
  Point lastEvaluated{};

  // The pass body over the points [first, last), run on the zone's threads
  // in blocks.
  template <typename Body>
  void forPoints(Body body) {
    const qint64 blocks = (m + block - 1) / block;
    orvo::forEachLineChunk(
        blocks, std::max(1, threads()),
        [&] {
          return [&](qint64 b0, qint64 b1) { body(b0 * block, std::min(m, b1 * block)); };
        },
        1);
  }
  static double residual(double a, double q, double e, double y) { return a / (1.0 + q * e) - y; }
  void refreshJacobian(const Point &base);
  void secantUpdate(const Point &deltaX);
  void quadraticModel(double qm[n][n], double g[n], double &f);
  double trial(const Point &c);
  static bool increaseLambda(double &lambda, double &nu);
  static void decreaseLambda(double &lambda, double &nu);
};

// Blocks of the library's J'J (rmatrixgemm over k = m points, split in
// halves of whole tiles of 64, or 32 from 64 points down, until at most 32).
void gemmLeaves(qint64 first, qint64 k, std::vector<qint64> &starts) {
  if (k <= 32) {
    starts.push_back(first);
    return;
  }
  const qint64 tile = k > 64 ? 64 : 32;
  const qint64 tiles = (k + tile - 1) / tile;
  const qint64 s1 = (tiles + 1) / 2 * tile;
  gemmLeaves(first, s1, starts);
  gemmLeaves(first + s1, k - s1, starts);
}

// The Jacobian by central differences around base, column k from the
// residuals at base -/+ 1e-4 e_k, and the residuals at base (evaluated last,
// as the library does). e^(-c x) is the same for the columns of a and b.
void LogisticLevenbergMarquardt::refreshJacobian(const Point &base) {
  Point lo, hi, inv;
  for (int k = 0; k < n; ++k) {
    lo[k] = base[k] - 1.0 * diffStep;
    hi[k] = base[k] + 1.0 * diffStep;
    const double v = hi[k] - lo[k];
    inv[k] = v != 0 ? 1 / v : 0.0;
  }
  const double a = base[0], b = base[1], c = base[2];
  const double q = a / b - 1.0;
  const double qaLo = lo[0] / b - 1.0, qaHi = hi[0] / b - 1.0;
  const double qbLo = a / lo[1] - 1.0, qbHi = a / hi[1] - 1.0;
  double *j0 = jac[0].data(), *j1 = jac[1].data(), *j2 = jac[2].data(), *f = fiBase.data();
  forPoints([&](qint64 first, qint64 last) {
    // Local copies, which the vector loop can keep in registers.
    const double inv0 = inv[0], inv1 = inv[1], inv2 = inv[2];
    const double lo0 = lo[0], hi0 = hi[0], lo2 = lo[2], hi2 = hi[2];
    const double ka = a, kc = c, kq = q, kaLo = qaLo, kaHi = qaHi, kbLo = qbLo, kbHi = qbHi;
    // The exponentials of a run of points first, then the rest of the
    // residuals over the run as vector operations.
    constexpr int run = 256;
    double e[run], eLo[run], eHi[run];
    for (qint64 p0 = first; p0 < last; p0 += run) {
      const int len = int(std::min<qint64>(run, last - p0));
      const double *__restrict xs = x + p0;
      const double *__restrict ys = y + p0;
      for (int i = 0; i < len; ++i) {
        e[i] = std::exp(-kc * xs[i]);
        eLo[i] = std::exp(-lo2 * xs[i]);
        eHi[i] = std::exp(-hi2 * xs[i]);
      }
      double *__restrict o0 = j0 + p0;
      double *__restrict o1 = j1 + p0;
      double *__restrict o2 = j2 + p0;
      double *__restrict of = f + p0;
      for (int i = 0; i < len; ++i) {
        o0[i] = inv0 * residual(hi0, kaHi, e[i], ys[i]) + (-inv0) * residual(lo0, kaLo, e[i], ys[i]);
        o1[i] = inv1 * residual(ka, kbHi, e[i], ys[i]) + (-inv1) * residual(ka, kbLo, e[i], ys[i]);
        o2[i] = inv2 * residual(ka, kq, eHi[i], ys[i]) + (-inv2) * residual(ka, kq, eLo[i], ys[i]);
        of[i] = residual(ka, kq, e[i], ys[i]);
      }
    }
    // A column whose two points coincide is 0.
    for (int k = 0; k < n; ++k)
      if (!(inv[k] != 0)) std::fill(jac[k].data() + first, jac[k].data() + last, 0.0);
  });
  lastEvaluated = base;
}

// J += ((f_new - f_old - J dx) / dx'dx) dx' row by row, f = f_old + df.
void LogisticLevenbergMarquardt::secantUpdate(const Point &dx) {
  double t = 0;
  for (int k = 0; k < n; ++k) t += dx[k] * dx[k];
  if (!(t != 0)) throw std::runtime_error("zero secant step");
  double *j0 = jac[0].data(), *j1 = jac[1].data(), *j2 = jac[2].data(), *f = fiBase.data();
  const double *df = deltaF.data();
  forPoints([&](qint64 first, qint64 last) {
    const double d0 = dx[0], d1 = dx[1], d2 = dx[2], tt = t;
    double *__restrict c0 = j0 + first;
    double *__restrict c1 = j1 + first;
    double *__restrict c2 = j2 + first;
    double *__restrict fs = f + first;
    const double *__restrict ds = df + first;
    for (qint64 i = 0; i < last - first; ++i) {
      double v = 0;
      v += c0[i] * d0;
      v += c1[i] * d1;
      v += c2[i] * d2;
      v = (ds[i] - v) / tt;
      c0[i] += v * d0;
      c1[i] += v * d1;
      c2[i] += v * d2;
      fs[i] += ds[i];
    }
  });
}

// qm = 2 J'J, g = 2 J'f, f = f'f, in the library's order of summation. The
// point-order sums run on a thread of their own beside the blocks of J'J.
void LogisticLevenbergMarquardt::quadraticModel(double qm[n][n], double g[n], double &f) {
  const double *j0 = jac[0].data(), *j1 = jac[1].data(), *j2 = jac[2].data(), *fi = fiBase.data();
  auto inPointOrder = std::async(std::launch::async, [&] {
    double g0 = 0, g1 = 0, g2 = 0, ff = 0;
    const qint64 whole = m - m % 4;
    for (qint64 p = 0; p < whole; p += 4) {
      g0 += fi[p] * j0[p];
      g1 += fi[p] * j1[p];
      g2 += fi[p] * j2[p];
      g0 += fi[p + 1] * j0[p + 1];
      g1 += fi[p + 1] * j1[p + 1];
      g2 += fi[p + 1] * j2[p + 1];
      g0 += fi[p + 2] * j0[p + 2];
      g1 += fi[p + 2] * j1[p + 2];
      g2 += fi[p + 2] * j2[p + 2];
      g0 += fi[p + 3] * j0[p + 3];
      g1 += fi[p + 3] * j1[p + 3];
      g2 += fi[p + 3] * j2[p + 3];
      // The library adds the squares of four points, then the total.
      ff += fi[p] * fi[p] + fi[p + 1] * fi[p + 1] + fi[p + 2] * fi[p + 2] + fi[p + 3] * fi[p + 3];
    }
    for (qint64 p = whole; p < m; ++p) {
      g0 += fi[p] * j0[p];
      g1 += fi[p] * j1[p];
      g2 += fi[p] * j2[p];
      ff += fi[p] * fi[p];
    }
    g[0] = g0 * 2, g[1] = g1 * 2, g[2] = g2 * 2;
    f = ff;
  });
  const qint64 leaves = qint64(leafStarts.size()) - 1;
  double *sums = leafSums.data();
  const qint64 leavesPerChunk = 1 << 10;
  orvo::forEachLineChunk(
      (leaves + leavesPerChunk - 1) / leavesPerChunk, std::max(1, threads()),
      [&] {
        return [&](qint64 c0, qint64 c1) {
          for (qint64 l = c0 * leavesPerChunk; l < std::min(leaves, c1 * leavesPerChunk); ++l) {
            double s00 = 0, s01 = 0, s02 = 0, s11 = 0, s12 = 0, s22 = 0;
            for (qint64 p = leafStarts[size_t(l)]; p < leafStarts[size_t(l) + 1]; ++p) {
              s00 += j0[p] * j0[p];
              s01 += j0[p] * j1[p];
              s02 += j0[p] * j2[p];
              s11 += j1[p] * j1[p];
              s12 += j1[p] * j2[p];
              s22 += j2[p] * j2[p];
            }
            double *out = sums + 6 * l;
            out[0] = s00, out[1] = s01, out[2] = s02, out[3] = s11, out[4] = s12, out[5] = s22;
          }
        };
      },
      1);
  // The first block sets C = 2 v, each later one C = 1 C + 2 v.
  double c[6];
  for (int k = 0; k < 6; ++k) c[k] = 2.0 * sums[k];
  for (qint64 l = 1; l < leaves; ++l)
    for (int k = 0; k < 6; ++k) c[k] = 1.0 * c[k] + 2.0 * sums[6 * l + k];
  qm[0][0] = c[0], qm[0][1] = c[1], qm[0][2] = c[2];
  qm[1][0] = c[1], qm[1][1] = c[3], qm[1][2] = c[4];
  qm[2][0] = c[2], qm[2][1] = c[4], qm[2][2] = c[5];
  inPointOrder.get();
}

// f'f at the trial point c, with df = f(c) - f(base).
double LogisticLevenbergMarquardt::trial(const Point &c) {
  const double a = c[0], b = c[1], k = c[2];
  const double q = a / b - 1.0;
  const double *fb = fiBase.data();
  double *df = deltaF.data(), *groups = groupSums.data();
  const qint64 whole = m - m % 4;
  forPoints([&](qint64 first, qint64 last) {
    const double ka = a, kk = k, kq = q;
    // The exponentials of a run of points first, then the residuals as
    // vector operations. Runs start at a multiple of 4: the library sums the
    // squares of every four points, then adds them to the total.
    constexpr int run = 256;
    double e[run], fs[run];
    for (qint64 p0 = first; p0 < last; p0 += run) {
      const int len = int(std::min<qint64>(run, last - p0));
      const double *__restrict xs = x + p0;
      const double *__restrict ys = y + p0;
      const double *__restrict bs = fb + p0;
      double *__restrict ds = df + p0;
      for (int i = 0; i < len; ++i) e[i] = std::exp(-kk * xs[i]);
      for (int i = 0; i < len; ++i) {
        fs[i] = residual(ka, kq, e[i], ys[i]);
        ds[i] = fs[i] - bs[i];
      }
      for (int i = 0; i + 4 <= len && p0 + i + 4 <= whole; i += 4)
        groups[(p0 + i) / 4] = fs[i] * fs[i] + fs[i + 1] * fs[i + 1] + fs[i + 2] * fs[i + 2] +
                               fs[i + 3] * fs[i + 3];
    }
  });
  lastEvaluated = c;
  double sum = 0;
  for (qint64 p = 0; p < whole / 4; ++p) sum += groups[p];
  for (qint64 p = whole; p < m; ++p) {
    const double f = residual(a, q, std::exp(-k * x[p]), y[p]);
    sum += f * f;
  }
  return sum;
}

bool LogisticLevenbergMarquardt::increaseLambda(double &lambda, double &nu) {
  const double lnLambda = std::log(lambda), lnUp = std::log(lambdaUp), lnNu = std::log(nu);
  const double lnMax = std::log(maxReal);
  if (lnLambda + lnUp + lnNu > 0.25 * lnMax) return false;
  if (lnNu + std::log(2.0) > lnMax) return false;
  lambda = lambda * lambdaUp * nu;
  nu = nu * 2;
  return true;
}

void LogisticLevenbergMarquardt::decreaseLambda(double &lambda, double &nu) {
  nu = 1;
  if (std::log(lambda) + std::log(lambdaDown) < std::log(minReal))
    lambda = minReal;
  else
    lambda = lambda * lambdaDown;
}

// The library's QP subproblem solver, set up as minlm's step finder sets it.
class QuadraticStep {
 public:
  QuadraticStep() {
    alglib::minqpcreate(3, state);
    // Tolerance 0.01 times the step bound 1e-6, as minlm gives it.
    alglib::minqpsetalgoquickqp(state, 0.0, 0.0, coalesce(0.01 * 1e-6, 1.0e-12), 10, true);
    alglib::real_1d_array lower, upper, scale;
    lower.setlength(3);
    upper.setlength(3);
    scale.setlength(3);
    for (int i = 0; i < 3; ++i) {
      lower[i] = -std::numeric_limits<double>::infinity();
      upper[i] = std::numeric_limits<double>::infinity();
      scale[i] = 1.0;
    }
    alglib::minqpsetbc(state, lower, upper);
    alglib::real_2d_array constraints;
    alglib::integer_1d_array kinds;
    internal([&](alglib_impl::ae_state *s) {
      alglib_impl::minqpsetlc(state.c_ptr(), constraints.c_ptr(), kinds.c_ptr(), 0, s);
    });
    alglib::minqpsetscale(state, scale);
    origin.setlength(3);
    linear.setlength(3);
    diagonal.setlength(3);
    quadratic.setlength(3, 3);
  }
  // A new model: the base point (start and origin), 2 J'f and 2 J'J.
  void setModel(const std::array<double, 3> &base, const double g[3], const double qm[3][3]) {
    for (int i = 0; i < 3; ++i) {
      origin[i] = base[i];
      linear[i] = g[i];
      for (int j = 0; j < 3; ++j) quadratic[i][j] = qm[i][j];
    }
    internal([&](alglib_impl::ae_state *s) {
      alglib_impl::minqpsetstartingpointfast(state.c_ptr(), origin.c_ptr(), s);
      alglib_impl::minqpsetoriginfast(state.c_ptr(), origin.c_ptr(), s);
      alglib_impl::minqpsetlineartermfast(state.c_ptr(), linear.c_ptr(), s);
      alglib_impl::minqpsetquadratictermfast(state.c_ptr(), quadratic.c_ptr(), true, 0.0, s);
    });
  }
  // Solves with the diagonal replaced; the solver's termination type.
  int solve(const double diag[3], std::array<double, 3> &result) {
    for (int i = 0; i < 3; ++i) diagonal[i] = diag[i];
    internal([&](alglib_impl::ae_state *s) {
      alglib_impl::minqprewritediagonal(state.c_ptr(), diagonal.c_ptr(), s);
    });
    alglib::minqpoptimize(state);
    alglib::minqpreport report;
    alglib::minqpresultsbuf(state, solution, report);
    for (int i = 0; i < 3; ++i) result[i] = solution[i];
    return int(report.terminationtype);
  }

 private:
  alglib::minqpstate state;
  alglib::real_1d_array origin, linear, diagonal, solution;
  alglib::real_2d_array quadratic;

  static double coalesce(double a, double b) { return a == 0.0 ? b : a; }
  // Calls into the library's internal interface, its errors thrown as the
  // public interface throws them.
  template <typename Call>
  static void internal(Call call) {
    alglib_impl::ae_state s;
    alglib_impl::ae_state_init(&s);
    jmp_buf jump;
    if (setjmp(jump)) {
      const std::string message = s.error_msg ? s.error_msg : "ALGLIB error";
      alglib_impl::ae_state_clear(&s);
      throw alglib::ap_error(message.c_str());
    }
    alglib_impl::ae_state_set_break_jump(&s, &jump);
    call(&s);
    alglib_impl::ae_state_clear(&s);
  }
};

orvo::density::LogisticFit LogisticLevenbergMarquardt::run(const std::function<bool()> &stop) {
  orvo::density::LogisticFit out;
  fiBase.resize(size_t(m));
  deltaF.resize(size_t(m));
  for (auto &column : jac) column.resize(size_t(m));
  leafStarts.clear();
  gemmLeaves(0, m, leafStarts);
  leafStarts.push_back(m);
  leafSums.resize(6 * (leafStarts.size() - 1));
  groupSums.resize(size_t(m / 4) + 1);
  QuadraticStep qp;

  Point xBase{0.3, 0.3, 0.3}, xNew{}, deltaX{};
  double nu = 1, lambda = -maxReal;
  int modelAge = maxModelAge + 1;
  bool deltaReady = false;  // deltaX and deltaF of the last accepted step
  bool moved = false;       // a step was accepted: the base left the start
  auto finish = [&] {
    out.a = lastEvaluated[0];
    out.b = lastEvaluated[1];
    out.c = lastEvaluated[2];
    out.fitted =
        moved && std::isfinite(out.a) && std::isfinite(out.b) && std::isfinite(out.c);
    return out;
  };
  auto stopped = [&] {
    if (!stop || !stop()) return false;
    out.stopped = true;
    return true;
  };
  for (;;) {
    if (stopped()) return out;
    // The model at xBase: a fresh Jacobian, or the last one updated by the
    // last step.
    if (modelAge > maxModelAge || !deltaReady) {
      refreshJacobian(xBase);
      modelAge = 0;
    } else {
      secantUpdate(deltaX);
      ++modelAge;
    }
    double qm[n][n], g[n], fBase;
    quadraticModel(qm, g, fBase);
    deltaReady = false;
    double check = fBase;
    for (int i = 0; i < n; ++i) check = 0.1 * check + g[i];
    if (!std::isfinite(check)) return finish();
    if (lambda < 0) {
      lambda = 0;
      for (int i = 0; i < n; ++i) {
        const double v = std::fabs(qm[i][i]) * (1.0 * 1.0);
        lambda = lambda > v ? lambda : v;
      }
      lambda = 0.001 * lambda;
      if (lambda == 0) lambda = 1;
    }
    // The step: raise lambda until the damped model gives a decrease.
    qp.setModel(xBase, g, qm);
    int flag = -99;
    double fNew = 0;
    for (;;) {
      deltaReady = false;
      if (modelAge > 0 && nu >= suspiciousNu) {
        flag = -2;
        break;
      }
      double diag[n];
      for (int i = 0; i < n; ++i) diag[i] = qm[i][i] + lambda / (1.0 * 1.0);
      const int qpResult = qp.solve(diag, xNew);
      if (qpResult == -3) {
        flag = -3;
        break;
      }
      bool usable = true;
      if (qpResult == -4 || qpResult == -5) {
        usable = false;
      } else {
        if (!(qpResult > 0)) throw alglib::ap_error("MinLM: unexpected completion code from QP solver");
        double v = 0.0;
        for (int i = 0; i < n; ++i) {
          const double d = (xNew[i] - xBase[i]) / 1.0;
          v = v + d * d;
        }
        usable = std::isfinite(v);
      }
      if (!usable) {
        if (!increaseLambda(lambda, nu)) {
          flag = -1;
          break;
        }
        continue;
      }
      double v = 0.0;
      for (int i = 0; i < n; ++i) {
        deltaX[i] = xNew[i] - xBase[i];
        const double d = deltaX[i] / 1.0;
        v = v + d * d;
      }
      v = std::sqrt(v);
      if (v <= epsX) {
        flag = modelAge == 0 ? 2 : -2;
        break;
      }
      if (stopped()) return out;
      fNew = trial(xNew);
      deltaReady = true;
      if (!std::isfinite(fNew)) {
        flag = -8;
        break;
      }
      if (fNew >= fBase) {
        if (!increaseLambda(lambda, nu)) {
          flag = -1;
          break;
        }
        continue;
      }
      flag = 0;
      break;
    }
    nu = 1;
    if (flag == -2) {
      modelAge = maxModelAge + 1;
      continue;
    }
    if (flag != 0) return finish();  // -3, -1, -8 or a short step
    // Predicted against actual decrease.
    double t = 0;
    for (int i = 0; i < n; ++i) {
      double v = 0;
      for (int j = 0; j < n; ++j) v += qm[i][j] * deltaX[j];
      t = t + deltaX[i] * g[i] + 0.5 * deltaX[i] * v;
    }
    const double predicted = -t, actual = -(fNew - fBase);
    if (predicted <= 0) return finish();
    const double ratio = actual / predicted;
    if (ratio < 0.1 && !increaseLambda(lambda, nu)) return finish();
    if (ratio > 0.5) decreaseLambda(lambda, nu);
    xBase = xNew;
    moved = true;
    ++modelAge;
  }
}

}  // namespace

namespace orvo::density {

LogisticFit fitLogistic(const std::vector<double> &x, const std::vector<double> &y, int threads,
                        const std::function<bool()> &stop) {
  if (x.empty() || x.size() != y.size()) return {};
  return LogisticLevenbergMarquardt(x, y, [threads] { return threads; }).run(stop);
}

}  // namespace orvo::density

namespace {

// The points of the cells that hold a density at both dates (x the density
// at t1, y the change less the shift); the values are dropped.
void takePoints(QVector<double> &u, QVector<double> &v, ZonePoints &zone) {
  const QVector<double> &cu = u, &cv = v;
  const int n = std::min(cu.size(), cv.size());
  qint64 m = 0;
  for (int k = 0; k < n; ++k) m += cu[k] > 0 && cv[k] > 0;
  zone.x.reserve(size_t(m));
  zone.y.reserve(size_t(m));
  for (int k = 0; k < n; ++k)
    if (cu[k] > 0 && cv[k] > 0) {
      zone.x.push_back(cu[k]);
      zone.y.push_back(cv[k] - cu[k]);
      zone.shift = zone.y.size() == 1 ? zone.y.back() : std::min(zone.shift, zone.y.back());
    }
  u = {};
  v = {};
  if (!(zone.shift < 0)) zone.shift = 0;
  for (double &y : zone.y) y -= zone.shift;
}

}  // namespace

bool CZoneGrowthModel::fitZones(QVector<ZoneSample> a, QVector<ZoneSample> b,
                                const std::function<bool()> &stop) {
  nZonesWithoutCurve = 0;
  if (a.size() != b.size()) {
    nZonesWithoutCurve = std::max(a.size(), b.size());
    return true;
  }
  // Zones side by side, each taking the points of the cells that hold a
  // density at both dates and dropping its values, then fitting; the zones
  // being fitted share the cores in the passes over their points.
  std::vector<ZonePoints> zones(size_t(a.size()));
  ZoneSample *first = a.data(), *second = b.data();
  const int cores = orvo::lineThreadCount(0, 1 << 20);
  std::atomic<int> fitting{0};
  const auto share = [&] { return std::max(1, cores / std::max(1, fitting.load())); };
  orvo::forEachLineChunk(
      qint64(zones.size()), orvo::lineThreadCount(0, qint64(zones.size())),
      [&] {
        return [&](qint64 begin, qint64 end) {
          for (qint64 i = begin; i < end; ++i) {
            ZonePoints &zone = zones[size_t(i)];
            takePoints(first[i].values, second[i].values, zone);
            if (zone.x.empty()) continue;
            ++fitting;
            try {
              zone.fit = LogisticLevenbergMarquardt(zone.x, zone.y, share).run(stop);
            } catch (const alglib::ap_error &) {
              zone.fit = {};
            } catch (const std::exception &) {
              zone.fit = {};
            }
            --fitting;
            zone.x = {};
            zone.y = {};
          }
        };
      },
      1);
  // A stopped fit leaves no curve behind.
  for (const ZonePoints &zone : zones)
    if (zone.fit.stopped) {
      nZonesWithoutCurve = 0;
      return false;
    }
  for (int i = 0; i < a.size(); ++i) {
    const ZonePoints &zone = zones[size_t(i)];
    if (!zone.fit.fitted) {
      ++nZonesWithoutCurve;
      continue;
    }
    ZoneCurve curve;
    curve.coefficients = {zone.fit.a, zone.fit.b, zone.fit.c};
    curve.zoneId = a[i].zoneId;
    curve.maxX = a[i].maxX;
    curve.maxY = a[i].maxY;
    curve.minX = a[i].minX;
    curve.minY = a[i].minY;
    curve.shift = zone.shift;
    vCurves.append(curve);
  }
  return true;
}

double CZoneGrowthModel::predict(double x, double y, double density) const {
  for (const ZoneCurve &curve : vCurves)
    if (inRange(curve.minX, curve.maxX, x) && inRange(curve.minY, curve.maxY, y))
      return orvo::density::logistic(curve.coefficients, density) + curve.shift;
  return 0.0;
}

QVector<QVector<int>> CZoneGrowthModel::rowCandidates(const std::array<double, 6> &gt,
                                                      int rows) const {
  QVector<QVector<int>> out;
  if (gt[2] != 0.0 || gt[4] != 0.0) return out;
  out.resize(rows);
  for (int r = 0; r < rows; ++r) {
    const double y = mapY(gt, r, 0);
    for (int i = 0; i < vCurves.size(); ++i)
      if (inRange(vCurves[i].minY, vCurves[i].maxY, y)) out[r].append(i);
  }
  return out;
}

double CZoneGrowthModel::predictAmong(const QVector<int> &candidates, double x, double y,
                                      double density) const {
  for (int i : candidates) {
    const ZoneCurve &curve = vCurves[i];
    if (inRange(curve.minX, curve.maxX, x) && inRange(curve.minY, curve.maxY, y))
      return orvo::density::logistic(curve.coefficients, density) + curve.shift;
  }
  return 0.0;
}
