// Lines read from a device block by block: the same lines as the split of
// the whole text in memory, wherever a line end falls against the blocks,
// with lines past the length kept cut.
#include <QBuffer>

#include "common/textlines.h"
#include "support/testmain.h"

namespace {

// Each text is split twice, once whole in memory by forEachTextLine and once by a TextLineReader
// reading a QBuffer, and the two line lists must match. The filler rows put CR, LF or CRLF right
// at a multiple of kBlock, so they only straddle two reads if kBlock equals the reader's block. A
// second table checks how long each line comes back and which lines are flagged as cut.
constexpr int kBlock = 1 << 16;  // the reader's block

QByteArrayList inMemory(const QByteArray &text) {
  QByteArrayList lines;
  orvo::forEachTextLine(text.constData(), text.size(), [&](const char *line, qint64 length) {
    lines << QByteArray(line, int(length));
  });
  return lines;
}

struct Read {
  QByteArrayList lines;
  QList<bool> cuts;
};

// The text is copied because QBuffer takes a non-const QByteArray pointer and cannot wrap the
// const reference.
Read readBack(const QByteArray &text, qint64 maxLength) {
  QByteArray copy = text;
  QBuffer device(&copy);
  device.open(QIODevice::ReadOnly);
  orvo::TextLineReader reader(device, maxLength);
  Read r;
  QByteArray line;
  bool cut = false;
  // next returns false once the device is exhausted, and cut says per line whether it was longer
  // than maxLength.
  while (reader.next(&line, &cut)) {
    r.lines << line;
    r.cuts << cut;
  }
  return r;
}

}  // namespace

class TestTextLines : public QObject {
  Q_OBJECT

 private slots:
  void sameLinesAsInMemory_data() {
    QTest::addColumn<QByteArray>("text");
    // With kBlock - 1 filler bytes, the next byte is the first block's last one: in "CRLF across
    // two blocks" the CR sits at offset 65535 and the LF at 65536, in the next block.
    const QByteArray filler(kBlock - 1, 'x');
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("LF lines") << QByteArray("1,2\n3,4\n");
    QTest::newRow("no final line end") << QByteArray("1\n2");
    QTest::newRow("CRLF lines") << QByteArray("1\r\n2\r\n");
    QTest::newRow("lone CRs") << QByteArray("1\r2\r");
    QTest::newRow("CR then CRLF") << QByteArray("1\r\r\n2");
    QTest::newRow("LF then CR") << QByteArray("1\n\r2");
    QTest::newRow("empty lines") << QByteArray("\n\n\r\n\n");
    QTest::newRow("CRLF across two blocks") << filler + "\r\n2\n";
    QTest::newRow("CR at a block's end, then text") << filler + "\r2\n";
    QTest::newRow("CR at a block's end, then CR") << filler + "\r\r2";
    QTest::newRow("file ends in CR at a block's end") << filler + "\r";
    QTest::newRow("LF at a block's end") << filler + "\n" + "2";
    QTest::newRow("line across three blocks") << QByteArray(3 * kBlock, 'y') + "\nz";
    QTest::newRow("block of line ends") << QByteArray(kBlock, '\n') + QByteArray(kBlock + 7, '\r');
  }
  void sameLinesAsInMemory() {
    QFETCH(QByteArray, text);
    // 4 * kBlock exceeds the longest line of any row (3 * kBlock bytes), so no line may be flagged
    // as cut.
    const Read r = readBack(text, 4 * kBlock);
    QCOMPARE(r.lines, inMemory(text));
    QVERIFY(!r.cuts.contains(true));
  }

  // A longer line keeps its first bytes; the lines after it are whole.
  void longLinesAreCut_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<qint64>("maxLength");
    QTest::addColumn<QByteArrayList>("lines");
    QTest::addColumn<QList<bool>>("cuts");
    QTest::newRow("one byte over") << QByteArray("abcd\nef\n") << qint64(3)
                                   << QByteArrayList{"abc", "ef"} << QList<bool>{true, false};
    // A line of exactly maxLength bytes is not cut, and the CRLF is not part of it.
    QTest::newRow("exactly the length") << QByteArray("abc\r\nd") << qint64(3)
                                        << QByteArrayList{"abc", "d"} << QList<bool>{false, false};
    QTest::newRow("over several blocks")
        << QByteArray(3 * kBlock, 'a') + "\r\nb" << qint64(5) << QByteArrayList{"aaaaa", "b"}
        << QList<bool>{true, false};
    // maxLength 0 turns "ab" into an empty line flagged as cut, while the truly empty line after
    // it stays unflagged.
    QTest::newRow("nothing kept") << QByteArray("ab\n\n") << qint64(0)
                                  << QByteArrayList{"", ""} << QList<bool>{true, false};
  }
  void longLinesAreCut() {
    QFETCH(QByteArray, text);
    QFETCH(qint64, maxLength);
    QFETCH(QByteArrayList, lines);
    QFETCH(QList<bool>, cuts);
    const Read r = readBack(text, maxLength);
    QCOMPARE(r.lines, lines);
    QCOMPARE(r.cuts, cuts);
  }
};

ORVO_TEST_MAIN(TestTextLines)
#include "test_textlines.moc"
