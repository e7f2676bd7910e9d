#include "density_ca/zonegrowthmodel.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include <optimization.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"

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
  out.reserve(out.size() + int((rows.second - rows.first) * (cols.second - cols.first)));
  for (qint64 r = rows.first; r < rows.second; ++r) {
    const float *line = band.data() + size_t(r) * size_t(width);
    for (qint64 c = cols.first; c < cols.second; ++c) out.append(double(line[c]));
  }
}

}  // namespace

CZoneGrowthModel::CZoneGrowthModel(const QByteArray &zone, const QByteArray &t1,
                                   const QByteArray &t2)
    : zonePath(zone), t1Path(t1), t2Path(t2) {}

void CZoneGrowthModel::fit() {
  QVector<ZoneSample> s1 = readZoneSamples(zonePath, t1Path);
  QVector<ZoneSample> s2 = readZoneSamples(zonePath, t2Path);
  // Handed over, so that fitZones can drop each zone's values once used.
  fitZones(std::move(s1), std::move(s2));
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
  int threads = 1;  // threads of one residual evaluation
  bool fitted = false;
  double a = 0, b = 0, c = 0;
};

// Residuals f(x) - y of every point of a zone for the coefficients c, each
// the value the fit's one-point form gives (logisticFunction, less y).
void logisticResiduals(const alglib::real_1d_array &c, alglib::real_1d_array &fi, void *ptr) {
  ZonePoints &zone = *static_cast<ZonePoints *>(ptr);
  const double a = c[0], b = c[1], k = c[2];
  const double q = a / b - 1.0;
  const double *x = zone.x.data(), *y = zone.y.data();
  double *out = fi.getcontent();
  orvo::forEachLineChunk(
      qint64(zone.x.size()), zone.threads,
      [&] {
        return [&](qint64 first, qint64 last) {
          for (qint64 p = first; p < last; ++p) out[p] = a / (1.0 + q * std::exp(-k * x[p])) - y[p];
        };
      },
      1 << 16);
}

// Levenberg-Marquardt from (0.3, 0.3, 0.3) with a numerical Jacobian (step
// 1e-4) until a step is below 1e-6, no limit on iterations: ALGLIB's
// least-squares fit of a one-point function, with every point evaluated in
// one call (the same coefficients bit for bit).
void fitLogistic(ZonePoints &zone) {
  alglib::real_1d_array c = "[0.3,0.3,0.3]";
  alglib::minlmstate state;
  alglib::minlmcreatev(3, alglib::ae_int_t(zone.x.size()), c, 1e-4, state);
  alglib::minlmsetcond(state, 1e-6, 0);
  alglib::minlmoptimize(state, logisticResiduals, nullptr, &zone);
  alglib::minlmreport report;
  alglib::minlmresults(state, c, report);
  zone.a = c[0];
  zone.b = c[1];
  zone.c = c[2];
  zone.fitted = std::isfinite(zone.a) && std::isfinite(zone.b) && std::isfinite(zone.c);
}

}  // namespace

void CZoneGrowthModel::fitZones(QVector<ZoneSample> a, QVector<ZoneSample> b) {
  nZonesWithoutCurve = 0;
  if (a.size() != b.size()) {
    nZonesWithoutCurve = std::max(a.size(), b.size());
    return;
  }
  // The points of the cells that hold a density at both dates; each zone's
  // values are dropped once its points are taken.
  std::vector<ZonePoints> zones(size_t(a.size()));
  for (int i = 0; i < a.size(); ++i) {
    ZonePoints &zone = zones[size_t(i)];
    const QVector<double> &u = a[i].values, &v = b[i].values;
    const int n = std::min(u.size(), v.size());
    qint64 m = 0;
    for (int k = 0; k < n; ++k) m += u[k] > 0 && v[k] > 0;
    zone.x.reserve(size_t(m));
    zone.y.reserve(size_t(m));
    for (int k = 0; k < n; ++k)
      if (u[k] > 0 && v[k] > 0) {
        zone.x.push_back(u[k]);
        zone.y.push_back(v[k] - u[k]);
        zone.shift = zone.y.size() == 1 ? zone.y.back() : std::min(zone.shift, zone.y.back());
      }
    a[i].values = {};
    b[i].values = {};
    if (!(zone.shift < 0)) zone.shift = 0;
    for (double &y : zone.y) y -= zone.shift;
  }
  // Zones side by side, each on its own state; the cores left over share
  // the evaluations of a zone.
  std::vector<size_t> order;
  for (size_t i = 0; i < zones.size(); ++i)
    if (!zones[i].x.empty()) order.push_back(i);
  const int cores = orvo::lineThreadCount(0, 1 << 20);
  const int side = orvo::lineThreadCount(0, qint64(order.size()));
  for (size_t i : order) zones[i].threads = std::max(1, cores / side);
  orvo::forEachLineChunk(
      qint64(order.size()), side,
      [&] {
        return [&](qint64 first, qint64 last) {
          for (qint64 k = first; k < last; ++k) {
            ZonePoints &zone = zones[order[size_t(k)]];
            try {
              fitLogistic(zone);
            } catch (const alglib::ap_error &) {
              zone.fitted = false;
            } catch (const std::exception &) {
              zone.fitted = false;
            }
            zone.x = {};
            zone.y = {};
          }
        };
      },
      1);
  for (int i = 0; i < a.size(); ++i) {
    const ZonePoints &zone = zones[size_t(i)];
    if (!zone.fitted) {
      ++nZonesWithoutCurve;
      continue;
    }
    ZoneCurve curve;
    curve.coefficients = {zone.a, zone.b, zone.c};
    curve.zoneId = a[i].zoneId;
    curve.maxX = a[i].maxX;
    curve.maxY = a[i].maxY;
    curve.minX = a[i].minX;
    curve.minY = a[i].minY;
    curve.shift = zone.shift;
    vCurves.append(curve);
  }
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
