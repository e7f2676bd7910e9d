#pragma once
// The layer project file: the loaded files in order, with the categories and
// labels of the vector layers, under the root "Project".

#include <QColor>
#include <QFont>
#include <QString>
#include <QVector>

namespace orvo {

struct LayerProjectEntry {
  QString path;
  QString type;   // extension of the file name: "shp" vector, "csv" CSV, else raster
  int index = 0;  // position in the layer path list or the CSV path list
  // Vector layers ("shp") only.
  bool symbolization = false;
  bool annotation = false;
  QString categoryField;
  QVector<QString> categoryValues;
  QVector<QColor> categoryColors;
  QString annotationField;
  QColor annotationColor;
  QFont annotationFont;
};

// Writes the entries as an indented UTF-8 file. False when nothing was written
// (empty path, or the file cannot be written).
bool saveLayerProject(const QString &path, const QVector<LayerProjectEntry> &entries);

// Reads and checks the whole file before anything uses it. False, with the
// reason in *why, when the file does not parse or has no "Project/Layers"
// element. An entry lacking children its type and flags call for is left
// out and counted in *skipped.
bool readLayerProject(const QString &path, QVector<LayerProjectEntry> *entries, int *skipped,
                      QString *why);

}  // namespace orvo
