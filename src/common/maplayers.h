#pragma once
// Retiring map layers that a canvas drew: the canvas may still run a render
// job that was started with them, so that job is cancelled before the layer
// objects go. The caller has already taken the layers off the canvas.

#include <QList>

class QgsMapCanvas;
class QgsMapLayer;

namespace orvo {

// Cancels the canvas's render jobs, then deletes layers (null entries are
// skipped). Nothing happens for an empty list.
void retireMapLayers(QgsMapCanvas *canvas, const QList<QgsMapLayer *> &layers);

}  // namespace orvo
