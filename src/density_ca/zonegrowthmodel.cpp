#include "density_ca/zonegrowthmodel.h"

#include <QString>
#include <algorithm>
#include <cmath>
#include <vector>

#include <interpolation.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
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

void CZoneGrowthModel::fitZones(QVector<ZoneSample> a, QVector<ZoneSample> b) {
  nZonesWithoutCurve = 0;
  if (a.size() != b.size()) {
    nZonesWithoutCurve = std::max(a.size(), b.size());
    return;
  }
  for (int i = 0; i < a.size(); ++i) {
    // Points of the cells that hold a density at both dates, put straight
    // into the arrays handed to the fit; the zone's values are dropped then.
    alglib::real_2d_array x;
    alglib::real_1d_array y;
    qint64 m = 0;
    double shift = 0;
    try {
      const QVector<double> &u = a[i].values, &v = b[i].values;
      const int n = std::min(u.size(), v.size());
      for (int k = 0; k < n; ++k) m += u[k] > 0 && v[k] > 0;
      if (m > 0) {
        x.setlength(m, 1);
        y.setlength(m);
        qint64 p = 0;
        for (int k = 0; k < n; ++k)
          if (u[k] > 0 && v[k] > 0) {
            x[p][0] = u[k];
            y[p] = v[k] - u[k];
            shift = p == 0 ? y[p] : std::min(shift, y[p]);
            ++p;
          }
      }
    } catch (const alglib::ap_error &) {
      m = -1;
    } catch (const std::exception &) {
      m = -1;
    }
    a[i].values = {};
    b[i].values = {};
    if (m <= 0) {
      ++nZonesWithoutCurve;
      continue;
    }
    if (!(shift < 0)) shift = 0;
    for (qint64 p = 0; p < m; ++p) y[p] -= shift;
    ZoneCurve curve;
    try {
      alglib::real_1d_array c = "[0.3,0.3,0.3]";
      alglib::lsfitstate state;
      alglib::lsfitcreatef(x, y, c, 1e-4, state);
      // The fit keeps its own copy of the points.
      x.setlength(0, 0);
      y.setlength(0);
      alglib::lsfitsetcond(state, 1e-6, 0);
      alglib::lsfitfit(state, logisticFunction);
      alglib::ae_int_t info = 0;
      alglib::lsfitreport rep;
      alglib::lsfitresults(state, info, c, rep);
      curve.coefficients = {c[0], c[1], c[2]};
    } catch (const alglib::ap_error &) {
      ++nZonesWithoutCurve;
      continue;
    } catch (const std::exception &) {
      ++nZonesWithoutCurve;
      continue;
    }
    if (!std::all_of(curve.coefficients.begin(), curve.coefficients.end(),
                     [](double d) { return std::isfinite(d); })) {
      ++nZonesWithoutCurve;
      continue;
    }
    curve.zoneId = a[i].zoneId;
    curve.maxX = a[i].maxX;
    curve.maxY = a[i].maxY;
    curve.minX = a[i].minX;
    curve.minY = a[i].minY;
    curve.shift = shift;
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
