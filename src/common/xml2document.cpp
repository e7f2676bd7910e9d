#include "common/xml2document.h"

#include <QFile>
#include <QFileInfo>
#include <QTextCodec>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iconv.h>
#include <locale.h>
#include <optional>
#include <string>
#include <vector>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

namespace {

const int kLoadOptions =
    XML_PARSE_NOBLANKS      // blank text between elements is dropped
    | XML_PARSE_NONET       // never fetch anything over the network
    | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;  // the loader's own two lines are the only messages
// Deliberately absent: XML_PARSE_NOENT, XML_PARSE_DTDLOAD, XML_PARSE_DTDATTR,
// XML_PARSE_DTDVALID, so no DTD is loaded and no external entity is read.

// A document type that declares entities of its own (general or parameter).
// Such files are refused whole: their references would expand into texts far
// larger than the file ("billion laughs"), and no file of the program uses
// them.
bool declaresEntities(xmlDocPtr doc) {
  for (xmlDtdPtr dtd : {doc->intSubset, doc->extSubset})
    if (dtd != nullptr && (dtd->entities != nullptr || dtd->pentities != nullptr)) return true;
  return false;
}

QString tooLarge(const QString &path) {
  return QStringLiteral("The file %1 is larger than %2 MB and was not read!")
      .arg(path)
      .arg(CXml2Document::kMaxFileBytes >> 20);
}

QString notXml(const QString &path) {
  return QStringLiteral("The file %1 is not a well-formed XML file!").arg(path);
}

// The first limit bytes of the file (all of it when it is shorter); nothing
// when it cannot be opened or read.
std::optional<QByteArray> readAtMost(const QString &path, qint64 limit) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) return std::nullopt;
  QByteArray bytes;
  bytes.reserve(int(qBound<qint64>(0, file.size(), limit)));
  char chunk[1 << 16];
  while (bytes.size() < limit) {
    const qint64 n = file.read(chunk, qMin<qint64>(sizeof chunk, limit - bytes.size()));
    if (n < 0) return std::nullopt;
    if (n == 0) break;
    bytes.append(chunk, int(n));
  }
  return bytes;
}

void initParser() {
  static const bool done = (xmlInitParser(), true);
  (void)done;
}

// libxml2 reports I/O failures of a save on standard error by itself; the
// result code is the report here, so those messages are held back.
void ignoreGeneric(void *, const char *, ...) {}
void ignoreStructured(void *, xmlErrorPtr) {}

class QuietLibxml {
 public:
  QuietLibxml()
      : generic_(xmlGenericError),
        genericContext_(xmlGenericErrorContext),
        structured_(xmlStructuredError),
        structuredContext_(xmlStructuredErrorContext) {
    xmlSetGenericErrorFunc(nullptr, ignoreGeneric);
    xmlSetStructuredErrorFunc(nullptr, ignoreStructured);
  }
  ~QuietLibxml() {
    xmlSetGenericErrorFunc(genericContext_, generic_);
    xmlSetStructuredErrorFunc(structuredContext_, structured_);
  }

 private:
  xmlGenericErrorFunc generic_;
  void *genericContext_;
  xmlStructuredErrorFunc structured_;
  void *structuredContext_;
};

// ---------------------------------------------------------------- C locale
locale_t cLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// Formats with printf rules in the C locale, whatever LC_NUMERIC says, into a
// buffer as large as the text needs.
template <typename T>
std::string formatC(const char *format, T value) {
  const locale_t previous = uselocale(cLocale());
  std::string out;
  const int n = std::snprintf(nullptr, 0, format, value);
  if (n > 0) {
    std::vector<char> buffer(size_t(n) + 1, '\0');
    std::snprintf(buffer.data(), buffer.size(), format, value);
    out.assign(buffer.data(), size_t(n));
  }
  uselocale(previous);
  return out;
}

