// Density CA window: form, pickers, input checks and the parameter file.
#include "density_ca/densityca.h"

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>
#include <qwt_plot.h>
#include <qwt_plot_grid.h>

#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>

#include "common/filepicker.h"
#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/outputfiles.h"
#include "common/plotcurves.h"
#include "common/projectfiledrop.h"
#include "common/rastergrid.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/windowhelpers.h"
#include "common/xml2document.h"
#include "density_ca/densityinputcheck.h"
#include "parameters/densityparameterfile.h"
#include "parameters/densityrasterchecks.h"

using orvo::connectChecked;

// Builds the form and connects each picker, the export, the scheme check box, the run button and
// the scheme button to their slots; closing the window does not quit the application, and drops
// are accepted so a project file can be dropped in.
densityCA::densityCA(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAcceptDrops(true);
  ui.tableAccuracy->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  using W = densityCA;
  connectChecked(ui.buttonState, &QPushButton::clicked, this, &W::openStateData);
  connectChecked(ui.buttonConstraint, &QPushButton::clicked, this, &W::openConstraintData);
  connectChecked(ui.buttonPg, &QPushButton::clicked, this, &W::openPgData);
  connectChecked(ui.buttonDensity, &QPushButton::clicked, this, &W::openDensityData);
  connectChecked(ui.buttonReference, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.buttonOutput, &QPushButton::clicked, this, &W::openOutputDir);
  connectChecked(ui.buttonBorder, &QPushButton::clicked, this, &W::openBorderData);
  connectChecked(ui.buttonExport, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.checkDefaultScheme, &QCheckBox::stateChanged, this, &W::updateMainWindow);
  connectChecked(ui.buttonRun, &QPushButton::clicked, this, &W::runModel);
  connectChecked(ui.buttonScheme, &QPushButton::clicked, this, &W::setSymbolScheme);
}

// Only initWindow creates resultMap, so a window that was never initialised has no map to clear.
densityCA::~densityCA() {
  // The canvas outlives the members; it must not keep drawing a freed layer.
  if (resultMap) clearMap();
}

