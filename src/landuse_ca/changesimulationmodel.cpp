/*
 * Sets up the single-run window's input side. The constructor wires each button and table
 * double-click to a handler. The pickers store the chosen path in a member and mirror it in a line
 * edit, and choosing the start raster or a CSV file passes through updateTables so the four class
 * tables and the scheme codes follow it. Cell edits go to ClassTables, which holds the table
 * state. checkInputs checks the form before a run, and collectRunLists turns the scheme codes and
 * tables into the per-class lists that both the run and the export use.
 */
#include "landuse_ca/changesimulationmodel.h"

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <algorithm>

#include "common/filepicker.h"
#include "common/logformat.h"
#include "common/maplayers.h"
#include "common/projectfiledrop.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landuse_ca/schemedialog.h"
#include "landuse_ca/simulationinputcheck.h"

using orvo::connectChecked;

changeSimulationModel::changeSimulationModel(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // This runs before the checkBox_3 connection below, so the checkbox it checks and the scheme
  // button it disables are set without calling updateMainWindow.
  initCanvasAndPlots();
  // Closing this window does not count toward the application quitting when its last window
  // closes.
  setAttribute(Qt::WA_QuitOnClose, false);

  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // ClassTables takes the demand, restraint, neighbour-weight and dk-weight tables in that order,
  // the same tables whose double-clicks are forwarded to it below.
  classTables = std::make_unique<orvo::landuse::ClassTables>(
      this, ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5);

  using W = changeSimulationModel;
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.pushButton_8, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &W::openPgData);
  connectChecked(ui.pushButton_3, &QPushButton::clicked, this, &W::openConstraintData);
  connectChecked(ui.pushButton_4, &QPushButton::clicked, this, &W::openDemandFile);
  connectChecked(ui.pushButton_7, &QPushButton::clicked, this, &W::openCostFile);
  connectChecked(ui.pushButton_6, &QPushButton::clicked, this, &W::setOutputPath);
  connectChecked(ui.pushButton_5, &QPushButton::clicked, this, &W::setSymbolScheme);
  connectChecked(ui.pushButton_9, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.pushButton_10, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.tableWidget_3, &QTableWidget::cellDoubleClicked, this, &W::setRestraint);
  connectChecked(ui.checkBox_3, &QCheckBox::stateChanged, this, &W::updateMainWindow);
  connectChecked(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this, &W::setLandDemand);
  connectChecked(ui.tableWidget_4, &QTableWidget::cellDoubleClicked, this, &W::setNeighborWeights);
  connectChecked(ui.tableWidget_5, &QTableWidget::cellDoubleClicked, this, &W::setDkWeights);

  // Without this, dragEnterEvent and dropEvent are never called, so a dropped parameter file could
  // not be imported.
  setAcceptDrops(true);
}

// The result map retires its layer while the canvas still exists.
changeSimulationModel::~changeSimulationModel() = default;

QgsRasterLayer *changeSimulationModel::resultLayer() const { return resultMap->layer(); }

// ---------------------------------------------------------------- pickers

bool changeSimulationModel::pickFile(const char *title, const char *filter, QString *path) {
  const QString chosen = orvo::pickOpenFile(this, tr(title), tr(filter));
  // On cancel the stored path is left as it was, so an earlier choice survives.
  if (chosen.isEmpty()) return false;
  *path = chosen;
  return true;
}

void changeSimulationModel::openLandUseData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrLandUsePath)) return;
  ui.lineEdit_2->setText(qstrLandUsePath);
  // Only the start raster refreshes the tables, because the class codes come from it; the other
  // three pickers only store their path.
  updateTables();
}

void changeSimulationModel::openReferenceData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrReferencePath)) return;
  ui.lineEdit_5->setText(qstrReferencePath);
}

void changeSimulationModel::openPgData() {
  if (!pickFile("Open raster file", "Pg image(*.tif *.tiff)", &qstrPgPath)) return;
  ui.lineEdit->setText(qstrPgPath);
}

void changeSimulationModel::openConstraintData() {
  if (!pickFile("Open raster file", "land-use image(*.tif *.tiff)", &qstrConstraintPath)) return;
  ui.lineEdit_3->setText(qstrConstraintPath);
}

void changeSimulationModel::openDemandFile() {
  // The CSV path is kept by classTables rather than by the window; updateTables then reads it
  // against the start raster.
  QString path;
  if (!pickFile("Open CSV file", "land-use demand file(*.csv)", &path)) return;
  classTables->setDemandFile(path);
  updateTables();
}

void changeSimulationModel::openCostFile() {
  QString path;
  if (!pickFile("Open CSV file", "land-use cost file(*.csv)", &path)) return;
  classTables->setCostFile(path);
  updateTables();
}

void changeSimulationModel::updateTables() {
  classTables->refresh(qstrLandUsePath);
  // Only the codes are replaced; names and colours from an earlier scheme stay and pair with the
  // new codes by position.
  vSchemeCodes = classTables->firstSeenCodes();
}

