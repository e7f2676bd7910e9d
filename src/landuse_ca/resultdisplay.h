#pragma once
// The result display shared by the land-use simulation windows (single run,
// step-wise, stage-wise): the map of a result raster coloured by class (shown
// through orvo::ResultMap, common/maplayers.h), the class counts of a result
// raster, and the accuracy and change curves (grids, curves and legends:
// common/plotcurves.h).

#include <qgscolorrampshader.h>

#include <QColor>
#include <QList>
#include <QPointF>
#include <QString>
#include <QVector>
#include <memory>

class QgsRasterLayer;
class QwtPlot;

namespace orvo::landuse {

// ---------------------------------------------------------------- scheme

// Pads names with "Type %1" and colours with random HSL colours until there
// is one of each per code; entries beyond the codes stay.
void padScheme(const QVector<int> &codes, QVector<QString> &names, QVector<QColor> &colors);

// ------------------------------------------------------------------- map

// The colour-ramp items of a land-use map: the lowest code - 1 in white, then
// every code in ascending order with the colour at its position in codes
// (colors holds at least one per code), then the highest code + 1 in white.
// Empty when there are no codes.
QList<QgsColorRampShader::ColorRampItem> landUseRampItems(const QVector<int> &codes,
                                                          const QVector<QColor> &colors);

// A layer on a land-use raster (provider "gdal", named by the file's base
// name) drawn by a single-band pseudo-colour renderer on band 1 with the
// ramp above: interpolated, continuous, shader 0..255 narrowed to the lowest
// and highest code, no-data in white. Null when the layer is not valid or
// there are no codes.
std::unique_ptr<QgsRasterLayer> makeLandUseLayer(const QString &path, const QVector<int> &codes,
                                                 const QVector<QColor> &colors);

// ---------------------------------------------------------------- counts

enum class ClassCount { Counted, NotOpened, NotSingleBand, NotByte, Unreadable };

// The pixel count of every code of a land-use raster, one entry per entry of
// codes in that order: cells holding the band's no-data value, or a value that
// is no code, are not counted. A raster without exactly one band shows the
// information box "information" / "No single-band data", one whose band is
// not Byte "No land use data" (both without parent); the caller reports the
// other failures. *row is written only when the result is Counted.
ClassCount countClassCells(const QString &path, const QVector<int> &codes, QVector<int> *row);

// ----------------------------------------------------------------- plots

// The accuracy plot's axes: "Accuracy Evaluation" from 0 to 1 on the left,
// "Iteration" below.
void setupAccuracyPlot(QwtPlot *plot);

// The curves "FoM", "PA" and "UA" over x = 1..n (n the shortest series) in
// their fixed colours, attached to plot.
void attachAccuracyCurves(QwtPlot *plot, const QVector<double> &fom, const QVector<double> &pa,
                          const QVector<double> &ua);

// One curve per class c (title names[c], pen colors[c]) through the points
// (k, counts[k - 1][c]) for every row k, attached to plot.
void attachClassCurves(QwtPlot *plot, const QVector<QString> &names, const QVector<QColor> &colors,
                       const QVector<QVector<int>> &counts);

}  // namespace orvo::landuse
