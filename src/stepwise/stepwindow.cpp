/*
 * Forwards the step-wise result slots to the shared stepwise helpers, using the state, widgets and
 * result lists each derived window supplies through stepState, stepView and stepSeries. When a
 * helper returns a legend, its checked signal is wired to the slot that toggles items on the
 * matching plot.
 */
#include "stepwise/stepwindow.h"

#include <qwt_legend.h>

#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "common/projectfiledrop.h"
#include "common/windowhelpers.h"
#include "stepwise/stepresults.h"

namespace sw = orvo::stepwise;

stepWindow::~stepWindow() = default;

void stepWindow::showResults() {
  // Only a non-null legend is connected. The change plot's legend goes to showItem_plot1, and the
  // accuracy plot's legend goes to showItem.
  if (QwtLegend *legend = sw::showStepResults(stepState(), stepView(), *stepSeries().typeCounts))
    orvo::connectChecked(legend, &QwtLegend::checked, this, &stepWindow::showItem_plot1);
}

void stepWindow::getAccuracys(QVector<double> vFoMs, QVector<double>, QVector<double>) {
  // The series is taken once, so the fom, pa and ua lists all come from one call. The last two
  // parameters are ignored, and only the size of vFoMs is passed on.
  const sw::StepSeries series = stepSeries();
  if (QwtLegend *legend = sw::scoreStepIterations(stepState(), vFoMs.size(), stepView(),
                                                  *series.fom, *series.pa, *series.ua))
    orvo::connectChecked(legend, &QwtLegend::checked, this, &stepWindow::showItem);
}

void stepWindow::showItem(QVariant itemInfo, bool on) {
  orvo::showPlotItem(stepView().accuracyPlot, itemInfo, on);
}

void stepWindow::showItem_plot1(QVariant itemInfo, bool on) {
  orvo::showPlotItem(stepView().changePlot, itemInfo, on);
}

void stepWindow::dragEnterEvent(QDragEnterEvent *event) { orvo::acceptFileDrag(event); }
