/*
 * Writes and reads the density colour-scheme XML through the CXml2Document wrapper and the
 * land-use scheme helpers. buildDensityScheme creates the class list and, only when zones is
 * given, the spatial part; readDensityScheme walks the same element paths and fills a
 * DensityScheme. It records in partsRead how far the zone part got, so callers copy only what was
 * found. Both lists go through readEntries, whose caller-supplied lambda takes the value, so one
 * loop serves numeric codes and text zone values.
 */
#include "parameters/densityschemefile.h"

#include "common/xml2document.h"
#include "common/xmltextdecode.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/landuseschemefile.h"

namespace orvo::parameters {

namespace {

// The entries of a "Color_Scheme" list: the first child of each through
// takeValue, the second as a colour.
template <typename TakeValue>
void readEntries(const xmlNode *list, QVector<QColor> &colours, TakeValue takeValue) {
  for (const xmlNode *scheme : orvo::landuse::countedChildren(list, "Scheme")) {
    const QVector<_xmlNode *> parts = orvo::landuse::elementChildren(scheme);
    if (parts.size() < 2) return;
    bool ok = false;
    const QColor colour = orvo::landuse::schemeColour(parts[1], &ok);
    if (!ok) return;
    // The value is taken only after the colour parsed, so values and colours always grow together
    // and stay paired by index.
    takeValue(parts[0]);
    colours.push_back(colour);
  }
}

// Adds "Color" with r, g and b under a "Scheme".
bool addColour(CXml2Node &scheme, const QColor &c) {
  CXml2Node colour = scheme.createNode("Color");
  // Past the end of colours, colours.value(i) yields a default, invalid QColor; that case writes
  // 0, 0, 0.
  const bool valid = c.isValid();
  return colour.createNode("r").setContent(valid ? c.red() : 0) == 0 &&
         colour.createNode("g").setContent(valid ? c.green() : 0) == 0 &&
         colour.createNode("b").setContent(valid ? c.blue() : 0) == 0;
}

bool setText(CXml2Node node, const QString &text) {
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
    // Once ok is false the && skips the remaining content writes, so the result stays false.
    ok = ok && scheme.createNode("Code").setContent(codes[i]) == 0 &&
         addColour(scheme, colours.value(i));
  }
  if (!zones) return ok;

  CXml2Node spatial = root.createNode("Spatial_Scheme");
  ok = ok && setText(spatial.createNode("SpatialFileName"), zones->file) &&
       setText(spatial.createNode("FieldName"), zones->fieldName) &&
       spatial.createNode("FieldIndex").setContent(zones->fieldIndex) == 0;
  CXml2Node zoneColours = spatial.createNode("Color_Scheme");
  ok = ok && zoneColours.isValid();
  // The zone loop stops at the first failure, unlike the class loop above.
  for (int i = 0; ok && i < zones->values.size(); ++i) {
    CXml2Node scheme = zoneColours.createNode("Scheme");
    ok = setText(scheme.createNode("Value"), zones->values[i]) &&
         addColour(scheme, zones->colours.value(i));
  }
  return ok;
}

DensityScheme readDensityScheme(CXml2Document &doc) {
  DensityScheme s;
  const auto node = [&doc](const char *path) -> const xmlNode * {
    return doc.getNode(path, 0).node;
  };
  const xmlNode *ramp = node("Density_Symbol_Parameters/Color_Scheme");
  s.hasColorScheme = ramp != nullptr;
  readEntries(ramp, s.colours, [&s](const xmlNode *n) { s.values.push_back(orvo::xmlReal(n)); });

  DensityZoneScheme &z = s.zones;
  const xmlNode *file = node("Density_Symbol_Parameters/Spatial_Scheme/SpatialFileName");
  // Each zone step returns at the first missing element, leaving partsRead at the last step
  // reached; a file with SpatialFileName and FieldName but no FieldIndex ends with partsRead 2 and
  // fieldIndex -1.
  if (!file) return s;
  z.file = orvo::decodeXmlText(file, orvo::XmlText::Path);
  z.partsRead = 1;
  const xmlNode *fieldName = node("Density_Symbol_Parameters/Spatial_Scheme/FieldName");
  if (!fieldName) return s;
  z.fieldName = orvo::decodeXmlText(fieldName, orvo::XmlText::Local8Bit);
  z.partsRead = 2;
  const xmlNode *fieldIndex = node("Density_Symbol_Parameters/Spatial_Scheme/FieldIndex");
  if (!fieldIndex) return s;
  z.fieldIndex = orvo::xmlInt(fieldIndex);
  z.partsRead = 3;
  const xmlNode *list = node("Density_Symbol_Parameters/Spatial_Scheme/Color_Scheme");
  if (!list) return s;
  // partsRead becomes 4 even when the list yields no readable entry.
  z.partsRead = 4;
  readEntries(list, z.colours, [&z](const xmlNode *n) {
    z.values.push_back(orvo::decodeXmlText(n, orvo::XmlText::Local8Bit));
  });
  return s;
}

}  // namespace orvo::parameters