// atoi/atof rules (leading blanks skipped, longest numeric prefix, 0 without
// one); reals always with a "." decimal point.
long parseLong(const char *text) { return std::strtol(text, nullptr, 10); }
double parseReal(const char *text) { return strtod_l(text, nullptr, cLocale()); }

// --------------------------------------------------- program-side encoding
// Characters a well-formed XML 1.0 document can carry.
bool isXmlChar(uint c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// Locale-encoded text to UTF-8; nothing when a byte sequence is not valid in
// the locale's encoding or a character cannot appear in an XML file.
std::optional<std::string> localToUtf8(const char *text, size_t length) {
  QTextCodec *codec = QTextCodec::codecForLocale();
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString unicode = codec->toUnicode(text, int(length), &state);
  if (state.invalidChars != 0 || state.remainingChars != 0) return std::nullopt;
  for (uint c : unicode.toUcs4())
    if (!isXmlChar(c)) return std::nullopt;
  const QByteArray utf8 = unicode.toUtf8();
  return std::string(utf8.constData(), size_t(utf8.size()));
}

std::optional<std::string> localToUtf8(const char *text) {
  return localToUtf8(text, std::strlen(text));
}

// UTF-8 text to the locale's encoding; nothing when the locale cannot hold it.
std::optional<std::string> utf8ToLocal(const xmlChar *text) {
  if (text == nullptr) return std::string();
  QTextCodec *codec = QTextCodec::codecForLocale();
  QTextCodec::ConverterState state(QTextCodec::IgnoreHeader);
  const QString unicode = QString::fromUtf8(reinterpret_cast<const char *>(text));
  const QByteArray local = codec->fromUnicode(unicode.constData(), unicode.size(), &state);
  if (state.invalidChars != 0) return std::nullopt;
  return std::string(local.constData(), size_t(local.size()));
}

// ------------------------------------------------------------------- paths
struct Path {
  bool ok = true;        // every name converted
  bool rooted = false;   // the path began with "/"
  std::vector<std::string> names;  // UTF-8; never empty
};

// Drops one leading "/" (remembered in `rooted`), then cuts at every "/": a
// trailing "/" gives an empty last name, an empty path one empty name.
Path splitPath(const char *path) {
  Path p;
  if (*path == '/') {
    p.rooted = true;
    ++path;
  }
  const char *start = path;
  for (;;) {
    const char *end = std::strchr(start, '/');
    const size_t length = end ? size_t(end - start) : std::strlen(start);
    std::optional<std::string> name = localToUtf8(start, length);
    if (!name) p.ok = false;
    p.names.push_back(name.value_or(std::string()));
    if (!end) break;
    start = end + 1;
  }
  return p;
}

bool hasName(const xmlNode *n, const std::string &name) {
  return n->name != nullptr && name == reinterpret_cast<const char *>(n->name);
}

// Children are only walked below elements (an entity reference's "children"
// belong to its declaration).
xmlNodePtr childrenOf(const xmlNode *parent) {
  return parent->type == XML_ELEMENT_NODE ? parent->children : nullptr;
}

xmlNodePtr firstChild(const xmlNode *parent, const std::string &name) {
  for (xmlNodePtr c = childrenOf(parent); c; c = c->next)
    if (hasName(c, name)) return c;
  return nullptr;
}

// The index-th node bearing `name`, counted from `first` through its
// following siblings.
xmlNodePtr nthFrom(xmlNodePtr first, const std::string &name, int index) {
  if (index < 0) return nullptr;
  for (xmlNodePtr c = first; c; c = c->next)
    if (hasName(c, name) && index-- == 0) return c;
  return nullptr;
}

xmlNodePtr nthChild(const xmlNode *parent, const std::string &name, int index) {
  return nthFrom(childrenOf(parent), name, index);
}

int countChildren(const xmlNode *parent, const std::string &name) {
  int n = 0;
  for (xmlNodePtr c = childrenOf(parent); c; c = c->next)
    if (hasName(c, name)) ++n;
  return n;
}

// Takes names[from .. to) as first children, one level each; null when one is
// missing.
xmlNodePtr walk(xmlNodePtr start, const Path &p, size_t from, size_t to) {
  xmlNodePtr cur = start;
  for (size_t i = from; cur && i < to; ++i) cur = firstChild(cur, p.names[i]);
  return cur;
}

// Every name an element would be created with must make a well-formed file
// (an empty name from "a//b" or a trailing "/" would not).
bool creatable(const Path &p) {
  if (!p.ok) return false;
  for (const std::string &name : p.names)
    if (xmlValidateName(reinterpret_cast<const xmlChar *>(name.c_str()), 0) != 0) return false;
  return true;
}

xmlNodePtr appendElement(xmlNodePtr parent, const std::string &name) {
  if (parent == nullptr || parent->type != XML_ELEMENT_NODE) return nullptr;
  xmlNodePtr n = xmlNewDocNode(parent->doc, nullptr, reinterpret_cast<const xmlChar *>(name.c_str()),
                               nullptr);
  return n ? xmlAddChild(parent, n) : nullptr;
}

// The first child of that name, or a new element appended as the last child.
// Null when the name is taken by something that is not an element.
xmlNodePtr takeOrAppend(xmlNodePtr parent, const std::string &name) {
  xmlNodePtr c = firstChild(parent, name);
  if (c == nullptr) return appendElement(parent, name);
  return c->type == XML_ELEMENT_NODE ? c : nullptr;
}

// ------------------------------------------------------------------- texts
// Longest text a reader takes from one node. Parameter and project files hold
// paths and numbers; anything longer is treated as unreadable rather than
// built in memory.
constexpr size_t kMaxTextBytes = size_t(1) << 20;

// Appends the text below n in document order (what xmlNodeGetContent gives
// for elements), stopping with false once the text would pass kMaxTextBytes
// or an entity reference is met (loaded documents never keep one; see the
// loader).
bool appendText(const xmlNode *n, std::string &out) {
  switch (n->type) {
    case XML_TEXT_NODE:
    case XML_CDATA_SECTION_NODE: {
      const size_t len = n->content ? std::strlen(reinterpret_cast<const char *>(n->content)) : 0;
      if (len > kMaxTextBytes - out.size()) return false;
      out.append(reinterpret_cast<const char *>(n->content), len);
      return true;
    }
    case XML_ELEMENT_NODE:
    case XML_DOCUMENT_NODE:
    case XML_DOCUMENT_FRAG_NODE:
      for (const xmlNode *c = n->children; c != nullptr; c = c->next)
        if (!appendText(c, out)) return false;
      return true;
    case XML_ENTITY_REF_NODE:
    case XML_ENTITY_NODE:
    case XML_ENTITY_DECL:
      return false;
    default:
      return true;  // comments, processing instructions: no text
  }
}

std::optional<std::string> contentUtf8(const xmlNode *n) {
  if (n == nullptr) return std::string();
  std::string s;
  if (n->type == XML_ATTRIBUTE_NODE) {
    xmlChar *c = xmlNodeGetContent(n);
    if (c) s = reinterpret_cast<const char *>(c);
    xmlFree(c);
    if (s.size() > kMaxTextBytes) return std::nullopt;
    return s;
  }
  if (!appendText(n, s)) return std::nullopt;
  return s;
}

std::optional<std::string> attributeUtf8(const xmlNode *n, const char *name) {
  if (n == nullptr || name == nullptr) return std::nullopt;
  xmlChar *v = xmlGetProp(n, reinterpret_cast<const xmlChar *>(name));
  if (v == nullptr) return std::nullopt;
  std::string s = reinterpret_cast<const char *>(v);
  xmlFree(v);
  if (s.size() > kMaxTextBytes) return std::nullopt;
  return s;
}

int copyOut(const std::optional<std::string> &utf8, char *buffer, size_t size) {
  if (!utf8 || buffer == nullptr) return -1;
  const std::optional<std::string> local =
      utf8ToLocal(reinterpret_cast<const xmlChar *>(utf8->c_str()));
  if (!local || local->size() + 1 > size) return -1;
  std::memcpy(buffer, local->c_str(), local->size() + 1);
  return 0;
}

template <typename T>
int parseOut(const std::optional<std::string> &utf8, T *value);

template <>
int parseOut(const std::optional<std::string> &utf8, short *value) {
  if (!utf8 || !value) return -1;
  *value = short(int(parseLong(utf8->c_str())));
  return 0;
}
template <>
int parseOut(const std::optional<std::string> &utf8, int *value) {
  if (!utf8 || !value) return -1;
  *value = int(parseLong(utf8->c_str()));
  return 0;
}
template <>
int parseOut(const std::optional<std::string> &utf8, long *value) {
  if (!utf8 || !value) return -1;
  *value = parseLong(utf8->c_str());
  return 0;
}
template <>
int parseOut(const std::optional<std::string> &utf8, float *value) {
  if (!utf8 || !value) return -1;
  *value = float(parseReal(utf8->c_str()));
  return 0;
}
template <>
int parseOut(const std::optional<std::string> &utf8, double *value) {
  if (!utf8 || !value) return -1;
  *value = parseReal(utf8->c_str());
  return 0;
}

std::string formatValue(short v) { return formatC("%d", int(v)); }
std::string formatValue(int v) { return formatC("%d", v); }
std::string formatValue(long v) { return formatC("%ld", v); }
std::string formatValue(float v) { return formatC("%f", double(v)); }
std::string formatValue(double v) { return formatC("%lf", v); }

// Replaces every child with one text node holding `utf8` verbatim (no
// entity references are read from it).
void replaceText(xmlNodePtr n, const std::string &utf8) {
  xmlNodeSetContent(n, nullptr);
  if (!utf8.empty())
    xmlNodeAddContentLen(n, reinterpret_cast<const xmlChar *>(utf8.data()), int(utf8.size()));
}

// iconv over the whole input in one call, into a zero-filled buffer of
// 2 * length + 1 bytes.
char *convertWithIconv(const char *text, const char *from, const char *to) {
  if (text == nullptr) return nullptr;
  const size_t length = std::strlen(text);
  char *out = static_cast<char *>(std::calloc(2 * length + 1, 1));
  if (out == nullptr) return nullptr;
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    std::free(out);
    return nullptr;
  }
  char *in = const_cast<char *>(text);
  char *o = out;
  size_t inLeft = length, outLeft = 2 * length;  // the last byte stays zero
  const size_t result = iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  if (result != 0) {
    std::free(out);
    return nullptr;
  }
  return out;
}

}  // namespace

