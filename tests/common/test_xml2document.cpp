/*
 * Checks CXml2Document and CXml2Node, a libxml2 wrapper, through Qt Test: path lookups and counts,
 * creating, appending and deleting elements, typed writers and readers, verbatim text round trips,
 * saving, and the cases where a load is refused. Most tests either load a small document written
 * into one shared temporary folder, or build a document from nothing and compare serialize()
 * before and after a refused call to show the tree did not change. StderrCapture redirects
 * descriptor 2 to a temporary file so a test can check the exact error line a call prints.
 * OpenedFiles, bytesReadSoFar, peakRssKb and childPeakRssKb observe libxml2 and the process from
 * outside: which names libxml2 is asked to open, how many bytes are read and how far memory grows.
 * childPeakRssKb runs a load in a forked child so that its memory peak is measured apart from this
 * process.
 */
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTextCodec>
#include <QUrl>

#include <climits>
#include <cmath>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include "common/xml2document.h"
#include "support/commadecimallocale.h"
#include "support/fixtures.h"
#include "support/testmain.h"

namespace {

// <Root> with two "A" elements (the first holding B b0, B b1 and an empty C),
// and D holding the text "d".
const QByteArray kFixture =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<Root>\n"
    "  <A>\n    <B>b0</B>\n    <B>b1</B>\n    <C/>\n  </A>\n"
    "  <A>\n    <B>b2</B>\n  </A>\n"
    "  <D>d</D>\n"
    "</Root>\n";

// Paths and texts go to the library as char* in the local 8-bit encoding; initTestCase skips every
// test unless that encoding is UTF-8, so these are UTF-8 bytes.
QByteArray local(const QString &s) { return s.toLocal8Bit(); }

// ru_maxrss is a high-water mark in KiB on Linux and never falls, so the difference of two
// readings shows only growth beyond the earlier peak.
long peakRssKb() {
  // Zero-initialised so that a failed getrusage call yields 0 instead of garbage.
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// The bytes this process has read from files and pipes so far ("rchar" of
// /proc/self/io), -1 when the system does not say.
qint64 bytesReadSoFar() {
  QFile io(QStringLiteral("/proc/self/io"));
  // Without /proc this returns -1; the oversized-file test asserts the reading is not negative, so
  // that test then fails instead of passing unchecked.
  if (!io.open(QIODevice::ReadOnly)) return -1;
  // For a line "rchar: 12345", mid(6) drops the six characters of "rchar:" and trimmed() leaves
  // "12345".
  for (const QByteArray &line : io.readAll().split('\n'))
    if (line.startsWith("rchar:")) return line.mid(6).trimmed().toLongLong();
  return -1;
}

// Runs work in a child process that exits right after it, with standard
// error dropped. The child's peak resident size in KiB as wait4 reports it,
// -1 when the child could not be run or did not exit normally.
long childPeakRssKb(const std::function<void()> &work) {
  // Flushing every stdio stream first keeps buffered output from being written twice, once by each
  // process after the fork.
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    // Only the child silences standard error, so the loader's error line does not clutter the test
    // log.
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, 2);
    work();
    // _exit skips atexit handlers and static destructors, so the child does not tear down the copy
    // of Qt and the test state it inherited; exit code 0 is what the parent requires.
    _exit(0);
  }
  int status = 0;
  rusage usage{};
  // Any other outcome, such as the child being killed by a signal or work() crashing, makes the
  // whole measurement -1.
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    return -1;
  // The figure includes what the child inherited from the parent at fork, so callers subtract a
  // run with empty work to keep only the growth caused by the work.
  return usage.ru_maxrss;
}

// Writes head, `blocks` copies of block, then tail into path: as they are when
// command is empty, else through the command, which reads standard input and
// writes standard output. False when anything fails.
bool writeDocument(const QString &path, const QStringList &command, const QByteArray &head,
                   const QByteArray &block, int blocks, const QByteArray &tail) {
  // With no command the bytes go straight to the file; each write is compared with its size, so a
  // short write also counts as a failure.
  if (command.isEmpty()) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(head) != head.size()) return false;
    for (int i = 0; i < blocks; ++i)
      if (file.write(block) != block.size()) return false;
    return file.write(tail) == tail.size() && file.flush();
  }
  QProcess process;
  // The command's standard output goes straight into the file; the first list entry is the program
  // and the rest are its arguments.
  process.setStandardOutputFile(path);
  process.start(command.first(), command.mid(1));
  if (!process.waitForStarted()) return false;
  // After each write this waits, with no timeout, until QProcess has passed everything to the
  // pipe, so no more than one block is held in memory at a time even for 160 blocks of about 1 MB.
  const auto put = [&process](const QByteArray &bytes) {
    if (process.write(bytes) != bytes.size()) return false;
    while (process.bytesToWrite() > 0)
      if (!process.waitForBytesWritten(-1)) return false;
    return true;
  };
  bool ok = put(head);
  // Once a write fails, the remaining blocks are skipped.
  for (int i = 0; ok && i < blocks; ++i) ok = put(block);
  ok = ok && put(tail);
  // Closing the channel gives the compressor end of input, without which it would never finish and
  // waitForFinished would block.
  process.closeWriteChannel();
  // Success needs every write, a normal exit and exit code 0.
  return process.waitForFinished(-1) && ok && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// "name=text" of what a handle points at, "invalid" for an invalid handle.
QString describe(const CXml2Node &n) {
  // The data tables expect exactly "invalid" for a lookup that reaches nothing.
  if (!n.isValid()) return QStringLiteral("invalid");
  // The part after "=" is orvo::xmlText of the node, which the expectations show is the text of
  // all descendants joined: Root gives "b0b1b2d".
  return QString::fromUtf8(reinterpret_cast<const char *>(n.node->name)) + "=" +
         orvo::xmlText(n.node);
}

// Lists every child node, text nodes included, which libxml2 names "text"; the names come in
// document order.
QStringList childNames(const xmlNode *parent) {
  QStringList names;
  for (xmlNodePtr c = parent->children; c; c = c->next)
    names << QString::fromUtf8(reinterpret_cast<const char *>(c->name));
  return names;
}

// Returns an empty array for a document without a libxml2 tree; the buffer that xmlDocDumpMemory
// allocates is released with xmlFree once it has been copied.
QByteArray serialize(CXml2Document &doc) {
  if (!doc.document()) return {};
  xmlChar *mem = nullptr;
  int size = 0;
  xmlDocDumpMemory(doc.document(), &mem, &size);
  QByteArray out(reinterpret_cast<const char *>(mem), size);
  xmlFree(mem);
  return out;
}

// Everything written to standard error between construction and finish().
class StderrCapture {
 public:
  // The constructor flushes stderr before the switch so earlier buffered output does not land in
  // the file; saved_ keeps the original descriptor 2 so finish() can restore it.
  StderrCapture() {
    // open() creates the temporary file, whose descriptor then replaces standard error.
    file_.open();
    std::fflush(stderr);
    saved_ = dup(2);
    dup2(file_.handle(), 2);
  }
  // Restores standard error even when a test returns or fails before calling finish().
  ~StderrCapture() { finish(); }
  // Can be called more than once: only the first call restores the descriptor, and every call
  // re-reads the whole file by name.
  QByteArray finish() {
    if (saved_ >= 0) {
      std::fflush(stderr);
      dup2(saved_, 2);
      close(saved_);
      saved_ = -1;
    }
    QFile f(file_.fileName());
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }

 private:
  QTemporaryFile file_;
  int saved_ = -1;
};

