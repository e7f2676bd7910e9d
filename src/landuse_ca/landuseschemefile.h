#pragma once
// The land-use colour-scheme file: for each land-use code a name and an RGB
// colour, under the root "MOSK_Symbol_Parameters".

#include <QColor>
#include <QString>
#include <QVector>

class CXml2Document;

namespace orvo::landuse {

// Builds the scheme in an empty document: "Color_Scheme" with one "Scheme"
// (Code, Name, Color with r, g, b) per entry, in list order. Names and
// colours pair with the codes by position; a missing name is empty and a
// missing or invalid colour is 0, 0, 0. False when an element cannot be made.
bool buildLandUseScheme(CXml2Document &doc, const QVector<int> &codes,
                        const QVector<QString> &names, const QVector<QColor> &colours);

}  // namespace orvo::landuse
