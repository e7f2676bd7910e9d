#pragma once
// The density colour-scheme file, root "Density_Symbol_Parameters": the
// density classes (lower-bound code and colour) and, optionally, a zone scheme
// (partition shapefile, zone field and one colour per zone value).
//
// Readers take the children of each "Scheme" by position, so the writer keeps
// this exact shape and order:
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

namespace orvo::density {

struct DensityZoneScheme {
  QString fileName;        // partition shapefile
  QString fieldName;       // zone field
  int fieldIndex = -1;     // position of the zone field, -1 when none was chosen
  QVector<QString> values; // zone values as text
  QVector<QColor> colours; // parallel to values
};

// Builds the scheme in an empty document. Colours pair with codes (values) by
// position; a missing or invalid colour is written as 0, 0, 0. zones null
// writes no "Spatial_Scheme". False when an element or text cannot be stored.
bool buildDensityScheme(CXml2Document &doc, const QVector<double> &codes,
                        const QVector<QColor> &colours, const DensityZoneScheme *zones);

}  // namespace orvo::density
