#pragma once
// Reading the density colour-scheme file (root "Density_Symbol_Parameters"):
// the break values of the density ramp with their colours, and an optional
// zone scheme ("Spatial_Scheme") naming a zone shapefile, its attribute field
// and one colour per zone value. Every list is read by position.

#include <QColor>
#include <QString>
#include <QVector>

class CXml2Document;

namespace orvo::parameters {

struct DensityZoneScheme {
  // How far the zone scheme was read: 0 no "SpatialFileName"; 1 the file;
  // 2 also "FieldName"; 3 also "FieldIndex"; 4 also its "Color_Scheme".
  int partsRead = 0;
  QString file;          // "SpatialFileName", a path
  QString fieldName;     // "FieldName"
  int fieldIndex = -1;   // "FieldIndex"
  QVector<QString> values;  // "Value" of each entry
  QVector<QColor> colours;
};

struct DensityScheme {
  bool hasColorScheme = false;  // "Color_Scheme" exists
  QVector<double> values;       // break values ("Code")
  QVector<QColor> colours;      // one per break value
  DensityZoneScheme zones;
};

// Reads a loaded scheme file. With n the "Scheme" children of a
// "Color_Scheme", its first n children in document order each give a value
// (first child) and a colour (second child, whose first three children are
// red, green and blue; opaque). A list stops at the first entry lacking one of
// these and keeps the entries before it. The zone scheme is read only when
// "Spatial_Scheme/SpatialFileName" exists, in the order file, field name,
// field index, colour list, stopping at the first that is missing. Paths are
// decoded as UTF-8, every other text through the local 8-bit codec.
DensityScheme readDensityScheme(CXml2Document &doc);

}  // namespace orvo::parameters
