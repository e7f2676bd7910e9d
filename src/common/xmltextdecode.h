#pragma once
// Decoding of element texts read by position from parameter and
// colour-scheme files. The tree holds UTF-8. Paths (raster and vector paths,
// driving-data entries, zone shapefiles, urban-centre rows) are decoded as
// UTF-8; every other text (numbers, class names, sample-file names, field
// names, zone values) goes through the locale's 8-bit codec.

#include <QString>

#include <libxml/tree.h>

namespace orvo {

enum class XmlText {
  Path,      // UTF-8
  Local8Bit  // QTextCodec::codecForLocale()
};

// The text of node decoded as kind says; empty for a null node.
QString decodeXmlText(const xmlNode *node, XmlText kind);
// The same for a text already taken from the tree as UTF-8.
QString decodeXmlText(const QString &utf8, XmlText kind);

// The local 8-bit text parsed in base 10 / in the C locale; 0 when it does
// not parse or node is null.
int xmlInt(const xmlNode *node);
double xmlReal(const xmlNode *node);

// The next element sibling of node, or null (also for a null node).
xmlNodePtr nextElementSibling(const xmlNode *node);

}  // namespace orvo