// ===================================================================== node

int CXml2Node::getNodeCount(const char *path, int *count) {
  if (node == nullptr || path == nullptr || count == nullptr) return -1;
  const Path p = splitPath(path);
  if (!p.ok) return -1;
  xmlNodePtr first = firstChild(node, p.names.front());
  if (first == nullptr) return -1;
  if (p.names.size() == 1) {
    *count = countChildren(node, p.names.front());
    return 0;
  }
  xmlNodePtr parent = walk(first, p, 1, p.names.size() - 1);
  if (parent == nullptr) return -1;
  *count = countChildren(parent, p.names.back());
  return 0;
}

CXml2Node CXml2Node::getNode(const char *path, int index) {
  if (node == nullptr || path == nullptr) return CXml2Node();
  const Path p = splitPath(path);
  if (!p.ok) return CXml2Node();
  // With a leading "/" the first name is this node's own name.
  xmlNodePtr first = p.rooted ? (hasName(node, p.names.front()) ? node : nullptr)
                              : firstChild(node, p.names.front());
  if (first == nullptr) return CXml2Node();
  if (p.names.size() == 1) return CXml2Node(nthFrom(first, p.names.front(), index));
  xmlNodePtr parent = walk(first, p, 1, p.names.size() - 1);
  if (parent == nullptr) return CXml2Node();
  return CXml2Node(nthChild(parent, p.names.back(), index));
}

