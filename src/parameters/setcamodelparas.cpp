/*
 * Lets the user compose a land-use CA parameter file: the start, reference and constraint rasters
 * and the demand and cost CSV files are picked here, while ClassTables fills four tables from the
 * land-use raster and handles their double-click edits. Saving gathers the tables' lists and the
 * spin-box values into LandUseCaParameters, builds the XML, asks for a path that is none of the
 * inputs, writes it and emits sig_finished with that path before closing. The window deletes
 * itself on close and does not end the application.
 */
#include "parameters/setcamodelparas.h"

#include "common/filepicker.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/windowhelpers.h"
#include "common/xml2document.h"
#include "landuse_ca/caparameterfile.h"

using orvo::connectChecked;

setCAModelParas::setCAModelParas(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, true);
  // Per the connections below, tableWidget_2 holds demand, tableWidget_3 restraints, tableWidget_4
  // neighbour weights and tableWidget_5 Dk weights.
  classTables = std::make_unique<orvo::landuse::ClassTables>(
      this, ui.tableWidget_2, ui.tableWidget_3, ui.tableWidget_4, ui.tableWidget_5);

  using W = setCAModelParas;
  connectChecked(ui.pushButton_3, &QPushButton::clicked, this, &W::openConstraintData);
  connectChecked(ui.pushButton_4, &QPushButton::clicked, this, &W::openDemandFile);
  connectChecked(ui.pushButton_7, &QPushButton::clicked, this, &W::openCostFile);
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &W::exportParameterFile);
  connectChecked(ui.pushButton_5, &QPushButton::clicked, this, &QWidget::close);
  connectChecked(ui.tableWidget_3, &QTableWidget::cellDoubleClicked, this, &W::setRestraint);
  connectChecked(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this, &W::setLandDemand);
  connectChecked(ui.tableWidget_4, &QTableWidget::cellDoubleClicked, this, &W::setNeighborWeights);
  connectChecked(ui.tableWidget_5, &QTableWidget::cellDoubleClicked, this, &W::setDkWeights);
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &W::openLandUseData);
  connectChecked(ui.pushButton_8, &QPushButton::clicked, this, &W::openReferenceData);
}

setCAModelParas::~setCAModelParas() = default;

void setCAModelParas::setLandUseData(const QString &landUse, const QString &reference) {
  landUseData = landUse;
  referenceData = reference;
  ui.lineEdit_2->setText(landUseData);
  ui.lineEdit_5->setText(referenceData);
  // The class tables are rebuilt from the land-use raster only; the reference path plays no part
  // in them.
  updateTables();
}

void setCAModelParas::setLandUseEditable(bool editable) {
  // Passing false leaves both buttons as they are.
  if (!editable) return;
  ui.pushButton_2->setEnabled(true);
  ui.pushButton_8->setEnabled(true);
}

void setCAModelParas::updateTables() { classTables->refresh(landUseData); }

// ---------------------------------------------------------------- pickers

QString setCAModelParas::pickFile(const char *caption, const char *filter) {
  return orvo::pickOpenFile(this, QString::fromLatin1(caption), QString::fromLatin1(filter));
}

void setCAModelParas::openLandUseData() {
  const QString path = pickFile("Open raster file", "land-use image(*.tif *.tiff)");
  if (path.isEmpty()) return;
  ui.lineEdit_2->setText(path);
  landUseData = path;
  // Only the land-use pick refreshes the tables; the reference and constraint picks just store
  // their path.
  updateTables();
}

void setCAModelParas::openReferenceData() {
  const QString path = pickFile("Open raster file", "land-use image(*.tif *.tiff)");
  if (path.isEmpty()) return;
  ui.lineEdit_5->setText(path);
  referenceData = path;
}

void setCAModelParas::openConstraintData() {
  const QString path = pickFile("Open raster file", "land-use image(*.tif *.tiff)");
  if (path.isEmpty()) return;
  ui.lineEdit_3->setText(path);
  constraintData = path;
}

void setCAModelParas::openDemandFile() {
  const QString path = pickFile("Open CSV file", "land-use demand file(*.csv)");
  if (path.isEmpty()) return;
  classTables->setDemandFile(path);
  updateTables();
}

void setCAModelParas::openCostFile() {
  const QString path = pickFile("Open CSV file", "land-use cost file(*.csv)");
  if (path.isEmpty()) return;
  classTables->setCostFile(path);
  updateTables();
}

// ------------------------------------------------------------ cell edits

void setCAModelParas::setLandDemand(int nRow, int nCol) { classTables->editDemand(nRow, nCol); }

void setCAModelParas::setRestraint(int nRow, int nCol) { classTables->toggleRestraint(nRow, nCol); }

void setCAModelParas::setNeighborWeights(int nRow, int nCol) {
  classTables->editNeighborWeight(nRow, nCol);
}

void setCAModelParas::setDkWeights(int nRow, int nCol) { classTables->editDkWeight(nRow, nCol); }

// ------------------------------------------------------------------ save

void setCAModelParas::exportParameterFile() {
  // Only land-use and reference are required; an empty constraint path passes this check.
  if (landUseData.isEmpty() || referenceData.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Please check the Land-use data!"), QMessageBox::Ok);
    return;
  }
  // The lists follow the table columns (ascending codes); a cell without an
  // item reads as its table's default.
  const orvo::landuse::ClassTables::Lists lists = classTables->lists(classTables->codes());
  orvo::landuse::LandUseCaParameters p;
  p.landUse = landUseData;
  p.reference = referenceData;
  p.constraint = constraintData;
  p.neighborSize = ui.spinBox->value();
  p.patchGenerate = ui.doubleSpinBox->value();
  p.stepSize = ui.spinBox_2->value();
  p.iterations = ui.spinBox_3->value();
  // The code list comes from firstSeenCodes(), while the lists above were built for codes().
  p.codes = classTables->firstSeenCodes();
  p.demand = lists.demand;
  p.neighborWeights = lists.neighborWeights;
  p.dkWeights = lists.dkWeights;
  p.limits = lists.restraints;

  CXml2Document doc;
  // The document is built before the save dialog opens, so a build failure returns without asking
  // for a path or telling the user.
  if (!orvo::landuse::buildLandUseCaParameters(doc, p)) return;
  const QString path = orvo::pickProjectSaveFile(this);
  // The chosen path is refused when it names any input, including those windowInputs() adds.
  if (path.isEmpty() ||
      orvo::refuseInputAsOutput(
          this, path, QStringList{landUseData, referenceData, constraintData} + windowInputs()))
    return;
  // A non-zero result from save is reported as an unwritten file, and the window stays open.
  if (doc.save(path.toLocal8Bit().constData()) != 0)
    return orvo::reportNotWritten(this, QStringLiteral("The parameter file"), path);
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("CA model paras set successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // The path is sent before close(), which then deletes the window through WA_DeleteOnClose.
  emit sig_finished(path);
  close();
}
