// Layer tree, layer lists, canvas rebuild, context menu, attribute table and
// the layer project file of the main window.
#include "app/orvo.h"

void Orvo::setupLayerTree() {}

void Orvo::releaseLayers() {}

void Orvo::appendVectorLayer(QString path) {}

void Orvo::appendRasterLayer(QString path) {}

void Orvo::appendCSVLayer(QString path) {}

void Orvo::updateParentItem(QTreeWidgetItem *item) {}

void Orvo::onTreeMenuPopup(QPoint pos) {}

void Orvo::onDirectoryTreeMenuPopup(QPoint pos) {}

void Orvo::treeItemchanged(QTreeWidgetItem *item, int column) {}

void Orvo::addVectorLayer() {}

void Orvo::addRasterlayer() {}

void Orvo::addCSVLayer() {}

void Orvo::zoomToLayer() {}

void Orvo::openAttributeTable() {}

void Orvo::removeLayer() {}

void Orvo::openSymbolization() {}

void Orvo::setLayerSymbol(QVector<QColor> colors, QVector<QString> values, QString field) {}

void Orvo::setLayerAnnoation(bool on, QFont font, QString field, QColor color) {}

void Orvo::selectTheCurrentLayerToOperate() {}

void Orvo::openRasterSymbolization() {}

void Orvo::setRGBState(QString path, int red, int green, int blue) {}

void Orvo::setSingleBandPseudoColorState(QString path, QVector<double> breaks, QVector<QColor> colors) {}

void Orvo::openLayersFile() {}

void Orvo::saveLayersFile() {}
