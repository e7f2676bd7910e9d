// Result display of the single-run window: accuracy table and curves, the
// change curve of every class and the last iteration's map.
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <algorithm>

#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/resultdisplay.h"
#include "landuse_ca/runoutputs.h"

namespace lu = orvo::landuse;

void changeSimulationModel::initCanvasAndPlots() {
  mapCanvas = orvo::makeResultCanvas(ui.gridLayout_9);
  resultMap = std::make_unique<orvo::ResultMap>(mapCanvas);

  ui.checkBox_3->setChecked(true);
  ui.pushButton_5->setEnabled(false);

  lu::setupAccuracyPlot(ui.qwtPlot_2);
  ui.qwtPlot_2->setAxisAutoScale(QwtPlot::xBottom, true);
  ui.qwtPlot->setAxisAutoScale(QwtPlot::yLeft, true);
  ui.qwtPlot->setAxisAutoScale(QwtPlot::xBottom, true);
  orvo::makeGrid()->attach(ui.qwtPlot);
  orvo::makeGrid()->attach(ui.qwtPlot_2);
}

void changeSimulationModel::getAccuracys(QVector<double> vFoMs, QVector<double> vPAs,
                                         QVector<double> vUAs) {
  ui.qwtPlot->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  ui.qwtPlot_2->detachItems(QwtPlotItem::Rtti_PlotCurve, true);

  // The three series come from one run and have one value per iteration; a
  // shorter series only shortens what is shown.
  const int rows = std::min({vFoMs.size(), vPAs.size(), vUAs.size()});
  QTableWidget *table = ui.tableWidget;
  table->setRowCount(rows);
  for (int i = 0; i < rows; ++i) {
    table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    table->setItem(i, 1, new QTableWidgetItem(QString::number(vFoMs[i], 'g', 6)));
    table->setItem(i, 2, new QTableWidgetItem(QString::number(vPAs[i], 'g', 6)));
    table->setItem(i, 3, new QTableWidgetItem(QString::number(vUAs[i], 'g', 6)));
  }
  lu::attachAccuracyCurves(ui.qwtPlot_2, vFoMs, vPAs, vUAs);
  orvo::connectChecked(orvo::insertCheckableLegend(ui.qwtPlot_2), &QwtLegend::checked, this,
                       &changeSimulationModel::showItem);
  ui.qwtPlot_2->setAutoReplot(true);
  ui.qwtPlot_2->replot();

  // The display covers the iterations this run reported, whatever the spin
  // box shows now; files of other runs in the folder are never read.
  nReportedIterations = rows;
  showResults();
}

void changeSimulationModel::completeScheme() {
  // Names and colours pair with the codes by position; missing entries get
  // "Type %1" and a random colour, which stay for later displays and runs.
  lu::padScheme(vSchemeCodes, vSchemeNames, vSchemeColors);
}

bool changeSimulationModel::countIterationClasses(int iterations) {
  for (int i = 1; i <= iterations; ++i) {
    const QString path = lu::iterationRasterPath(qstrOutputPath, i);
    QVector<int> row;
    switch (lu::countClassCells(path, vSchemeCodes, &row)) {
      case lu::ClassCount::Counted:
        vLandUseCounts.push_back(row);
        continue;
      case lu::ClassCount::NotOpened:
        outputLog(QStringLiteral("The result of iteration %1 cannot be opened: %2")
                      .arg(QString::number(i), path),
                  false);
        return false;
      case lu::ClassCount::Unreadable:
        outputLog(QStringLiteral("The result of iteration %1 cannot be read: %2")
                      .arg(QString::number(i), path),
                  false);
        return false;
      case lu::ClassCount::NotSingleBand:
      case lu::ClassCount::NotByte:
        return false;  // its box has been shown
    }
  }
  return true;
}

void changeSimulationModel::showResults() {
  const int iterations = nReportedIterations;
  vLandUseCounts.clear();
  completeScheme();
  // The map of an earlier display never stands for this one: it goes first,
  // and stays away when this display ends early.
  resultMap->show(nullptr);
  if (iterations <= 0) return;
  if (!countIterationClasses(iterations)) return;
  if (vSchemeCodes.isEmpty()) return;

  auto layer = lu::makeLandUseLayer(lu::iterationRasterPath(qstrOutputPath, iterations),
                                    vSchemeCodes, vSchemeColors);
  if (!layer) return;
  resultMap->show(std::move(layer));

  lu::attachClassCurves(ui.qwtPlot, vSchemeNames, vSchemeColors, vLandUseCounts);
  orvo::connectChecked(orvo::insertCheckableLegend(ui.qwtPlot), &QwtLegend::checked, this,
                       &changeSimulationModel::showItem_plot1);
  ui.qwtPlot->setAutoReplot(true);
  ui.qwtPlot->replot();
}

void changeSimulationModel::showItem(QVariant itemInfo, bool on) {
  orvo::showPlotItem(ui.qwtPlot_2, itemInfo, on);
}

void changeSimulationModel::showItem_plot1(QVariant itemInfo, bool on) {
  orvo::showPlotItem(ui.qwtPlot, itemInfo, on);
}
