/*
 * Keeps one result canvas showing a raster and an optional zone layer, handing each replaced zone
 * layer to retireMapLayers.
 */
#include "multimodel/modelmap.h"

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

namespace orvo::multimodel {

ModelMap::ModelMap(QgsMapCanvas *canvas) : canvas(canvas), rasterMap(canvas) {}

ModelMap::~ModelMap() {
  // The canvas may outlive this holder; it must not keep drawing freed layers.
  if (zones) showRaster(nullptr);
}

void ModelMap::showRaster(std::unique_ptr<QgsRasterLayer> layer) {
  rasterMap.show(std::move(layer));
  // Ownership of the old zones passes to retireMapLayers, and zones is left null.
  orvo::retireMapLayers(canvas, {zones.release()});
}

void ModelMap::addZones(std::unique_ptr<QgsVectorLayer> layer) {
  QList<QgsMapLayer *> layers = canvas->layers();
  layers.removeAll(zones.get());
  if (layer) layers.prepend(layer.get());
  canvas->setLayers(layers);
  // The old layer is released only after setLayers, so the canvas has already dropped it when it
  // is retired.
  QgsVectorLayer *retired = zones.release();
  zones = std::move(layer);
  orvo::retireMapLayers(canvas, {retired});
  canvas->refresh();
}

}  // namespace orvo::multimodel
