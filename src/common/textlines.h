#pragma once
// Splitting text held in memory into lines the way every reader of the
// program's text files does: CRLF, LF and a lone CR each end a line, and a
// text that ends with a line end has no empty line after it.

#include <QtGlobal>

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

}  // namespace orvo
