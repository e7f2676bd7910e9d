/*
 * Writes the density scheme tree into a CXml2Document through CXml2Node. It adds one "Scheme" per
 * class and, when zones are given, one per zone value, and folds the result of every store into
 * one flag.
 */
#include "density_ca/densityschemefile.h"

#include "common/xml2document.h"

namespace orvo::density {

namespace {

// Adds "Color" with r, g and b under a "Scheme".
bool addColour(CXml2Node &scheme, const QColor &c) {
  CXml2Node colour = scheme.createNode("Color");
  const bool valid = c.isValid();
  // setContent returns 0 on success here. The && chain stops at the first failure, so the
  // remaining channels are then not created.
  return colour.createNode("r").setContent(valid ? c.red() : 0) == 0 &&
         colour.createNode("g").setContent(valid ? c.green() : 0) == 0 &&
         colour.createNode("b").setContent(valid ? c.blue() : 0) == 0;
}

bool setText(CXml2Node node, const QString &text) {
  // The text is stored in the system's local 8-bit encoding.
  return node.setContent(text.toLocal8Bit().constData()) == 0;
}

}  // namespace

bool buildDensityScheme(CXml2Document &doc, const QVector<double> &codes,
                        const QVector<QColor> &colours, const DensityZoneScheme *zones) {
  CXml2Node root = doc.createNode("Density_Symbol_Parameters");
  CXml2Node classes = root.createNode("Color_Scheme");
  if (!classes.isValid()) return false;
  bool ok = true;
  for (int i = 0; i < codes.size(); ++i) {
    CXml2Node scheme = classes.createNode("Scheme");
    // Once ok is false, "Scheme" nodes are still created for the remaining codes, but without
    // children.
    ok = ok && scheme.createNode("Code").setContent(codes[i]) == 0 &&
         addColour(scheme, colours.value(i));
  }
  if (!zones) return ok;

  CXml2Node spatial = root.createNode("Spatial_Scheme");
  ok = ok && setText(spatial.createNode("SpatialFileName"), zones->fileName) &&
       setText(spatial.createNode("FieldName"), zones->fieldName) &&
       spatial.createNode("FieldIndex").setContent(zones->fieldIndex) == 0;
  CXml2Node zoneColours = spatial.createNode("Color_Scheme");
  ok = ok && zoneColours.isValid();
  // Unlike the class loop, this loop stops at the first failed zone value.
  for (int i = 0; ok && i < zones->values.size(); ++i) {
    CXml2Node scheme = zoneColours.createNode("Scheme");
    ok = setText(scheme.createNode("Value"), zones->values[i]) &&
         addColour(scheme, zones->colours.value(i));
  }
  return ok;
}

}  // namespace orvo::density
