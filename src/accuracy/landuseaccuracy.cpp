/*
 * Reads three single-band Byte land-use rasters of one size, counts per cell how the simulated map
 * matches the change from the start map to the observed map, and turns the counts into FoM, PA,
 * UA, Kappa and OA. landUseAccuracy reads the start map first; its size and no-data value then
 * bind the other two, and the three buffers go to scoreLandUseCells. evaluateLandUseAccuracy wraps
 * that with a message box. kappaFromConfusionMatrix gets Kappa and OA from a matrix of counts,
 * apart from the rasters.
 */
#include "accuracy/landuseaccuracy.h"

#include <QObject>
#include <array>
#include <cmath>

#include <cpl_conv.h>

#include "common/gdalutil.h"
#include "common/prompt.h"
#include "common/rastergrid.h"

namespace orvo {

namespace {

// The byte value that the no-data value truncates to, or -1 when it truncates
// to none (unset, NaN, out of 0..255).
int noDataByte(double noData) {
  // NaN and infinities have no byte, so they make no cell skippable; the unset value -1e10 is
  // finite and fails the range test below instead.
  if (!std::isfinite(noData)) return -1;
  // Truncation toward zero: 3.7 gives byte 3, and -0.5 gives -0.0, which passes the range test and
  // yields 0.
  const double t = std::trunc(noData);
  if (t < 0.0 || t > 255.0) return -1;
  return static_cast<int>(t);
}

// Opens one land-use map and reads its band. width/height are checked when
// they are positive on entry, and set otherwise.
bool readLandUseMap(const QString &path, int &width, int &height, double *noData,
                    std::vector<std::uint8_t> &cells, QString &failure) {
  GdalDatasetPtr ds = openRaster(path);
  if (!ds) {
    failure = QStringLiteral("'%1' does not open").arg(path);
    return false;
  }
  // A width of 0 on entry marks the first map, which sets the size for the later calls instead of
  // being checked.
  if (width > 0 && (ds->GetRasterXSize() != width || ds->GetRasterYSize() != height)) {
    failure = QStringLiteral("'%1' is not %2 x %3 cells").arg(path, QString::number(width), QString::number(height));
    return false;
  }
  // The scorer indexes 256-entry tables by cell value, which only holds for Byte data.
  if (ds->GetRasterCount() != 1 || ds->GetRasterBand(1)->GetRasterDataType() != GDT_Byte) {
    failure = QStringLiteral("'%1' is not one band of type Byte").arg(path);
    return false;
  }
  width = ds->GetRasterXSize();
  height = ds->GetRasterYSize();
  GDALRasterBand *band = ds->GetRasterBand(1);
  // Callers ask only the start map for its no-data value and pass nullptr for the other two.
  if (noData) *noData = noDataValue(band);
  if (!readBand(band, cells)) {
    failure = QStringLiteral("'%1' could not be read").arg(path);
    return false;
  }
  return true;
}

}  // namespace

LandUseScores scoreLandUseCells(const std::uint8_t *start, const std::uint8_t *simulated,
                                const std::uint8_t *observed, std::int64_t n, double noData) {
  LandUseScores s;
  // skip is -1 when no byte matches, so the skip test in the main loop never fires.
  const int skip = noDataByte(noData);

  // Classes: the observed map's values other than no-data, in order of first
  // appearance (that order fixes the summation order of the chance agreement).
  std::array<bool, 256> seen{};
  std::vector<int> classes;
  // The class test compares the exact double, so a fractional no-data such as 3.5 skips cells
  // holding 3 while 3 still counts as a class.
  for (std::int64_t i = 0; i < n; ++i) {
    const int v = observed[i];
    if (!seen[v]) {
      seen[v] = true;
      if (double(v) != noData) classes.push_back(v);
    }
  }

  std::array<std::int64_t, 256> nS{}, nR{};
  for (std::int64_t i = 0; i < n; ++i) {
    const int p = start[i], sv = simulated[i], r = observed[i];
    // A cell drops out of every count when any of the three maps holds the no-data byte.
    if (skip >= 0 && (p == skip || sv == skip || r == skip)) continue;
    // Example with start 1 and observed 2 (changed): simulated 1 counts in a, 2 in b, 3 in c. With
    // start 1, observed 1, simulated 4 counts in d; unchanged and simulated unchanged counts in
    // none.
    if (r != p) {
      if (sv == p)
        ++s.a;
      else if (sv == r)
        ++s.b;
      else
        ++s.c;
    } else if (sv != p) {
      ++s.d;
    }
    // Agreement covers every valid cell, including those in no change category.
    if (sv == r)
      ++s.agreeing;
    else
      ++s.disagreeing;
    // Per-value histograms of the simulated and observed maps, used for the chance agreement.
    ++nS[sv];
    ++nR[r];
  }

  // Example: a=2, b=6, c=1, d=1 gives FoM 6/10 = 0.6, PA 6/9 ≈ 0.667, UA 6/8 = 0.75.
  s.fom = double(s.b) / double(s.a + s.b + s.c + s.d);
  s.pa = double(s.b) / double(s.a + s.b + s.c);
  s.ua = double(s.b) / double(s.b + s.c + s.d);

  double chance = 0.0;
  // Only simulated counts at observed classes add to classCells, so simulated values the observed
  // map never holds leave the N of pe and OA.
  for (int k : classes) {
    s.classCells += nS[k];
    chance += double(nS[k]) * double(nR[k]);
  }
  const double bigN = double(s.classCells);
  s.po = double(s.agreeing) / double(s.agreeing + s.disagreeing);
  // Example: classes with nS = {6, 4} and nR = {5, 5}, N = 10: chance 30 + 20 = 50 and pe = 0.5;
  // with po = 0.8, Kappa = 0.3 / 0.5 = 0.6.
  s.pe = chance / bigN / bigN;
  s.kappa = (s.po - s.pe) / (1.0 - s.pe);
  // OA divides by classCells while po divides by all valid cells, so the two differ once simulated
  // cells fall outside the observed classes.
  s.oa = double(s.agreeing) / bigN;
  return s;
}

LandUseAccuracyResult landUseAccuracy(const QString &startPath, const QString &simulatedPath,
                                      const QString &observedPath) {
  LandUseAccuracyResult result;
  int width = 0, height = 0;
  double noData = kUnsetNoData;
  std::vector<std::uint8_t> start, simulated, observed;
  // The first map that fails stops the reading and leaves its reason in result.failure.
  if (!readLandUseMap(startPath, width, height, &noData, start, result.failure) ||
      !readLandUseMap(simulatedPath, width, height, nullptr, simulated, result.failure) ||
      !readLandUseMap(observedPath, width, height, nullptr, observed, result.failure))
    return result;
  result.scores = scoreLandUseCells(start.data(), simulated.data(), observed.data(),
                                    std::int64_t(width) * std::int64_t(height), noData);
  result.ok = true;
  return result;
}

}  // namespace orvo

