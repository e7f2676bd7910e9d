/*
 * Builds the step-wise result display. After each step the last iteration raster is copied to the
 * next start map, and every raster the worker scored is appended to the accuracy lists. Only after
 * the last step are the step maps' class counts, the map layer, the table and both plots rebuilt,
 * each plot with a new checkable legend.
 */
#include "stepwise/stepresults.h"

#include <qwt_plot.h>
#include <qwt_plot_item.h>

#include <QTableWidget>
#include <limits>

#include "accuracy/landuseaccuracy.h"
#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "landuse_ca/resultdisplay.h"
#include "landuse_ca/runoutputs.h"
#include "stepwise/landusecopy.h"

namespace orvo::stepwise {

namespace lu = orvo::landuse;

// For example, outputDir "/out" and step 3 give "/out/Vy_3.tif".
QString stepMapPath(const QString &outputDir, int step) {
  return outputDir + QStringLiteral("/Vy_%1.tif").arg(step);
}

void schemeForCodes(const QVector<int> &codes, QVector<QString> *names, QVector<QColor> *colors) {
  // padScheme fills missing entries, and the resizes then drop surplus ones, leaving exactly one
  // name and colour per code.
  lu::padScheme(codes, *names, *colors);
  names->resize(codes.size());
  colors->resize(codes.size());
}

namespace {

// The step's last iteration raster becomes the next step's start map.
void copyLastIteration(const StepState &state, const StepView &view) {
  // The highest-numbered iteration raster is copied to the map named after this 1-based step; a
  // failed copy is only logged.
  const QString source = lu::iterationRasterPath(state.outputDir, state.iterations);
  const QString target = stepMapPath(state.outputDir, state.step);
  if (!orvo::copyLandUseData(source, target))
    view.log(QStringLiteral("Copying %1 to %2 failed!").arg(source, target), false);
}

}  // namespace

QwtLegend *showStepResults(const StepState &state, const StepView &view,
                           QVector<QVector<int>> &typeCounts) {
  // Before the last step, the copy is all that is done.
  if (state.step < state.rounds) {
    copyLastIteration(state, view);
    return nullptr;
  }
  // Old curves are detached and deleted before the new ones are attached.
  view.changePlot->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  copyLastIteration(state, view);

  // The copy above has just written Vy_R, so the loop counts every step map from 1 to R.
  for (int k = 1; k <= state.rounds; ++k) {
    const QString path = stepMapPath(state.outputDir, k);
    QVector<int> row;
    switch (lu::countClassCells(path, state.codes, &row)) {
      case lu::ClassCount::Counted:
        typeCounts.push_back(row);
        continue;
      case lu::ClassCount::NotOpened:
        view.log(QStringLiteral("The map of step %1 cannot be opened: %2").arg(k).arg(path), false);
        return nullptr;
      case lu::ClassCount::Unreadable:
        view.log(QStringLiteral("The map of step %1 cannot be read: %2").arg(k).arg(path), false);
        return nullptr;
      case lu::ClassCount::NotSingleBand:
      case lu::ClassCount::NotByte:
        return nullptr;  // its box has been shown
    }
  }

  // These are copies, so the window's own names and colours are not resized.
  QVector<QString> names = state.names;
  QVector<QColor> colors = state.colors;
  schemeForCodes(state.codes, &names, &colors);
  auto layer = lu::makeLandUseLayer(stepMapPath(state.outputDir, state.step), state.codes, colors);
  // Without a layer, the counts stay appended but no curves are drawn.
  if (!layer) return nullptr;
  view.map->show(std::move(layer));

  lu::attachClassCurves(view.changePlot, names, colors, typeCounts);
  QwtLegend *legend = orvo::insertCheckableLegend(view.changePlot);
  view.changePlot->setAutoReplot(true);
  return legend;
}

QwtLegend *scoreStepIterations(const StepState &state, int scored, const StepView &view,
                               QVector<double> &fom, QVector<double> &pa, QVector<double> &ua) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (int i = 1; i <= scored; ++i) {
    // Every output starts as NaN and is reset to NaN on failure, so a raster that cannot be scored
    // never appends partial values.
    double f = nan, p = nan, u = nan, kappa = nan;
    if (!evaluateLandUseAccuracy(view.window, state.landUse,
                                 lu::iterationRasterPath(state.outputDir, i), state.reference, f, p,
                                 u, kappa))
      f = p = u = nan;
    fom.push_back(f);
    pa.push_back(p);
    ua.push_back(u);
  }
  if (state.step < state.rounds) return nullptr;

  view.accuracyPlot->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  QTableWidget *table = view.table;
  // The rows cover the whole lists, e.g. three steps of 10 scored rasters each give 30 rows,
  // numbered from 1 in column 0.
  table->setRowCount(fom.size());
  for (int m = 0; m < fom.size(); ++m) {
    table->setItem(m, 0, new QTableWidgetItem(QStringLiteral("%1").arg(m + 1)));
    table->setItem(m, 1, new QTableWidgetItem(QStringLiteral("%1").arg(fom[m], 0, 'g', -1)));
    table->setItem(m, 2, new QTableWidgetItem(QStringLiteral("%1").arg(pa[m], 0, 'g', -1)));
    table->setItem(m, 3, new QTableWidgetItem(QStringLiteral("%1").arg(ua[m], 0, 'g', -1)));
  }
  lu::attachAccuracyCurves(view.accuracyPlot, fom, pa, ua);
  QwtLegend *legend = orvo::insertCheckableLegend(view.accuracyPlot);
  view.accuracyPlot->setAutoReplot(true);
  return legend;
}

}  // namespace orvo::stepwise
