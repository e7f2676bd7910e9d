#pragma once
// Small handle classes over a libxml2 tree, used by every parameter, project
// and colour-scheme file of the program.
//
// Elements are addressed by paths of element names separated by "/". A path on
// a CXml2Node starts among the node's children; a path on a CXml2Document
// starts at the root (its first name is the root's name). Names are compared
// byte for byte with libxml2's node names (text nodes are named "text").
//
// Program-side texts and names are zero-terminated strings in the locale's
// 8-bit encoding (what QString::toLocal8Bit() gives); the tree and the files
// hold UTF-8. A text or name that cannot be converted is a failure: nothing is
// stored and the call returns -1 (or an invalid handle).
//
// Results are 0 for success and -1 for failure unless stated otherwise. Real
// values are always written and read in the C locale ("0.900000").
//
// Writing a file:
//   CXml2Document doc;
//   CXml2Node root = doc.createNode("CA_Model_Parameters");
//   root.createNode("Iterations").setContent(400);
//   if (doc.save(path.toLocal8Bit().constData()) != 0) ...;
// Reading one:
//   CXml2Document doc(path.toLocal8Bit().constData());
//   if (!doc.isValid()) ...;
//   CXml2Node n = doc.getNode("CA_Model_Parameters/Iterations", 0);
//   int iterations = 0;
//   n.getContent(&iterations);
//
// The loader drops whitespace-only text between elements, so the elements of
// each level are adjacent siblings and readers may walk node->children /
// node->next by position. It never loads a DTD or external entities, and it
// refuses a file whose document type declares entities of its own. A text
// (element content or attribute value) longer than 1 MiB is not read: the
// getters return -1 and xmlText an empty string. A file larger than 64 MiB,
// far beyond any file the program writes, is refused before any of it is
// read. The parser sees the bytes as stored, never more than those 64 MiB: a
// gzip or xz file is not unpacked and so is no XML.

#include <QString>
#include <QtGlobal>

#include <libxml/tree.h>

class CXml2Node {
 public:
  // A handle on `element` (may be null, which makes the handle invalid). The
  // handle owns nothing; copies share the element.
  CXml2Node(xmlNodePtr element = nullptr) : node(element) {}

  bool isValid() const { return node != nullptr; }

  // Number of nodes bearing the last name of `path` (see the .cpp for the
  // walk). 0 and *count set, or -1 with *count untouched when the handle is
  // invalid, the path null, or a name before the last is missing. A one-name
  // path that matches no child gives -1, not a count of 0.
  virtual int getNodeCount(const char *path, int *count);
  // The index-th node reached by `path` (a leading "/" makes the first name
  // this node's own name); an invalid handle when nothing matches.
  virtual CXml2Node getNode(const char *path, int index);
  // Takes or creates every name but the last, then always appends a new
  // element with the last name and returns it.
  virtual CXml2Node createNode(const char *path);

  // A new element with the path's last name after the last sibling of what
  // getNode(path, 0) reaches; createNode(path) when that reaches nothing.
  CXml2Node appendNode(const char *path);
  // Unlinks and frees what getNode(path, index) reaches, with everything below
  // it. -1 when nothing is reached. A handle whose own element is deleted
  // becomes invalid.
  int deleteNode(const char *path, int index);

  // The element's text (all text below it, in document order) in the locale
  // encoding, copied into buffer with its terminating zero. -1 leaves the
  // buffer untouched (invalid handle, or text the locale cannot hold).
  int getContent(char *buffer);
  // The same, but -1 when the text and its zero do not fit in size bytes.
  int getContent(char *buffer, size_t size);
  // The text parsed as a number (leading blanks skipped, longest numeric
  // prefix, 0 without one; reals in the C locale). -1 leaves *value untouched.
  int getContent(short *value);
  int getContent(int *value);
  int getContent(long *value);
  int getContent(float *value);
  int getContent(double *value);

  int getChildContent(const char *path, char *buffer);
  int getChildContent(const char *path, short *value);
  int getChildContent(const char *path, int *value);
  int getChildContent(const char *path, long *value);
  int getChildContent(const char *path, float *value);
  int getChildContent(const char *path, double *value);

  // Makes `text` the element's only content, replacing all its children. The
  // text is stored verbatim ("R&D <1>" stays "R&D <1>").
  int setContent(const char *text);
  // "%d", "%d", "%ld", "%f" and "%lf" in the C locale, at any magnitude.
  int setContent(short value);
  int setContent(int value);
  int setContent(long value);
  int setContent(float value);
  int setContent(double value);

