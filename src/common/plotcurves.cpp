/*
 * Builds the Qwt items the result windows share. The grid and curve come back new and unattached
 * for the caller to attach, while the legend is inserted into the plot directly. showPlotItem
 * serves that legend's checked entries.
 */
#include "common/plotcurves.h"

#include <qwt_legend.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

namespace orvo {

QwtPlotGrid *makeGrid() {
  auto *grid = new QwtPlotGrid;
  grid->enableX(true);
  grid->enableY(true);
  // A pen width of 0 is Qt's cosmetic pen, one pixel wide at any zoom.
  grid->setMajorPen(Qt::black, 0, Qt::DotLine);
  return grid;
}

QwtPlotCurve *makeCurve(const QString &title, const QColor &colour, const QVector<QPointF> &points) {
  auto *curve = new QwtPlotCurve(title);
  curve->setPen(colour, 3, Qt::SolidLine);
  curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
  curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
  curve->setSamples(points);
  return curve;
}

QwtLegend *insertCheckableLegend(QwtPlot *plot) {
  auto *legend = new QwtLegend;
  legend->setDefaultItemMode(QwtLegendData::Checkable);
  plot->insertLegend(legend, QwtPlot::RightLegend);
  return legend;
}

void showPlotItem(QwtPlot *plot, const QVariant &itemInfo, bool on) {
  // infoToItem gives null when itemInfo stands for no item of this plot, so such an entry changes
  // nothing and causes no replot.
  if (QwtPlotItem *item = plot->infoToItem(itemInfo)) {
    item->setVisible(on);
    plot->replot();
  }
}

}  // namespace orvo