// The files libxml2 is asked to open while it is alive: an input handler
// that notes each name and leaves the opening to the handlers before it.
class OpenedFiles {
 public:
  // The callback's match function always returns 0, so libxml2 moves on to the other handlers and
  // the file still opens normally; the only effect is the recorded name.
  OpenedFiles() {
    xmlInitParser();
    // The list is static and outlives each instance, so every new instance starts from an empty
    // list.
    names().clear();
    xmlRegisterInputCallbacks(note, nullptr, nullptr, nullptr);
  }
  // xmlPopInputCallbacks removes the most recently registered handler, which is this one as long
  // as nothing else registers in between.
  ~OpenedFiles() { xmlPopInputCallbacks(); }
  QStringList seen() const { return names(); }

 private:
  // note() is a plain C callback with no user pointer, so the names can only live in a
  // function-level static.
  static QStringList &names() {
    static QStringList list;
    return list;
  }
  // The return value 0 tells libxml2 that this handler does not take the name.
  static int note(const char *name) {
    names() << QFile::decodeName(name);
    return 0;
  }
};

}  // namespace

class TestXml2Document : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  // Loads through the path constructor, the same way the program reads its files; the entity test
  // expects the default name f.xml to appear in its message.
  std::unique_ptr<CXml2Document> loadText(const QByteArray &xml, const QString &name = "f.xml") {
    const QString path = orvo::test::writeText(dir_.filePath(name), xml);
    return std::make_unique<CXml2Document>(local(path).constData());
  }

  // The handle a path case starts from: the document itself for "", else the
  // element the document path reaches.
  static CXml2Node startAt(CXml2Document &doc, const QString &start) {
    // For "" this returns a default handle, which getNode and getNodeCount do not use: they bind
    // the reference to *doc instead.
    return start.isEmpty() ? CXml2Node() : doc.getNode(local(start).constData(), 0);
  }

 private slots:
  void initTestCase() {
    // Every loadText call writes into this folder, so nothing else can run without it.
    QVERIFY(dir_.isValid());
    // The program side of these tests is UTF-8 text.
    if (QTextCodec::codecForLocale()->mibEnum() != 106)
      QSKIP("the locale's encoding is not UTF-8");
  }

  // ------------------------------------------------------------ lookups
  void getNode_data() {
    // The two sections of rows differ in where the path starts: rows whose names begin with "doc"
    // start at the document, whose first name must be the root's; rows beginning with "node" start
    // at an element and search its children.
    QTest::addColumn<QString>("start");  // "" = the document
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    QTest::newRow("doc root") << "" << "Root" << 0 << "Root=b0b1b2d";
    // At document level the index is ignored for a single name: index 5 still gives the only root.
    QTest::newRow("doc root any index") << "" << "Root" << 5 << "Root=b0b1b2d";
    QTest::newRow("doc root leading slash") << "" << "/Root" << 5 << "Root=b0b1b2d";
    QTest::newRow("doc other root") << "" << "Other" << 0 << "invalid";
    QTest::newRow("doc other root deeper") << "" << "Other/A" << 0 << "invalid";
    QTest::newRow("doc second child") << "" << "Root/A" << 1 << "A=b2";
    QTest::newRow("doc index past end") << "" << "Root/A" << 2 << "invalid";
    QTest::newRow("doc negative index") << "" << "Root/A" << -1 << "invalid";
    // The index counts B elements under the first A only: b2 in the second A is never reached, so
    // index 2 in the next row is invalid.
    QTest::newRow("doc first A only") << "" << "Root/A/B" << 1 << "B=b1";
    QTest::newRow("doc not in second A") << "" << "Root/A/B" << 2 << "invalid";
    QTest::newRow("doc slash deep") << "" << "/Root/A/B" << 0 << "B=b0";
    QTest::newRow("doc empty element") << "" << "Root/A/C" << 0 << "C=";
    // A trailing slash leaves an empty last name, which matches nothing; getNodeCount reports the
    // same case as a count of 0.
    QTest::newRow("doc trailing slash") << "" << "Root/A/B/" << 0 << "invalid";
    QTest::newRow("doc missing middle") << "" << "Root/X/B" << 0 << "invalid";
    QTest::newRow("doc empty path") << "" << "" << 0 << "invalid";
    QTest::newRow("doc case differs") << "" << "root/A" << 0 << "invalid";

    // A path from an element begins with that element's children; the index counts same-named
    // siblings at the last step.
    QTest::newRow("node first") << "Root" << "A" << 0 << "A=b0b1";
    QTest::newRow("node following sibling") << "Root" << "A" << 1 << "A=b2";
    QTest::newRow("node past end") << "Root" << "A" << 2 << "invalid";
    QTest::newRow("node two names") << "Root" << "A/B" << 1 << "B=b1";
    QTest::newRow("node two names first parent") << "Root" << "A/B" << 2 << "invalid";
    QTest::newRow("node not a child") << "Root" << "B" << 0 << "invalid";
    QTest::newRow("node trailing slash") << "Root" << "A/" << 0 << "invalid";
    QTest::newRow("node empty path") << "Root" << "" << 0 << "invalid";
    // The text node is reached by libxml2's own name for it, "text".
    QTest::newRow("node text child") << "Root" << "D/text" << 0 << "text=d";
    // From an element, a leading slash makes the first name match the element itself; the index
    // then counts that element and its same-named siblings, so "/A" from the first A with index 1
    // gives the second A.
    QTest::newRow("node slash self") << "Root" << "/Root" << 0 << "Root=b0b1b2d";
    QTest::newRow("node slash self no sibling") << "Root" << "/Root" << 1 << "invalid";
    QTest::newRow("node slash other name") << "Root" << "/A" << 0 << "invalid";
    QTest::newRow("node slash child") << "Root" << "/Root/A" << 1 << "A=b2";
    QTest::newRow("node slash grandchild") << "Root" << "/Root/A/B" << 1 << "B=b1";
    QTest::newRow("node slash counts siblings") << "Root/A" << "/A" << 1 << "A=b2";
    QTest::newRow("node slash sibling past end") << "Root/A" << "/A" << 2 << "invalid";
  }

  void getNode() {
    QFETCH(QString, start);
    QFETCH(QString, path);
    QFETCH(int, index);
    QFETCH(QString, expected);
    auto doc = loadText(kFixture);
    QVERIFY(doc->isValid());
    CXml2Node from = startAt(*doc, start);
    CXml2Node &handle = start.isEmpty() ? *doc : from;
    QVERIFY(handle.isValid());
    QCOMPARE(describe(handle.getNode(local(path).constData(), index)), expected);
  }

  void getNodeCount_data() {
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("result");
    // The output count starts at 99, so the rows with 99 show that a -1 result leaves it
    // unwritten.
    QTest::addColumn<int>("count");  // 99 = untouched

    QTest::newRow("doc root") << "" << "Root" << 0 << 1;
    QTest::newRow("doc root slash") << "" << "/Root" << 0 << 1;
    // -1 means the walk could not get past the first or a middle name; a 0 result with a count of
    // 0 means every step but the last was found.
    QTest::newRow("doc other root") << "" << "Other" << -1 << 99;
    QTest::newRow("doc children") << "" << "Root/A" << 0 << 2;
    QTest::newRow("doc grandchildren of first") << "" << "Root/A/B" << 0 << 2;
    QTest::newRow("doc none under existing") << "" << "Root/D/B" << 0 << 0;
    QTest::newRow("doc missing middle") << "" << "Root/X/B" << -1 << 99;
    // Unlike getNode, the empty last name left by a trailing slash is not an error here: result 0,
    // count 0.
    QTest::newRow("doc trailing slash") << "" << "Root/A/" << 0 << 0;

    QTest::newRow("node children") << "Root" << "A" << 0 << 2;
    // A single name under an element that matches nothing gives -1, while the same miss after a
    // found name ("A/Type") gives 0 with a count of 0.
    QTest::newRow("node no such child") << "Root" << "Type" << -1 << 99;
    QTest::newRow("node two names") << "Root" << "A/B" << 0 << 2;
    QTest::newRow("node none under existing") << "Root" << "A/Type" << 0 << 0;
    QTest::newRow("node missing first") << "Root" << "X/B" << -1 << 99;
    // Here a leading slash is simply dropped, unlike getNode, where "/A" from Root would have to
    // match Root itself.
    QTest::newRow("node slash dropped") << "Root" << "/A" << 0 << 2;
    QTest::newRow("node text nodes") << "Root" << "D/text" << 0 << 1;
    // D holds only a text node, so a single name under it is a miss at the first step: -1.
    QTest::newRow("node leaf") << "Root/D" << "Type" << -1 << 99;
    QTest::newRow("node trailing slash") << "Root" << "A/" << 0 << 0;
  }

  void getNodeCount() {
    QFETCH(QString, start);
    QFETCH(QString, path);
    QFETCH(int, result);
    QFETCH(int, count);
    auto doc = loadText(kFixture);
    CXml2Node from = startAt(*doc, start);
    CXml2Node &handle = start.isEmpty() ? *doc : from;
    int n = 99;
    // Binding the reference to *doc for document rows lets one call cover both starting points.
    QCOMPARE(handle.getNodeCount(local(path).constData(), &n), result);
    QCOMPARE(n, count);
  }

  // Every reader, writer and lookup on a default handle fails with -1 or an invalid handle and
  // leaves its output (the "keep" buffer, the 7.0) as it was.
  void invalidHandlesAndNullPaths() {
    CXml2Node none;
    int n = 99;
    QCOMPARE(none.getNodeCount("A", &n), -1);
    QCOMPARE(n, 99);
    QVERIFY(!none.getNode("A", 0).isValid());
    QVERIFY(!none.createNode("A").isValid());
    QVERIFY(!none.appendNode("A").isValid());
    QCOMPARE(none.deleteNode("A", 0), -1);
    QCOMPARE(none.setContent("x"), -1);
    QCOMPARE(none.setAttribute("a", "x"), -1);
    char buffer[16] = "keep";
    QCOMPARE(none.getContent(buffer), -1);
    QCOMPARE(QByteArray(buffer), QByteArray("keep"));
    double d = 7;
    QCOMPARE(none.getContent(&d), -1);
    QCOMPARE(d, 7.0);

    auto doc = loadText(kFixture);
    QCOMPARE(doc->getNodeCount(nullptr, &n), -1);
    QVERIFY(!doc->getNode(nullptr, 0).isValid());
    QVERIFY(!doc->createNode(nullptr).isValid());
    // The document's node member is the root element, as childNames(doc->node) listing A, A, D
    // shows; a handle can be built directly from it.
    CXml2Node root(doc->node);
    QVERIFY(!root.getNode(nullptr, 0).isValid());
    QVERIFY(!root.createNode(nullptr).isValid());
    QCOMPARE(root.setContent(nullptr), -1);

    // A default-constructed document has no tree, so lookups fail just as on an invalid handle.
    CXml2Document empty;
    QVERIFY(!empty.isValid());
    QCOMPARE(empty.getNodeCount("Root", &n), -1);
    QVERIFY(!empty.getNode("Root", 0).isValid());
  }

  // ------------------------------------------------- create / append / delete
  void createOnNodeAlwaysAppendsLastName() {
    // On a document with no root, createNode makes the root from the single name.
    CXml2Document doc;
    CXml2Node root = doc.createNode("MOSK_Symbol_Parameters");
    QVERIFY(root.isValid());
    QCOMPARE(root.createNode("Scheme").setContent(1), 0);
    QCOMPARE(root.createNode("Scheme").setContent(2), 0);
    // middle names are taken when present, the last one is always new
    QCOMPARE(root.createNode("Group/Weight").setContent(3), 0);
    // The second call finds the existing Group and adds only a new Weight, which is why Group
    // appears once among the root's children.
    QCOMPARE(root.createNode("Group/Weight").setContent(4), 0);
    QCOMPARE(childNames(root.node), (QStringList{"Scheme", "Scheme", "Group"}));
    QCOMPARE(describe(root.getNode("Scheme", 1)), QString("Scheme=2"));
    CXml2Node group = root.getNode("Group", 0);
    QCOMPARE(childNames(group.node), (QStringList{"Weight", "Weight"}));
    QCOMPARE(describe(group.getNode("Weight", 1)), QString("Weight=4"));
  }

  void createOnDocumentFindsOrCreatesEveryStep() {
    CXml2Document doc;
    QVERIFY(!doc.isValid());
    // From an empty document every step of the path, the last included, is created; a leading
    // slash is accepted.
    QCOMPARE(describe(doc.createNode("/Project/Layers/Layer")), QString("Layer="));
    QVERIFY(doc.isValid());
    // The later calls name only existing steps and must return them, so the serialized bytes have
    // to stay identical.
    const QByteArray once = serialize(doc);
    QCOMPARE(describe(doc.createNode("Project/Layers/Layer")), QString("Layer="));
    QCOMPARE(describe(doc.createNode("Project")), QString("Project="));
    QCOMPARE(serialize(doc), once);
    QCOMPARE(childNames(doc.node), QStringList{"Layers"});

    // another root name: nothing is created
    QVERIFY(!doc.createNode("Other").isValid());
    // A document path whose first name differs from the root creates nothing, not even the later
    // steps.
    QVERIFY(!doc.createNode("Other/Layers/X").isValid());
    QCOMPARE(serialize(doc), once);
  }

  // Each path holds an empty name (from a doubled or trailing slash) or a name that is not a valid
  // XML name, such as one with a space or a leading digit.
  void namesThatWouldBreakTheFileAreRefused_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("trailing slash") << "Group/";
    QTest::newRow("empty middle") << "Group//Weight";
    QTest::newRow("empty") << "";
    QTest::newRow("space") << "Two words";
    QTest::newRow("starts with digit") << "1st";
  }

  void namesThatWouldBreakTheFileAreRefused() {
    QFETCH(QString, path);
    CXml2Document doc;
    CXml2Node root = doc.createNode("R");
    const QByteArray before = serialize(doc);
    // The same name is refused by every creating call: element creation, appending, document
    // paths, child content and attribute names.
    QVERIFY(!root.createNode(local(path).constData()).isValid());
    QVERIFY(!root.appendNode(local(path).constData()).isValid());
    QVERIFY(!doc.createNode(local("R/" + path).constData()).isValid());
    QCOMPARE(root.setChildContent(local(path).constData(), 1), -1);
    QCOMPARE(root.setAttribute(local(path).constData(), 1), -1);
    // Byte-for-byte equality shows that no refused call left part of its work behind.
    QCOMPARE(serialize(doc), before);
  }

  void appendNode() {
    auto doc = loadText(kFixture);
    CXml2Node root(doc->node);
    // appended after the last sibling of the first match: last child of the parent
    CXml2Node b = root.appendNode("A/B");
    // The new B follows C, so it is the last child of the first A rather than following the last
    // B.
    QVERIFY(b.setContent("b3") == 0);
    QCOMPARE(childNames(root.getNode("A", 0).node), (QStringList{"B", "B", "C", "B"}));
    // The new A goes after D, the last child of the root, not after the second A.
    CXml2Node a = root.appendNode("A");
    QCOMPARE(childNames(root.node), (QStringList{"A", "A", "D", "A"}));
    QCOMPARE(a.node->parent, root.node);
    // nothing found: created
    QCOMPARE(describe(root.appendNode("E/F")), QString("F="));
    // The path that appendNode created is found again with getNode.
    QCOMPARE(describe(root.getNode("E/F", 0)), QString("F="));
    // on a document the paths start at the root
    QCOMPARE(describe(doc->appendNode("Root/D")), QString("D="));
    // A document path reaches the existing root and appends D as its last child.
    QCOMPARE(childNames(root.node), (QStringList{"A", "A", "D", "A", "E", "D"}));
    // a second root would not make a well-formed file
    const QByteArray before = serialize(*doc);
    // "Root" on the document asks for another root element, which is refused and changes nothing.
    QVERIFY(!doc->appendNode("Root").isValid());
    QCOMPARE(serialize(*doc), before);
  }

  void deleteNode() {
    auto doc = loadText(kFixture);
    CXml2Node root(doc->node);
    // Index 5 reaches no B under the first A, so nothing is deleted.
    QCOMPARE(root.deleteNode("A/B", 5), -1);
    // b1 is gone; the remaining texts show b0 and b2 kept their order.
    QCOMPARE(root.deleteNode("A/B", 1), 0);
    QCOMPARE(orvo::xmlText(root.node), QString("b0b2d"));
    QCOMPARE(doc->deleteNode("Root/A", 1), 0);
    QCOMPARE(childNames(root.node), (QStringList{"A", "D"}));
    QCOMPARE(root.deleteNode("A", 0), 0);
    QCOMPARE(childNames(root.node), QStringList{"D"});

    // deleting the root leaves a document without root, which createNode mends
    QCOMPARE(doc->deleteNode("Root", 3), 0);
    // Index 3 on the document still removed the root, as getNode on a document ignores the index
    // for the root; with no root the document is invalid and save refuses it.
    QVERIFY(!doc->isValid());
    QCOMPARE(doc->save(local(dir_.filePath("rootless.xml")).constData()), -1);
    // createNode mends the rootless document by creating a new root, Fresh, and then its child.
    QCOMPARE(describe(doc->createNode("Fresh/Child")), QString("Child="));
    QVERIFY(doc->isValid());
    QCOMPARE(describe(doc->getNode("Fresh", 0)), QString("Fresh="));

    // a node deleting itself becomes invalid
    CXml2Node child = doc->getNode("Fresh/Child", 0);
    // "/Child" with index 0 names the handle's own element; deleting it makes this very handle
    // invalid and leaves Fresh empty.
    QCOMPARE(child.deleteNode("/Child", 0), 0);
    QVERIFY(!child.isValid());
    QCOMPARE(childNames(doc->node), QStringList());
  }

  // --------------------------------------------------------- typed values
  void typedWriters_data() {
    QTest::addColumn<QString>("type");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("text");

    QTest::newRow("short") << "short" << QVariant(-3) << "-3";
    QTest::newRow("short min") << "short" << QVariant(SHRT_MIN) << "-32768";
    QTest::newRow("int") << "int" << QVariant(400) << "400";
    QTest::newRow("int minus one") << "int" << QVariant(-1) << "-1";
    QTest::newRow("int min") << "int" << QVariant(INT_MIN) << "-2147483648";
    QTest::newRow("long") << "long" << QVariant(10LL) << "10";
    // The width of long depends on the platform, so the expected text is computed from LONG_MIN.
    QTest::newRow("long min") << "long" << QVariant(qlonglong(LONG_MIN))
                              << QString::number(qlonglong(LONG_MIN));
    // Reals are written with six decimals, as printf's "%f" writes them.
    QTest::newRow("float") << "float" << QVariant(0.5) << "0.500000";
    // 2^70 is exact in a float, so its full 22-digit integer part must appear.
    QTest::newRow("float 2^70") << "float" << QVariant(std::ldexp(1.0, 70))
                                << "1180591620717411303424.000000";
    QTest::newRow("double") << "double" << QVariant(0.9) << "0.900000";
    QTest::newRow("double negative") << "double" << QVariant(-2.25) << "-2.250000";
    // 1e16 is exact in a double, which gives seventeen digits before the point.
    QTest::newRow("double 1e16") << "double" << QVariant(1e16) << "10000000000000000.000000";
    // The expected text comes from asprintf, so the 301-digit integer part need not be spelt out
    // here.
    QTest::newRow("double 1e300")
        << "double" << QVariant(1e300) << QString::asprintf("%f", 1e300);
  }

  // Results are ORed, so a -1 from either call makes the sum non-zero and fails the check.
  void typedWriters() {
    QFETCH(QString, type);
    QFETCH(QVariant, value);
    QFETCH(QString, text);
    CXml2Document doc;
    CXml2Node e = doc.createNode("R/E");
    int result = -1;
    if (type == "short")
      result = e.setContent(short(value.toInt())) | e.setAttribute("v", short(value.toInt()));
    else if (type == "int")
      result = e.setContent(value.toInt()) | e.setAttribute("v", value.toInt());
    else if (type == "long")
      result = e.setContent(long(value.toLongLong())) | e.setAttribute("v", long(value.toLongLong()));
    else if (type == "float")
      result = e.setContent(value.toFloat()) | e.setAttribute("v", value.toFloat());
    else
      result = e.setContent(value.toDouble()) | e.setAttribute("v", value.toDouble());
    QCOMPARE(result, 0);
    QCOMPARE(orvo::xmlText(e.node), text);
    // 512 bytes hold the longest expected text, 1e300 written with "%f": 301 digits plus ".000000"
    // and the terminator.
    char attribute[512] = {};
    QCOMPARE(e.getAttribute("v", attribute, sizeof attribute), 0);
    QCOMPARE(QString(attribute), text);

    // read back through the typed readers
    if (type == "long") {
      long back = 0;
      QCOMPARE(e.getContent(&back), 0);
      QCOMPARE(qlonglong(back), value.toLongLong());
      QCOMPARE(e.getAttribute("v", &back), 0);
      QCOMPARE(qlonglong(back), value.toLongLong());
    } else {
      double back = 0;
      QCOMPARE(e.getContent(&back), 0);
      // Float rows are compared with the float value widened, since the stored text comes from the
      // float.
      QCOMPARE(back, type == "float" ? double(value.toFloat()) : value.toDouble());
    }
  }

  // The readers parse the way strtol and strtod do: leading blanks are skipped, anything after the
  // number is ignored, and text with no number gives 0.
  void typedReaders_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("asShort");
    QTest::addColumn<int>("asInt");
    QTest::addColumn<qlonglong>("asLong");
    QTest::addColumn<double>("asDouble");

    QTest::newRow("plain") << "42" << 42 << 42 << 42LL << 42.0;
    QTest::newRow("blanks and tail") << "  -17abc" << -17 << -17 << -17LL << -17.0;
    QTest::newRow("no number") << "abc" << 0 << 0 << 0LL << 0.0;
    QTest::newRow("empty") << "" << 0 << 0 << 0LL << 0.0;
    // The integer readers stop at the decimal point, so "3.75" gives 3.
    QTest::newRow("real") << "3.75" << 3 << 3 << 3LL << 3.75;
    // "1e3" gives 1 to the integer readers, which stop at "e", and 1000 to the real readers.
    QTest::newRow("exponent") << "1e3" << 1 << 1 << 1LL << 1000.0;
    // 70000 does not fit a short; 70000 − 65536 = 4464.
    QTest::newRow("short wraps") << "70000" << 4464 << 70000 << 70000LL << 70000.0;
    // 8589934593 is 2^33 + 1: the int and short readers keep only its low part, 1; the long row
    // assumes a 64-bit long.
    QTest::newRow("beyond int")
        << "8589934593" << 1 << 1 << 8589934593LL << 8589934593.0;
  }

  void typedReaders() {
    QFETCH(QString, text);
    QFETCH(int, asShort);
    QFETCH(int, asInt);
    QFETCH(qlonglong, asLong);
    QFETCH(double, asDouble);
    auto doc = loadText("<R><E v=\"" + text.toUtf8() + "\">" + text.toUtf8() + "</E></R>");
    CXml2Node root(doc->node);
    // Each output starts at 1, so the "no number" and "empty" rows prove the readers write 0
    // rather than leaving the value alone.
    short s = 1;
    int i = 1;
    long l = 1;
    float f = 1;
    double d = 1;
    QCOMPARE(root.getChildContent("E", &s), 0);
    QCOMPARE(root.getChildContent("E", &i), 0);
    QCOMPARE(root.getChildContent("E", &l), 0);
    QCOMPARE(root.getChildContent("E", &f), 0);
    QCOMPARE(root.getChildContent("E", &d), 0);
    QCOMPARE(int(s), asShort);
    QCOMPARE(i, asInt);
    QCOMPARE(qlonglong(l), asLong);
    // A float cannot hold every expected double, so the expectation is narrowed the same way.
    QCOMPARE(f, float(asDouble));
    QCOMPARE(d, asDouble);
    CXml2Node e = root.getNode("E", 0);
    d = 1;
    QCOMPARE(e.getAttribute("v", &d), 0);
    QCOMPARE(d, asDouble);
    // nothing reached: the value stays
    d = 5;
    // A missing child or attribute makes both readers return -1 without touching the value,
    // checked next.
    QCOMPARE(root.getChildContent("Missing", &d), -1);
    QCOMPARE(e.getAttribute("missing", &d), -1);
    QCOMPARE(d, 5.0);
  }

  void childContentCreatesWhenMissing() {
    CXml2Document doc;
    CXml2Node root = doc.createNode("R");
    // The missing steps A and B are created; the second call reaches B and only replaces its text.
    QCOMPARE(root.setChildContent("A/B", 2.5), 0);
    QCOMPARE(root.setChildContent("A/B", "again"), 0);  // reached, not created twice
    // A's text is B's text, as xmlText joins descendants.
    QCOMPARE(describe(root.getNode("A", 0)), QString("A=again"));
    QCOMPARE(childNames(root.getNode("A", 0).node), QStringList{"B"});
    // on a document the path starts at the root
    QCOMPARE(doc.setChildContent("R/C", 7), 0);
    // A document path must start with the root's name, here R.
    int seven = 0;
    QCOMPARE(doc.getChildContent("R/C", &seven), 0);
    QCOMPARE(seven, 7);
    char text[32];
    // A leading slash is accepted on a document path.
    QCOMPARE(doc.getChildContent("/R/A/B", text), 0);
    QCOMPARE(QByteArray(text), QByteArray("again"));
  }

  // ---------------------------------------------------------------- texts
  void textsRoundTripVerbatim_data() {
    QTest::addColumn<QString>("text");
    // Each text must come back byte for byte from both element content and an attribute, so markup
    // characters have to be escaped on save and restored on load, never taken as markup.
    QTest::newRow("ampersand path") << "R&D/x.tif";
    QTest::newRow("markup") << "a<b>c</b> & \"q\" 'a'";
    // Entity-like text is stored as written and not resolved, not even the predefined ones.
    QTest::newRow("entity lookalikes") << "&amp; &lt; &#65; &nosuch;";
    QTest::newRow("cdata end") << "]]>";
    QTest::newRow("non-ASCII") << QString::fromUtf8("土地利用 – Ölflächen");
    // Tabs and CR LF have to survive in the attribute as well as in the element.
    QTest::newRow("line breaks and tabs") << "a\n\tb\r\nc";
    QTest::newRow("empty") << "";
  }

  void textsRoundTripVerbatim() {
    QFETCH(QString, text);
    // The library takes texts in the local encoding, which is UTF-8 here.
    const QByteArray bytes = local(text);
    const QString path = dir_.filePath("texts.xml");
    {
      CXml2Document doc;
      CXml2Node root = doc.createNode("R");
      QCOMPARE(root.createNode("T").setContent(bytes.constData()), 0);
      QCOMPARE(root.setAttribute("a", bytes.constData()), 0);
      // The document is destroyed at the end of this block, before the file is loaded again from
      // disk.
      QCOMPARE(doc.save(local(path).constData()), 0);
    }
    CXml2Document doc(local(path).constData());
    QVERIFY(doc.isValid());
    // The buffer has exactly one byte beyond the text for the terminator; without a terminator the
    // 0x7f filler would stay and the comparison would fail.
    QByteArray buffer(bytes.size() + 1, '\x7f');
    QCOMPARE(doc.getChildContent("R/T", buffer.data()), 0);
    QCOMPARE(QByteArray(buffer.constData()), bytes);
    // On the document, getAttribute reads an attribute of the root element.
    QCOMPARE(doc.getAttribute("a", buffer.data()), 0);
    QCOMPARE(QByteArray(buffer.constData()), bytes);
    // the file holds UTF-8
    if (text.contains(QString::fromUtf8("土")))
      QVERIFY(orvo::test::readAll(path).contains(text.toUtf8()));
  }

  // Bytes that are not valid UTF-8, or a control character that XML 1.0 does not allow, cannot be
  // stored.
  void unconvertibleTextsStoreNothing_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("invalid UTF-8") << QByteArray("ab\xff\xfe");
    QTest::newRow("truncated sequence") << QByteArray("ab\xe5\x9c");
    QTest::newRow("control character") << QByteArray("a\x01z");
  }

  void unconvertibleTextsStoreNothing() {
    QFETCH(QByteArray, bytes);
    CXml2Document doc;
    CXml2Node e = doc.createNode("R/E");
    QCOMPARE(e.setContent("before"), 0);
    QCOMPARE(e.setAttribute("a", "before"), 0);
    // Each refused write returns -1 and keeps the previous value, as the checks on "before" show.
    QCOMPARE(e.setContent(bytes.constData()), -1);
    QCOMPARE(e.setAttribute("a", bytes.constData()), -1);
    QCOMPARE(doc.setChildContent("R/F", bytes.constData()), -1);
    QCOMPARE(orvo::xmlText(e.node), QString("before"));
    char value[16];
    QCOMPARE(e.getAttribute("a", value), 0);
    QCOMPARE(QByteArray(value), QByteArray("before"));
    // a path name that does not convert matches and creates nothing
    QVERIFY(!doc.getNode(("R/" + bytes).constData(), 0).isValid());
    // A path with such a name matches nothing and creates nothing.
    QVERIFY(!doc.createNode(("R/" + bytes).constData()).isValid());
  }

  // Size 5 leaves no room for the terminator of "12345", so both sized readers refuse and leave
  // "keep!" as it was; size 6 is enough.
  void sizedReadersRefuseShortBuffers() {
    CXml2Document doc;
    CXml2Node e = doc.createNode("R");
    QCOMPARE(e.setContent("12345"), 0);
    QCOMPARE(e.setAttribute("a", "12345"), 0);
    char buffer[6] = "keep!";
    QCOMPARE(e.getContent(buffer, 5), -1);
    QCOMPARE(e.getAttribute("a", buffer, 5), -1);
    QCOMPARE(QByteArray(buffer), QByteArray("keep!"));
    QCOMPARE(e.getContent(buffer, 6), 0);
    QCOMPARE(QByteArray(buffer), QByteArray("12345"));
  }

  // Each row pairs bytes in GBK with the same text in UTF-8; the helpers are checked in both
  // directions.
  void gbkHelpers_data() {
    QTest::addColumn<QByteArray>("gbk");
    QTest::addColumn<QByteArray>("utf8");
    QTest::newRow("ascii") << QByteArray("Landuse 1") << QByteArray("Landuse 1");
    QTest::newRow("chinese") << QByteArray("\xcd\xc1\xb5\xd8 a") << QString::fromUtf8("土地 a").toUtf8();
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
  }

  void gbkHelpers() {
    QFETCH(QByteArray, gbk);
    QFETCH(QByteArray, utf8);
    // The helpers return allocated strings, which the test releases with std::free.
    char *u = CXml2Node::gbkToUtf8(gbk.constData());
    QVERIFY(u);
    QCOMPARE(QByteArray(u), utf8);
    char *g = CXml2Node::utf8ToGbk(u);
    QVERIFY(g);
    QCOMPARE(QByteArray(g), gbk);
    std::free(u);
    std::free(g);
  }

  void gbkHelpersFail() {
    QVERIFY(CXml2Node::gbkToUtf8(nullptr) == nullptr);
    QVERIFY(CXml2Node::utf8ToGbk(nullptr) == nullptr);
    QVERIFY(CXml2Node::gbkToUtf8("ab\xcd") == nullptr);       // cut in the middle
    QVERIFY(CXml2Node::utf8ToGbk("\xf0\x9f\x98\x80") == nullptr);  // not in GBK
    // The byte 0xff never occurs in valid UTF-8.
    QVERIFY(CXml2Node::utf8ToGbk("a\xff") == nullptr);
  }

  // ------------------------------------------------------------ saving
  void saveLayoutMatchesGoldenFile() {
    CXml2Document doc;
    CXml2Node root = doc.createNode("Layout");
    QCOMPARE(root.createNode("Name").setContent("R&D/x.tif"), 0);
    QVERIFY(root.createNode("Empty").isValid());
    CXml2Node group = root.createNode("Group");
    QCOMPARE(group.setAttribute("id", 3), 0);
    QCOMPARE(group.createNode("Weight").setContent(0.5f), 0);
    QCOMPARE(group.createNode("Weight").setContent(-1), 0);
    // The "<" in the label has to be escaped in the saved file.
    QCOMPARE(root.createNode("Label").setContent(local(QString::fromUtf8("土地 < 利用")).constData()), 0);
    const QString path = dir_.filePath("layout.xml");
    QCOMPARE(doc.save(local(path).constData()), 0);
    QCOMPARE(orvo::test::readAll(path),
             orvo::test::readAll(orvo::test::sourceDir() + "/tests/common/data/xml_layout.xml"));
    // saving again gives the same file
    QCOMPARE(doc.save(local(path).constData()), 0);
    QCOMPARE(orvo::test::readAll(path),
             orvo::test::readAll(orvo::test::sourceDir() + "/tests/common/data/xml_layout.xml"));
  }

  void saveFailures() {
    CXml2Document rootless;
    const QString path = dir_.filePath("never.xml");
    // A document without a root is not saved, and no file is created for it.
    QCOMPARE(rootless.save(local(path).constData()), -1);
    QVERIFY(!QFile::exists(path));

    CXml2Document doc;
    doc.createNode("R");
    // Capture starts after the root exists, so only output from the failing saves is checked.
    StderrCapture capture;
    QCOMPARE(doc.save(""), -1);  // a cancelled save dialog
    QCOMPARE(doc.save(nullptr), -1);
    QCOMPARE(doc.save(local(dir_.filePath("no/such/folder/x.xml")).constData()), -1);
    // A folder's path cannot be opened as a file.
    QCOMPARE(doc.save(local(dir_.path()).constData()), -1);  // a folder
    QCOMPARE(capture.finish(), QByteArray());  // the result is the only report
  }

  void nonAsciiPathRoundTrip() {
    // The file name holds non-ASCII characters and spaces; it reaches the library as
    // local-encoding bytes.
    const QString path = dir_.filePath(QString::fromUtf8("土地 参数 é.xml"));
    {
      CXml2Document doc;
      doc.createNode("CA_Model_Parameters/Iterations").setContent(400);
      QCOMPARE(doc.save(local(path).constData()), 0);
    }
    // QFile::exists on the QString path shows the file was created under the intended name.
    QVERIFY(QFile::exists(path));
    CXml2Document doc(local(path).constData());
    QVERIFY(doc.isValid());
    int n = 0;
    QCOMPARE(doc.getChildContent("CA_Model_Parameters/Iterations", &n), 0);
    QCOMPARE(n, 400);
  }

  // Under a locale whose decimal point is a comma, printf writes "0,900000"; the file must still
  // hold points and read back exactly.
  void realsUseTheCLocaleUnderCommaDecimals() {
    orvo::test::CommaDecimalLocale comma;
    if (!comma.active()) QSKIP("no locale with a comma decimal point can be set up");
    char premise[32];
    std::snprintf(premise, sizeof premise, "%f", 0.9);
    // This check proves that the comma locale is really in effect, so the point in the file comes
    // from the writer itself.
    QCOMPARE(QByteArray(premise), QByteArray("0,900000"));  // the locale is in effect

    const QString path = dir_.filePath("comma.xml");
    {
      CXml2Document doc;
      CXml2Node root = doc.createNode("R");
      QCOMPARE(root.createNode("D").setContent(0.9), 0);
      QCOMPARE(root.createNode("F").setContent(-1.25f), 0);
      QCOMPARE(root.setAttribute("a", 2.5), 0);
      QCOMPARE(doc.save(local(path).constData()), 0);
    }
    const QByteArray file = orvo::test::readAll(path);
    // The file's text is printed if the check fails.
    QVERIFY2(file.contains("<D>0.900000</D>") && file.contains("<F>-1.250000</F>") &&
                 file.contains("a=\"2.500000\""),
             file.constData());
    CXml2Document doc(local(path).constData());
    double d = 0, a = 0;
    float f = 0;
    QCOMPARE(doc.getChildContent("R/D", &d), 0);
    QCOMPARE(doc.getChildContent("R/F", &f), 0);
    QCOMPARE(doc.getAttribute("a", &a), 0);
    QCOMPARE(d, 0.9);
    QCOMPARE(f, -1.25f);
    QCOMPARE(a, 2.5);
  }

  // ------------------------------------------------------------ loading
  void loadDropsBlankNodes() {
    // Indentation between elements is dropped on load, so element lists hold no blank text nodes.
    auto doc = loadText(kFixture);
    QVERIFY(doc->isValid());
    // every element's children are elements, except pure text content
    QCOMPARE(childNames(doc->node), (QStringList{"A", "A", "D"}));
    // doc->node->children is the first A, so these are its children.
    QCOMPARE(childNames(doc->node->children), (QStringList{"B", "B", "C"}));
    QCOMPARE(childNames(doc->getNode("Root/D", 0).node), QStringList{"text"});
  }

  // Each failure writes its line; what a reader adds to its own message
  // names the file and says why.
  void loadFailures_data() {
    QTest::addColumn<QByteArray>("content");  // empty: no file at all
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("why");  // after "The file <path>"
    const QString notXml = " is not a well-formed XML file!";
    // A null QByteArray means that no file is written at all; an empty-but-not-null one would
    // still create one.
    QTest::newRow("missing file") << QByteArray() << QByteArray("Unable to Open Xml File\n")
                                  << " could not be opened!";
    // A file holding a single space exists but has no element.
    QTest::newRow("empty file") << QByteArray(" ") << QByteArray("Unable to Open Xml File\n")
                                << notXml;
    QTest::newRow("unclosed") << QByteArray("<R><A>1</A>") << QByteArray("Unable to Open Xml File\n")
                              << notXml;
    QTest::newRow("mismatched tags") << QByteArray("<R><A>1</B></R>")
                                     << QByteArray("Unable to Open Xml File\n") << notXml;
    QTest::newRow("two roots") << QByteArray("<R/><S/>") << QByteArray("Unable to Open Xml File\n")
                               << notXml;
    // The size is given explicitly, since the literal contains a zero byte.
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe<R>", 6)
                            << QByteArray("Unable to Open Xml File\n") << notXml;
  }

  void loadFailures() {
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, message);
    QFETCH(QString, why);
    const QString path = dir_.filePath("bad.xml");
    // Removes the previous row's file, so the "missing file" row really has no file.
    QFile::remove(path);
    if (!content.isNull()) orvo::test::writeText(path, content);
    StderrCapture capture;
    CXml2Document doc(local(path).constData());
    // Each failure prints exactly one line, the same for every kind.
    QCOMPARE(capture.finish(), message);
    QVERIFY(!doc.isValid());
    // The reason after "The file <path>" tells a missing file from a malformed one, although the
    // printed line is the same.
    QCOMPARE(orvo::unreadableXmlMessage("Error reading project file!", doc),
             "Error reading project file! The file " + path + why);
    int n = 99;
    QCOMPARE(doc.getNodeCount("R", &n), -1);
    QVERIFY(!doc.getNode("R/A", 0).isValid());
    // A failed load leaves nothing to look up or save.
    QCOMPARE(doc.save(local(dir_.filePath("out.xml")).constData()), -1);
    // the empty document can still be filled
    QVERIFY(doc.createNode("R/A").isValid());
    // createNode gives the failed document a root and makes it valid.
    QVERIFY(doc.isValid());
  }

  // Document paths must start with the root's name; under another name every path fails and the
  // tree stays unchanged.
  void wrongRootFailsEveryDocumentPath() {
    auto doc = loadText("<Pg_Model_Parameters><Type>1</Type></Pg_Model_Parameters>");
    QVERIFY(doc->isValid());
    const QByteArray before = serialize(*doc);
    int n = 99;
    QCOMPARE(doc->getNodeCount("CA_Model_Parameters/Type", &n), -1);
    QCOMPARE(n, 99);
    QVERIFY(!doc->getNode("CA_Model_Parameters", 0).isValid());
    QVERIFY(!doc->getNode("CA_Model_Parameters/Type", 0).isValid());
    QVERIFY(!doc->createNode("CA_Model_Parameters/Type").isValid());
    QCOMPARE(doc->setChildContent("CA_Model_Parameters/Type", 2), -1);
    QCOMPARE(doc->deleteNode("CA_Model_Parameters/Type", 0), -1);
    QCOMPARE(serialize(*doc), before);
  }

  // The file declares GBK but holds UTF-8 bytes; the text reads back correctly, so the declaration
  // is not used.
  void declaredEncodingIsIgnored() {
    auto doc = loadText("<?xml version=\"1.0\" encoding=\"GBK\"?><R>" +
                        QString::fromUtf8("土地").toUtf8() + "</R>");
    QVERIFY(doc->isValid());
    char text[32];
    // On the document, getContent reads the root's text.
    QCOMPARE(doc->getContent(text), 0);
    QCOMPARE(QString::fromLocal8Bit(text), QString::fromUtf8("土地"));
  }

  // Documents that declare entities are refused whole; a document type
  // without declarations still loads, and its external part is never read.
  void entityDeclarationsRefuseTheFile_data() {
    QTest::addColumn<QByteArray>("subset");  // between "<!DOCTYPE R" and ">"
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("loads");
    // The declarations name files in the temporary folder by file URL.
    const QByteArray secret =
        QUrl::fromLocalFile(dir_.filePath("secret.txt")).toEncoded();
    const QByteArray dtd = QUrl::fromLocalFile(dir_.filePath("ext.dtd")).toEncoded();
    // Any entity declaration refuses the file, whether used or not, as the next row shows.
    QTest::newRow("internal entity") << QByteArray(" [<!ENTITY e \"xx\">]")
                                     << QByteArray("<A>&e;&e;</A>") << false;
    QTest::newRow("declared, unused") << QByteArray(" [<!ENTITY e \"xx\">]")
                                      << QByteArray("<A>x</A>") << false;
    QTest::newRow("parameter entity") << QByteArray(" [<!ENTITY % p \"\">]")
                                      << QByteArray("<A>x</A>") << false;
    QTest::newRow("external entity")
        << " [<!ENTITY ext SYSTEM \"" + secret + "\">]" << QByteArray("<A>x&ext;y</A>")
        << false;
    // The external DTD gives A a default attribute v; the attribute being absent after loading
    // shows the DTD was never read.
    QTest::newRow("external subset only")
        << " SYSTEM \"" + dtd + "\"" << QByteArray("<A>x</A>") << true;
    QTest::newRow("empty internal subset") << QByteArray(" []") << QByteArray("<A>x</A>")
                                           << true;
  }

  void entityDeclarationsRefuseTheFile() {
    QFETCH(QByteArray, subset);
    QFETCH(QByteArray, body);
    QFETCH(bool, loads);
    // Both files are written for every row, so the external references point at real content.
    orvo::test::writeText(dir_.filePath("secret.txt"), "SECRET");
    orvo::test::writeText(dir_.filePath("ext.dtd"),
                          "<!ATTLIST A v CDATA \"from-dtd\">\n<!ENTITY inner \"INNER\">\n");
    StderrCapture err;
    auto doc = loadText("<?xml version=\"1.0\"?>\n<!DOCTYPE R" + subset + ">\n<R>" + body +
                        "</R>\n");
    const QByteArray said = err.finish();
    QCOMPARE(doc->isValid(), loads);
    if (!loads) {
      // A refused file leaves no libxml2 document at all.
      QVERIFY(!doc->document());
      QCOMPARE(said, QByteArray("Unable to Open Xml File\n"));
      QCOMPARE(orvo::unreadableXmlMessage("Error reading CA parameter file!", *doc),
               "Error reading CA parameter file! The file " + dir_.filePath("f.xml") +
                   " declares XML entities and was not read!");
      return;
    }
    char text[64] = {};
    QCOMPARE(doc->getChildContent("R/A", text), 0);
    QCOMPARE(QByteArray(text), QByteArray("x"));
    double v = 1;
    // Without the DTD there is no default v, so the reader fails and leaves v at 1.
    QCOMPARE(doc->getNode("R/A", 0).getAttribute("v", &v), -1);
    QCOMPARE(v, 1.0);
    // No external subset was loaded.
    QVERIFY(!doc->document()->extSubset);
  }

  // One entity repeated 50,000 times in a 200 kB file: refused
  // without building its expansion.
  void entityBombIsRefusedWithoutExpanding() {
    // 50,000 references to a 3000-byte entity would expand to 150,000,000 bytes.
    QByteArray xml = "<?xml version=\"1.0\"?>\n<!DOCTYPE R [<!ENTITY e \"" +
                     QByteArray(3000, 'x') + "\">]>\n<R><A>";
    for (int i = 0; i < 50000; ++i) xml += "&e;";
    xml += "</A></R>\n";
    // Each reference takes 3 bytes: 150,000 bytes plus the 3000-byte entity and the markup.
    QVERIFY(xml.size() > 150000 && xml.size() < 250000);
    // The bound is 20 MiB (20 × 1024 KiB), far below the 150 MB an expansion would need.
    const long before = peakRssKb();
    StderrCapture err;
    auto doc = loadText(xml, "bomb.xml");
    // The loader's error line is captured and dropped.
    err.finish();
    QVERIFY(!doc->isValid());
    char buffer[16] = {};
    QCOMPARE(doc->getChildContent("R/A", buffer), -1);
    // The expansion would be 150 MB; the peak may grow by a few times the file.
    QVERIFY2(peakRssKb() - before < 20 * 1024, qPrintable(QString::number(peakRssKb() - before)));
  }

  // A file past 64 MiB is refused before it is opened: not a byte of it is
  // read. One of 64 MiB with the same content is read. libxml2 is never handed
  // the file to open (it would unpack a compressed one). The files are a small
  // document padded with a hole of zeros, where the parser stops.
  void oversizedFileIsRefusedUnread_data() {
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("read");
    // Exactly the limit is still read; one byte more is refused.
    QTest::newRow("64 MiB") << CXml2Document::kMaxFileBytes << true;
    QTest::newRow("64 MiB + 1") << CXml2Document::kMaxFileBytes + 1 << false;
    QTest::newRow("200 MB") << qint64(200) * 1000 * 1000 << false;
  }
  void oversizedFileIsRefusedUnread() {
    QFETCH(qint64, size);
    QFETCH(bool, read);
    QTemporaryDir dir;
    // resize extends the small document with zero bytes, at which the parser stops.
    QFile file(orvo::test::writeText(dir.filePath("large.xml"), "<R><A>5</A></R>\n"));
    QVERIFY(file.resize(size));
    const QByteArray path = local(file.fileName());
    // Set up before the load, so any attempt by libxml2 to open a file by name is recorded.
    OpenedFiles opened;
    StderrCapture err;
    // The two readings bracket the load; rchar counts every read of the process, including the
    // measurement's own read.
    const qint64 readBefore = bytesReadSoFar();
    CXml2Document doc(path.constData());
    const qint64 readAfter = bytesReadSoFar();
    const QByteArray said = err.finish();
    // For every row, the readable one included, the file's name is never passed to libxml2 to
    // open.
    QVERIFY(!opened.seen().contains(file.fileName()));
    QVERIFY(readBefore >= 0 && readAfter >= readBefore);
    // For refused files fewer than 4096 bytes may be read, which rules out reading the file
    // itself.
    if (!read) QVERIFY2(readAfter - readBefore < 4096, qPrintable(QString::number(readAfter - readBefore)));
    QCOMPARE(doc.isValid(), read);
    int a = 0;
    QCOMPARE(doc.getChildContent("R/A", &a), read ? 0 : -1);
    // A refused load leaves a at its starting 0.
    QCOMPARE(a, read ? 5 : 0);
    if (read) {
      QVERIFY(said.isEmpty());
      // A file that is read leaves no size refusal.
      QVERIFY(doc.sizeRefusal().isEmpty());
      return;
    }
    QCOMPARE(said, QByteArray("Unable to Open Xml File\n"));
    const QString refusal =
        "The file " + file.fileName() + " is larger than 64 MB and was not read!";
    // sizeRefusal holds the sentence that unreadableXmlMessage appends after the reader's own
    // message.
    QCOMPARE(doc.sizeRefusal(), refusal);
    QCOMPARE(orvo::unreadableXmlMessage("Error reading project file!", doc),
             "Error reading project file! " + refusal);
  }

  // The parser is handed the file's bytes as stored. A gzip or xz file named
  // .xml is no XML: refused, the reader's message naming the file. One that
  // would unpack to 160 MB, far past the limit, is not unpacked: the process
  // that reads it grows by a few MB at most (measured in a child process, from
  // the peak resident size). The small document uncompressed reads.
  void compressedFilesAreNotUnpacked_data() {
    QTest::addColumn<QStringList>("command");  // the compressor; empty: as is
    QTest::addColumn<int>("blocks");           // of about 1 MB inside the root
    const QStringList gzip{"gzip", "-c"};
    // -0 is xz's lightest preset, -T1 uses one thread and -c writes to standard output.
    const QStringList xz{"xz", "-0", "-T1", "-c"};
    QTest::newRow("as is") << QStringList() << 0;
    QTest::newRow("gzip") << gzip << 0;
    QTest::newRow("xz") << xz << 0;
    // 160 blocks of 1,002,000 bytes unpack to about 160 MB.
    QTest::newRow("gzip of 160 MB") << gzip << 160;
    QTest::newRow("xz of 160 MB") << xz << 160;
  }
  void compressedFilesAreNotUnpacked() {
    QFETCH(QStringList, command);
    QFETCH(int, blocks);
    // Rows whose compressor is not on the PATH are skipped.
    if (!command.isEmpty() && QStandardPaths::findExecutable(command.first()).isEmpty())
      QSKIP("the compressor is not installed");
    QTemporaryDir dir;
    const QString path = dir.filePath("p.xml");
    QByteArray block;
    // Each block is 250 elements of 4008 bytes: 1,002,000 bytes.
    for (int i = 0; i < 250; ++i) block += "<B>" + QByteArray(4000, 'x') + "</B>\n";
    const QByteArray head = "<?xml version=\"1.0\"?>\n<R><A>5</A>\n", tail = "</R>\n";
    QVERIFY(writeDocument(path, command, head, block, blocks, tail));
    const qint64 unpacked = head.size() + qint64(blocks) * block.size() + tail.size();
    if (blocks > 0) {
      // The unpacked size is more than twice the 64 MiB limit (134,217,728 bytes).
      QVERIFY(unpacked > 2 * CXml2Document::kMaxFileBytes);
      // The compressed file stays under 1 MiB, well below the limit, so the size check alone
      // cannot refuse it; the test shows it is not unpacked.
      QVERIFY(QFileInfo(path).size() < (1 << 20));
    }

    const QByteArray name = local(path);
    // A child doing nothing gives the resident size every forked child starts with.
    const long base = childPeakRssKb([] {});
    const long peak = childPeakRssKb([&name] { CXml2Document doc(name.constData()); });
    QVERIFY(base > 0 && peak > 0);
    // The load may grow the child by less than 16 MiB, far below the 160 MB that unpacking would
    // take.
    QVERIFY2(peak - base < 16 * 1024, qPrintable(QString("grew by %1 KiB").arg(peak - base)));

    // The file is loaded again in this process to check the result; the error line is captured and
    // dropped.
    StderrCapture err;
    CXml2Document doc(name.constData());
    err.finish();
    int a = 0;
    // The uncompressed file loads; the compressed ones fail as malformed XML.
    if (command.isEmpty()) {
      QVERIFY(doc.isValid());
      QCOMPARE(doc.getChildContent("R/A", &a), 0);
      QCOMPARE(a, 5);
      return;
    }
    QVERIFY(!doc.isValid());
    QCOMPARE(doc.getChildContent("R/A", &a), -1);
    QCOMPARE(orvo::unreadableXmlMessage("Error reading project file!", doc),
             "Error reading project file! The file " + path + " is not a well-formed XML file!");
  }

  // Texts past 1 MiB are not read, whatever the getter; 1 MiB itself is.
  void textLengthIsCapped_data() {
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("readable");
    // 1 << 20 is 1,048,576 bytes, exactly the cap.
    QTest::newRow("1 MiB") << (1 << 20) << true;
    QTest::newRow("1 MiB + 1") << (1 << 20) + 1 << false;
    // A negative length splits the same total over two B elements of 524,288 and 524,289 bytes, so
    // the cap applies to A's joined text, not to each text node.
    QTest::newRow("split over children") << -((1 << 20) + 1) << false;
  }

  void textLengthIsCapped() {
    QFETCH(int, length);
    QFETCH(bool, readable);
    const int n = std::abs(length);
    QByteArray body;
    if (length > 0)
      body = "<A v=\"" + QByteArray(n, 'a') + "\">" + QByteArray(n, 'a') + "</A>";
    else
      body = "<A v=\"" + QByteArray(n, 'a') + "\"><B>" + QByteArray(n / 2, 'a') + "</B><B>" +
             QByteArray(n - n / 2, 'a') + "</B></A>";
    auto doc = loadText("<R>" + body + "</R>", "long.xml");
    QVERIFY(doc->isValid());
    CXml2Node a = doc->getNode("R/A", 0);
    // Room for the whole text and its terminator, so the size of the buffer is never what makes
    // the read fail.
    std::vector<char> buffer(size_t(n) + 1, '\1');
    QCOMPARE(a.getContent(buffer.data()), readable ? 0 : -1);
    QCOMPARE(a.getAttribute("v", buffer.data()), readable ? 0 : -1);
    // Over the cap, xmlText gives an empty string instead of the text.
    QCOMPARE(orvo::xmlText(a.node).size(), readable ? n : 0);
    double v = 7;
    // The numeric reader is refused too, whatever the text holds.
    QCOMPARE(a.getContent(&v), readable ? 0 : -1);
  }
};

ORVO_TEST_MAIN(TestXml2Document)
#include "test_xml2document.moc"