CXml2Node CXml2Node::createNode(const char *path) {
  if (node == nullptr || path == nullptr) return CXml2Node();
  const Path p = splitPath(path);
  if (!creatable(p)) return CXml2Node();
  xmlNodePtr cur = node;
  for (size_t i = 0; cur && i + 1 < p.names.size(); ++i) cur = takeOrAppend(cur, p.names[i]);
  return CXml2Node(appendElement(cur, p.names.back()));
}

CXml2Node CXml2Node::appendNode(const char *path) {
  if (node == nullptr || path == nullptr) return CXml2Node();
  const CXml2Node found = getNode(path, 0);
  if (!found.isValid()) return createNode(path);
  const char *slash = std::strrchr(path, '/');
  Path last = splitPath(slash ? slash + 1 : path);
  if (!creatable(last) || last.names.size() != 1) return CXml2Node();
  // A new last child of the found node's parent; a second top-level element
  // would not make a well-formed file.
  return CXml2Node(appendElement(found.node->parent, last.names.front()));
}

int CXml2Node::deleteNode(const char *path, int index) {
  if (node == nullptr || path == nullptr) return -1;
  const CXml2Node target = getNode(path, index);
  if (!target.isValid()) return -1;
  const bool self = target.node == node;
  xmlUnlinkNode(target.node);
  xmlFreeNode(target.node);
  if (self) node = nullptr;
  return 0;
}

