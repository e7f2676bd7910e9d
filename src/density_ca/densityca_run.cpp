// Density CA window: the run, the accuracy display and the result display.
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QMetaType>
#include <algorithm>
#include <cmath>

#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/maplayers.h"
#include "common/outputfiles.h"
#include "common/plotcurves.h"
#include "common/savefailure.h"
#include "common/windowhelpers.h"
#include "common/workerrun.h"
#include "density_ca/densityca.h"
#include "density_ca/densitycathread.h"
#include "density_ca/densitymaplayers.h"
#include "density_ca/zoneevaluation.h"

using orvo::connectChecked;

namespace {

QString iterationRaster(const QString &dir, int i) { return dir + QStringLiteral("/%1.tif").arg(i); }

// What became of a run the program quit during (the log line adds the full
// stop).
QString quitLine(densityCAThread::SimulationEnd end) {
  switch (end) {
    case densityCAThread::SimulationEnd::Stopped:
      return QStringLiteral("The simulation was interrupted! The rasters it wrote were removed");
    case densityCAThread::SimulationEnd::Complete:
      return QStringLiteral("The program quit as the simulation ended: the result is complete "
                            "and kept");
    case densityCAThread::SimulationEnd::Early:
      break;
  }
  return QStringLiteral("The simulation had ended early when the program quit; the rasters it "
                        "wrote are kept");
}

}  // namespace

void densityCA::runModel() {
  if (running || !checkInputs()) return;
  // The run rewrites its files in the output folder: none may be an input,
  // and no other window's run may be writing there.
  const QString clash = orvo::inputInOutputDirMessage(
      {densityPath, referencePath, statePath, pgPath, constraintPath, cityBorderPath,
       qstrPartitionFile},
      orvo::density::simulationOutputPaths(outputDir, ui.spinIterations->value()), outputDir);
  if (!clash.isEmpty()) {
    ui.textLog->append(orvo::checkErrorLine(clash));
    return;
  }
  const orvo::OutputFolderClaim folder(outputDir);
  if (!folder.held()) {
    ui.textLog->append(orvo::checkErrorLine(orvo::OutputFolderClaim::refusal(outputDir)));
    return;
  }
  // A folder that takes no file is found before the first iteration, not
  // after the last.
  const QString firstRaster = iterationRaster(outputDir, 1);
  if (!orvo::canBeWritten(firstRaster)) {
    ui.textLog->append(
        orvo::checkErrorLine(orvo::notWrittenMessage(QStringLiteral("The density raster"), firstRaster)));
    return;
  }
  // The canvas lets go of the last map, so the run may rewrite it.
  if (resultMap) clearMap();
  auto *worker = new densityCAThread(this);
  qRegisterMetaType<QVector<double>>("QVector<double>");
  connectChecked(worker, &densityCAThread::sig_log, this, &densityCA::outputLog);
  connectChecked(worker, &densityCAThread::sig_acc, this, &densityCA::setAccs);
  worker->setIterationRounds(ui.spinIterations->value());
  worker->setInputData(statePath, densityCAThread::DensitySimulation);
  worker->readDensityStateData(statePath);
  worker->readOriginalDensityData(densityPath);
  worker->readPgData(pgPath);
  worker->setNeighborhoodSize(ui.spinNeighborhood->value());
  worker->setProbabilityParas(double(ui.spinNeighborhood->value()), 100000.0);
  worker->setCellRadius(double(ui.spinRadius->value()));
  worker->setOutputDir(outputDir);
  worker->setReferenceData(referencePath);
  worker->buildZoneGrowthModel(densityPath, referencePath, cityBorderPath);
  // Queued to the window: runWorkerAndWait delivers it before it returns.
  densityCAThread::SimulationEnd end = densityCAThread::SimulationEnd::Early;
  connectChecked(worker, &densityCAThread::sig_simulationEnd, this,
                 [&end](densityCAThread::SimulationEnd e) { end = e; });
  if (prepareWorker) prepareWorker(*worker);
  running = true;
  // When the program quits, the worker stops at its next step and removes
  // the rasters it wrote; once past its last step it completes the result.
  if (!orvo::runWorkerAndWait(worker, this, &densityCAThread::sig_finished)) {
    const bool complete = end == densityCAThread::SimulationEnd::Complete;
    outputLog(quitLine(end), complete);
  }
  running = false;
}

