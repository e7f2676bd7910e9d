/*
 * Sets up the stage-wise window: the start and reference pickers, the output directory, the colour
 * scheme and the stage table. Each table row is paired by index with one entry in stageCAFiles,
 * stagePgFiles and stageRowIds, and adding, deleting and storing keep all four in step. An editor
 * opened from a row sends its saved path back with that row's id, so the file reaches its row even
 * after rows above were removed. The state, view and series accessors hand the members to the
 * shared step-run code.
 */
#include "stepwise/dynamicstepwisemodel.h"

#include <qgsmapcanvas.h>

#include <QBrush>
#include <QHeaderView>

#include "common/logformat.h"
#include "common/maplayers.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "common/windowinputs.h"
#include "inputs/setpgmodelparas.h"
#include "landuse_ca/classtables.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landuse_ca/schemedialog.h"
#include "parameters/setcamodelparas.h"
#include "stepwise/stepresults.h"
#include "stepwise/stepwindowparts.h"

using orvo::connectChecked;
namespace sw = orvo::stepwise;

namespace {

// This background marks a stage cell whose file was stored; new cells start red with "NULL".
const QColor kStageFileSet(34, 139, 34);

}  // namespace

dynamicStepWiseModel::dynamicStepWiseModel(QWidget *parent) : stepWindow(parent) {
  ui.setupUi(this);
  initCanvasAndPlots();
  setAttribute(Qt::WA_QuitOnClose, false);
  setAcceptDrops(true);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.tableWidget_2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  using W = dynamicStepWiseModel;
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.pushButton_8, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.pushButton_6, &QPushButton::clicked, this, &W::setOutputPath);
  connectChecked(ui.pushButton_5, &QPushButton::clicked, this, &W::setSymbolScheme);
  connectChecked(ui.pushButton_9, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.checkBox_3, &QCheckBox::stateChanged, this, &W::updateMainWindow);
  connectChecked(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this, &W::setModelParas);
  connectChecked(ui.pushButton_add, &QPushButton::clicked, this, &W::addStage);
  connectChecked(ui.pushButton_delete, &QPushButton::clicked, this, &W::deleteStage);
  // The table starts with one row, which deleteStage never removes on its own.
  addStage();
}

dynamicStepWiseModel::~dynamicStepWiseModel() = default;

void dynamicStepWiseModel::initCanvasAndPlots() {
  mapCanvas = sw::setupResultDisplay(ui.gridLayout_9, ui.qwtPlot, ui.qwtPlot_2);
  map = std::make_unique<orvo::ResultMap>(mapCanvas);
  // The default scheme starts selected, so the scheme button starts disabled; updateMainWindow
  // enables it only while the box is unchecked.
  ui.checkBox_3->setChecked(true);
  ui.pushButton_5->setEnabled(false);
}

// ---------------------------------------------------------------- pickers

void dynamicStepWiseModel::openLandUseData() {
  // Only a successful pick rescans the codes; a cancelled one keeps the old codes and names.
  if (sw::pickLandUseRaster(this, landUseData, ui.lineEdit_2)) initLandUseTypes();
}

void dynamicStepWiseModel::openReferenceData() {
  sw::pickLandUseRaster(this, referenceData, ui.lineEdit_5);
}

void dynamicStepWiseModel::setOutputPath() {
  sw::pickOutputDirectory(this, outputPath, ui.lineEdit_4);
}

void dynamicStepWiseModel::setSymbolScheme() {
  // When no dialog is returned, nothing is connected; a chosen scheme later replaces codes, names
  // and colours together through getScheme.
  if (landuseColorScheme *dialog = orvo::landuse::openSchemeDialog(this, landUseData))
    connectChecked(dialog, &landuseColorScheme::sig_scheme, this, &dynamicStepWiseModel::getScheme);
}

void dynamicStepWiseModel::updateMainWindow() {
  ui.pushButton_5->setEnabled(!ui.checkBox_3->isChecked());
}

void dynamicStepWiseModel::getScheme(QVector<int> codes, QVector<QString> names,
                                     QVector<QColor> colors) {
  landUseCodes = codes;
  landUseNames = names;
  landUseColors = colors;
}

// --------------------------------------------------------- land-use types

