// The land-use CA parameter file of the single-run window.
#include "common/prompt.h"
#include "landuse_ca/changesimulationmodel.h"

void changeSimulationModel::exportParameterFile() {}

void changeSimulationModel::importParameterFile(const QString &path) {
  if (path.split(QLatin1Char('.')).last() != QLatin1String("xml")) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The project file is Invalid!"), QMessageBox::Ok);
    return;
  }
}
