#pragma once
// Zone-wise logistic growth curves of the density CA. For every zone of a zone
// shapefile the density change between two density rasters (t1, t2) is fitted
// as a logistic function of the density at t1; a map point then takes the
// curve of the first zone whose bounding box holds it. A cell belongs to a
// zone when its upper-left corner lies in the zone's bounding box (both bounds
// inclusive).

#include <QByteArray>
#include <QVector>
#include <array>
#include <functional>
#include <vector>

#include <ap.h>

struct ZoneSample {
  QByteArray zoneId;  // the feature's field "FID" as text
  double maxX = 0, maxY = 0, minX = 0, minY = 0;
  QVector<double> values;  // cells in the box, band after band, rows from the top
};

struct ZoneCurve {
  QByteArray zoneId;
  double maxX = 0, maxY = 0, minX = 0, minY = 0;
  double shift = 0;              // lowest change when below 0, else 0
  QVector<double> coefficients;  // a, b, c
};

class CZoneGrowthModel {
 public:
  // Paths in the local 8-bit encoding.
  CZoneGrowthModel(const QByteArray &zonePath, const QByteArray &t1Path, const QByteArray &t2Path);

  // Reads the samples of both rasters and fits every zone. stop, when set, is
  // asked between the reads and between the iterations of the fits; once it
  // answers true the fit ends and false is returned, with no curve added.
  bool fit(const std::function<bool()> &stop = {});
  // Density change at map point (x, y) for the density; 0 when no curve's box
  // holds the point.
  double predict(double x, double y, double density) const;

  // One sample per zone, in layer order, up to the first feature without
  // geometry; empty when either file does not open.
  static QVector<ZoneSample> readZoneSamples(const QByteArray &zonePath,
                                             const QByteArray &rasterPath);
  // Appends one curve per zone that has points to fit and is fitted (see
  // orvo::density::LogisticFit); the others count as zones without a curve.
  // False, with no curve added, when stop ended the fit.
  bool fitZones(QVector<ZoneSample> t1, QVector<ZoneSample> t2,
                const std::function<bool()> &stop = {});

  // f = a / (1 + (a / b - 1) e^(-c x)), with a, b, c = c[0], c[1], c[2].
  static void logisticFunction(const alglib::real_1d_array &c, const alglib::real_1d_array &x,
                               double &f, void *ptr);
  static bool inRange(double min, double max, double value);

  const QVector<ZoneCurve> &curves() const { return vCurves; }
  // Zones of the last fitZones that got no curve.
  int zonesWithoutCurve() const { return nZonesWithoutCurve; }

  // Curves whose y range holds the upper-left corner of each row of a grid
  // with geotransform gt, in curve order; empty when the grid is rotated.
  QVector<QVector<int>> rowCandidates(const std::array<double, 6> &gt, int rows) const;
  // predict() over the given candidate curves only.
  double predictAmong(const QVector<int> &candidates, double x, double y, double density) const;

 private:
  QByteArray zonePath;
  QByteArray t1Path;
  QByteArray t2Path;
  QVector<ZoneCurve> vCurves;
  int nZonesWithoutCurve = 0;
};

namespace orvo::density {

// Coefficients of a logistic fit: fitted when the fit took a step from its
// start and all are finite; stopped when the stop request ended the fit (no
// coefficients then). A fit that never leaves its start (the points hold a
// value that is not finite, or values so large that no step lowers their sum
// of squares) says nothing of the points: its coefficients are those of the
// start, or of a step it did not take, and it is not fitted.
struct LogisticFit {
  double a = 0, b = 0, c = 0;
  bool fitted = false;
  bool stopped = false;
};

// Least-squares fit of f(x) = a / (1 + (a / b - 1) e^(-c x)) to the points
// (x[i], y[i]): ALGLIB's Levenberg-Marquardt for a vector of residuals with a
// numerical Jacobian (minlmcreatev with step 1e-4 from (0.3, 0.3, 0.3),
// minlmsetcond(1e-6, 0), minlmoptimize, minlmresults), with its passes over
// the points on `threads` threads: the library's coefficients bit for bit,
// for any thread count. stop, when set, is asked between iterations. Throws
// alglib::ap_error where the library would. Nothing is fitted to no points.
LogisticFit fitLogistic(const std::vector<double> &x, const std::vector<double> &y, int threads,
                        const std::function<bool()> &stop = {});

// Logistic value with the curve's coefficients, evaluated as q = a / b - 1,
// f = a / (1 + q exp(-c d)).
double logistic(const QVector<double> &coefficients, double density);
}  // namespace orvo::density
