#pragma once
// Buffered console diagnostics of the land-use CA engine. Text collects in
// memory and goes to the output in large blocks, so printing a line per cell
// costs little next to the computation. Numbers print as a default C++ stream
// does (integers in decimal, reals like printf "%g").
//
// Without an output the text is discarded unformatted; callers that print a
// line per cell check enabled() and skip the loop. The default output follows
// the program's console switch (orvo::consoleOutput()).

#include <cstdint>
#include <cstdio>
#include <string>

class CMoskConsole {
 public:
  // Standard output when the console switch is on, else discard.
  CMoskConsole();
  // out == nullptr discards the text.
  explicit CMoskConsole(std::FILE *out);
  ~CMoskConsole();
  CMoskConsole(const CMoskConsole &) = delete;
  CMoskConsole &operator=(const CMoskConsole &) = delete;

  void setOutput(std::FILE *out);
  bool enabled() const { return output != nullptr; }
  void flush();

  CMoskConsole &operator<<(const char *text);
  CMoskConsole &operator<<(const std::string &text);
  CMoskConsole &operator<<(char c);
  CMoskConsole &operator<<(int v) { return integer(v); }
  CMoskConsole &operator<<(long v) { return integer(v); }
  CMoskConsole &operator<<(long long v) { return integer(v); }
  CMoskConsole &operator<<(unsigned v) { return integer(v); }
  CMoskConsole &operator<<(unsigned long v) { return integer(v); }
  CMoskConsole &operator<<(unsigned long long v) { return integer(v); }
  CMoskConsole &operator<<(double v);
  // A float prints like the double it widens to.
  CMoskConsole &operator<<(float v);

 private:
  template <typename T> CMoskConsole &integer(T v);
  template <typename T> CMoskConsole &real(T v);
  void reserveRoom(std::size_t n);

  std::FILE *output;
  std::string buffer;
};
