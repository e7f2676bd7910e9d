#pragma once
// The land-use colour-scheme file: for each land-use code a name and an RGB
// colour, under the root "MOSK_Symbol_Parameters".

#include <QColor>
#include <QString>
#include <QVector>

class CXml2Document;
struct _xmlNode;

namespace orvo::landuse {

// Builds the scheme in an empty document: "Color_Scheme" with one "Scheme"
// (Code, Name, Color with r, g, b) per entry, in list order. Names and
// colours pair with the codes by position; a missing name is empty and a
// missing or invalid colour is 0, 0, 0. False when an element cannot be made.
bool buildLandUseScheme(CXml2Document &doc, const QVector<int> &codes,
                        const QVector<QString> &names, const QVector<QColor> &colours);

// A colour element's first three children as red, green and blue, opaque. *ok
// is false when it has fewer than three children; a channel outside 0 to 255
// gives an invalid colour.
QColor schemeColour(const _xmlNode *colour, bool *ok);

struct LandUseSchemeEntry {
  int code = 0;
  QString name;
  QColor colour;  // opaque; invalid when a channel lies outside 0 to 255
};

// Reads a loaded scheme: with n the "Scheme" children of
// "MOSK_Symbol_Parameters/Color_Scheme", the first n children of that element
// in document order, each by position: code (integer), name (local 8-bit
// text) and a colour whose first three children are red, green and blue.
// Reading stops at the first entry that lacks one of these; an invalid
// document or a missing "Color_Scheme" gives no entries.
QVector<LandUseSchemeEntry> readLandUseScheme(CXml2Document &doc);

}  // namespace orvo::landuse
