// Result display of the single-run window: accuracy table and curves, the
// change curve of every class and the last iteration's map.
#include <qgscolorrampshader.h>
#include <qgsmapcanvas.h>
#include <qgsmaptoolpan.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include <QFileInfo>
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "common/maplayers.h"
#include "common/prompt.h"
#include "common/rastergrid.h"
#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/landuseinputs.h"
#include "landuse_ca/runoutputs.h"
#include "landuse_ca/windowhelpers.h"

namespace {

QwtPlotGrid *makeGrid() {
  auto *grid = new QwtPlotGrid;
  grid->enableX(true);
  grid->enableY(true);
  grid->setMajorPen(Qt::black, 0, Qt::DotLine);
  return grid;
}

QwtPlotCurve *makeCurve(const QString &title, const QColor &colour,
                        const QVector<QPointF> &points) {
  auto *curve = new QwtPlotCurve(title);
  curve->setPen(colour, 3, Qt::SolidLine);
  curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
  curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
  curve->setSamples(points);
  return curve;
}

}  // namespace

void changeSimulationModel::initCanvasAndPlots() {
  mapCanvas = new QgsMapCanvas(nullptr);
  ui.gridLayout_9->addWidget(mapCanvas, 0, 0);
  mapCanvas->setCanvasColor(QColor(255, 255, 255));
  mapCanvas->setVisible(true);
  mapCanvas->enableAntiAliasing(true);

  ui.checkBox_3->setChecked(true);
  ui.pushButton_5->setEnabled(false);

  ui.qwtPlot_2->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Accuracy Evaluation"));
  ui.qwtPlot_2->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Iteration"));
  ui.qwtPlot_2->setAxisScale(QwtPlot::yLeft, 0, 1);
  ui.qwtPlot_2->setAxisAutoScale(QwtPlot::xBottom, true);
  ui.qwtPlot->setAxisAutoScale(QwtPlot::yLeft, true);
  ui.qwtPlot->setAxisAutoScale(QwtPlot::xBottom, true);
  makeGrid()->attach(ui.qwtPlot);
  makeGrid()->attach(ui.qwtPlot_2);

  panTool = new QgsMapToolPan(mapCanvas);
  panTool->setParent(mapCanvas);
  mapCanvas->setMapTool(panTool);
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
  QVector<QPointF> fom, pa, ua;
  for (int i = 0; i < rows; ++i) {
    fom << QPointF(i + 1, vFoMs[i]);
    pa << QPointF(i + 1, vPAs[i]);
    ua << QPointF(i + 1, vUAs[i]);
    table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    table->setItem(i, 1, new QTableWidgetItem(QString::number(vFoMs[i], 'g', 6)));
    table->setItem(i, 2, new QTableWidgetItem(QString::number(vPAs[i], 'g', 6)));
    table->setItem(i, 3, new QTableWidgetItem(QString::number(vUAs[i], 'g', 6)));
  }
  makeCurve(QStringLiteral("FoM"), QColor(187, 83, 75), fom)->attach(ui.qwtPlot_2);
  makeCurve(QStringLiteral("PA"), QColor(45, 98, 162), pa)->attach(ui.qwtPlot_2);
  makeCurve(QStringLiteral("UA"), QColor(143, 173, 80), ua)->attach(ui.qwtPlot_2);

  auto *legend = new QwtLegend;
  legend->setDefaultItemMode(QwtLegendData::Checkable);
  ui.qwtPlot_2->insertLegend(legend, QwtPlot::RightLegend);
  orvo::landuse::connectChecked(legend, &QwtLegend::checked, this,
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
  for (int k = vSchemeNames.size(); k < vSchemeCodes.size(); ++k)
    vSchemeNames.push_back(QStringLiteral("Type %1").arg(vSchemeCodes[k]));
  for (int k = vSchemeColors.size(); k < vSchemeCodes.size(); ++k)
    vSchemeColors.push_back(orvo::randomClassColour());
}

bool changeSimulationModel::countIterationClasses(int iterations) {
  for (int i = 1; i <= iterations; ++i) {
    const QString path = orvo::landuse::iterationRasterPath(qstrOutputPath, i);
    auto ds = orvo::openRaster(path);
    if (!ds) {
      outputLog(QStringLiteral("The result of iteration %1 cannot be opened: %2").arg(QString::number(i), path),
                false);
      return false;
    }
    if (ds->GetRasterCount() != 1) {
      orvo::prompt().information(nullptr, QStringLiteral("information"),
                                 QStringLiteral("No single-band data"));
      return false;
    }
    GDALRasterBand *band = ds->GetRasterBand(1);
    if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
      orvo::prompt().information(nullptr, QStringLiteral("information"),
                                 QStringLiteral("No land use data"));
      return false;
    }
    std::vector<std::uint8_t> cells;
    if (!orvo::readBand(band, cells)) {
      outputLog(QStringLiteral("The result of iteration %1 cannot be read: %2").arg(QString::number(i), path),
                false);
      return false;
    }
    // A histogram first, then every value goes to the first code equal to it.
    std::array<qint64, 256> histogram{};
    for (const std::uint8_t v : cells) ++histogram[v];
    const double noData = orvo::noDataValue(band);
    QVector<int> row(vSchemeCodes.size(), 0);
    for (int v = 0; v < 256; ++v) {
      if (histogram[v] == 0 || double(v) == noData) continue;
      const int k = vSchemeCodes.indexOf(v);
      if (k >= 0) row[k] += int(histogram[v]);
    }
    vLandUseCounts.push_back(row);
  }
  return true;
}

