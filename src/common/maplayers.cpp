#include "common/maplayers.h"

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>
#include <qgsmaptoolpan.h>
#include <qgsrasterlayer.h>

#include <QGridLayout>

namespace orvo {

void retireMapLayers(QgsMapCanvas *canvas, const QList<QgsMapLayer *> &layers) {
  if (layers.isEmpty()) return;
  if (canvas) canvas->cancelJobs();
  for (QgsMapLayer *layer : layers) delete layer;
}

QgsMapCanvas *makeResultCanvas(QGridLayout *layout) {
  auto *canvas = new QgsMapCanvas(nullptr);
  layout->addWidget(canvas, 0, 0);
  canvas->setCanvasColor(QColor(255, 255, 255));
  canvas->setVisible(true);
  canvas->enableAntiAliasing(true);
  auto *pan = new QgsMapToolPan(canvas);
  pan->setParent(canvas);
  canvas->setMapTool(pan);
  return canvas;
}

ResultMap::~ResultMap() {
  // The canvas may outlive this slot; it must not keep drawing a freed layer.
  if (shown) show(nullptr);
}

void ResultMap::show(std::unique_ptr<QgsRasterLayer> layer) {
  if (layer) {
    canvas->setDestinationCrs(layer->crs());
    canvas->setExtent(layer->extent());
  }
  canvas->setLayers(layer ? QList<QgsMapLayer *>{layer.get()} : QList<QgsMapLayer *>{});
  QgsRasterLayer *retired = shown.release();
  shown = std::move(layer);
  orvo::retireMapLayers(canvas, {retired});
  canvas->refresh();
}

}  // namespace orvo
