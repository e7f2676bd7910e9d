#pragma once
// How one vector or raster layer of the main window is drawn: categorised
// colours and labels of a vector layer, RGB bands or pseudo-colour classes of
// a raster layer. The object only stores; the main window draws it.

#include <QColor>
#include <QFont>
#include <QObject>
#include <QString>
#include <QVector>

class layerAttribute : public QObject {
  Q_OBJECT

 public:
  layerAttribute();
  explicit layerAttribute(QObject *parent);

  void setFilePath(QString path);
  // Turns the categories on and replaces colours, values and field.
  void setSymbolization(QVector<QColor> colors, QVector<QString> values, QString field);
  // Stores font, field and colour whatever the flag.
  void setAnnotation(bool on, QFont font, QString field, QColor color);
  // RGB composite on, pseudo-colour off.
  void setRGBBands(int red, int green, int blue);
  // Pseudo-colour on, RGB composite off.
  void setPseudoColor(QVector<double> breaks, QVector<QColor> colors);
  // Empties the category colours and values; every flag stays as it is.
  void clearSymbolization();
  void setAuxValues(int n, double d1, double d2, double d3);

  QString qstrFilePath;
  bool bSymbolization = false;
  bool bAnnotation = false;
  QFont annotationFont;
  QString qstrAnnotationField;
  QColor annotationColor;
  QVector<QColor> vCategoryColors;
  QVector<QString> vCategoryValues;
  QString qstrCategoryField;
  int nAuxValue = 0;
  double dAuxValue1 = 0.0;
  double dAuxValue2 = 0.0;
  double dAuxValue3 = 0.0;
  bool bAux = false;
  int nRedBand = 1;
  int nGreenBand = 1;
  int nBlueBand = 1;
  bool bRGB = false;
  bool bPseudoColor = false;
  QVector<double> vClassBreaks;
  QVector<QColor> vClassColors;
};
