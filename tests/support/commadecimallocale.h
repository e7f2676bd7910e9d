#pragma once
// Switches LC_NUMERIC to a locale whose decimal point is "," for the lifetime
// of the object, so tests can show that files keep "0.900000" whatever the
// locale.

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <clocale>
#include <cstring>
#include <string>

namespace orvo::test {

// Switches LC_NUMERIC to a locale whose decimal point is ",": an installed one
// when there is, else one compiled with localedef into a temporary folder.
class CommaDecimalLocale {
 public:
  CommaDecimalLocale() : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    for (const char *name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "ru_RU.UTF-8"})
      if (use(name)) return;
    if (QStandardPaths::findExecutable("localedef").isEmpty() || !dir_.isValid()) return;
    QProcess::execute("localedef",
                      {"-i", "de_DE", "-f", "UTF-8", dir_.filePath("de_DE.UTF-8")});
    hadLocPath_ = qEnvironmentVariableIsSet("LOCPATH");
    oldLocPath_ = qgetenv("LOCPATH");
    qputenv("LOCPATH", QFile::encodeName(dir_.path()));
    setLocPath_ = true;
    use("de_DE.UTF-8");
  }
  ~CommaDecimalLocale() {
    if (setLocPath_) {
      if (hadLocPath_)
        qputenv("LOCPATH", oldLocPath_);
      else
        qunsetenv("LOCPATH");
    }
    std::setlocale(LC_NUMERIC, previous_.c_str());
  }
  bool active() const { return active_; }
  // The locale switched to ("C" when none was found).
  const char *name() const { return active_ ? name_ : "C"; }

 private:
  bool use(const char *name) {
    active_ = std::setlocale(LC_NUMERIC, name) != nullptr &&
              std::strcmp(std::localeconv()->decimal_point, ",") == 0;
    if (active_) name_ = name;
    return active_;
  }
  std::string previous_;
  const char *name_ = "C";
  QTemporaryDir dir_;
  bool active_ = false, setLocPath_ = false, hadLocPath_ = false;
  QByteArray oldLocPath_;
};

// Switches LC_NUMERIC to name until the end of the scope (a CommaDecimalLocale
// that compiled its locale must outlive it).
class NumericLocale {
 public:
  explicit NumericLocale(const char *name) : previous_(std::setlocale(LC_NUMERIC, nullptr)) {
    std::setlocale(LC_NUMERIC, name);
  }
  ~NumericLocale() { std::setlocale(LC_NUMERIC, previous_.c_str()); }
  NumericLocale(const NumericLocale &) = delete;
  NumericLocale &operator=(const NumericLocale &) = delete;

 private:
  std::string previous_;
};

}  // namespace orvo::test
