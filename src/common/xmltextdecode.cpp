/*
 * Turns element texts reached by position into QStrings and numbers, decoding each text either as
 * a path kept in UTF-8 or as locale 8-bit text.
 */
#include "common/xmltextdecode.h"

#include "common/xml2document.h"

namespace orvo {

QString decodeXmlText(const xmlNode *node, XmlText kind) {
  return decodeXmlText(xmlText(node), kind);
}

QString decodeXmlText(const QString &utf8, XmlText kind) {
  if (kind == XmlText::Path) return utf8;
  // Turns the text back into the tree's UTF-8 bytes, then reads those bytes as if they were locale
  // 8-bit bytes.
  return QString::fromLocal8Bit(utf8.toUtf8());
}

int xmlInt(const xmlNode *node) {
  return decodeXmlText(node, XmlText::Local8Bit).toInt(nullptr, 10);
}

double xmlReal(const xmlNode *node) {
  return decodeXmlText(node, XmlText::Local8Bit).toDouble();
}

xmlNodePtr nextElementSibling(const xmlNode *node) {
  if (!node) return nullptr;
  for (xmlNodePtr n = node->next; n; n = n->next)
    if (n->type == XML_ELEMENT_NODE) return n;
  return nullptr;
}

}  // namespace orvo
