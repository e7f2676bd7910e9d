#pragma once
// Land demand by Markov chain: class counts of dated land-use maps, a
// transition matrix estimated with ALGLIB's MCPD solver, the step-wise
// projection of the latest counts, and the two CSV files the land-use CA reads
// (land demand and transition restriction).
//
// P[i][j] is the share of class j that turns into class i in one step; every
// column sums to 1 and counts advance as x'[i] = sum_j P[i][j] * x[j].

#include <QByteArray>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>
#include <vector>

namespace orvo::markov {

using Matrix = std::vector<std::vector<double>>;  // Matrix[i][j], row-major

// Class counts of a list of maps: the classes are the codes of the earliest
// map other than its no-data value, ascending; counts[k][c] is the number of
// cells of map k holding classes[c]. Values that are no class are not counted.
struct ClassCounts {
  QVector<int> classes;
  Matrix counts;  // one row per map, earliest first
};

// The 256-entry histogram of a Byte band read as unsigned bytes.
using Histogram = std::vector<std::int64_t>;

// Reads one map whole and counts every byte value. False, with failure set,
// when the file does not open or is not a single-band Byte raster ("No land
// use data"), or is too large to hold in memory (orvo::kRasterTooLarge). noData is
// band 1's no-data value as GDAL reports it (-1e10 when none is declared).
bool readHistogram(const QString &path, Histogram *histogram, double *noData, QString *failure);

// The classes of the earliest map (values present other than noData, compared
// as reals: NaN or an unset value excludes none) and the counts of all maps.
ClassCounts countClasses(const std::vector<Histogram> &histograms, double firstNoData);

// Estimates P with mcpdcreate, mcpdaddtrack (one track, population data),
// mcpdaddec(b, a, 0.0) for each forbidden change from classes[a] to classes[b]
// (pairs naming a code that is no class are skipped), mcpdsolve, mcpdresults.
// False, with failure set, when there is no class, the solver reports a
// termination type of 0 or below, or ALGLIB raises an error.
bool estimateTransitions(const ClassCounts &counts, const QVector<QPoint> &forbidden, Matrix *p,
                         QString *failure);

// Carries x forward steps times; each step sums, class by class, the products
// x[j] * P[i][j] and truncates toward zero after every addition.
// Counts are 64-bit, so maps of more than 2^31 cells are carried exactly.
QVector<qint64> projectCounts(const QVector<qint64> &x, const Matrix &p, int steps);

// The gain of each class over observed; a loss gives 0.
QVector<qint64> demandFromProjection(const QVector<qint64> &projected,
                                     const QVector<qint64> &observed);

// The land-demand CSV: "Type1,Type2," then the demands, each line ending with
// "," and a line feed.
QByteArray demandCsv(const QVector<int> &classes, const QVector<qint64> &demand);

// The same form with any number of value lines: the "Type" header, then one
// line per entry of lines.
QByteArray countsCsv(const QVector<int> &classes, const QVector<QVector<qint64>> &lines);

// Writes text to path in text mode, whole or not at all: an existing file
// keeps its content when the new one cannot be completed. False with failure
// set.
bool writeTextFile(const QString &path, const QByteArray &text, QString *failure);

// The transition-restriction CSV: "," and the labels, then one line per class:
// its label, "," and the cell texts of its row, each followed by ",". With no
// class the file is the single line ",".
QByteArray restrictionCsv(const QStringList &labels, const QVector<QStringList> &cells);

// The maps read (paths earliest first), their classes counted and the
// transition matrix estimated with the forbidden changes, QPoint(from-code,
// to-code). ok is false, with failure set, when a map does not fit or the
// estimate fails.
struct MarkovFit {
  bool ok = false;
  QString failure;
  ClassCounts counts;
  Matrix p;
};
MarkovFit fitMaps(const QVector<QString> &paths, const QVector<QPoint> &forbidden);

struct DemandResult {
  bool ok = false;
  QString failure;
  QVector<int> classes;
  QVector<qint64> demand;
};

// The whole prediction without a file: paths in ascending year order (the
// first is the earliest map), the forbidden changes as QPoint(from-code,
// to-code), and the number of steps (at least 1).
DemandResult computeDemand(const QVector<QString> &paths, const QVector<QPoint> &forbidden,
                           int steps);

// computeDemand, then the land-demand CSV written to output only on success
// (an existing file keeps its content otherwise). An output that is one of
// paths is refused before anything is read. False with failure set.
bool predictDemand(const QVector<QString> &paths, const QVector<QPoint> &forbidden, int steps,
                   const QString &output, QString *failure);

}  // namespace orvo::markov
