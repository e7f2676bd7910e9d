#pragma once
// The result canvas of the simulation windows and the layers it draws.
// Retiring layers: the canvas may still run a render job that was started
// with them, so that job is cancelled before the layer objects go. The caller
// has already taken the layers off the canvas.

#include <qgscolorrampshader.h>
#include <qgsrasterlayer.h>

#include <QList>
#include <QString>
#include <memory>

class QGridLayout;
class QgsMapCanvas;

namespace orvo {

// Cancels the canvas's render jobs, then deletes layers (null entries are
// skipped). Nothing happens for an empty list.
void retireMapLayers(QgsMapCanvas *canvas, const QList<QgsMapLayer *> &layers);

// The result canvas of a window: a QGIS map canvas added to layout at (0, 0),
// white, visible, antialiased, with a pan tool.
QgsMapCanvas *makeResultCanvas(QGridLayout *layout);

// A layer on a result raster: provider "gdal", named by the file name up to
// its first dot, no default style loaded. Null when the layer is not valid.
std::unique_ptr<QgsRasterLayer> openResultLayer(const QString &path);

// Draws band 1 of layer through items: an interpolated, continuous ramp in a
// shader built for 0..255 and narrowed to lowest..highest, the same
// classification limits, no-data in white.
void setPseudoColourRamp(QgsRasterLayer &layer,
                         const QList<QgsColorRampShader::ColorRampItem> &items, double lowest,
                         double highest);

// The one layer a result canvas shows. The slot owns it; a new layer (or
// none) replaces the old one, which is retired once the canvas has let it go.
class ResultMap {
 public:
  explicit ResultMap(QgsMapCanvas *canvas) : canvas(canvas) {}
  ~ResultMap();
  ResultMap(const ResultMap &) = delete;
  ResultMap &operator=(const ResultMap &) = delete;

  // Shows layer alone on the canvas (extent and CRS of the layer), or an
  // empty canvas for null.
  void show(std::unique_ptr<QgsRasterLayer> layer);
  QgsRasterLayer *layer() const { return shown.get(); }

 private:
  QgsMapCanvas *canvas;
  std::unique_ptr<QgsRasterLayer> shown;
};

}  // namespace orvo
