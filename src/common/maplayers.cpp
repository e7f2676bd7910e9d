#include "common/maplayers.h"

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>

namespace orvo {

void retireMapLayers(QgsMapCanvas *canvas, const QList<QgsMapLayer *> &layers) {
  if (layers.isEmpty()) return;
  if (canvas) canvas->cancelJobs();
  for (QgsMapLayer *layer : layers) delete layer;
}

}  // namespace orvo
