/*
 * Opens the colour-scheme dialog for a start raster. An empty path is refused, and a dialog that
 * fails to load the raster is discarded.
 */
#include "landuse_ca/schemedialog.h"

#include "common/prompt.h"
#include "landuse_ca/landusecolorscheme.h"

namespace orvo::landuse {

landuseColorScheme *openSchemeDialog(QWidget *window, const QString &landUsePath) {
  if (landUsePath.isEmpty()) {
    orvo::prompt().critical(window, QStringLiteral("error"),
                            QStringLiteral("The Land-Use Data is Invalid!"), QMessageBox::Ok);
    return nullptr;
  }
  auto *dialog = new landuseColorScheme(nullptr);
  dialog->setLandUseData(landUsePath);
  if (!dialog->bLoaded) {
    // The dialog is freed through the event loop, and the caller gets null.
    dialog->deleteLater();
    return nullptr;
  }
  dialog->show();
  return dialog;
}

}  // namespace orvo::landuse
