/*
 * Writes and reads the land-use colour-scheme XML. buildLandUseScheme appends one Scheme element
 * per code under Color_Scheme, and readLandUseScheme walks those elements back into entries.
 * schemeColour turns a Color element's first three children into a QColor. Both sides take Code,
 * Name and Color by position and treat names as local 8-bit text.
 */
#include "landuse_ca/landuseschemefile.h"

#include "common/xml2document.h"
#include "common/xmltextdecode.h"
#include "landuse_ca/caparameterfile.h"

namespace orvo::landuse {

bool buildLandUseScheme(CXml2Document &doc, const QVector<int> &codes,
                        const QVector<QString> &names, const QVector<QColor> &colours) {
  CXml2Node root = doc.createNode("MOSK_Symbol_Parameters");
  CXml2Node scheme = root.createNode("Color_Scheme");
  // Only Color_Scheme is checked here; when it cannot be made, nothing is written and the result
  // is false.
  if (!scheme.isValid()) return false;
  bool ok = true;
  for (int i = 0; i < codes.size(); ++i) {
    CXml2Node entry = scheme.createNode("Scheme");
    CXml2Node code = entry.createNode("Code");
    CXml2Node name = entry.createNode("Name");
    CXml2Node colour = entry.createNode("Color");
    const QColor c = colours.value(i);
    // An invalid colour reads as 0, 0, 0.
    const int rgb[3] = {c.isValid() ? c.red() : 0, c.isValid() ? c.green() : 0,
                        c.isValid() ? c.blue() : 0};
    // After the first failed write, the && stops setting content, but later entries still get
    // their empty elements created, so the document may be partly filled when false is returned.
    ok = ok && code.setContent(codes[i]) == 0 &&
         name.setContent(names.value(i).toLocal8Bit().constData()) == 0 &&
         colour.createNode("r").setContent(rgb[0]) == 0 &&
         colour.createNode("g").setContent(rgb[1]) == 0 &&
         colour.createNode("b").setContent(rgb[2]) == 0;
  }
  return ok;
}

QColor schemeColour(const xmlNode *colour, bool *ok) {
  const QVector<_xmlNode *> rgb = elementChildren(colour);
  *ok = rgb.size() >= 3;
  if (!*ok) return QColor();
  const int r = orvo::xmlInt(rgb[0]), g = orvo::xmlInt(rgb[1]), b = orvo::xmlInt(rgb[2]);
  const auto channel = [](int v) { return v >= 0 && v <= 255; };
  // QColor(r, g, b) with a channel out of range is an invalid colour.
  if (!channel(r) || !channel(g) || !channel(b)) return QColor();
  return QColor(r, g, b, 255);
}

QVector<LandUseSchemeEntry> readLandUseScheme(CXml2Document &doc) {
  QVector<LandUseSchemeEntry> out;
  const xmlNode *list = doc.getNode("MOSK_Symbol_Parameters/Color_Scheme", 0).node;
  for (const xmlNode *scheme : countedChildren(list, "Scheme")) {
    const QVector<_xmlNode *> parts = elementChildren(scheme);
    // break rather than continue: one malformed entry drops itself and every entry after it.
    if (parts.size() < 3) break;
    LandUseSchemeEntry e;
    e.code = orvo::xmlInt(parts[0]);
    e.name = orvo::decodeXmlText(parts[1], orvo::XmlText::Local8Bit);
    bool ok = false;
    e.colour = schemeColour(parts[2], &ok);
    if (!ok) break;
    out.push_back(e);
  }
  return out;
}

}  // namespace orvo::landuse
