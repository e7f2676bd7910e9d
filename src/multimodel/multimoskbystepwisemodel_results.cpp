// The multi-model window's results display after a run: the map of every
// model's last round, the zone accuracy of density models with zones, the
// accuracy tables and one curve per model.
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>
#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QTableWidget>
#include <algorithm>
#include <iterator>

#include "common/classcolour.h"
#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "common/windowhelpers.h"
#include "density_ca/densitymaplayers.h"
#include "landuse_ca/resultdisplay.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "multimodel/roundfiles.h"
#include "multimodel/zoneaccuracy.h"
#include "parameters/multicamodelparas.h"

namespace {

// Uses six significant digits; for example, 0.123456789 is shown as "0.123457".
QString tableNumber(double value) { return QString::number(value, 'g', 6); }

// The first column numbers the rows from 1, and each series fills one column after it. The row
// count comes from the first series, and a shorter series shows 0 through value(). labels must
// therefore have one more entry than columns.
void fillTable(QTableWidget *table, const QStringList &labels,
               const QVector<const QVector<double> *> &columns) {
  table->setColumnCount(labels.size());
  table->setHorizontalHeaderLabels(labels);
  const qint64 rows = columns.isEmpty() ? 0 : columns.first()->size();
  table->setRowCount(int(rows));
  for (qint64 i = 0; i < rows; ++i) {
    table->setItem(int(i), 0, new QTableWidgetItem(QString::number(i + 1)));
    for (int c = 0; c < columns.size(); ++c)
      table->setItem(int(i), c + 1, new QTableWidgetItem(tableNumber(columns[c]->value(int(i)))));
  }
}

}  // namespace

