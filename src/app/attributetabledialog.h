#pragma once
// The attribute table of a vector file: reading it with OGR, and the dialog
// that shows it.

#include <QDialog>
#include <QString>
#include <QVector>

class QTableWidget;

namespace orvo {

// Reads the first layer of a vector file. The field names come from the
// first feature (even one without geometry); features without geometry are
// left out of the rows; each row holds one text per field name. Attribute
// texts come back as stored (SHAPE_ENCODING empty) and are decoded from the
// local 8-bit encoding. False, with fields and rows untouched, when the file
// does not open or has no layer.
bool readAttributeTable(const QString &path, QVector<QString> *fields,
                        QVector<QVector<QString>> *rows);

}  // namespace orvo

class attributeTableDialog : public QDialog {
  Q_OBJECT

 public:
  // A table of rows under the field names, titled after the layer's file name.
  attributeTableDialog(QWidget *parent, const QString &fileName, const QVector<QString> &fields,
                       const QVector<QVector<QString>> &rows);

  QTableWidget *table() const { return tableWidget; }

 private:
  QTableWidget *tableWidget = nullptr;
};
