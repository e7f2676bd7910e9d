/*
 * Builds the display pieces for land-use results: a class scheme padded to the codes, a
 * pseudo-colour layer whose ramp brackets the codes in white, per-code pixel counts of a Byte
 * raster, and Qwt curves of accuracy and of class counts per iteration. The functions share no
 * state. landUseRampItems and attachClassCurves look up colours and names by a code's position, so
 * padScheme's output fits them. countClassCells yields one row per raster, and a list of such rows
 * is what attachClassCurves plots.
 */
#include "landuse_ca/resultdisplay.h"

#include <qgsrasterlayer.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "common/prompt.h"
#include "common/rastergrid.h"

namespace orvo::landuse {

void padScheme(const QVector<int> &codes, QVector<QString> &names, QVector<QColor> &colors) {
  // Both loops start at the current sizes, so nothing is trimmed or replaced; e.g. codes {1,2,5}
  // with names {"Urban"} gains "Type 2" and "Type 5".
  for (int k = names.size(); k < codes.size(); ++k)
    names.push_back(QStringLiteral("Type %1").arg(codes[k]));
  for (int k = colors.size(); k < codes.size(); ++k) colors.push_back(orvo::randomClassColour());
}

QList<QgsColorRampShader::ColorRampItem> landUseRampItems(const QVector<int> &codes,
                                                          const QVector<QColor> &colors) {
  QList<QgsColorRampShader::ColorRampItem> items;
  // The early return is needed because first() and last() below must not be called on an empty
  // vector.
  if (codes.isEmpty()) return items;
  QVector<int> sorted = codes;
  std::sort(sorted.begin(), sorted.end());
  // Removing duplicates keeps the outer loop from visiting a code twice, but a code listed twice
  // in codes still yields one item per occurrence, each with its own colour.
  sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
  // Example: codes {3,1,2} give 0 white, then 1, 2 and 3 in their colours, then 4 white.
  items << QgsColorRampShader::ColorRampItem(sorted.first() - 1, Qt::white, QString());
  for (const int code : sorted)
    for (int k = 0; k < codes.size(); ++k)
      if (codes[k] == code)
        items << QgsColorRampShader::ColorRampItem(code, colors.value(k), QString());
  items << QgsColorRampShader::ColorRampItem(sorted.last() + 1, Qt::white, QString());
  return items;
}

std::unique_ptr<QgsRasterLayer> makeLandUseLayer(const QString &path, const QVector<int> &codes,
                                                 const QVector<QColor> &colors) {
  // minmax_element on an empty range returns end, which must not be dereferenced, so empty codes
  // stop here.
  if (codes.isEmpty()) return nullptr;
  auto layer = orvo::openResultLayer(path);
  if (!layer) return nullptr;
  const auto [lowest, highest] = std::minmax_element(codes.begin(), codes.end());
  orvo::setPseudoColourRamp(*layer, landUseRampItems(codes, colors), *lowest, *highest);
  return layer;
}

ClassCount countClassCells(const QString &path, const QVector<int> &codes, QVector<int> *row) {
  auto ds = orvo::openRaster(path);
  if (!ds) return ClassCount::NotOpened;
  if (ds->GetRasterCount() != 1) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No single-band data"));
    return ClassCount::NotSingleBand;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  // The band type is checked by comparing its name with "Byte".
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No land use data"));
    return ClassCount::NotByte;
  }
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) return ClassCount::Unreadable;
  // A histogram first, then every value goes to the first code equal to it.
  std::array<qint64, 256> histogram{};
  // One pass over the cells, then at most 256 code lookups instead of one per cell.
  for (const std::uint8_t v : cells) ++histogram[v];
  const double noData = orvo::noDataValue(band);
  QVector<int> counts(codes.size(), 0);
  for (int v = 0; v < 256; ++v) {
    // Only a no-data value that equals a whole number from 0 to 255 can match; any other no-data
    // value leaves every cell value counted.
    if (histogram[v] == 0 || double(v) == noData) continue;
    // indexOf returns the first position, so a code listed twice is counted only in its first
    // entry and the later entry stays 0.
    const int k = codes.indexOf(v);
    if (k >= 0) counts[k] += int(histogram[v]);
  }
  *row = counts;
  return ClassCount::Counted;
}

void setupAccuracyPlot(QwtPlot *plot) {
  plot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Accuracy Evaluation"));
  plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Iteration"));
  plot->setAxisScale(QwtPlot::yLeft, 0, 1);
}

void attachAccuracyCurves(QwtPlot *plot, const QVector<double> &fom, const QVector<double> &pa,
                          const QVector<double> &ua) {
  // The shortest series sets the point count; e.g. sizes 5, 5 and 4 give 4 points per curve.
  const int n = std::min({fom.size(), pa.size(), ua.size()});
  QVector<QPointF> f, p, u;
  for (int i = 0; i < n; ++i) {
    // x starts at 1, so the first iteration is plotted at 1 and not at 0.
    f << QPointF(i + 1, fom[i]);
    p << QPointF(i + 1, pa[i]);
    u << QPointF(i + 1, ua[i]);
  }
  orvo::makeCurve(QStringLiteral("FoM"), QColor(187, 83, 75), f)->attach(plot);
  orvo::makeCurve(QStringLiteral("PA"), QColor(45, 98, 162), p)->attach(plot);
  orvo::makeCurve(QStringLiteral("UA"), QColor(143, 173, 80), u)->attach(plot);
}

void attachClassCurves(QwtPlot *plot, const QVector<QString> &names, const QVector<QColor> &colors,
                       const QVector<QVector<int>> &counts) {
  // One curve per name; colors.value(c) falls back to a default QColor when colors is shorter.
  for (int c = 0; c < names.size(); ++c) {
    QVector<QPointF> points;
    // A row shorter than names contributes 0 for the missing class through value(c).
    for (int k = 0; k < counts.size(); ++k) points << QPointF(k + 1, counts[k].value(c));
    orvo::makeCurve(names[c], colors.value(c), points)->attach(plot);
  }
}

}  // namespace orvo::landuse
