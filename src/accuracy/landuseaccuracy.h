#pragma once
// The land-use accuracy routine: scores a simulated land-use map against the
// change that happened between a start map and an observed later map.
//
//   A: changed, simulated as unchanged      B: changed, simulated to the right class
//   C: changed, simulated to a wrong class  D: unchanged, simulated as changed
//   FoM = B/(A+B+C+D)   PA = B/(A+B+C)   UA = B/(B+C+D)   Kappa, OA
//
// The engine (orvo::scoreLandUseCells, orvo::landUseAccuracy) has no widget;
// evaluateLandUseAccuracy adds the error message the windows show.

#include <QString>
#include <cstdint>
#include <vector>

class QWidget;

namespace orvo {

struct LandUseScores {
  // Change categories and agreement over the valid cells (64-bit counters).
  std::int64_t a = 0, b = 0, c = 0, d = 0;
  std::int64_t agreeing = 0, disagreeing = 0;
  // Valid cells whose simulated value is a class of the observed map.
  std::int64_t classCells = 0;
  double fom = 0, pa = 0, ua = 0, kappa = 0, oa = 0;
  double po = 0, pe = 0;  // observed and chance agreement of Kappa
};

// Scores three maps of n cells held in memory. noData is the start map's
// no-data value as GDAL reports it (-1e10 when none is declared): a cell where
// any map holds it (truncated toward zero) is skipped, and it is no class.
// Zero denominators give NaN or infinities, never a trap.
LandUseScores scoreLandUseCells(const std::uint8_t *start, const std::uint8_t *simulated,
                                const std::uint8_t *observed, std::int64_t n, double noData);

struct LandUseAccuracyResult {
  bool ok = false;
  QString failure;  // why the maps could not be scored (for logs and tests)
  LandUseScores scores;
};

// Reads the three rasters (one Byte band each; the simulated and observed maps
// of the start map's size) and scores them. Georeference is not compared.
LandUseAccuracyResult landUseAccuracy(const QString &startPath, const QString &simulatedPath,
                                      const QString &observedPath);

}  // namespace orvo

// Scores one simulated map and writes FoM, PA, UA, Kappa and, when oa is given,
// OA. On a map it cannot use it shows one critical box "error" / "The land-use
// data is Invalid!" over parent, writes nothing and returns false.
bool evaluateLandUseAccuracy(QWidget *parent, const QString &startPath,
                             const QString &simulatedPath, const QString &observedPath,
                             double &fom, double &pa, double &ua, double &kappa,
                             double *oa = nullptr);


// Kappa and OA of an n x n confusion matrix (one vector per row). Returns
// false, writing nothing, when the matrix is not n x n.
bool kappaFromConfusionMatrix(const std::vector<std::vector<double>> &matrix, int n,
                              double &kappa, double &oa);
