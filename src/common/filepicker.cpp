#include "common/filepicker.h"

#include "common/prompt.h"

namespace orvo {

QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter) {
  const QString chosen = prompt().getOpenFileName(parent, caption, QString(), filter);
  if (chosen.isEmpty())
    prompt().critical(parent, QStringLiteral("error"), QStringLiteral("The Layer is Invalid!"),
                      QMessageBox::Ok);
  return chosen;
}

QString pickOutputDirectory(QWidget *parent) {
  const QString dir = prompt().getExistingDirectory(
      parent, QStringLiteral("Select a directory to store the output file"), QStringLiteral("./"));
  if (dir.isEmpty())
    prompt().information(nullptr, QStringLiteral("information"),
                         QStringLiteral("The directory does not contain any files!"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return dir;
}

}  // namespace orvo
