/*
 * Sets up the result canvas and the raster layers it draws, and hands layers over without leaving
 * the canvas on a freed one. openResultLayer loads a result file and setPseudoColourRamp styles
 * it. ResultMap::show then puts the layer on the canvas and takes ownership of it. A replaced
 * layer is deleted only after the canvas no longer lists it and its render jobs are cancelled
 * through retireMapLayers.
 */
#include "common/maplayers.h"

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>
#include <qgsmaptoolpan.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>

#include <QFileInfo>

#include <QGridLayout>

namespace orvo {

void retireMapLayers(QgsMapCanvas *canvas, const QList<QgsMapLayer *> &layers) {
  if (layers.isEmpty()) return;
  // With a null canvas the cancel is skipped, but the layers are still deleted.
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
  // Parenting the tool to the canvas makes Qt delete it along with the canvas.
  pan->setParent(canvas);
  canvas->setMapTool(pan);
  return canvas;
}

std::unique_ptr<QgsRasterLayer> openResultLayer(const QString &path) {
  auto layer =
      std::make_unique<QgsRasterLayer>(path, QFileInfo(path).baseName(), QStringLiteral("gdal"),
                                       QgsRasterLayer::LayerOptions(false));
  if (!layer->isValid()) return nullptr;
  return layer;
}

void setPseudoColourRamp(QgsRasterLayer &layer,
                         const QList<QgsColorRampShader::ColorRampItem> &items, double lowest,
                         double highest) {
  auto *ramp = new QgsColorRampShader(0, 255, nullptr, QgsColorRampShader::Interpolated,
                                      QgsColorRampShader::Continuous);
  ramp->setColorRampItemList(items);
  auto *shader = new QgsRasterShader(0, 255);
  shader->setRasterShaderFunction(ramp);
  shader->setMaximumValue(highest);
  shader->setMinimumValue(lowest);
  auto *renderer = new QgsSingleBandPseudoColorRenderer(layer.dataProvider(), 1, shader);
  renderer->setNodataColor(Qt::white);
  renderer->setClassificationMax(highest);
  renderer->setClassificationMin(lowest);
  layer.setRenderer(renderer);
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
  // The canvas lets go of the old layer here, before it is deleted below; doing these steps the
  // other way round would leave the canvas listing a freed layer.
  canvas->setLayers(layer ? QList<QgsMapLayer *>{layer.get()} : QList<QgsMapLayer *>{});
  QgsRasterLayer *retired = shown.release();
  shown = std::move(layer);
  // The list always holds one entry, so cancelJobs runs even when nothing was shown before;
  // deleting a null entry does nothing.
  orvo::retireMapLayers(canvas, {retired});
  canvas->refresh();
}

}  // namespace orvo
