#pragma once
// The layers of a density result map, shared by the density CA window and the
// multi-model window: the density raster coloured by the scheme's values, and
// the zone layer drawn over it.

#include <qgscolorrampshader.h>

#include <QColor>
#include <QList>
#include <QString>
#include <QVector>
#include <memory>

class QgsRasterLayer;
class QgsVectorLayer;

namespace orvo::density {

// The ramp items of a density map: (0, white), (lowest value - 1, white),
// then for each entry of an ascending copy of values every value equal to it
// with its colour (so a repeated value repeats its items), then
// (highest value + 1, white). Empty when there are no values.
QList<QgsColorRampShader::ColorRampItem> densityRampItems(const QVector<double> &values,
                                                          const QVector<QColor> &colors);

// A layer on a density raster (orvo::openResultLayer) drawn through the ramp
// above and narrowed to the lowest and highest value; with no values it keeps
// the map library's default rendering. Null when the layer is not valid.
std::unique_ptr<QgsRasterLayer> makeDensityLayer(const QString &path, const QVector<double> &values,
                                                 const QVector<QColor> &colors);

// Opacity of the default symbol of a zone whose value matches no zone value.
enum class UnmatchedZones { Opaque, Translucent };

// The zone layer of a zone shapefile (provider "ogr", named by its complete
// base name): one category per feature in provider order, valued and
// labelled by the text of field, drawn with the default symbol of the
// geometry type in the colour of the last equal zone value at opacity 0.2
// (a feature matching no value keeps the default colour, at 0.2 when
// Translucent); labels are the field's text in red. The layer is returned
// even when it is not valid (then it has no feature and draws nothing).
std::unique_ptr<QgsVectorLayer> makeZoneLayer(const QString &path, const QString &field,
                                              const QVector<QString> &values,
                                              const QVector<QColor> &colors,
                                              UnmatchedZones unmatched);

}  // namespace orvo::density
