/*
 * Asks for the folder that receives the density-state rasters through the shared prompt; an empty
 * answer shows an information box and comes back as the empty text.
 */
#include "urban/outputfolder.h"

#include "common/prompt.h"

namespace orvo::urban {

QString askOutputFolder(QWidget *parent) {
  const QString dir = prompt().getExistingDirectory(
      parent, QStringLiteral("Select a directory to store the output file"), QStringLiteral("./"));
  if (dir.isEmpty())
    prompt().information(nullptr, QStringLiteral("information"),
                         QStringLiteral("The directory does not contain any files!"),
                         QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return dir;
}

}  // namespace orvo::urban
