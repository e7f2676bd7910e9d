/*
 * Sets up the step-wise window and collects its inputs. The constructor builds the form and result
 * display, then wires each button to a picker, editor or run handler. Picked paths and the files
 * reported by the editors go into the window's members. The editors, the input check and the step
 * hooks stepState, stepView and stepSeries read those members back. Picking a start raster rescans
 * its codes and resets the class names, while the scheme dialog replaces codes, names and colours
 * together. Each parameter field shows the waiting colour until an editor reports a saved file.
 */
#include "stepwise/moskbystepwisemodel.h"

#include <qgsmapcanvas.h>

#include <QPalette>

#include "common/logformat.h"
#include "common/maplayers.h"
#include "common/windowhelpers.h"
#include "common/windowinputs.h"
#include "inputs/setpgmodelparas.h"
#include "landuse_ca/classtables.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landuse_ca/schemedialog.h"
#include "landuse_ca/simulationinputcheck.h"
#include "parameters/setcamodelparas.h"
#include "stepwise/stepresults.h"
#include "stepwise/stepwindowparts.h"

using orvo::connectChecked;
namespace lu = orvo::landuse;
namespace sw = orvo::stepwise;

namespace {

// These are the base colours of the parameter fields: the first marks a file not yet chosen, and
// the second marks one an editor has reported.
const QColor kFieldWaiting(255, 99, 71);
const QColor kFieldSet(34, 139, 34);

}  // namespace

moskByStepWiseModel::moskByStepWiseModel(QWidget *parent) : stepWindow(parent) {
  ui.setupUi(this);
  initCanvasAndPlots();
  // The window is left out of Qt's last-window check, so closing it alone does not quit the
  // application.
  setAttribute(Qt::WA_QuitOnClose, false);
  // Drops lead to dropEvent, which imports a project file.
  setAcceptDrops(true);

  using W = moskByStepWiseModel;
  connectChecked(ui.pushButtonLandUse, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.pushButtonReference, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.pushButtonOutput, &QPushButton::clicked, this, &W::setOutputPath);
  connectChecked(ui.pushButtonScheme, &QPushButton::clicked, this, &W::setSymbolScheme);
  connectChecked(ui.checkBoxDefaultScheme, &QCheckBox::stateChanged, this, &W::updateMainWindow);
  connectChecked(ui.pushButtonCAParas, &QPushButton::clicked, this, &W::openCAModelParas);
  connectChecked(ui.pushButtonPgParas, &QPushButton::clicked, this, &W::openPgModelParas);
  connectChecked(ui.pushButtonRun, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.pushButtonExport, &QPushButton::clicked, this, &W::exportParameterFile);
}

moskByStepWiseModel::~moskByStepWiseModel() = default;

void moskByStepWiseModel::initCanvasAndPlots() {
  mapCanvas = sw::setupResultDisplay(ui.layoutCanvas, ui.plotChange, ui.plotAccuracy);
  map = std::make_unique<orvo::ResultMap>(mapCanvas);
  ui.checkBoxDefaultScheme->setChecked(true);
  // initCanvasAndPlots runs before stateChanged is connected to updateMainWindow, so the button
  // has to be disabled here to match the checked box.
  ui.pushButtonScheme->setEnabled(false);

  markParameterField(ui.lineEditCAParas, kFieldWaiting);
  markParameterField(ui.lineEditPgParas, kFieldWaiting);
}

void moskByStepWiseModel::markParameterField(QLineEdit *field, const QColor &colour) {
  QPalette palette = field->palette();
  palette.setColor(QPalette::Base, colour);
  field->setPalette(palette);
}

// ---------------------------------------------------------------- pickers

void moskByStepWiseModel::openLandUseData() {
  // The codes are rescanned only after a successful pick; a cancelled pick keeps the earlier codes
  // and names.
  if (sw::pickLandUseRaster(this, qstrLandUseFile, ui.lineEditLandUse)) initLandUseTypes();
}

void moskByStepWiseModel::openReferenceData() {
  sw::pickLandUseRaster(this, qstrReferenceFile, ui.lineEditReference);
}

void moskByStepWiseModel::setOutputPath() {
  sw::pickOutputDirectory(this, qstrOutputPath, ui.lineEditOutput);
}

// ------------------------------------------------- editors and the scheme

void moskByStepWiseModel::openCAModelParas() {
  if (!sw::landUsePairChosen(this, qstrLandUseFile, qstrReferenceFile)) return;
  // The editor receives a WindowInputs built from this window and editorInputs(true). Its
  // sig_finished hands the saved path to getCAModelFile.
  connectChecked(sw::openCaEditor(qstrLandUseFile, qstrReferenceFile,
                                  orvo::WindowInputs(this, [this] { return editorInputs(true); })),
                 &setCAModelParas::sig_finished, this, &moskByStepWiseModel::getCAModelFile);
}

void moskByStepWiseModel::openPgModelParas() {
  // Both rasters are required, although only the start raster is sampled.
  if (!sw::landUsePairChosen(this, qstrLandUseFile, qstrReferenceFile)) return;
  connectChecked(sw::openPgEditor(qstrLandUseFile,
                                  orvo::WindowInputs(this, [this] { return editorInputs(false); })),
                 &setPgModelParas::sig_finished, this, &moskByStepWiseModel::getPgModelFile);
}

