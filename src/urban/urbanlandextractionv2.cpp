/*
 * Turns one single-band Float32 or Float64 density map into a density-state raster. The picker
 * stores a path only when the type check passes. Run checks the map, the output folder and path
 * clashes in that order, then takes the threshold from the spin box and writes the raster. It
 * announces the path through sig_finished only when the raster was written.
 */
#include "urban/urbanlandextractionv2.h"

#include <gdal.h>

#include "common/filepicker.h"
#include "common/prompt.h"
#include "urban/densitystate.h"

urbanLandExtractionV2::urbanLandExtractionV2(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  connect(ui.pushButton_4, &QPushButton::clicked, this, &urbanLandExtractionV2::openDensityData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &urbanLandExtractionV2::setOutputPath);
  connect(ui.pushButton_7, &QPushButton::clicked, this, &urbanLandExtractionV2::runModel);
}

urbanLandExtractionV2::~urbanLandExtractionV2() = default;

void urbanLandExtractionV2::openDensityData() {
  const QString path = orvo::pickOpenFile(this, QStringLiteral("Open raster file"),
                                          QStringLiteral("density image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  const int type = singleBandFloatType(path);
  // Any other raster, multi-band ones included, gets -1 from the check and fails both comparisons;
  // the earlier path stays in place.
  if (type != GDT_Float32 && type != GDT_Float64) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The density data is invalid!"));
    return;
  }
  ui.lineEdit_2->setText(path);
  densityPath = path;
}

int urbanLandExtractionV2::singleBandFloatType(QString path) {
  return orvo::urban::singleBandFloatType(path);
}

void urbanLandExtractionV2::setOutputPath() {
  const QString dir = orvo::pickOutputDirectory(this);
  if (dir.isEmpty()) return;
  ui.lineEdit->setText(dir);
  outputDir = dir;
}

void urbanLandExtractionV2::runModel() {
  if (densityPath.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The density data is empty!"));
    return;
  }
  if (outputDir.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The output path is empty!"));
    return;
  }
  const QString clash = orvo::urban::densityStateClash({densityPath}, outputDir);
  if (!clash.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), clash);
    return;
  }
  // The threshold is read only here, so threshold() keeps its initial 100 until a run passes every
  // check.
  densityThreshold = ui.doubleSpinBox->value();
  const QString output = orvo::urban::densityStatePath(outputDir, densityPath);
  // Only a written raster is announced; a failed one has shown its box.
  if (writeDensityState(densityPath, output)) emit sig_finished(output);
}

bool urbanLandExtractionV2::writeDensityState(QString densityPath, QString outputPath) {
  using orvo::urban::WriteResult;
  // The write uses the stored threshold, not the spin box directly.
  const WriteResult r = orvo::urban::writeThresholdState(densityPath, outputPath, densityThreshold);
  if (r == WriteResult::Written) return true;
  orvo::prompt().critical(
      this, QStringLiteral("error"),
      orvo::urban::writeFailureText(r, outputPath, QStringLiteral("The density data is invalid!")));
  return false;
}
