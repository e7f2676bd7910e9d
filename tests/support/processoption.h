#pragma once
// A process-wide GDAL option set for the length of a scope: the value it had
// before (or none) comes back when the scope ends, also when a check fails
// and returns from the test function in between.
//
//   {
//     const orvo::test::ProcessWideOption latin("SHAPE_ENCODING", "ISO-8859-1");
//     ... read, then QCOMPARE ...
//   }  // SHAPE_ENCODING is what it was before

#include <QByteArray>

#include <cpl_conv.h>
#include <cpl_string.h>

namespace orvo::test {

class ProcessWideOption {
 public:
  ProcessWideOption(const char *key, const char *value) : key_(key) {
    // The process-wide list only: a value this thread set for itself is not
    // what the scope changes.
    char **options = CPLGetConfigOptions();
    const char *before = CSLFetchNameValue(options, key);
    hadValue_ = before != nullptr;
    if (hadValue_) before_ = before;
    CSLDestroy(options);
    CPLSetConfigOption(key, value);
  }
  ~ProcessWideOption() { CPLSetConfigOption(key_.constData(), hadValue_ ? before_.constData() : nullptr); }
  ProcessWideOption(const ProcessWideOption &) = delete;
  ProcessWideOption &operator=(const ProcessWideOption &) = delete;

 private:
  QByteArray key_;
  QByteArray before_;
  bool hadValue_ = false;
};

}  // namespace orvo::test
