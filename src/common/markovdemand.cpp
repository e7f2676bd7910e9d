/*
 * Turns dated land-use rasters into the land demand of each class. fitMaps reads each map into a
 * byte histogram, and countClasses takes its classes from the earliest map and counts them in
 * every map. estimateTransitions then fits the transition matrix. computeDemand projects the
 * latest counts forward and keeps each class's gain, and predictDemand writes the result as CSV
 * once it has checked that the output is not one of the inputs.
 */
#include "common/markovdemand.h"

#include <QFile>
#include <QSaveFile>
#include <QTextStream>
#include <algorithm>
#include <cmath>
#include <limits>

#include <dataanalysis.h>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/rastergrid.h"

namespace orvo::markov {

namespace {

const char *const kNoLandUseData = "No land use data";

// The running sum of one class: truncated toward zero after every product.
// Sums stay within the total cell count, far inside 64 bits; a value that
// would not fit (only a broken matrix gives one) saturates.
qint64 truncatedSum(qint64 s, qint64 x, double share) {
  const double v = std::trunc(double(s) + double(x) * share);
  // NaN fails both comparisons and gives 0; a value at or below the lower bound gives the smallest
  // qint64.
  if (!(v > -9.2e18)) return v != v ? 0 : std::numeric_limits<qint64>::min();
  if (v > 9.2e18) return std::numeric_limits<qint64>::max();
  return static_cast<qint64>(v);
}

}  // namespace

bool readHistogram(const QString &path, Histogram *histogram, double *noData, QString *failure) {
  GdalDatasetPtr ds = openRaster(path);
  // the band count is checked before the band type
  if (!ds || ds->GetRasterCount() != 1 ||
      ds->GetRasterBand(1)->GetRasterDataType() != GDT_Byte) {
    *failure = QString::fromLatin1(kNoLandUseData);
    return false;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (!bandFitsInMemory(band, sizeof(std::uint8_t))) {
    *failure = QString::fromLatin1(kRasterTooLarge);
    return false;
  }
  std::vector<std::uint8_t> cells;
  if (!readBand(band, cells)) {
    *failure = QString::fromLatin1(kNoLandUseData);
    return false;
  }
  *noData = noDataValue(band);
  // The dataset is closed once the cells are in memory, because counting needs only the vector.
  ds.reset();

  // Four partial histograms let consecutive equal bytes go to different
  // counters, which keeps the loop from waiting on one memory cell.
  std::int64_t part[4][256] = {};
  const size_t n = cells.size();
  const std::uint8_t *c = cells.data();
  size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    ++part[0][c[i]];
    ++part[1][c[i + 1]];
    ++part[2][c[i + 2]];
    ++part[3][c[i + 3]];
  }
  for (; i < n; ++i) ++part[0][c[i]];
  histogram->assign(256, 0);
  // All 256 entries are filled, so a value absent from the map counts 0 instead of being missing.
  for (int v = 0; v < 256; ++v) (*histogram)[v] = part[0][v] + part[1][v] + part[2][v] + part[3][v];
  return true;
}

ClassCounts countClasses(const std::vector<Histogram> &histograms, double firstNoData) {
  ClassCounts out;
  if (histograms.empty()) return out;
  // ascending byte order is the sorted order of the classes
  for (int v = 0; v < 256; ++v)
    if (histograms[0][v] > 0 && double(v) != firstNoData) out.classes.push_back(v);
  // Every map is counted on the earliest map's classes, so a code that appears only in later maps
  // is left out of all rows.
  out.counts.assign(histograms.size(), std::vector<double>(out.classes.size(), 0.0));
  for (size_t k = 0; k < histograms.size(); ++k)
    for (int c = 0; c < out.classes.size(); ++c)
      out.counts[k][c] = double(histograms[k][out.classes[c]]);
  return out;
}

bool estimateTransitions(const ClassCounts &counts, const QVector<QPoint> &forbidden, Matrix *p,
                         QString *failure) {
  const int n = counts.classes.size();
  if (n < 1) {
    *failure = QStringLiteral("The earliest land-use data holds no land-use class!");
    return false;
  }
  try {
    alglib::real_2d_array track;
    // One row per map and one column per class; ALGLIB reads the rows as successive states of a
    // single track.
    track.setlength(alglib::ae_int_t(counts.counts.size()), n);
    for (size_t k = 0; k < counts.counts.size(); ++k)
      for (int c = 0; c < n; ++c) track[k][c] = counts.counts[k][c];

    alglib::mcpdstate state;
    alglib::mcpdcreate(n, state);
    alglib::mcpdaddtrack(state, track);
    for (const QPoint &pair : forbidden) {
      // QPoint x is the from-code and y the to-code; each is turned into its class index.
      const int a = counts.classes.indexOf(pair.x());
      const int b = counts.classes.indexOf(pair.y());
      if (a < 0 || b < 0) continue;
      // Under the column convention, a change from class a to class b is the entry P[b][a], so b
      // goes first.
      alglib::mcpdaddec(state, b, a, 0.0);
    }
    alglib::mcpdsolve(state);
    alglib::real_2d_array result;
    alglib::mcpdreport report;
    alglib::mcpdresults(state, result, report);
    // A termination type of 0 or below counts as failure, and the type is put into the message.
    if (report.terminationtype <= 0) {
      *failure = QStringLiteral("The Markov transition matrix could not be estimated "
                                "(termination type %1)!")
                     .arg(qint64(report.terminationtype));
      return false;
    }
    p->assign(n, std::vector<double>(n, 0.0));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        // A non-finite entry fails the whole estimate; p then holds only the entries copied so
        // far.
        if (!std::isfinite(result[i][j])) {
          *failure = QStringLiteral("The Markov transition matrix could not be estimated!");
          return false;
        }
        (*p)[i][j] = result[i][j];
      }
  } catch (const alglib::ap_error &e) {
    *failure = QStringLiteral("The Markov transition matrix could not be estimated: %1")
                   .arg(QString::fromStdString(e.msg));
    return false;
  }
  return true;
}

