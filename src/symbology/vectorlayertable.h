#pragma once
// What the vector symbology window reads of a vector file: its field names,
// the attribute texts of every feature with a geometry, the description lines
// of its "Property" page, and the classes of one field.

#include <QString>
#include <QStringList>
#include <QVector>

namespace orvo::symbology {

struct VectorTable {
  // Field names of layer 0, in field order, taken from its first feature: a
  // layer without features has none.
  QVector<QString> fieldNames;
  // One row per feature that has a geometry, in reading order; each row holds
  // OGR's text of every field (empty when unset), in field order.
  QVector<QVector<QString>> rows;
};

// Reads layer 0 with the attribute texts as stored in the file
// (SHAPE_ENCODING empty). False, with an empty table, when the file does not
// open as a vector dataset or has no layer.
bool readVectorTable(const QString &path, VectorTable *table);

// The description lines of the "Property" page: seven lines about the file
// (full-width colons), then, when there are field names, a "Field:" line with
// the first and one indented line per name. Empty when the file does not open
// as a vector dataset or has no layer.
QStringList vectorPropertyLines(const QString &path, const QVector<QString> &fieldNames);

struct VectorClasses {
  QVector<QString> values;  // distinct texts of the value field, first appearance first
  QVector<QString> labels;  // per class, the label field's text in its first feature
};

// Classes of the rows by exact text of column valueField. A column outside a
// row reads as an empty text.
VectorClasses collectClasses(const QVector<QVector<QString>> &rows, int valueField, int labelField);

}  // namespace orvo::symbology