int CXml2Node::getContent(char *buffer) {
  return getContent(buffer, size_t(-1));
}

int CXml2Node::getContent(char *buffer, size_t size) {
  if (node == nullptr) return -1;
  return copyOut(contentUtf8(node), buffer, size);
}

int CXml2Node::getContent(short *value) { return node ? parseOut(contentUtf8(node), value) : -1; }
int CXml2Node::getContent(int *value) { return node ? parseOut(contentUtf8(node), value) : -1; }
int CXml2Node::getContent(long *value) { return node ? parseOut(contentUtf8(node), value) : -1; }
int CXml2Node::getContent(float *value) { return node ? parseOut(contentUtf8(node), value) : -1; }
int CXml2Node::getContent(double *value) { return node ? parseOut(contentUtf8(node), value) : -1; }

int CXml2Node::getChildContent(const char *path, char *buffer) {
  return getNode(path, 0).getContent(buffer);
}
int CXml2Node::getChildContent(const char *path, short *value) {
  return getNode(path, 0).getContent(value);
}
int CXml2Node::getChildContent(const char *path, int *value) {
  return getNode(path, 0).getContent(value);
}
int CXml2Node::getChildContent(const char *path, long *value) {
  return getNode(path, 0).getContent(value);
}
int CXml2Node::getChildContent(const char *path, float *value) {
  return getNode(path, 0).getContent(value);
}
int CXml2Node::getChildContent(const char *path, double *value) {
  return getNode(path, 0).getContent(value);
}

int CXml2Node::setContent(const char *text) {
  if (node == nullptr || text == nullptr) return -1;
  const std::optional<std::string> utf8 = localToUtf8(text);
  if (!utf8) return -1;
  replaceText(node, *utf8);
  return 0;
}

int CXml2Node::setContent(short value) { return setContent(formatValue(value).c_str()); }
int CXml2Node::setContent(int value) { return setContent(formatValue(value).c_str()); }
int CXml2Node::setContent(long value) { return setContent(formatValue(value).c_str()); }
int CXml2Node::setContent(float value) { return setContent(formatValue(value).c_str()); }
int CXml2Node::setContent(double value) { return setContent(formatValue(value).c_str()); }

namespace {
template <typename T>
int setChild(CXml2Node &self, const char *path, T value) {
  CXml2Node target = self.getNode(path, 0);
  if (!target.isValid()) target = self.createNode(path);
  return target.setContent(value);
}
}  // namespace

