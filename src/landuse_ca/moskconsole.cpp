/*
 * Collects console text in one string and writes it to the FILE in blocks of about a megabyte.
 * Every insertion operator returns at once when there is no output. Otherwise it calls
 * reserveRoom, which flushes first if the new piece would push the buffer past kFlushSize, and
 * then appends. Numbers are formatted into a stack array with std::to_chars before they are
 * appended. The destructor and setOutput both call flush, so buffered text reaches the output it
 * was written for.
 */
#include "landuse_ca/moskconsole.h"

#include <charconv>

#include "common/console.h"

namespace {
constexpr std::size_t kFlushSize = std::size_t(1) << 20;
}

CMoskConsole::CMoskConsole() : CMoskConsole(orvo::consoleOutput()) {}

CMoskConsole::CMoskConsole(std::FILE *out) : output(out) {
  // Memory is reserved only when there is an output. Because reserveRoom flushes before each
  // append, the buffer stays within kFlushSize unless one piece alone is longer.
  if (output) buffer.reserve(kFlushSize + 256);
}

CMoskConsole::~CMoskConsole() { flush(); }

void CMoskConsole::setOutput(std::FILE *out) {
  flush();
  output = out;
}

void CMoskConsole::flush() {
  if (output && !buffer.empty()) {
    std::fwrite(buffer.data(), 1, buffer.size(), output);
    std::fflush(output);
  }
  buffer.clear();
}

void CMoskConsole::reserveRoom(std::size_t n) {
  if (buffer.size() + n > kFlushSize) flush();
}

CMoskConsole &CMoskConsole::operator<<(const char *text) {
  if (!output) return *this;
  const std::size_t n = std::char_traits<char>::length(text);
  reserveRoom(n);
  buffer.append(text, n);
  return *this;
}

CMoskConsole &CMoskConsole::operator<<(const std::string &text) {
  if (!output) return *this;
  reserveRoom(text.size());
  buffer.append(text);
  return *this;
}

CMoskConsole &CMoskConsole::operator<<(char c) {
  if (!output) return *this;
  reserveRoom(1);
  buffer.push_back(c);
  return *this;
}

template <typename T> CMoskConsole &CMoskConsole::integer(T v) {
  if (!output) return *this;
  char tmp[32];
  // 32 characters hold any of the instantiated integer types, up to 20 digits plus a sign, so
  // to_chars cannot run out of room here.
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, v);
  reserveRoom(std::size_t(res.ptr - tmp));
  buffer.append(tmp, res.ptr);
  return *this;
}

template CMoskConsole &CMoskConsole::integer(int);
template CMoskConsole &CMoskConsole::integer(long);
template CMoskConsole &CMoskConsole::integer(long long);
template CMoskConsole &CMoskConsole::integer(unsigned);
template CMoskConsole &CMoskConsole::integer(unsigned long);
template CMoskConsole &CMoskConsole::integer(unsigned long long);

template <typename T> CMoskConsole &CMoskConsole::real(T v) {
  if (!output) return *this;
  char tmp[64];
  // General format with six significant digits, as printf "%.6g" does: 0.1234567 prints as
  // 0.123457 and 1234567.0 as 1.23457e+06.
  const auto res = std::to_chars(tmp, tmp + sizeof tmp, v, std::chars_format::general, 6);
  reserveRoom(std::size_t(res.ptr - tmp));
  buffer.append(tmp, res.ptr);
  return *this;
}

CMoskConsole &CMoskConsole::operator<<(double v) { return real(v); }

// Rounding the same binary value to six digits gives the same text for a
// float and its widened double; the float conversion is the cheaper one.
CMoskConsole &CMoskConsole::operator<<(float v) { return real(v); }