// Must run before any result is shown, because it creates the canvas and the map that the
// destructor clears. The scheme button starts disabled because the default scheme starts checked.
void densityCA::initWindow() {
  mapCanvas = orvo::makeResultCanvas(ui.canvasGrid);
  resultMap = std::make_unique<orvo::ResultMap>(mapCanvas);

  ui.plotAccuracy->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Accuracy Evaluation"));
  ui.plotAccuracy->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Iteration"));
  orvo::makeGrid()->attach(ui.plotDensity);
  orvo::makeGrid()->attach(ui.plotAccuracy);

  ui.checkDefaultScheme->setChecked(true);
  ui.buttonScheme->setEnabled(false);

  // The answer to this notice is ignored; either button just closes it.
  orvo::prompt().information(
      nullptr, QStringLiteral("information"),
      QStringLiteral("Please note that the density CA is a new model of continuous urban density "
                     "in Orvo. Its simulations are not yet accurate, and the model is still being "
                     "improved: watch for updates."),
      QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

// ---------------------------------------------------------------- probes

int densityCA::singleBandDataType(const QString &path) { return orvo::singleBandDataType(path); }

int densityCA::twoBandDataType(const QString &path) { return orvo::density::twoBandDataType(path); }

int densityCA::checkDensityStateData(const QString &path) {
  return orvo::parameters::checkDensityStateData(path);
}

double densityCA::calculateRasterTotal(const QString &path) { return orvo::density::rasterTotal(path); }

// ---------------------------------------------------------------- pickers

bool densityCA::canHoldRaster(const QString &path) {
  // The pickers read the raster whole (its total, its state values).
  if (orvo::rasterFitsInMemory(path, sizeof(double))) return true;
  // Reached only when the raster would not fit in memory as doubles; the caller then keeps its old
  // path.
  orvo::prompt().critical(this, QStringLiteral("error"), QString::fromLatin1(orvo::kRasterTooLarge),
                          QMessageBox::Ok);
  return false;
}

// Keeps the line edit and its member field in step, since checkInputs reads the edits while the
// export writes the fields.
void densityCA::setPath(QLineEdit *edit, QString *field, const QString &path) {
  edit->setText(path);
  *field = path;
}

// Returns the chosen path once it passes both checks, and an empty string for a cancel or a
// refused file; in that case the edit and the field keep their old values.
QString densityCA::pickDensityRaster(QLineEdit *edit, QString *field) {
  const QString path = orvo::pickOpenFile(this, tr("Open raster file"),
                                          QStringLiteral("density image(*.tif *.tiff)"));
  if (path.isEmpty()) return QString();
  const int type = singleBandDataType(path);
  // Only single-band Float32 or Float64 rasters pass. The type check comes first, so a raster of
  // the wrong type is refused without the memory estimate.
  if (type != GDT_Float32 && type != GDT_Float64) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The density data is invalid!"), QMessageBox::Ok);
    return QString();
  }
  if (!canHoldRaster(path)) return QString();
  setPath(edit, field, path);
  return path;
}

void densityCA::openDensityData() { pickDensityRaster(ui.lineDensity, &densityPath); }

void densityCA::openReferenceData() {
  const QString path = pickDensityRaster(ui.lineReference, &referencePath);
  // The reference raster's total becomes the demand and replaces whatever the spin box held; the
  // user can still edit it afterwards.
  if (!path.isEmpty()) ui.spinDemand->setValue(calculateRasterTotal(path));
}

void densityCA::openStateData() {
  const QString path = orvo::pickOpenFile(this, tr("Open raster file"),
                                          QStringLiteral("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  // The size check comes before checkDensityStateData, which reads the raster's values; any result
  // other than 1 counts as invalid.
  if (!canHoldRaster(path)) return;
  if (checkDensityStateData(path) != 1) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The land-use data is invalid!"), QMessageBox::Ok);
    return;
  }
  setPath(ui.lineState, &statePath, path);
}

void densityCA::openPgData() {
  const QString path =
      orvo::pickOpenFile(this, tr("Open raster file"), QStringLiteral("Pg image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  // The Pg raster is only checked for two real-valued bands; no memory check is made for it.
  const int type = twoBandDataType(path);
  if (type != GDT_Float32 && type != GDT_Float64) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The Pg data is invalid!"),
                            QMessageBox::Ok);
    return;
  }
  setPath(ui.linePg, &pgPath, path);
}

void densityCA::openConstraintData() {
  const QString path = orvo::pickOpenFile(this, tr("Open raster file"),
                                          QStringLiteral("land-use image(*.tif *.tiff)"));
  // The constraint raster is taken without a check here; it goes to densityInputProblem with the
  // other inputs.
  if (!path.isEmpty()) setPath(ui.lineConstraint, &constraintPath, path);
}

void densityCA::openBorderData() {
  const QString path =
      orvo::pickOpenFile(this, tr("Open vector file"), QStringLiteral("density image(*.shp)"));
  // The city border is stored but is neither checked by checkInputs nor written to the parameter
  // file; it appears only among the paths an export may not overwrite.
  if (!path.isEmpty()) setPath(ui.lineBorder, &cityBorderPath, path);
}

void densityCA::openOutputDir() {
  const QString dir = orvo::prompt().getExistingDirectory(
      this, QStringLiteral("Select a directory to store the output file"), QStringLiteral("./"));
  // An empty result is a cancelled dialog: the message is shown and the old directory stays.
  if (dir.isEmpty()) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The directory does not contain any files!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  setPath(ui.lineOutput, &outputDir, dir);
}

void densityCA::updateMainWindow() {
  // A custom scheme can be set only while the default scheme is unchecked.
  ui.buttonScheme->setEnabled(!ui.checkDefaultScheme->isChecked());
}

// ---------------------------------------------------------------- checks

bool densityCA::checkInputs() {
  // Gathers the form's current values. An empty problem text means every input passed; otherwise
  // the text is logged and the caller is told to stop.
  orvo::density::DensityCaInputs in;
  in.iterations = ui.spinIterations->value();
  in.density = ui.lineDensity->text();
  in.reference = ui.lineReference->text();
  in.state = ui.lineState->text();
  in.pg = ui.linePg->text();
  in.constraint = ui.lineConstraint->text();
  in.neighborhoodSize = ui.spinNeighborhood->value();
  in.demand = ui.spinDemand->value();
  in.cellRadius = ui.spinRadius->value();
  in.outputDir = ui.lineOutput->text();
  const QString problem = orvo::density::densityInputProblem(in);
  if (problem.isEmpty()) return true;
  ui.textLog->append(orvo::checkErrorLine(problem));
  return false;
}

// ---------------------------------------------------------------- parameter file

void densityCA::exportParameterFile() {
  // The document is built before a file is chosen, so a build that fails asks for no file and
  // writes nothing.
  orvo::parameters::DensityCaParameters p;
  p.original = densityPath;
  p.reference = referencePath;
  p.constraint = constraintPath;
  p.state = statePath;
  p.pg = pgPath;
  p.neighborhoodSize = ui.spinNeighborhood->value();
  p.demand = ui.spinDemand->value();
  p.radius = ui.spinRadius->value();
  p.iterationRounds = ui.spinIterations->value();
  CXml2Document doc;
  if (!orvo::parameters::buildDensityCaParameters(doc, p,
                                                  orvo::parameters::DensityFileWriter::DensityWindow))
    return;
  // An empty path is a cancelled dialog. When refuseInputAsOutput returns true, for example
  // because the chosen file is one of the six input paths, the save stops, so no input is
  // overwritten.
  const QString path = orvo::pickProjectSaveFile(this);
  if (path.isEmpty() ||
      orvo::refuseInputAsOutput(this, path,
                                {densityPath, referencePath, constraintPath, statePath, pgPath,
                                 cityBorderPath}))
    return;
  // Returning through reportNotWritten skips the success message.
  if (doc.save(path.toLocal8Bit().constData()) != 0)
    return orvo::reportNotWritten(this, QStringLiteral("The project file"), path);
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("Project saved successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void densityCA::importParameterFile(QString path) {
  // A null file ends the import and leaves every field unchanged.
  const std::unique_ptr<CXml2Document> file = orvo::openProjectFile(this, path);
  if (!file) return;
  CXml2Document &doc = *file;
  const orvo::parameters::DensityCaReading r = orvo::parameters::readDensityCaParameters(doc);
  // The five paths are set as read, without the picker checks, so an imported raster is judged
  // only by checkInputs.
  setPath(ui.lineDensity, &densityPath, r.values.original);
  setPath(ui.lineReference, &referencePath, r.values.reference);
  setPath(ui.lineConstraint, &constraintPath, r.values.constraint);
  setPath(ui.lineState, &statePath, r.values.state);
  setPath(ui.linePg, &pgPath, r.values.pg);
  // The values after "Pg" by position; a file that ends early keeps the rest.
  if (r.valuesRead >= 1) ui.spinNeighborhood->setValue(r.values.neighborhoodSize);
  if (r.valuesRead >= 2) ui.spinDemand->setValue(r.values.demand);
  if (r.valuesRead >= 3) ui.spinRadius->setValue(r.values.radius);
  // The fourth value by position has no widget in this window; the iteration rounds are the fifth
  // value.
  if (r.valuesRead >= 5) ui.spinIterations->setValue(r.values.iterationRounds);
}

void densityCA::dragEnterEvent(QDragEnterEvent *event) { orvo::acceptFileDrag(event); }

void densityCA::dropEvent(QDropEvent *event) {
  // Only a non-empty path from droppedProjectFile is imported; an empty one leaves the form as it
  // was.
  const QString path = orvo::droppedProjectFile(this, event);
  if (!path.isEmpty()) importParameterFile(path);
}

void densityCA::closeEvent(QCloseEvent *event) {
  // The window refuses to close while running is set, so its members stay alive.
  if (running) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