int CXml2Node::setChildContent(const char *path, const char *text) {
  return setChild(*this, path, text);
}
int CXml2Node::setChildContent(const char *path, short value) { return setChild(*this, path, value); }
int CXml2Node::setChildContent(const char *path, int value) { return setChild(*this, path, value); }
int CXml2Node::setChildContent(const char *path, long value) { return setChild(*this, path, value); }
int CXml2Node::setChildContent(const char *path, float value) { return setChild(*this, path, value); }
int CXml2Node::setChildContent(const char *path, double value) {
  return setChild(*this, path, value);
}

int CXml2Node::getAttribute(const char *name, char *buffer) {
  return getAttribute(name, buffer, size_t(-1));
}
int CXml2Node::getAttribute(const char *name, char *buffer, size_t size) {
  return copyOut(attributeUtf8(node, name), buffer, size);
}
int CXml2Node::getAttribute(const char *name, short *value) {
  return parseOut(attributeUtf8(node, name), value);
}
int CXml2Node::getAttribute(const char *name, int *value) {
  return parseOut(attributeUtf8(node, name), value);
}
int CXml2Node::getAttribute(const char *name, long *value) {
  return parseOut(attributeUtf8(node, name), value);
}
int CXml2Node::getAttribute(const char *name, float *value) {
  return parseOut(attributeUtf8(node, name), value);
}
int CXml2Node::getAttribute(const char *name, double *value) {
  return parseOut(attributeUtf8(node, name), value);
}

int CXml2Node::setAttribute(const char *name, const char *text) {
  if (node == nullptr || name == nullptr || text == nullptr || node->type != XML_ELEMENT_NODE)
    return -1;
  if (xmlValidateName(reinterpret_cast<const xmlChar *>(name), 0) != 0) return -1;
  const std::optional<std::string> utf8 = localToUtf8(text);
  if (!utf8) return -1;
  return xmlSetProp(node, reinterpret_cast<const xmlChar *>(name),
                    reinterpret_cast<const xmlChar *>(utf8->c_str()))
             ? 0
             : -1;
}

int CXml2Node::setAttribute(const char *name, short value) {
  return setAttribute(name, formatValue(value).c_str());
}
int CXml2Node::setAttribute(const char *name, int value) {
  return setAttribute(name, formatValue(value).c_str());
}
int CXml2Node::setAttribute(const char *name, long value) {
  return setAttribute(name, formatValue(value).c_str());
}
int CXml2Node::setAttribute(const char *name, float value) {
  return setAttribute(name, formatValue(value).c_str());
}
int CXml2Node::setAttribute(const char *name, double value) {
  return setAttribute(name, formatValue(value).c_str());
}

char *CXml2Node::gbkToUtf8(const char *text) { return convertWithIconv(text, "gbk", "utf-8"); }
char *CXml2Node::utf8ToGbk(const char *text) { return convertWithIconv(text, "utf-8", "gbk"); }

// ================================================================= document

CXml2Document::CXml2Document() : CXml2Node(nullptr), doc(nullptr) { initParser(); }

CXml2Document::CXml2Document(const char *path) : CXml2Node(nullptr), doc(nullptr) {
  initParser();
  if (path != nullptr) load(path);
  if (doc == nullptr) {
    std::fputs("Unable to Open Xml File\n", stderr);
    return;
  }
  node = xmlDocGetRootElement(doc);
  if (node == nullptr) {
    failure = notXml(QFile::decodeName(path));
    std::fputs("Unable to Get Root Node\n", stderr);
  }
}