void changeSimulationModel::setOutputPath() {
  const QString dir = orvo::pickOutputDirectory(this);
  if (dir.isEmpty()) return;
  qstrOutputPath = dir;
  ui.lineEdit_4->setText(dir);
}

void changeSimulationModel::setSymbolScheme() {
  // No connection is made when no dialog opens; the chosen scheme later arrives through sig_scheme
  // in getScheme.
  if (landuseColorScheme *dialog = orvo::landuse::openSchemeDialog(this, qstrLandUsePath))
    connectChecked(dialog, &landuseColorScheme::sig_scheme, this, &changeSimulationModel::getScheme);
}

void changeSimulationModel::getScheme(QVector<int> vCodes, QVector<QString> vNames,
                                      QVector<QColor> vColors) {
  // The three lists are taken as given, even if their lengths differ; completeScheme pads names
  // and colours before a display.
  vSchemeCodes = vCodes;
  vSchemeNames = vNames;
  vSchemeColors = vColors;
}

void changeSimulationModel::updateMainWindow() {
  // While checkBox_3 is checked the scheme button is disabled; initCanvasAndPlots starts it
  // checked.
  ui.pushButton_5->setEnabled(!ui.checkBox_3->isChecked());
}

// ------------------------------------------------------------ cell edits

void changeSimulationModel::setLandDemand(int nRow, int nCol) { classTables->editDemand(nRow, nCol); }

void changeSimulationModel::setRestraint(int nRow, int nCol) {
  classTables->toggleRestraint(nRow, nCol);
}

void changeSimulationModel::setNeighborWeights(int nRow, int nCol) {
  classTables->editNeighborWeight(nRow, nCol);
}

void changeSimulationModel::setDkWeights(int nRow, int nCol) {
  classTables->editDkWeight(nRow, nCol);
}

// ------------------------------------------------------------------- log

void changeSimulationModel::outputLog(QString qstrLog, bool bState) {
  ui.textBrowser->append(orvo::outputLogLine(qstrLog, bState));
}

void changeSimulationModel::logCheckLine(const QString &message, bool warning) {
  ui.textBrowser->append(warning ? orvo::checkWarningLine(message) : orvo::checkErrorLine(message));
}

bool changeSimulationModel::checkInputs() {
  orvo::landuse::SimulationInputs in;
  // The paths are read from the line edits, while the run itself uses the stored members.
  in.landUse = ui.lineEdit_2->text();
  in.reference = ui.lineEdit_5->text();
  in.pg = ui.lineEdit->text();
  in.constraint = ui.lineEdit_3->text();
  in.iterations = ui.spinBox_3->value();
  in.neighborSize = ui.spinBox->value();
  in.patchGenerate = ui.doubleSpinBox->value();
  in.stepSize = ui.spinBox_2->value();
  const orvo::landuse::CheckReport report = orvo::landuse::checkSimulationInputs(in);
  // Every finding is logged, warnings included, before the report decides whether the run may go
  // on.
  for (const auto &finding : report.findings) logCheckLine(finding.message, finding.warning);
  // A failed report returns before the table cells are looked at, so only the input-check errors
  // are logged.
  if (!report.ok) return false;
  // A table text the run would read as another number stops the run.
  const QString unreadable = classTables->unreadableCell();
  if (!unreadable.isEmpty()) {
    logCheckLine(unreadable, false);
    return false;
  }
  return true;
}

// ---------------------------------------------------------- drag and drop

void changeSimulationModel::dragEnterEvent(QDragEnterEvent *event) { orvo::acceptFileDrag(event); }

void changeSimulationModel::dropEvent(QDropEvent *event) {
  // An empty path means the drop gave no usable project file, and nothing is imported.
  const QString path = orvo::droppedProjectFile(this, event);
  if (!path.isEmpty()) importParameterFile(path);
}

// ------------------------------------------------------------------- run

changeSimulationModel::RunLists changeSimulationModel::collectRunLists() const {
  // The run's classes are the scheme codes in ascending order; each takes the
  // table column of its code.
  QVector<int> runCodes = vSchemeCodes;
  // For example, scheme codes {5, 1, 3} become run codes {1, 3, 5}, and every list comes back in
  // that order.
  std::sort(runCodes.begin(), runCodes.end());
  const orvo::landuse::ClassTables::Lists tableLists = classTables->lists(runCodes);
  RunLists lists;
  lists.demand = tableLists.demand;
  lists.neighborWeights = tableLists.neighborWeights;
  lists.dkWeights = tableLists.dkWeights;
  // No table holds seed weights: each class gets 0.1, so three classes give {0.1, 0.1, 0.1}.
  lists.seedWeights = QVector<double>(lists.neighborWeights.size(), 0.1);
  lists.restraints = tableLists.restraints;
  return lists;
}