int dynamicStepWiseModel::initLandUseTypes() {
  // Cleared first because getLandUseCodes appends; without it, the codes of an earlier raster
  // would stay in the list.
  scannedCodes.clear();
  getLandUseCodes(landUseData);
  landUseCodes = scannedCodes;
  landUseNames.clear();
  // For example, codes 1, 2, 5 give the names "Type 1", "Type 2", "Type 5"; landUseColors is left
  // as it was.
  for (const int code : landUseCodes) landUseNames.push_back(QStringLiteral("Type %1").arg(code));
  return landUseCodes.size();
}

void dynamicStepWiseModel::getLandUseCodes(const QString &path) {
  scannedCodes += orvo::landuse::scanLandUseCodes(path);
}

// ------------------------------------------------------------ stage table

void dynamicStepWiseModel::addStage() {
  QTableWidget *table = ui.tableWidget_2;
  const int rounds = ui.spinBox_3->value();
  // Rows are capped at the current Iteration Rounds value: with 3 rounds, a fourth row is refused.
  if (table->rowCount() >= rounds) {
    orvo::prompt().information(
        nullptr, QStringLiteral("information"),
        QStringLiteral(
            "For the sake of software efficiency, only up to five models can be added at this time!"),
        QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  const int row = table->rowCount();
  table->insertRow(row);
  // A new row ends at the last round; its end is changed by double-clicking column 0.
  table->setItem(row, 0, new QTableWidgetItem(QString::number(rounds)));
  for (int column = 1; column <= 2; ++column) {
    auto *item = new QTableWidgetItem(QStringLiteral("NULL"));
    item->setBackground(QBrush(Qt::red));
    table->setItem(row, column, item);
  }
  // The three vectors grow with the row; ids come from a counter that only rises, so they are
  // never reused.
  stageCAFiles.push_back(QString());
  stagePgFiles.push_back(QString());
  stageRowIds.push_back(nextRowId++);
}

void dynamicStepWiseModel::deleteStage() {
  QTableWidget *table = ui.tableWidget_2;
  if (table->rowCount() == 1) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("There is only one model left!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  QVector<int> selected;
  // A row counts as selected when its column-0 cell is selected.
  for (int row = 0; row < table->rowCount(); ++row)
    if (QTableWidgetItem *item = table->item(row, 0); item && item->isSelected())
      selected.push_back(row);
  // Rows are removed from the highest index down so earlier indices do not shift: with rows 1 and
  // 3 selected, row 3 goes first and row 1 stays at index 1.
  for (int k = selected.size() - 1; k >= 0; --k) {
    const int row = selected[k];
    table->removeRow(row);
    stageCAFiles.removeAt(row);
    stagePgFiles.removeAt(row);
    stageRowIds.removeAt(row);
  }
}

QString dynamicStepWiseModel::stageText(int row, int column) const {
  const QTableWidgetItem *item = ui.tableWidget_2->item(row, column);
  // A missing cell reads as an empty string.
  return item ? item->text() : QString();
}

void dynamicStepWiseModel::setModelParas(int row, int column) {
  // The row is recorded before the range check; storeStageFileAt ignores it later if it is out of
  // range.
  currentStage = row;
  if (row < 0 || row >= stageRowIds.size()) return;
  if (column == 0) {
    editStageEnd(row);
    return;
  }
  if (column != 1 && column != 2) return;
  // An editor opens only after landUsePairChosen accepts the start and reference rasters.
  if (!sw::landUsePairChosen(this, landUseData, referenceData)) return;
  // The file goes to the row this editor was opened for, wherever that row
  // stands when the file arrives.
  const int id = stageRowIds[row];
  // The list is built when the editor calls it, so it shows the stage files as they stand at save
  // time.
  const orvo::WindowInputs inputs(this, [this, id, column] { return editorInputs(id, column); });
  if (column == 1)
    connectChecked(sw::openCaEditor(landUseData, referenceData, inputs),
                   &setCAModelParas::sig_finished, this,
                   [this, id](QString path) { storeStageFile(id, 1, path); });
  else
    connectChecked(sw::openPgEditor(landUseData, inputs), &setPgModelParas::sig_finished, this,
                   [this, id](QString path) { storeStageFile(id, 2, path); });
}

QStringList dynamicStepWiseModel::editorInputs(int rowId, int column) const {
  // Editing the CA file of one row leaves out only that row's CA path; the row's Pg file and every
  // other row's files still count.
  QStringList files{landUseData, referenceData, constraintFile, sampleFile};
  for (const QString &path : drivingData) files << path;
  for (int row = 0; row < stageRowIds.size(); ++row) {
    const bool editorsRow = stageRowIds[row] == rowId;
    if (!(editorsRow && column == 1)) files << stageCAFiles[row];
    if (!(editorsRow && column == 2)) files << stagePgFiles[row];
  }
  return files;
}

void dynamicStepWiseModel::editStageEnd(int row) {
  const int rounds = ui.spinBox_3->value();
  // The new end must lie strictly between the neighbours' ends: with rows ending at 3, ?, 8, the
  // middle row accepts 4 to 7. The last row's upper bound of rounds + 1 allows rounds itself.
  const int lower = row > 0 ? stageText(row - 1, 0).toInt() : 0;
  const int upper = row + 1 < ui.tableWidget_2->rowCount() ? stageText(row + 1, 0).toInt()
                                                           : rounds + 1;
  // Ends count rounds from 0: a row ending at v takes the rounds after the
  // row above up to round v + 1 as the user counts them (round r writes
  // Vy_r.tif).
  const int firstRound = row > 0 ? lower + 2 : 1;
  bool ok = false;
  // The dialog offers rounds as its default, within 1 to rounds in steps of 1.
  const int value = orvo::prompt().getInt(
      this, QStringLiteral("Input Iteration"),
      QStringLiteral("Please enter the number of iterations corresponding to this stage (make the "
                     "same parameter setting g within this number of iterations)\n"
                     "Rounds count from 1 (round r writes Vy_r.tif). Ending at v, this row runs "
                     "from round %1 through round v + 1, or through round %2 if that comes first.")
          .arg(firstRound)
          .arg(rounds),
      rounds, 1, rounds, 1, &ok);
  if (!ok) return;
  if (lower < value && value < upper) {
    // The column-0 cell exists because addStage set it.
    ui.tableWidget_2->item(row, 0)->setText(QString::number(value));
    return;
  }
  orvo::prompt().critical(this, QStringLiteral("error"),
                          QStringLiteral("The Iteration (%1-%2) is Invalid!").arg(lower).arg(upper),
                          QMessageBox::Ok);
}

// These slots go by the row index at the last double-click, not by id, so a file goes to whichever
// row now holds that index.
void dynamicStepWiseModel::getCAModelFile(QString path) { storeStageFileAt(currentStage, 1, path); }

void dynamicStepWiseModel::getPgModelFile(QString path) { storeStageFileAt(currentStage, 2, path); }

void dynamicStepWiseModel::storeStageFile(int rowId, int column, const QString &path) {
  // A deleted id gives -1, which storeStageFileAt ignores.
  storeStageFileAt(stageRowIds.indexOf(rowId), column, path);
}

void dynamicStepWiseModel::storeStageFileAt(int row, int column, const QString &path) {
  if (row < 0 || row >= stageRowIds.size()) return;
  (column == 1 ? stageCAFiles : stagePgFiles)[row] = path;
  QTableWidgetItem *item = ui.tableWidget_2->item(row, column);
  if (!item) {
    item = new QTableWidgetItem;
    ui.tableWidget_2->setItem(row, column, item);
  }
  item->setText(path);
  item->setBackground(QBrush(kStageFileSet));
}

// ---------------------------------------------------------------- results

void dynamicStepWiseModel::outputLog(QString qstrLog, bool bState) {
  // A true state gives a stamped check line; false gives an error line.
  ui.textBrowser->append(bState ? orvo::stampedLine(qstrLog, orvo::kCheckStamp)
                                : orvo::checkErrorLine(qstrLog));
}

sw::StepState dynamicStepWiseModel::stepState() const {
  sw::StepState s;
  // currentRound is the 1-based round under way, set by the run loop.
  s.step = currentRound;
  s.rounds = ui.spinBox_3->value();
  s.iterations = ui.spinBox_2->value();
  s.outputDir = outputPath;
  s.landUse = landUseData;
  s.reference = referenceData;
  s.codes = landUseCodes;
  s.names = landUseNames;
  s.colors = landUseColors;
  return s;
}

sw::StepView dynamicStepWiseModel::stepView() {
  // The log callback routes shared-run messages to outputLog.
  return sw::StepView{this, ui.tableWidget, ui.qwtPlot, ui.qwtPlot_2, map.get(),
                      [this](const QString &text, bool ok) { outputLog(text, ok); }};
}

sw::StepSeries dynamicStepWiseModel::stepSeries() {
  // Pointers let the shared run code append to the window's own series round after round.
  return {&fomSeries, &paSeries, &uaSeries, &roundTypeCounts};
}
