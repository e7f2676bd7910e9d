/*
 * Stores one layer's drawing settings in public fields; each setter writes one group of them and
 * sets its flag. setRGBBands and setPseudoColor switch each other's flag off, so after either call
 * only that raster mode is on. clearSymbolization empties the lists but leaves bSymbolization set,
 * so a caller that wants categories off must clear that flag itself.
 */
#include "app/layerattribute.h"

layerAttribute::layerAttribute() : QObject(nullptr) {}

layerAttribute::layerAttribute(QObject *parent) : QObject(parent) {}

void layerAttribute::setFilePath(QString path) { qstrFilePath = path; }

void layerAttribute::setSymbolization(QVector<QColor> colors, QVector<QString> values,
                                      QString field) {
  bSymbolization = true;
  vCategoryColors = colors;
  vCategoryValues = values;
  qstrCategoryField = field;
}

void layerAttribute::setAnnotation(bool on, QFont font, QString field, QColor color) {
  bAnnotation = on;
  annotationFont = font;
  qstrAnnotationField = field;
  annotationColor = color;
}

void layerAttribute::setRGBBands(int red, int green, int blue) {
  bRGB = true;
  bPseudoColor = false;
  nRedBand = red;
  nGreenBand = green;
  nBlueBand = blue;
}

void layerAttribute::setPseudoColor(QVector<double> breaks, QVector<QColor> colors) {
  bRGB = false;
  bPseudoColor = true;
  vClassBreaks = breaks;
  vClassColors = colors;
}

void layerAttribute::clearSymbolization() {
  vCategoryColors.clear();
  vCategoryValues.clear();
}

// Sets bAux and stores the four values as given.
void layerAttribute::setAuxValues(int n, double d1, double d2, double d3) {
  bAux = true;
  nAuxValue = n;
  dAuxValue1 = d1;
  dAuxValue2 = d2;
  dAuxValue3 = d3;
}