  // Sets the text of getNode(path, 0), creating it with createNode(path) when
  // there is none.
  int setChildContent(const char *path, const char *text);
  int setChildContent(const char *path, short value);
  int setChildContent(const char *path, int value);
  int setChildContent(const char *path, long value);
  int setChildContent(const char *path, float value);
  int setChildContent(const char *path, double value);

  // Attribute names are used as given; values are converted like texts.
  int getAttribute(const char *name, char *buffer);
  int getAttribute(const char *name, char *buffer, size_t size);
  int getAttribute(const char *name, short *value);
  int getAttribute(const char *name, int *value);
  int getAttribute(const char *name, long *value);
  int getAttribute(const char *name, float *value);
  int getAttribute(const char *name, double *value);

  int setAttribute(const char *name, const char *text);
  int setAttribute(const char *name, short value);
  int setAttribute(const char *name, int value);
  int setAttribute(const char *name, long value);
  int setAttribute(const char *name, float value);
  int setAttribute(const char *name, double value);

  // GBK <-> UTF-8 with iconv. A new zero-filled buffer (free() it), or null
  // when the input is null or the conversion fails.
  static char *gbkToUtf8(const char *text);
  static char *utf8ToGbk(const char *text);

  // The element (null for an invalid handle). Readers walk the tree from it.
  xmlNodePtr node;
};

class CXml2Document : public CXml2Node {
 public:
  // The largest file the loader reads.
  static constexpr qint64 kMaxFileBytes = qint64(64) << 20;

  // An empty document: no libxml2 document and no root until createNode().
  CXml2Document();
  // Reads and parses the file (path in the locale encoding). A file that
  // cannot be read or parsed, or that declares entities, leaves the document empty and writes "Unable to
  // Open Xml File" to standard error; a document without a root element
  // writes "Unable to Get Root Node"; readFailure() says why. A file larger
  // than kMaxFileBytes is not opened for reading at all: the document stays
  // empty, the same line is written, and sizeRefusal() says why. At most
  // kMaxFileBytes + 1 bytes are read, whatever the size the file reports.
  explicit CXml2Document(const char *path);
  virtual ~CXml2Document();

  CXml2Document(const CXml2Document &) = delete;
  CXml2Document &operator=(const CXml2Document &) = delete;

  // Both the libxml2 document and its root exist.
  bool isValid() const { return doc != nullptr && node != nullptr; }

  // Document paths: the first name must be the root's name (a leading "/" is
  // allowed). A one-name path counts 1 / reaches the root whatever the index.
  int getNodeCount(const char *path, int *count) override;
  CXml2Node getNode(const char *path, int index) override;
  // Creates the document and the root when missing (a root of another name
  // refuses the path), then takes or creates every further name.
  CXml2Node createNode(const char *path) override;

  // Writes the document as indented UTF-8 (path in the locale encoding).
  // 0 when written; -1 without a root or when the file cannot be written.
  int save(const char *path);

  xmlDocPtr document() const { return doc; }

  // "The file <path> is larger than 64 MB and was not read!" when the
  // constructor refused the file for its size; empty otherwise.
  const QString &sizeRefusal() const { return refusal; }
  // Why the constructor left the document empty, naming the file: the size
  // refusal, "The file <path> could not be opened!", "The file <path> is not a
  // well-formed XML file!" or "The file <path> declares XML entities and was
  // not read!". Empty when the file was read (and for a null path).
  const QString &readFailure() const { return failure; }

 private:
  // The constructor's reading of the file at path (not null).
  void load(const char *path);

  xmlDocPtr doc;
  QString refusal;
  QString failure;
};

namespace orvo {
// "The file <path> is larger than 64 MB and was not read!" for a file above
// CXml2Document::kMaxFileBytes, which the loader refuses unread; empty for
// any other path.
QString xmlSizeRefusal(const QString &path);

// What a reader says of a file doc did not load: message, followed by the
// document's readFailure(), which names the file, when it has one.
QString unreadableXmlMessage(const QString &message, const CXml2Document &doc);

// The string value of a libxml2 node (all text below it) as a QString; empty
// for a null node and for a text past the 1 MiB cap. For readers that walk the tree by position.
QString xmlText(const xmlNode *node);
}  // namespace orvo
