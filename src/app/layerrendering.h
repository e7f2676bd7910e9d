#pragma once
// Making the map layer objects the main window draws: file-name rules, the
// geometry kind of a shapefile, and a new layer object for a path with its
// display state applied (categories, labels, RGB composite, pseudo-colour).

#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVector>

#include <qgscolorrampshader.h>

class QgsMapLayer;
class QgsRasterLayer;
class QgsVectorLayer;
class QgsSingleBandPseudoColorRenderer;
class layerAttribute;

namespace orvo {

// The part of a path after its last "/".
QString layerFileName(const QString &path);
// The text after the last "." of a file name; a name without "." is its own extension.
QString layerExtension(const QString &fileName);
// The file name up to its first ".".
QString layerBaseName(const QString &path);
// The file name without its last "." and extension.
QString layerCompleteBaseName(const QString &path);

// Kind of the first feature's geometry of a vector file: 1 point, 2 line
// (line string or multi line string), 3 polygon (polygon or multi polygon),
// -1 for anything else, including multi points, types with Z or M, a file
// that does not open, no layer, no feature or no geometry.
int vectorGeometryKind(const QString &path);

// The colour-ramp items of a pseudo-colour display: the breaks in ascending
// order, each sorted value taking every class whose break equals it (a break
// held n times thus adds n*n items), framed by (smallest - 1, white) and
// (largest + 1, white). Empty when there are no breaks. A class without a
// colour is drawn white.
QList<QgsColorRampShader::ColorRampItem> pseudoColorRampItems(const QVector<double> &breaks,
                                                              const QVector<QColor> &colors);

// A pseudo-colour renderer on band 1 of the layer, or null when there are no breaks.
QgsSingleBandPseudoColorRenderer *makePseudoColorRenderer(QgsRasterLayer *layer,
                                                          const QVector<double> &breaks,
                                                          const QVector<QColor> &colors);

// The position of a feature's attribute value in a class value list: the
// class with the same text, else, for a numeric value, the first class whose
// text reads (C locale) as the same number; -1 when none.
int categoryIndexOf(const QVector<QString> &values, const QVariant &value);

// Gives a vector layer one category per feature, in feature order, coloured
// by the stored value list (categoryIndexOf); a value not in the list keeps
// the default colour.
void applyCategories(QgsVectorLayer *layer, const QVector<QString> &values,
                     const QVector<QColor> &colors, const QString &field);

// Labels from a field (not an expression) in the given font and colour.
void applyLabels(QgsVectorLayer *layer, const QFont &font, const QString &field,
                 const QColor &color);

// A new layer object for the path with the display state applied. A file
// name whose extension is exactly "shp" makes a vector layer ("ogr", named
// after the complete base name); anything else a raster layer ("gdal", named
// after the base name, no default style). The object may be invalid when the
// file no longer reads; the caller owns it.
QgsMapLayer *makeCanvasLayer(const QString &path, const layerAttribute &state);

}  // namespace orvo
