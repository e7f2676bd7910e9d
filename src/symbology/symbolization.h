#pragma once
// The vector symbology window: describes one vector layer, classifies it by
// the distinct texts of a field with one colour per class, and sets the
// field, font and colour of its labels. It draws nothing and writes no file:
// the choices leave through sigFinished and sigAnnoation, and each of the
// four OK / Cancel buttons reports and closes (deletes) the window.

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>
#include <QWidget>

#include "ui_symbolization.h"

class QPushButton;
class QTableWidgetItem;

class Symbolization : public QWidget {
  Q_OBJECT

 public:
  explicit Symbolization(QWidget *parent = nullptr);

  // The main window calls these three in this order. readFieldNames reads
  // the field names and the texts of every feature with a geometry, and
  // fills the three field boxes.
  void setLayerPath(QString path);
  void readFieldNames();
  void showLayerProperties();

  Ui::Symbolization &form() { return ui; }
  const QVector<QString> &fieldNames() const { return mvqstrFieldNames; }
  const QVector<QVector<QString>> &featureValues() const { return mvFeatureValues; }
  const QVector<QString> &classValues() const { return mvClassValues; }
  const QVector<QString> &classLabels() const { return mvClassLabels; }
  const QVector<QColor> &classColors() const { return mvClassColors; }
  int labelIndex() const { return mnLabelIndex; }
  const QFont &annotationFont() const { return mAnnotationFont; }
  const QColor &annotationColor() const { return mAnnotationColor; }
  const QVector<double> &breaks() const { return mvBreaks; }

  // Helpers of the window's interface that nothing calls.
  static double minValue(double a, double b) { return a <= b ? a : b; }
  static double maxValue(double a, double b) { return a >= b ? a : b; }
  // True when every Latin-1 character is a digit 0 to 9 (an empty text too).
  static bool isDigitString(const QString &text);

 signals:
  // Class colours and class values in class-table order, and the value field.
  void sigFinished(QVector<QColor> colors, QVector<QString> values, QString field);
  void sigCanceled();
  // Labels on or off, their font, field and colour.
  void sigAnnoation(bool on, QFont font, QString field, QColor color);

 public slots:
  void changeAnnotationParas(int nX, int nY);
  void changeLabelIndex(int _nIndex);
  void classify() {}
  void addOneClass() {}
  void deleteOneClass() {}
  void setClassify() {}
  void unClassify() {}
  // Break editor: classes as value ranges, row j spanning breaks j and j + 1.
  // No control of the window reaches it.
  void deleteAllClass();
  void setClassifyParas(int nX, int nY);
  void setClassifyParas(QTableWidgetItem *item);

 private:
  void initAnnotationPage();
  int collectClasses(int field);
  void classifyClasses();    // "Classify"
  void setClassColor();      // a row's "Set Color" button
  void deleteAllClasses();   // "Delete All"
  void acceptClasses();      // "OK" of the class page
  void cancelClasses();      // "Cancel" of the class page
  void acceptAnnotation();   // "OK" of the annotation page
  void cancelAnnotation();   // "Cancel" of the annotation page
  void clearLists();
  void writeStyleCell(int row, const QString &text);
  void writeFontRows();
  void writePreview();
  void writeBreakRows();

  Ui::Symbolization ui;
  QString mqstrLayerPath;
  QVector<QString> mvqstrFieldNames;
  QVector<QVector<QString>> mvFeatureValues;
  QVector<QString> mvClassValues;
  QVector<QString> mvClassLabels;
  QVector<QColor> mvClassColors;
  QVector<QPushButton *> mvColorButtons;
  // The values shown in the class table, taken with its colours at Classify:
  // a later change of the label field collects the classes again, and the
  // report must still pair each colour with its row's value.
  QVector<QString> mvTableValues;
  QString mqstrTableField;  // the value field of the last Classify (null before one)
  int mnLabelIndex = 0;
  QFont mAnnotationFont;
  QColor mAnnotationColor;
  QVector<double> mvBreaks;
  QVector<QColor> mvBreakColors;
};
