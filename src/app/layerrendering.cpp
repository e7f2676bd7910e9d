/*
 * Turns a stored layerAttribute into a QGIS map layer: makeCanvasLayer builds a vector layer for a
 * "shp" name and a raster layer otherwise, then applies categories and labels, or an RGB or
 * pseudo-colour renderer. The helpers split paths into names and extensions, give the geometry
 * kind of a vector's first feature, build colour ramp items from class breaks and match feature
 * values to stored category texts.
 */
#include "app/layerrendering.h"

#include <QLocale>
#include <algorithm>

#include <ogrsf_frmts.h>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsfeatureiterator.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspallabeling.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgssymbol.h>
#include <qgstextformat.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include "app/layerattribute.h"
#include "common/gdalutil.h"

namespace orvo {

// Cuts after the last '/', so "a/b/c.tif" gives "c.tif"; with no '/' lastIndexOf is -1 and the
// whole path comes back.
QString layerFileName(const QString &path) {
  return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

// "x.tar.gz" gives "gz"; a name without a dot comes back whole.
QString layerExtension(const QString &fileName) {
  return fileName.mid(fileName.lastIndexOf(QLatin1Char('.')) + 1);
}

// Cuts at the first dot: "roads.v2.shp" gives "roads".
QString layerBaseName(const QString &path) {
  const QString name = layerFileName(path);
  const int dot = name.indexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

// Cuts at the last dot: "roads.v2.shp" gives "roads.v2".
QString layerCompleteBaseName(const QString &path) {
  const QString name = layerFileName(path);
  const int dot = name.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? name : name.left(dot);
}

// Judged from the first feature only: 1 point, 2 line, 3 polygon. It gives -1 when the file does
// not open, has no layer or feature, the first feature has no geometry, or its type is another
// one, such as a multipoint.
int vectorGeometryKind(const QString &path) {
  GdalDatasetPtr ds = openVector(path);
  if (!ds || ds->GetLayerCount() < 1) return -1;
  OGRLayer *layer = ds->GetLayer(0);
  layer->ResetReading();
  std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
  if (!feature || !feature->GetGeometryRef()) return -1;
  switch (feature->GetGeometryRef()->getGeometryType()) {
    case wkbPoint: return 1;
    case wkbLineString:
    case wkbMultiLineString: return 2;
    case wkbPolygon:
    case wkbMultiPolygon: return 3;
    default: return -1;
  }
}

// Items follow ascending break order, and each break keeps the colour at its own index, or white
// when the colours run short.
QList<QgsColorRampShader::ColorRampItem> pseudoColorRampItems(const QVector<double> &breaks,
                                                              const QVector<QColor> &colors) {
  QList<QgsColorRampShader::ColorRampItem> items;
  if (breaks.isEmpty()) return items;
  QVector<double> sorted = breaks;
  std::sort(sorted.begin(), sorted.end());
  const QColor white(255, 255, 255);
  for (double value : sorted) {
    for (int k = 0; k < breaks.size(); ++k) {
      if (breaks[k] != value) continue;
      items.append({breaks[k], k < colors.size() ? colors[k] : white, QString()});
    }
  }
  // White items one unit beyond the lowest and highest break bound the ramp: breaks {20, 10} give
  // items at 9, 10, 20, 21.
  items.prepend({sorted.first() - 1, white, QString()});
  items.append({sorted.last() + 1, white, QString()});
  return items;
}

QgsSingleBandPseudoColorRenderer *makePseudoColorRenderer(QgsRasterLayer *layer,
                                                          const QVector<double> &breaks,
                                                          const QVector<QColor> &colors) {
  // Null when there are no breaks or no layer, and the caller then keeps the layer's current
  // renderer.
  if (breaks.isEmpty() || !layer) return nullptr;
  const auto [lo, hi] = std::minmax_element(breaks.begin(), breaks.end());
  auto *ramp = new QgsColorRampShader(0, 255, nullptr, QgsColorRampShader::Interpolated,
                                      QgsColorRampShader::Continuous);
  ramp->setColorRampItemList(pseudoColorRampItems(breaks, colors));
  auto *shader = new QgsRasterShader(0, 255);
  shader->setRasterShaderFunction(ramp);
  // The shader's and classification's range is narrowed from 0..255 to the lowest and highest
  // break.
  shader->setMaximumValue(*hi);
  shader->setMinimumValue(*lo);
  auto *renderer = new QgsSingleBandPseudoColorRenderer(layer->dataProvider(), 1, shader);
  renderer->setNodataColor(QColor(255, 255, 255));
  renderer->setClassificationMax(*hi);
  renderer->setClassificationMin(*lo);
  return renderer;
}

// An exact text match comes first; a null value can only match by its text.
int categoryIndexOf(const QVector<QString> &values, const QVariant &value) {
  const int exact = values.indexOf(value.toString());
  if (exact >= 0 || value.isNull()) return exact;
  // The classes carry OGR's text of a number ("1.500000000000000"), the
  // feature QGIS's value (1.5): numeric fields also match by value.
  switch (value.type()) {
    case QVariant::Int:
    case QVariant::UInt:
    case QVariant::LongLong:
    case QVariant::ULongLong:
    case QVariant::Double: break;
    default: return -1;
  }
  const double number = value.toDouble();
  for (int k = 0; k < values.size(); ++k) {
    bool ok = false;
    // Stored texts are parsed in the C locale, so "1.5" reads the same on any system locale; the
    // first equal number wins.
    const double classNumber = QLocale::c().toDouble(values[k].trimmed(), &ok);
    if (ok && classNumber == number) return k;
  }
  return -1;
}

// One category is made per feature, not per distinct value, each with a new default symbol. A
// value that matches no stored class keeps the default colour.
void applyCategories(QgsVectorLayer *layer, const QVector<QString> &values,
                     const QVector<QColor> &colors, const QString &field) {
  QgsCategoryList categories;
  QgsFeatureIterator it = layer->getFeatures(QgsFeatureRequest());
  QgsFeature feature;
  while (it.nextFeature(feature)) {
    QgsSymbol *symbol = QgsSymbol::defaultSymbol(layer->geometryType());
    const QVariant value = feature.attribute(field);
    const int k = categoryIndexOf(values, value);
    if (k >= 0 && k < colors.size()) symbol->setColor(colors[k]);
    categories.append(QgsRendererCategory(value, symbol, value.toString(), true));
  }
  layer->setRenderer(new QgsCategorizedSymbolRenderer(field, categories));
}

void applyLabels(QgsVectorLayer *layer, const QFont &font, const QString &field,
                 const QColor &color) {
  QgsPalLayerSettings settings;
  settings.fieldName = field;
  settings.isExpression = false;
  settings.drawLabels = true;
  QgsTextFormat format;
  format.setColor(color);
  format.setFont(font);
  // The format's size is its own setting; take it from the font.
  if (font.pointSizeF() > 0) {
    format.setSize(font.pointSizeF());
    format.setSizeUnit(QgsUnitTypes::RenderPoints);
  } else if (font.pixelSize() > 0) {
    format.setSize(font.pixelSize());
    format.setSizeUnit(QgsUnitTypes::RenderPixels);
  }
  settings.setFormat(format);
  layer->setLabelsEnabled(true);
  layer->setLabeling(new QgsVectorLayerSimpleLabeling(settings));
}

QgsMapLayer *makeCanvasLayer(const QString &path, const layerAttribute &state) {
  // The extension test is case-sensitive, so only "shp" picks the vector path.
  if (layerExtension(layerFileName(path)) == QLatin1String("shp")) {
    auto *layer = new QgsVectorLayer(path, layerCompleteBaseName(path), QStringLiteral("ogr"),
                                     QgsVectorLayer::LayerOptions(true, false));
    // An invalid layer is returned unstyled; the caller gets the object either way.
    if (layer->isValid()) {
      if (state.bSymbolization)
        applyCategories(layer, state.vCategoryValues, state.vCategoryColors,
                        state.qstrCategoryField);
      if (state.bAnnotation)
        applyLabels(layer, state.annotationFont, state.qstrAnnotationField,
                    state.annotationColor);
      else
        layer->setLabelsEnabled(false);
    }
    return layer;
  }
  // Raster layers are named up to the first dot, vector layers up to the last one.
  auto *layer = new QgsRasterLayer(path, layerBaseName(path), QStringLiteral("gdal"),
                                   QgsRasterLayer::LayerOptions(false));
  if (layer->isValid()) {
    if (state.bRGB)
      layer->setRenderer(new QgsMultiBandColorRenderer(nullptr, state.nRedBand,
                                                       state.nGreenBand, state.nBlueBand));
    // If both flags were set, the pseudo-colour renderer is applied last and replaces the RGB one.
    if (state.bPseudoColor) {
      if (auto *renderer =
              makePseudoColorRenderer(layer, state.vClassBreaks, state.vClassColors))
        layer->setRenderer(renderer);
    }
  }
  return layer;
}

}  // namespace orvo
