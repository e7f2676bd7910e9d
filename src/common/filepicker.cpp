/*
 * Wraps the prompt's file and directory dialogs for the tool windows. It adds the .xml extension
 * and a replace question to project saves, and shows a notice for an empty directory choice.
 */
#include "common/filepicker.h"

#include <QFileInfo>

#include "common/prompt.h"

namespace orvo {

QString pickOpenFile(QWidget *parent, const QString &caption, const QString &filter) {
  return prompt().getOpenFileName(parent, caption, QString(), filter);
}

QString pickProjectSaveFile(QWidget *parent) {
  const QString caption = QStringLiteral("Select Project Save Path");
  const QString chosen =
      prompt().getSaveFileName(parent, caption, QString(), QStringLiteral("xml(*.xml)"));
  // A cancel, or a name that already has an extension such as a.txt, is returned unchanged.
  if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty()) return chosen;
  // The dialog asked about replacing the name as typed, not this one.
  const QString path = chosen + QStringLiteral(".xml");
  // For a typed name proj the path becomes proj.xml; when that file exists, any answer but Yes
  // returns an empty path.
  if (QFileInfo::exists(path) &&
      prompt().question(parent, caption,
                        QStringLiteral("%1 already exists.\nDo you want to replace it?").arg(path),
                        QMessageBox::Yes | QMessageBox::No, QMessageBox::No) != QMessageBox::Yes)
    return QString();
  return path;
}

QString pickOutputDirectory(QWidget *parent) {
  const QString dir = prompt().getExistingDirectory(
      parent, QStringLiteral("Select a directory to store the output file"), QStringLiteral("./"));
  // The notice also shows for a cancel, and the empty text is still returned.
  if (dir.isEmpty())
    prompt().information(nullptr, QStringLiteral("information"),
                         QStringLiteral("The directory does not contain any files!"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return dir;
}

}  // namespace orvo
