/*
 * Builds the two layers of a density result map. makeDensityLayer opens the raster through
 * orvo::openResultLayer and gives orvo::setPseudoColourRamp the list from densityRampItems
 * together with the lowest and highest value. makeZoneLayer opens the shapefile, gives each
 * feature a category and symbol of its own, and labels the features with the zone field's text in
 * red.
 */
#include "density_ca/densitymaplayers.h"

#include <qgscategorizedsymbolrenderer.h>
#include <qgsfeatureiterator.h>
#include <qgspallabeling.h>
#include <qgsrasterlayer.h>
#include <qgssymbol.h>
#include <qgstextformat.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include <QFileInfo>
#include <algorithm>

#include "common/maplayers.h"

namespace orvo::density {

QList<QgsColorRampShader::ColorRampItem> densityRampItems(const QVector<double> &values,
                                                          const QVector<QColor> &colors) {
  QList<QgsColorRampShader::ColorRampItem> items;
  if (values.isEmpty()) return items;
  // Each sorted value scans all of values, so a value given twice adds both of its items twice.
  // Example: values {3, 1} with colours {red, blue} give (0, white), (0, white), (1, blue), (3,
  // red), (4, white). A missing colour becomes a default QColor.
  QVector<double> sorted = values;
  std::sort(sorted.begin(), sorted.end());
  items << QgsColorRampShader::ColorRampItem(0, Qt::white, QString());
  items << QgsColorRampShader::ColorRampItem(sorted.first() - 1, Qt::white, QString());
  for (const double value : sorted)
    for (int k = 0; k < values.size(); ++k)
      if (values[k] == value)
        items << QgsColorRampShader::ColorRampItem(value, colors.value(k), QString());
  items << QgsColorRampShader::ColorRampItem(sorted.last() + 1, Qt::white, QString());
  return items;
}

std::unique_ptr<QgsRasterLayer> makeDensityLayer(const QString &path, const QVector<double> &values,
                                                 const QVector<QColor> &colors) {
  auto layer = orvo::openResultLayer(path);
  if (!layer || values.isEmpty()) return layer;
  // values is not empty here, because of the check above, so both iterators point at elements.
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  orvo::setPseudoColourRamp(*layer, densityRampItems(values, colors), *lowest, *highest);
  return layer;
}

std::unique_ptr<QgsVectorLayer> makeZoneLayer(const QString &path, const QString &field,
                                              const QVector<QString> &values,
                                              const QVector<QColor> &colors,
                                              UnmatchedZones unmatched) {
  auto layer = std::make_unique<QgsVectorLayer>(path, QFileInfo(path).completeBaseName(),
                                                QStringLiteral("ogr"));
  QgsCategoryList categories;
  if (layer->isValid()) {
    QgsFeatureIterator it = layer->getFeatures();
    for (QgsFeature feature; it.nextFeature(feature);) {
      QgsSymbol *symbol = QgsSymbol::defaultSymbol(layer->geometryType());
      if (!symbol) continue;
      // Matched features get opacity 0.2 below in either mode, so Translucent only changes the
      // features that match no value.
      if (unmatched == UnmatchedZones::Translucent) symbol->setOpacity(0.2);
      const QString text = feature.attribute(field).toString();
      // The last equal zone value sets the colour.
      for (int k = 0; k < values.size(); ++k)
        if (values[k] == text) {
          symbol->setColor(colors.value(k));
          symbol->setOpacity(0.2);
        }
      // Categories are not merged: two features with the same text give two categories with that
      // value.
      categories << QgsRendererCategory(text, symbol, text, true);
    }
  }
  // With an invalid layer the renderer still gets the field and an empty category list.
  layer->setRenderer(new QgsCategorizedSymbolRenderer(field, categories));
  QgsPalLayerSettings labels;
  labels.fieldName = field;
  QgsTextFormat format = labels.format();
  format.setColor(QColor(255, 0, 0));
  labels.setFormat(format);
  layer->setLabeling(new QgsVectorLayerSimpleLabeling(labels));
  layer->setLabelsEnabled(true);
  return layer;
}

}  // namespace orvo::density