// Example: with two driving rasters the list has seven entries, the fifth being the other editor's
// parameter file. Empty paths are listed as they stand.
QStringList moskByStepWiseModel::editorInputs(bool caEditor) const {
  QStringList files{qstrLandUseFile, qstrReferenceFile, qstrConstraintFile, qstrSampleFile,
                    caEditor ? qstrPgParaFile : qstrCAParaFile};
  for (const QString &path : vDrivingData) files << path;
  return files;
}

void moskByStepWiseModel::setSymbolScheme() {
  if (landuseColorScheme *dialog = orvo::landuse::openSchemeDialog(this, qstrLandUseFile))
    connectChecked(dialog, &landuseColorScheme::sig_scheme, this, &moskByStepWiseModel::getScheme);
}

void moskByStepWiseModel::updateMainWindow() {
  // Custom schemes can be chosen only while the default-scheme box is unchecked.
  ui.pushButtonScheme->setEnabled(!ui.checkBoxDefaultScheme->isChecked());
}

// The three vectors are taken as the dialog sends them, replacing the codes and names set by
// initLandUseTypes.
void moskByStepWiseModel::getScheme(QVector<int> codes, QVector<QString> names,
                                    QVector<QColor> colors) {
  vCodes = codes;
  vNames = names;
  vColors = colors;
}

void moskByStepWiseModel::getCAModelFile(QString qstrFileName) {
  qstrCAParaFile = qstrFileName;
  ui.lineEditCAParas->setText(qstrFileName);
  // The field turns the set colour for whatever path the editor reports, including an empty one.
  markParameterField(ui.lineEditCAParas, kFieldSet);
}

void moskByStepWiseModel::getPgModelFile(QString qstrFileName) {
  qstrPgParaFile = qstrFileName;
  ui.lineEditPgParas->setText(qstrFileName);
  markParameterField(ui.lineEditPgParas, kFieldSet);
}

// --------------------------------------------------------- land-use types

void moskByStepWiseModel::initLandUseTypes() {
  // getLandUseCodes appends, so without this clear the codes of an earlier start raster would
  // remain. Code 3, for example, is named "Type 3".
  vLandUseCodes.clear();
  getLandUseCodes(qstrLandUseFile);
  vCodes = vLandUseCodes;
  vNames.clear();
  for (const int code : vCodes) vNames.push_back(QStringLiteral("Type %1").arg(code));
}

void moskByStepWiseModel::getLandUseCodes(const QString &path) {
  vLandUseCodes += lu::scanLandUseCodes(path);
}

// ----------------------------------------------------------------- checks

void moskByStepWiseModel::logCheckLine(const QString &message, bool warning) {
  // Warnings and errors get different line formats from the log helpers.
  ui.textBrowser->append(warning ? orvo::checkWarningLine(message) : orvo::checkErrorLine(message));
}

bool moskByStepWiseModel::checkInputs() {
  // The check reads the rasters named in the two line edits, together with the constraint raster
  // read from the CA file.
  const lu::CheckReport report =
      lu::checkLandUseRasters(ui.lineEditLandUse->text(), ui.lineEditReference->text(),
                              qstrConstraintFile);
  // Every finding is logged before the report decides the result, so warnings show even when the
  // check passes.
  for (const auto &finding : report.findings) logCheckLine(finding.message, finding.warning);
  if (!report.ok) return false;
  // The parameter files are tested only after the rasters pass.
  if (qstrCAParaFile.isEmpty() || qstrPgParaFile.isEmpty()) {
    logCheckLine(QStringLiteral("Incomplete parameters!"), false);
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- results

void moskByStepWiseModel::outputLog(QString qstrLog, bool bState) {
  ui.textBrowser->append(orvo::outputLogLine(qstrLog, bState));
}

orvo::stepwise::StepState moskByStepWiseModel::stepState() const {
  orvo::stepwise::StepState s;
  // nCurrentStep is set by runModel to the 1-based index of the step being run.
  s.step = nCurrentStep;
  s.rounds = ui.spinBoxRounds->value();
  s.iterations = ui.spinBoxInternal->value();
  s.outputDir = qstrOutputPath;
  s.landUse = qstrLandUseFile;
  s.reference = qstrReferenceFile;
  s.codes = vCodes;
  s.names = vNames;
  s.colors = vColors;
  return s;
}

orvo::stepwise::StepView moskByStepWiseModel::stepView() {
  orvo::stepwise::StepView v;
  v.window = this;
  v.table = ui.tableWidget;
  v.changePlot = ui.plotChange;
  v.accuracyPlot = ui.plotAccuracy;
  v.map = map.get();
  // Step code writes to the log through outputLog, which formats each line by its ok flag.
  v.log = [this](const QString &text, bool ok) { outputLog(text, ok); };
  return v;
}

orvo::stepwise::StepSeries moskByStepWiseModel::stepSeries() {
  // The step code gets pointers to these members, so what it writes through them changes the
  // window's own series.
  return {&vFoMSeries, &vPASeries, &vUASeries, &vStepTypeCounts};
}