void CXml2Document::load(const char *path) {
  const QString name = QFile::decodeName(path);
  // A file far beyond any real one would take minutes and gigabytes to
  // parse before it is found wanting: its size refuses it unread.
  refusal = orvo::xmlSizeRefusal(name);
  if (!refusal.isEmpty()) {
    failure = refusal;
    return;
  }
  // The parser is given the bytes as stored, never the file: libxml2 would
  // unpack a gzip or xz file by itself, and a small one can hold gigabytes of
  // XML. A compressed file is simply no XML here.
  const std::optional<QByteArray> bytes = readAtMost(name, kMaxFileBytes + 1);
  if (!bytes) {
    failure = QStringLiteral("The file %1 could not be opened!").arg(name);
    return;
  }
  // Something that grew past the limit since its size was taken, or that has
  // no size (a pipe, a device).
  if (bytes->size() > kMaxFileBytes) {
    refusal = failure = tooLarge(name);
    return;
  }
  // The declared encoding is ignored: files are always read as UTF-8.
  doc = xmlReadMemory(bytes->constData(), int(bytes->size()), path, "UTF-8", kLoadOptions);
  if (doc != nullptr && declaresEntities(doc)) {
    xmlFreeDoc(doc);
    doc = nullptr;
    failure = QStringLiteral("The file %1 declares XML entities and was not read!").arg(name);
    return;
  }
  if (doc == nullptr) failure = notXml(name);
}

CXml2Document::~CXml2Document() {
  if (doc) xmlFreeDoc(doc);
}

int CXml2Document::getNodeCount(const char *path, int *count) {
  if (!isValid() || path == nullptr || count == nullptr) return -1;
  const Path p = splitPath(path);
  if (!p.ok || !hasName(node, p.names.front())) return -1;
  if (p.names.size() == 1) {
    *count = 1;
    return 0;
  }
  xmlNodePtr parent = walk(node, p, 1, p.names.size() - 1);
  if (parent == nullptr) return -1;
  *count = countChildren(parent, p.names.back());
  return 0;
}

CXml2Node CXml2Document::getNode(const char *path, int index) {
  if (!isValid() || path == nullptr) return CXml2Node();
  const Path p = splitPath(path);
  if (!p.ok || !hasName(node, p.names.front())) return CXml2Node();
  if (p.names.size() == 1) return CXml2Node(node);
  xmlNodePtr parent = walk(node, p, 1, p.names.size() - 1);
  if (parent == nullptr) return CXml2Node();
  return CXml2Node(nthChild(parent, p.names.back(), index));
}

CXml2Node CXml2Document::createNode(const char *path) {
  if (path == nullptr) return CXml2Node();
  const Path p = splitPath(path);
  if (!creatable(p)) return CXml2Node();
  if (doc == nullptr) doc = xmlNewDoc(reinterpret_cast<const xmlChar *>("1.0"));
  if (doc == nullptr) return CXml2Node();
  if (node != nullptr) {
    if (!hasName(node, p.names.front())) return CXml2Node();
  } else {
    xmlNodePtr root = xmlNewDocNode(
        doc, nullptr, reinterpret_cast<const xmlChar *>(p.names.front().c_str()), nullptr);
    if (root == nullptr) return CXml2Node();
    xmlDocSetRootElement(doc, root);
    node = root;
  }
  xmlNodePtr cur = node;
  for (size_t i = 1; cur && i < p.names.size(); ++i) cur = takeOrAppend(cur, p.names[i]);
  return CXml2Node(cur);
}

int CXml2Document::save(const char *path) {
  if (!isValid() || path == nullptr || *path == '\0') return -1;
  xmlSetDocCompressMode(doc, 0);  // plain text even when the file read was compressed
  QuietLibxml quiet;
  return xmlSaveFormatFileEnc(path, doc, "UTF-8", 1) < 0 ? -1 : 0;
}

QString orvo::xmlText(const xmlNode *n) {
  const std::optional<std::string> s = contentUtf8(n);
  return s ? QString::fromUtf8(s->data(), int(s->size())) : QString();
}

QString orvo::xmlSizeRefusal(const QString &path) {
  if (path.isEmpty() || QFileInfo(path).size() <= CXml2Document::kMaxFileBytes) return QString();
  return tooLarge(path);
}

QString orvo::unreadableXmlMessage(const QString &message, const CXml2Document &doc) {
  return doc.readFailure().isEmpty() ? message : message + QLatin1Char(' ') + doc.readFailure();
}
