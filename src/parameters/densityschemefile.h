#pragma once
// The density colour-scheme file, root "Density_Symbol_Parameters": the
// density classes (break value "Code" and colour) and, optionally, a zone
// scheme ("Spatial_Scheme": partition shapefile, zone field and one colour per
// zone value). The writer (the density colour-scheme window) and the reader
// (the model records) keep to this shape and order; every list is read by
// position:
//   Density_Symbol_Parameters
//     Color_Scheme
//       Scheme: Code ("%lf"), Color (r, g, b as "%d")        one per class
//     Spatial_Scheme                                        only with zones
//       SpatialFileName, FieldName, FieldIndex ("%d")
//       Color_Scheme
//         Scheme: Value, Color (r, g, b)                    one per zone value

#include <QColor>
#include <QString>
#include <QVector>

class CXml2Document;

namespace orvo::parameters {

struct DensityZoneScheme {
  // How far the zone scheme was read: 0 no "SpatialFileName"; 1 the file;
  // 2 also "FieldName"; 3 also "FieldIndex"; 4 also its "Color_Scheme".
  // The writer ignores it.
  int partsRead = 0;
  QString file;          // "SpatialFileName", the partition shapefile's path
  QString fieldName;     // "FieldName", the zone field
  int fieldIndex = -1;   // "FieldIndex", -1 when no field was chosen
  QVector<QString> values;  // "Value" of each entry, zone values as text
  QVector<QColor> colours;  // parallel to values
};

struct DensityScheme {
  bool hasColorScheme = false;  // "Color_Scheme" exists
  QVector<double> values;       // break values ("Code")
  QVector<QColor> colours;      // one per break value
  DensityZoneScheme zones;
};

// Builds the scheme in an empty document. Colours pair with codes (values) by
// position; a missing or invalid colour is written as 0, 0, 0. zones null
// writes no "Spatial_Scheme". False when an element or text cannot be stored.
bool buildDensityScheme(CXml2Document &doc, const QVector<double> &codes,
                        const QVector<QColor> &colours, const DensityZoneScheme *zones);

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
