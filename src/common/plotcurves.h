#pragma once
// Qwt pieces shared by the result windows: the dotted grid, the thick curves
// and the checkable legend that shows or hides a curve.

#include <QColor>
#include <QPointF>
#include <QString>
#include <QVariant>
#include <QVector>

class QwtPlot;
class QwtPlotCurve;
class QwtPlotGrid;
class QwtLegend;

namespace orvo {

// Major X and Y lines, black dotted pen of width 0.
QwtPlotGrid *makeGrid();

// Solid antialiased curve of width 3 whose legend entry shows its line.
QwtPlotCurve *makeCurve(const QString &title, const QColor &colour, const QVector<QPointF> &points);

// A new legend with checkable items on the right of plot (replacing its
// previous legend).
QwtLegend *insertCheckableLegend(QwtPlot *plot);

// What a legend's checked(itemInfo, on) does: the item itemInfo stands for,
// if any, is shown or hidden.
void showPlotItem(QwtPlot *plot, const QVariant &itemInfo, bool on);

}  // namespace orvo