void changeSimulationModel::replaceResultLayer(std::unique_ptr<QgsRasterLayer> layer) {
  mapCanvas->setLayers(layer ? QList<QgsMapLayer *>{layer.get()} : QList<QgsMapLayer *>{});
  QgsRasterLayer *retired = shownLayer.release();
  shownLayer = std::move(layer);
  orvo::retireMapLayers(mapCanvas, {retired});
}

void changeSimulationModel::showResults() {
  const int iterations = nReportedIterations;
  vLandUseCounts.clear();
  completeScheme();
  // The map of an earlier display never stands for this one: it goes first,
  // and stays away when this display ends early.
  replaceResultLayer(nullptr);
  mapCanvas->refresh();
  if (iterations <= 0) return;
  if (!countIterationClasses(iterations)) return;
  if (vSchemeCodes.isEmpty()) return;

  const QString lastPath = orvo::landuse::iterationRasterPath(qstrOutputPath, iterations);
  auto layer =
      std::make_unique<QgsRasterLayer>(lastPath, QFileInfo(lastPath).baseName(),
                                       QStringLiteral("gdal"), QgsRasterLayer::LayerOptions(false));
  if (!layer->isValid()) return;

  QVector<int> sorted = vSchemeCodes;
  std::sort(sorted.begin(), sorted.end());
  const int lowest = sorted.first(), highest = sorted.last();
  QList<QgsColorRampShader::ColorRampItem> items;
  items << QgsColorRampShader::ColorRampItem(lowest - 1, Qt::white, QString());
  for (const int code : sorted)
    for (int k = 0; k < vSchemeCodes.size(); ++k)
      if (vSchemeCodes[k] == code)
        items << QgsColorRampShader::ColorRampItem(code, vSchemeColors[k], QString());
  items << QgsColorRampShader::ColorRampItem(highest + 1, Qt::white, QString());

  auto *ramp = new QgsColorRampShader(0, 255, nullptr, QgsColorRampShader::Interpolated,
                                      QgsColorRampShader::Continuous);
  ramp->setColorRampItemList(items);
  auto *shader = new QgsRasterShader(0, 255);
  shader->setRasterShaderFunction(ramp);
  shader->setMinimumValue(lowest);
  shader->setMaximumValue(highest);
  auto *renderer = new QgsSingleBandPseudoColorRenderer(layer->dataProvider(), 1, shader);
  renderer->setNodataColor(Qt::white);
  renderer->setClassificationMin(lowest);
  renderer->setClassificationMax(highest);
  layer->setRenderer(renderer);

  mapCanvas->setDestinationCrs(layer->crs());
  mapCanvas->setExtent(layer->extent());
  replaceResultLayer(std::move(layer));
  mapCanvas->refresh();

  for (int c = 0; c < vSchemeCodes.size(); ++c) {
    QVector<QPointF> points;
    for (int i = 0; i < vLandUseCounts.size(); ++i) points << QPointF(i + 1, vLandUseCounts[i][c]);
    makeCurve(vSchemeNames[c], vSchemeColors[c], points)->attach(ui.qwtPlot);
  }
  auto *legend = new QwtLegend;
  legend->setDefaultItemMode(QwtLegendData::Checkable);
  ui.qwtPlot->insertLegend(legend, QwtPlot::RightLegend);
  orvo::landuse::connectChecked(legend, &QwtLegend::checked, this,
                                &changeSimulationModel::showItem_plot1);
  ui.qwtPlot->setAutoReplot(true);
  ui.qwtPlot->replot();
}

void changeSimulationModel::showItem(QVariant itemInfo, bool on) {
  if (QwtPlotItem *item = ui.qwtPlot_2->infoToItem(itemInfo)) {
    item->setVisible(on);
    ui.qwtPlot_2->replot();
  }
}

void changeSimulationModel::showItem_plot1(QVariant itemInfo, bool on) {
  if (QwtPlotItem *item = ui.qwtPlot->infoToItem(itemInfo)) {
    item->setVisible(on);
    ui.qwtPlot->replot();
  }
}