bool evaluateLandUseAccuracy(QWidget *parent, const QString &startPath,
                             const QString &simulatedPath, const QString &observedPath,
                             double &fom, double &pa, double &ua, double &kappa, double *oa) {
  const orvo::LandUseAccuracyResult r =
      orvo::landUseAccuracy(startPath, simulatedPath, observedPath);
  // The fixed message is shown, not result.failure.
  if (!r.ok) {
    orvo::prompt().critical(parent, QStringLiteral("error"),
                            QStringLiteral("The land-use data is Invalid!"));
    return false;
  }
  fom = r.scores.fom;
  pa = r.scores.pa;
  ua = r.scores.ua;
  kappa = r.scores.kappa;
  if (oa) *oa = r.scores.oa;
  return true;
}

bool kappaFromConfusionMatrix(const std::vector<std::vector<double>> &matrix, int n,
                              double &kappa, double &oa) {
  // A negative n or a ragged matrix is refused; n = 0 passes and gives NaN from 0/0.
  if (n < 0 || matrix.size() != size_t(n)) return false;
  for (const auto &row : matrix)
    if (row.size() != size_t(n)) return false;
  std::vector<double> rowSum(size_t(n), 0.0), colSum(size_t(n), 0.0);
  double diagonal = 0.0, total = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double v = matrix[size_t(i)][size_t(j)];
      rowSum[size_t(i)] += v;
      colSum[size_t(j)] += v;
      total += v;
      if (i == j) diagonal += v;
    }
  double chance = 0.0;
  // Chance term: sum over classes of row total times column total.
  for (int i = 0; i < n; ++i) chance += rowSum[size_t(i)] * colSum[size_t(i)];
  oa = diagonal / total;
  // The count form of (po − pe)/(1 − pe), both sides multiplied by total². Example [[4,1],[1,4]]:
  // total 10, diagonal 8, chance 50, Kappa (80 − 50)/(100 − 50) = 0.6, OA 0.8.
  kappa = (total * diagonal - chance) / (total * total - chance);
  return true;
}