QVector<qint64> projectCounts(const QVector<qint64> &x, const Matrix &p, int steps) {
  QVector<qint64> current = x;
  const int n = x.size();
  // With steps at 0 or below, x comes back unchanged.
  for (int step = 0; step < steps; ++step) {
    QVector<qint64> next(n, 0);
    for (int i = 0; i < n; ++i) {
      qint64 s = 0;
      // Example: current {7, 3} and row {0.5, 0.5} give s = trunc(3.5) = 3, then trunc(3 + 1.5) =
      // 4. That is one less than the exact 5, because each product is truncated as it is added.
      for (int j = 0; j < n; ++j) s = truncatedSum(s, current[j], p[i][j]);
      next[i] = s;
    }
    current = next;
  }
  return current;
}

QVector<qint64> demandFromProjection(const QVector<qint64> &projected,
                                     const QVector<qint64> &observed) {
  QVector<qint64> demand(projected.size(), 0);
  for (int i = 0; i < projected.size(); ++i)
    demand[i] = std::max<qint64>(0, projected[i] - observed.value(i));
  return demand;
}

QByteArray countsCsv(const QVector<int> &classes, const QVector<QVector<qint64>> &lines) {
  QByteArray out;
  // Example: classes {1, 2} and one line {5, 0} give "Type1,Type2," then "5,0,", each followed by
  // a line feed.
  for (const int code : classes) out += "Type" + QByteArray::number(code) + ",";
  out += "\n";
  for (const QVector<qint64> &line : lines) {
    for (const qint64 v : line) out += QByteArray::number(v) + ",";
    out += "\n";
  }
  return out;
}

QByteArray demandCsv(const QVector<int> &classes, const QVector<qint64> &demand) {
  return countsCsv(classes, {demand});
}

QByteArray restrictionCsv(const QStringList &labels, const QVector<QStringList> &cells) {
  QByteArray out = ",";
  for (const QString &label : labels) out += label.toLatin1() + ",";
  out += "\n";
  for (int i = 0; i < labels.size(); ++i) {
    out += labels[i].toLatin1() + ",";
    // A label with no row in cells gets only its label and a comma.
    for (const QString &cell : cells.value(i)) out += cell.toLatin1() + ",";
    out += "\n";
  }
  return out;
}

MarkovFit fitMaps(const QVector<QString> &paths, const QVector<QPoint> &forbidden) {
  MarkovFit fit;
  std::vector<Histogram> histograms;
  double firstNoData = kUnsetNoData;
  for (int k = 0; k < paths.size(); ++k) {
    Histogram h;
    double noData = kUnsetNoData;
    // The first map that cannot be read stops the fit, with ok still false and failure set by
    // readHistogram.
    if (!readHistogram(paths[k], &h, &noData, &fit.failure)) return fit;
    // Only the earliest map's no-data value decides which codes are classes.
    if (k == 0) firstNoData = noData;
    histograms.push_back(std::move(h));
  }
  fit.counts = countClasses(histograms, firstNoData);
  fit.ok = estimateTransitions(fit.counts, forbidden, &fit.p, &fit.failure);
  return fit;
}

DemandResult computeDemand(const QVector<QString> &paths, const QVector<QPoint> &forbidden,
                           int steps) {
  DemandResult r;
  const MarkovFit fit = fitMaps(paths, forbidden);
  if (!fit.ok) {
    r.failure = fit.failure;
    return r;
  }
  QVector<qint64> observed;
  // The latest map's counts are the starting point; they come from integer histograms and are
  // taken back to integers here.
  for (const double c : fit.counts.counts.back()) observed.push_back(qint64(c));
  r.classes = fit.counts.classes;
  r.demand = demandFromProjection(projectCounts(observed, fit.p, steps), observed);
  r.ok = true;
  return r;
}

bool writeTextFile(const QString &path, const QByteArray &text, QString *failure) {
  // QSaveFile writes to a temporary file and replaces path only on commit, which gives the
  // whole-or-nothing result.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) {
    *failure = QStringLiteral("The output file cannot be written!");
    return false;
  }
  QTextStream stream(&file);
  // The bytes are read as Latin-1 and written through the stream in text mode.
  stream << QString::fromLatin1(text);
  stream.flush();
  if (stream.status() != QTextStream::Ok || !file.commit()) {
    *failure = QStringLiteral("The output file cannot be written!");
    return false;
  }
  return true;
}

bool predictDemand(const QVector<QString> &paths, const QVector<QPoint> &forbidden, int steps,
                   const QString &output, QString *failure) {
  // The check runs before any map is read, so a clashing output leaves every file untouched.
  const QString clash = orvo::inputReplacedMessage(QStringList(paths.toList()), {output});
  if (!clash.isEmpty()) {
    *failure = clash;
    return false;
  }
  const DemandResult r = computeDemand(paths, forbidden, steps);
  if (!r.ok) {
    *failure = r.failure;
    return false;
  }
  return writeTextFile(output, demandCsv(r.classes, r.demand), failure);
}

}  // namespace orvo::markov