void densityCA::outputLog(QString qstrLog, bool bState) {
  ui.textLog->append(orvo::outputLogLine(qstrLog, bState));
}

void densityCA::setAccs(QVector<double> vMAPEs, QVector<double> vRMSEs) {
  showAccuracies(vMAPEs, vRMSEs);
  showResults();
}

void densityCA::showAccuracies(const QVector<double> &vMAPEs, const QVector<double> &vRMSEs) {
  ui.plotDensity->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  ui.plotAccuracy->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  const int n = vMAPEs.size();
  ui.tableAccuracy->setRowCount(n);
  QVector<QPointF> mape, rmse;
  for (int m = 0; m < n; ++m) {
    const double r = vRMSEs.value(m);
    mape << QPointF(m + 1, vMAPEs[m]);
    rmse << QPointF(m + 1, r);
    ui.tableAccuracy->setItem(m, 0, new QTableWidgetItem(QString::number(m + 1)));
    ui.tableAccuracy->setItem(m, 1, new QTableWidgetItem(QString::number(vMAPEs[m], 'g', 6)));
    ui.tableAccuracy->setItem(m, 2, new QTableWidgetItem(QString::number(r, 'g', 6)));
  }
  orvo::makeCurve(QStringLiteral("MAPE"), QColor(187, 83, 75), mape)->attach(ui.plotAccuracy);
  orvo::makeCurve(QStringLiteral("RMSE"), QColor(45, 98, 162), rmse)->attach(ui.plotAccuracy);
  connectChecked(orvo::insertCheckableLegend(ui.plotAccuracy), &QwtLegend::checked, this,
          &densityCA::showItem);
  ui.plotAccuracy->setAutoReplot(true);
  ui.plotAccuracy->replot();
}

void densityCA::clearMap() {
  resultMap->show(nullptr);
  orvo::retireMapLayers(mapCanvas, {zoneLayer.release()});
}

void densityCA::showResults() {
  const int iterations = ui.spinIterations->value();
  const QString lastPath = iterationRaster(outputDir, iterations);
  auto layer = orvo::density::makeDensityLayer(lastPath, vClassCodes, vClassColors);
  if (!layer || !resultMap) return;
  // The zones of an earlier display go with its map; addZoneLayer puts
  // this display's zones over the new one.
  resultMap->show(std::move(layer));
  orvo::retireMapLayers(mapCanvas, {zoneLayer.release()});

  vCurveNames = {QStringLiteral("Density")};
  vCurveColors = {QColor(255, 0, 0)};
  vCurveValues = QVector<QVector<qint64>>(iterations);
  for (int i = 1; i <= iterations; ++i)
    vCurveValues[i - 1].append(
        orvo::density::curveValue(calculateRasterTotal(iterationRaster(outputDir, i))));
  const bool zoneScheme = !qstrPartitionFile.isEmpty();
  if (zoneScheme) setSpatialResults();

  for (int j = 0; j < vCurveNames.size(); ++j) {
    QVector<QPointF> points;
    for (int i = 1; i <= iterations; ++i) points << QPointF(i, double(vCurveValues[i - 1].value(j)));
    orvo::makeCurve(vCurveNames[j], vCurveColors[j], points)->attach(ui.plotDensity);
  }
  connectChecked(orvo::insertCheckableLegend(ui.plotDensity), &QwtLegend::checked, this,
          &densityCA::showItem_plot1);
  ui.plotDensity->setAutoReplot(true);
  ui.plotDensity->replot();
  if (zoneScheme) addZoneLayer();
}

void densityCA::showItem(const QVariant &itemInfo, bool on) {
  orvo::showPlotItem(ui.plotAccuracy, itemInfo, on);
}

void densityCA::showItem_plot1(const QVariant &itemInfo, bool on) {
  orvo::showPlotItem(ui.plotDensity, itemInfo, on);
}

void densityCA::getColorScheme(QVector<double> vCodes, QVector<QColor> vColors) {
  vClassCodes = vCodes;
  vClassColors = vColors;
}
