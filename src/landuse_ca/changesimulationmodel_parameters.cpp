// The land-use CA parameter file of the single-run window: export of the
// current settings and import of a dropped file.
#include <algorithm>

#include "common/filepicker.h"
#include "common/logformat.h"
#include "common/outputfiles.h"
#include "common/projectfiledrop.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/changesimulationmodel.h"

// The lists come from collectRunLists in ascending code order, while the codes are written in the
// scheme's own order. The paths come from the stored members, not the line edits.
void changeSimulationModel::exportParameterFile() {
  const RunLists lists = collectRunLists();
  orvo::landuse::LandUseCaParameters p;
  p.landUse = qstrLandUsePath;
  p.reference = qstrReferencePath;
  p.constraint = qstrConstraintPath;
  p.pg = qstrPgPath;
  p.neighborSize = ui.spinBox->value();
  p.patchGenerate = ui.doubleSpinBox->value();
  p.stepSize = ui.spinBox_2->value();
  p.iterations = ui.spinBox_3->value();
  p.codes = vSchemeCodes;
  p.demand = lists.demand;
  p.neighborWeights = lists.neighborWeights;
  p.dkWeights = lists.dkWeights;
  p.limits = lists.restraints;

  CXml2Document doc;
  // The document is built before the save dialog, so a build failure returns without showing a
  // dialog.
  if (!orvo::landuse::buildLandUseCaParameters(doc, p)) return;
  const QString path = orvo::pickProjectSaveFile(this);
  // A cancelled dialog saves nothing, and so does a path for which refuseInputAsOutput returns
  // true against the four raster paths.
  if (path.isEmpty() ||
      orvo::refuseInputAsOutput(
          this, path, {qstrLandUsePath, qstrReferencePath, qstrPgPath, qstrConstraintPath}))
    return;
  // A nonzero save result is reported as an unwritten file, and the success box is skipped.
  if (doc.save(path.toLocal8Bit().constData()) != 0)
    return orvo::reportNotWritten(this, QStringLiteral("The project file"), path);
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("Project saved successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void changeSimulationModel::importParameterFile(const QString &path) {
  // A null result means the file could not be opened, and the window is left unchanged.
  const std::unique_ptr<CXml2Document> file = orvo::openProjectFile(this, path);
  if (!file) return;
  // The reader gets default LandUseCaParameters; any field it cannot reach keeps those defaults,
  // which the checks below refuse before use.
  const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(*file);
  const orvo::landuse::LandUseCaParameters &v = r.values;
  const auto fail = [this](const QString &message) { logCheckLine(message, false); };

  // Everything taken by name or position must be there before anything is
  // applied; a file of another kind changes nothing.
  const char *missing = !r.hasLandUse           ? "Land-use_Data/Original"
                        : !r.hasReference       ? "Land-use_Data/Reference"
                        : !r.hasConstraint      ? "Land-use_Data/Contarin"
                        : !r.hasPg              ? "Probability_Data/Pg"
                        : r.runValuesRead < 4   ? "the four values after Probability_Data/Pg"
                                                : nullptr;
  if (missing) {
    fail(QStringLiteral("The CA parameter file lacks %1!").arg(QLatin1String(missing)));
    return;
  }

  qstrLandUsePath = v.landUse;
  qstrReferencePath = v.reference;
  qstrConstraintPath = v.constraint;
  ui.lineEdit_2->setText(qstrLandUsePath);
  ui.lineEdit_5->setText(qstrReferencePath);
  ui.lineEdit_3->setText(qstrConstraintPath);
  // The file sets every table, so they start again from their defaults.
  classTables->rebuild(qstrLandUsePath);
  vSchemeCodes = classTables->firstSeenCodes();

  qstrPgPath = v.pg;
  ui.lineEdit->setText(qstrPgPath);
  ui.spinBox->setValue(v.neighborSize);
  ui.doubleSpinBox->setValue(v.patchGenerate);
  ui.spinBox_2->setValue(v.stepSize);
  ui.spinBox_3->setValue(v.iterations);

  // Each list holds one entry per class.
  const int classes = vSchemeCodes.size();
  const auto listFits = [&](const orvo::landuse::ListPresence &list, int values, const char *item) {
    if (list.counted != classes) {
      fail(QLatin1String(orvo::landuse::kCodeCountMismatch));
      return false;
    }
    // For example, a list that counts 3 "Demand" children but has only 2 element children yields 2
    // values and is refused here.
    if (values < list.counted) {
      fail(QStringLiteral("The CA parameter file holds fewer %1 entries than it counts!")
               .arg(QLatin1String(item)));
      return false;
    }
    return true;
  };
  if (!listFits(r.codes, v.codes.size(), "Type")) return;
  // Each code in the file must appear among the raster's codes; their order is not compared.
  for (int code : v.codes) {
    if (!vSchemeCodes.contains(code)) {
      fail(QLatin1String(orvo::landuse::kCodeContentMismatch));
      return;
    }
  }
  if (!listFits(r.demand, v.demand.size(), "Demand") ||
      !listFits(r.neighborWeights, v.neighborWeights.size(), "Weight") ||
      !listFits(r.dkWeights, v.dkWeights.size(), "Weight"))
    return;

  // Forbidden transitions; a pair outside the cost matrix is skipped.
  QVector<QPoint> limits;
  // An entry outside the restraint table's row and column range is dropped without a log line;
  // with a 3 by 3 table, (3, 0) is skipped.
  for (const QPoint &cell : r.everyLimit)
    if (cell.x() >= 0 && cell.x() < ui.tableWidget_3->rowCount() && cell.y() >= 0 &&
        cell.y() < ui.tableWidget_3->columnCount())
      limits.push_back(cell);

  for (int i = 0; i < classes; ++i) {
    // Entry i of each list goes into row 0, column i of its table.
    ui.tableWidget_2->setItem(0, i, new QTableWidgetItem(QStringLiteral("%1").arg(v.demand[i])));
    ui.tableWidget_4->setItem(0, i,
                              new QTableWidgetItem(QStringLiteral("%1").arg(v.neighborWeights[i])));
    ui.tableWidget_5->setItem(0, i, new QTableWidgetItem(QStringLiteral("%1").arg(v.dkWeights[i])));
  }
  for (const QPoint &cell : limits) {
    // A forbidden cell shows "False" on red; the cells not listed keep the defaults set by the
    // rebuild.
    auto *item = new QTableWidgetItem(QStringLiteral("False"));
    item->setBackground(QBrush(Qt::red));
    ui.tableWidget_3->setItem(cell.x(), cell.y(), item);
  }
}
