// Writes the model files of the sample county into a folder:
//   write_sample_model_files <sample folder> <output folder>
#include <QApplication>
#include <cstdio>

#include "common/prompt.h"
#include "samplemodelfiles.h"

namespace {

// A message box of the class tables (a refused CSV file, a raster that is not
// a land use) goes to standard error, so nothing waits for a click.
class ConsolePrompt : public orvo::Prompt {
 public:
  QMessageBox::StandardButton message(Icon, QWidget *, const QString &title, const QString &text,
                                      QMessageBox::StandardButtons,
                                      QMessageBox::StandardButton) override {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
    return QMessageBox::Ok;
  }
};

}  // namespace

int main(int argc, char **argv) {
  // The class tables are widgets; no window is shown.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QApplication::arguments();
  if (args.size() != 3) {
    std::fprintf(stderr, "usage: %s <sample folder> <output folder>\n", argv[0]);
    return 2;
  }
  ConsolePrompt console;
  orvo::setPrompt(&console);
  QString error;
  const QStringList written = orvo::sample::writeModelFiles(args[1], args[2], &error);
  if (written.isEmpty()) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  for (const QString &path : written) std::printf("%s\n", qPrintable(path));
  return 0;
}