void multiMoskByStepWiseModel::showResults() {
  // The window stays disabled while the display is built.
  setEnabled(false);
  // The layers of an earlier display go (a run has released them already).
  releaseResultLayers();
  const int rounds = currentRound;
  const int iterations = ui.spinBox_2->value();
  // Pads every series to the number of records, so the indexing by m below stays in range.
  for (QVector<QVector<double>> *series :
       {&modelFoMs, &modelPAs, &modelUAs, &modelMAPEs, &modelRMSEs})
    if (series->size() < models.size()) series->resize(models.size());
  // Sets the canvas CRS and extent from the layer, shows it as the canvas's only layer, and hands
  // ownership to resultLayers[m] so releaseResultLayers can free it.
  const auto showRaster = [this](int m, std::unique_ptr<QgsRasterLayer> layer) {
    QgsMapCanvas *canvas = mapCanvases[m];
    canvas->setDestinationCrs(layer->crs());
    canvas->setExtent(layer->extent());
    canvas->setLayers({layer.get()});
    resultLayers[m] << layer.release();
  };
  // The layer is prepended because a canvas draws the first layer in its list on top, which puts
  // the zones over the density raster.
  const auto addOnTop = [this](int m, std::unique_ptr<QgsVectorLayer> layer) {
    QList<QgsMapLayer *> layers = mapCanvases[m]->layers();
    layers.prepend(layer.get());
    mapCanvases[m]->setLayers(layers);
    resultLayers[m] << layer.release();
  };

  // Maps, each density model's zone accuracy right after its map.
  const int mapped = std::min(models.size(), mapCanvases.size());
  for (int m = 0; m < mapped; ++m) {
    const multiCAModelParas *model = models[m];
    if (!model) continue;
    // Each map shows the raster of the last round, currentRound.
    const QString path = orvo::multimodel::roundResultPath(outputDir, rounds, m);
    if (model->isMosk) {
      const moskModelParas &p = model->moskParas;
      // Without type codes the map keeps the default rendering.
      std::unique_ptr<QgsRasterLayer> layer =
          p.typeCodes.isEmpty() ? orvo::openResultLayer(path)
                                : orvo::landuse::makeLandUseLayer(path, p.typeCodes, p.typeColors);
      if (layer)
        showRaster(m, std::move(layer));
      else
        outputLog(QStringLiteral("The result raster %1 cannot be shown").arg(path), false);
      continue;
    }
    const densityModelParas &p = model->densityParas;
    std::unique_ptr<QgsRasterLayer> layer =
        orvo::density::makeDensityLayer(path, p.schemeValues, p.schemeColors);
    if (layer) {
      showRaster(m, std::move(layer));
      // The zone layer is added only when the density raster was shown.
      addOnTop(m, orvo::density::makeZoneLayer(p.zoneFile, p.zoneFieldName, p.zoneValues,
                                               p.zoneColors,
                                               orvo::density::UnmatchedZones::Translucent));
    } else {
      outputLog(QStringLiteral("The result raster %1 cannot be shown").arg(path), false);
    }
    // Zone accuracy is computed only for density models with a zone file, and it replaces the MAPE
    // and RMSE series gathered during the run.
    if (p.zoneFile.isEmpty()) continue;
    const orvo::multimodel::ZoneAccuracy accuracy = orvo::multimodel::zoneAccuracy(
        orvo::multimodel::modelZoneCells(p),
        orvo::multimodel::iterationRasters(outputDir, m, rounds, iterations), p.referenceFile);
    // When an iteration raster cannot be read, the series from the run are kept.
    if (!accuracy.failedRaster.isEmpty()) {
      outputLog(QStringLiteral("Zone accuracy of model %1 not computed: %2 cannot be read")
                    .arg(m + 1)
                    .arg(accuracy.failedRaster),
                false);
      continue;
    }
    modelMAPEs[m] = accuracy.mape;
    modelRMSEs[m] = accuracy.rmse;
  }
  for (QgsMapCanvas *canvas : mapCanvases) canvas->refresh();

  // Tables.
  QTableWidget *tables[] = {ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5,
                            ui.tableWidget_6};
  // At most five models get a table, one per accuracy table.
  const int tabled = std::min(models.size(), int(std::size(tables)));
  for (int m = 0; m < tabled; ++m) {
    if (!models[m]) continue;
    if (models[m]->isMosk)
      fillTable(tables[m], {"Iteration", "FoM", "PA", "UA"},
                {&modelFoMs[m], &modelPAs[m], &modelUAs[m]});
    else
      fillTable(tables[m], {"Iteration", "MAPE", "RMSE"}, {&modelMAPEs[m], &modelRMSEs[m]});
  }

  // Curves and legends; the curves of the previous display are freed.
  ui.qwtPlot_2->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  ui.qwtPlot_3->detachItems(QwtPlotItem::Rtti_PlotCurve, true);
  for (int m = 0; m < models.size(); ++m) {
    if (!models[m]) continue;
    const bool landUse = models[m]->isMosk;
    const QVector<double> &series = landUse ? modelFoMs[m] : modelMAPEs[m];
    QVector<QPointF> points;
    points.reserve(series.size());
    // x counts iterations from 1, so the first value sits at x = 1.
    for (qint64 i = 0; i < series.size(); ++i) points << QPointF(double(i + 1), series[int(i)]);
    const QString title = QString::fromLatin1(landUse ? "FoM %1" : "MAPE %1").arg(m + 1);
    // Each display draws a new random colour for each curve.
    orvo::makeCurve(title, orvo::randomClassColour(), points)
        ->attach(landUse ? ui.qwtPlot_2 : ui.qwtPlot_3);
  }
  orvo::connectChecked(orvo::insertCheckableLegend(ui.qwtPlot_2), &QwtLegend::checked, this,
                       &multiMoskByStepWiseModel::showItem);
  ui.qwtPlot_2->setAutoReplot(true);
  orvo::connectChecked(orvo::insertCheckableLegend(ui.qwtPlot_3), &QwtLegend::checked, this,
                       &multiMoskByStepWiseModel::showItem_plot3);
  ui.qwtPlot_3->setAutoReplot(true);
  ui.qwtPlot_2->replot();
  ui.qwtPlot_3->replot();
  setEnabled(true);
}
