/*
 * Collects the inputs of one density CA model and saves them as a parameter file. Each picker
 * checks its file before storing the path in both its line edit and its member: the density and
 * reference rasters must have a floating-point type, and the state raster must pass
 * checkDensityStateData. OK first checks the required paths. It then builds the XML document from
 * the members and spin boxes and asks for a save path, refusing one equal to any input or to the
 * opener's files. Finally it writes the file, emits sig_finished with the path and closes.
 */
#include "parameters/setdensitymodelparas.h"

#include <gdal.h>

#include "common/filepicker.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/windowhelpers.h"
#include "common/xml2document.h"
#include "parameters/densityparameterfile.h"
#include "parameters/densityrasterchecks.h"

using orvo::connectChecked;

namespace {

// Only the two GDAL floating-point types count as density data, so Byte or integer rasters are
// refused.
bool isDensityType(int type) { return type == GDT_Float32 || type == GDT_Float64; }

}  // namespace

setDensityModelParas::setDensityModelParas(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // Closing this editor on its own does not end the application.
  setAttribute(Qt::WA_QuitOnClose, false);

  using W = setDensityModelParas;
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &W::openDensityData);
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &W::openReferenceData);
  connectChecked(ui.pushButton_3, &QPushButton::clicked, this, &W::openStateData);
  connectChecked(ui.pushButton_5, &QPushButton::clicked, this, &W::openBorderData);
  connectChecked(ui.pushButton_6, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.pushButton_7, &QPushButton::clicked, this, &QWidget::close);
}

QString setDensityModelParas::pickFile(const char *caption, const char *filter) {
  return orvo::pickOpenFile(this, QString::fromLatin1(caption), QString::fromLatin1(filter));
}

bool setDensityModelParas::pickDensityRaster(QLineEdit *field, QString *path) {
  const QString chosen = pickFile("Open raster file", "density image(*.tif *.tiff)");
  // A cancelled dialog gives an empty path, and field and member keep their old values.
  if (chosen.isEmpty()) return false;
  // A file that fails the type check also leaves field and path untouched.
  if (!isDensityType(orvo::parameters::densityDataType(chosen))) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The density data is invalid!"), QMessageBox::Ok);
    return false;
  }
  field->setText(chosen);
  *path = chosen;
  return true;
}

void setDensityModelParas::openDensityData() { pickDensityRaster(ui.lineEdit, &densityFile); }

void setDensityModelParas::openReferenceData() {
  if (!pickDensityRaster(ui.lineEdit_2, &referenceFile)) return;
  // The demand box is filled only after a valid pick, from the reference raster's total density;
  // the user can still change it before OK.
  ui.doubleSpinBox->setValue(orvo::parameters::totalDensity(referenceFile));
}

void setDensityModelParas::openStateData() {
  const QString path = pickFile("Open raster file", "land-use image(*.tif *.tiff)");
  if (path.isEmpty()) return;
  // Only a result of exactly 1 accepts the state raster; any other value refuses it.
  if (orvo::parameters::checkDensityStateData(path) != 1) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The land-use data is invalid!"), QMessageBox::Ok);
    return;
  }
  ui.lineEdit_3->setText(path);
  stateFile = path;
}

void setDensityModelParas::openBorderData() {
  // The shapefile gets no content check, so any picked .shp is taken.
  const QString path = pickFile("Open vector file", "city bourder(*.shp)");
  if (path.isEmpty()) return;
  ui.lineEdit_5->setText(path);
  borderFile = path;
}

void setDensityModelParas::exportParameterFile() {
  // Density, reference and state are required; the border may stay empty, and constraint and pg
  // are always written empty.
  if (densityFile.isEmpty() || referenceFile.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the density data!"), QMessageBox::Ok);
    return;
  }
  if (stateFile.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the density state data!"),
                            QMessageBox::Ok);
    return;
  }
  orvo::parameters::DensityCaParameters p;
  p.original = densityFile;
  p.reference = referenceFile;
  p.constraint = constraintFile;
  p.state = stateFile;
  p.border = borderFile;
  p.pg = pgFile;
  p.neighborhoodSize = ui.spinBox_2->value();
  p.demand = ui.doubleSpinBox->value();
  p.radius = ui.spinBox_3->value();
  p.attenuationFactor = ui.doubleSpinBox_2->value();
  p.iterationRounds = ui.spinBox->value();

  CXml2Document doc;
  // If the document cannot be built, no save dialog opens and the editor stays open.
  if (!orvo::parameters::buildDensityCaParameters(doc, p, orvo::parameters::DensityFileWriter::Editor))
    return;
  const QString path = orvo::pickProjectSaveFile(this);
  if (path.isEmpty()) return;
  const QStringList inputs{densityFile,    referenceFile,  stateFile,
                           pgFile,         constraintFile, borderFile};
  // windowInputs() adds the opener's files, so the parameter file can overwrite neither a raster
  // named here nor a file the opener reads.
  if (orvo::refuseInputAsOutput(this, path, inputs + windowInputs())) return;
  // save returns nonzero on failure; the editor then stays open so another path can be tried.
  if (doc.save(path.toLocal8Bit().constData()) != 0)
    return orvo::reportNotWritten(this, QStringLiteral("The parameter file"), path);
  // The answer to this box is not read; the editor always finishes after it.
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("CA model paras set successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // The path is emitted before close, while the editor still exists.
  emit sig_finished(path);
  close();
}
