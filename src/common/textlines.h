#pragma once
// Splitting text into lines the way every reader of the program's text
// files does: CRLF, LF and a lone CR each end a line, and a text that ends
// with a line end has no empty line after it.

#include <QByteArray>
#include <QIODevice>
#include <QtGlobal>
#include <algorithm>

namespace orvo {

// Calls line(begin, length) for each line of the size bytes at data, in
// order, without its line end.
template <typename Line>
void forEachTextLine(const char *data, qint64 size, Line line) {
  qint64 start = 0;
  while (start < size) {
    qint64 end = start;
    while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
    line(data + start, end - start);
    if (end + 1 < size && data[end] == '\r' && data[end + 1] == '\n') ++end;
    start = end + 1;
  }
}

// Reads the lines of a device block by block, split by the rule above, and
// keeps at most maxLength bytes of a line: the rest of a longer line is read
// past, never held, so a file of any size costs one block and one line.
class TextLineReader {
 public:
  TextLineReader(QIODevice &device, qint64 maxLength) : device(device), maxLength(maxLength) {}

  // The next line, without its line end, in *line (cut to maxLength bytes,
  // *cut telling whether it was); false after the last line.
  bool next(QByteArray *line, bool *cut) {
    line->clear();
    *cut = false;
    bool started = false;  // the line holds a byte
    for (;;) {
      if (pos == block.size() && !fill()) return started;
      const char *data = block.constData();
      const qint64 size = block.size();
      if (afterCR) {
        afterCR = false;
        if (data[pos] == '\n') {  // the LF of a CRLF that straddles two blocks
          ++pos;
          continue;
        }
      }
      qint64 end = pos;
      while (end < size && data[end] != '\n' && data[end] != '\r') ++end;
      const qint64 room = std::max<qint64>(0, maxLength - line->size());
      line->append(data + pos, int(std::min(room, end - pos)));
      if (end - pos > room) *cut = true;
      started = started || end > pos;
      if (end == size) {
        pos = end;
        continue;
      }
      if (data[end] == '\r') {
        if (end + 1 < size && data[end + 1] == '\n') ++end;
        else if (end + 1 == size) afterCR = true;
      }
      pos = end + 1;
      return true;
    }
  }

 private:
  bool fill() {
    block = device.read(kBlock);
    pos = 0;
    return !block.isEmpty();
  }

  static constexpr qint64 kBlock = 1 << 16;
  QIODevice &device;
  const qint64 maxLength;
  QByteArray block;
  qint64 pos = 0;
  bool afterCR = false;  // the last line ended with a CR at the end of a block
};

}  // namespace orvo
