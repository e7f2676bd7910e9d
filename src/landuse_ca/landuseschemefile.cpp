#include "landuse_ca/landuseschemefile.h"

#include "common/xml2document.h"

namespace orvo::landuse {

bool buildLandUseScheme(CXml2Document &doc, const QVector<int> &codes,
                        const QVector<QString> &names, const QVector<QColor> &colours) {
  CXml2Node root = doc.createNode("MOSK_Symbol_Parameters");
  CXml2Node scheme = root.createNode("Color_Scheme");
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
    ok = ok && code.setContent(codes[i]) == 0 &&
         name.setContent(names.value(i).toLocal8Bit().constData()) == 0 &&
         colour.createNode("r").setContent(rgb[0]) == 0 &&
         colour.createNode("g").setContent(rgb[1]) == 0 &&
         colour.createNode("b").setContent(rgb[2]) == 0;
  }
  return ok;
}

}  // namespace orvo::landuse
