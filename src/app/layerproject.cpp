#include "app/layerproject.h"

#include <QFileInfo>

#include "common/xml2document.h"

namespace orvo {
namespace {

// Element texts go to the XML helper in the local 8-bit encoding. False when
// the helper refuses the text (no XML character, not in the locale's
// encoding) or the text holds a NUL, which the 8-bit form would cut off.
bool setText(CXml2Node node, const QString &text) {
  if (text.contains(QChar(0))) return false;
  return node.setContent(text.toLocal8Bit().constData()) == 0;
}

bool setNumber(CXml2Node node, int value) { return node.setContent(value) == 0; }

bool writeColor(CXml2Node parent, const char *name, const QColor &color) {
  CXml2Node c = parent.createNode(name);
  CXml2Node red = c.createNode("Red");
  CXml2Node green = c.createNode("Green");
  CXml2Node blue = c.createNode("Blue");
  return setNumber(red, color.red()) && setNumber(green, color.green()) &&
         setNumber(blue, color.blue());
}

// The element children of a node, in document order.
QVector<xmlNodePtr> children(xmlNodePtr node) {
  QVector<xmlNodePtr> out;
  if (!node) return out;
  for (xmlNodePtr c = node->children; c; c = c->next)
    if (c->type == XML_ELEMENT_NODE) out.append(c);
  return out;
}

// Base-10 integer text; anything else counts as 0.
int integerOf(xmlNodePtr node) {
  bool ok = false;
  const int v = xmlText(node).trimmed().toInt(&ok, 10);
  return ok ? v : 0;
}

// A colour from the first three children (red, green, blue), alpha 255.
bool readColor(xmlNodePtr node, QColor *color) {
  const QVector<xmlNodePtr> c = children(node);
  if (c.size() < 3) return false;
  *color = QColor(integerOf(c[0]), integerOf(c[1]), integerOf(c[2]), 255);
  return true;
}

// One "Layer" element; false when children it needs are missing.
bool readEntry(xmlNodePtr layer, LayerProjectEntry *e) {
  const QVector<xmlNodePtr> c = children(layer);
  if (c.size() < 3) return false;
  e->path = xmlText(c[0]);
  e->type = xmlText(c[1]);
  e->index = integerOf(c[2]);
  if (e->type != QLatin1String("shp")) return true;
  if (c.size() < 5) return false;
  e->symbolization = integerOf(c[3]) != 0;
  e->annotation = integerOf(c[4]) != 0;
  int next = 5;
  if (e->symbolization) {
    if (c.size() < next + 2) return false;
    e->categoryField = xmlText(c[next]);
    for (xmlNodePtr value : children(c[next + 1])) {
      const QVector<xmlNodePtr> vc = children(value);
      QColor color;
      if (vc.size() < 2 || !readColor(vc[1], &color)) return false;
      e->categoryValues.append(xmlText(vc[0]));
      e->categoryColors.append(color);
    }
    next += 2;
  }
  if (e->annotation) {
    if (c.size() < next + 3) return false;
    e->annotationField = xmlText(c[next]);
    if (!readColor(c[next + 1], &e->annotationColor)) return false;
    const QVector<xmlNodePtr> f = children(c[next + 2]);
    if (f.size() < 4) return false;
    QFont font;
    font.setFamily(xmlText(f[0]));
    const int size = integerOf(f[1]);
    if (size > 0) font.setPointSize(size);  // -1: a pixel-sized font keeps the default size
    font.setBold(integerOf(f[2]) != 0);
    font.setItalic(integerOf(f[3]) != 0);
    e->annotationFont = font;
  }
  return true;
}

}  // namespace

bool saveLayerProject(const QString &path, const QVector<LayerProjectEntry> &entries) {
  if (path.isEmpty()) return false;
  CXml2Document doc;
  CXml2Node root = doc.createNode("Project");
  CXml2Node layers = root.createNode("Layers");
  // Every text and number written is checked: one refused text fails the
  // whole save, so no file keeps an empty element in its place.
  bool ok = layers.isValid();
  for (const LayerProjectEntry &e : entries) {
    CXml2Node layer = layers.createNode("Layer");
    ok = ok && setText(layer.createNode("FileName"), e.path);
    ok = ok && setText(layer.createNode("Type"), e.type);
    ok = ok && setNumber(layer.createNode("Index"), e.index);
    if (e.type != QLatin1String("shp")) continue;
    ok = ok && setNumber(layer.createNode("SymbolizationState"), e.symbolization ? 1 : 0);
    ok = ok && setNumber(layer.createNode("AnnoationState"), e.annotation ? 1 : 0);
    if (e.symbolization) {
      ok = ok && setText(layer.createNode("SymbolizationLabelName"), e.categoryField);
      CXml2Node values = layer.createNode("SymbolizationValues");
      for (int k = 0; k < e.categoryValues.size(); ++k) {
        CXml2Node value = values.createNode("SymbolizationValue");
        ok = ok && setText(value.createNode("Value"), e.categoryValues[k]);
        ok = ok && writeColor(value, "Color", e.categoryColors.value(k));
      }
    }
    if (e.annotation) {
      ok = ok && setText(layer.createNode("AnnoationLabelName"), e.annotationField);
      ok = ok && writeColor(layer, "AnnoationColor", e.annotationColor);
      CXml2Node font = layer.createNode("AnnoationFont");
      CXml2Node name = font.createNode("Name");
      CXml2Node size = font.createNode("Size");
      CXml2Node bold = font.createNode("Bold");
      CXml2Node italic = font.createNode("Italic");
      ok = ok && setText(name, e.annotationFont.family());
      ok = ok && setNumber(size, e.annotationFont.pointSize());
      ok = ok && setNumber(bold, e.annotationFont.bold() ? 1 : 0);
      ok = ok && setNumber(italic, e.annotationFont.italic() ? 1 : 0);
    }
    if (!ok) return false;
  }
  return ok && doc.save(path.toLocal8Bit().constData()) == 0;
}

bool readLayerProject(const QString &path, QVector<LayerProjectEntry> *entries, int *skipped,
                      QString *why) {
  entries->clear();
  *skipped = 0;
  CXml2Document doc(path.toLocal8Bit().constData());
  if (!doc.isValid()) {
    *why = QFileInfo::exists(path)
               ? unreadableXmlMessage(QStringLiteral("The file is not a readable XML file."), doc)
               : QStringLiteral("The file does not exist.");
    return false;
  }
  CXml2Node layers = doc.getNode("Project/Layers", 0);
  if (!layers.isValid()) {
    *why = QStringLiteral("The file has no \"Project/Layers\" element.");
    return false;
  }
  for (xmlNodePtr layer : children(layers.node)) {
    LayerProjectEntry e;
    if (readEntry(layer, &e))
      entries->append(e);
    else
      ++*skipped;
  }
  return true;
}

}  // namespace orvo
