#pragma once
// The layers one result canvas of the multi-model window shows: a model's
// last round raster and, for a density model, its zone layer drawn over it.
// The holder owns both; a layer it replaces is retired once the canvas has
// let it go.

#include <memory>

#include "common/maplayers.h"

class QgsMapCanvas;
class QgsRasterLayer;
class QgsVectorLayer;

namespace orvo::multimodel {

class ModelMap {
 public:
  explicit ModelMap(QgsMapCanvas *canvas);
  ~ModelMap();
  ModelMap(const ModelMap &) = delete;
  ModelMap &operator=(const ModelMap &) = delete;

  // The raster alone on the canvas (its extent), or an empty canvas for null;
  // the zones of an earlier display go.
  void showRaster(std::unique_ptr<QgsRasterLayer> layer);
  // Puts zones in front of the canvas's layers, so they are drawn over the
  // raster.
  void addZones(std::unique_ptr<QgsVectorLayer> zones);

  QgsRasterLayer *raster() const { return rasterMap.layer(); }
  QgsVectorLayer *zoneLayer() const { return zones.get(); }

 private:
  QgsMapCanvas *canvas;
  orvo::ResultMap rasterMap;
  std::unique_ptr<QgsVectorLayer> zones;
};

}  // namespace orvo::multimodel
