/*
 * Picks two land-use rasters and an output path, then extracts land expansion between them. Each
 * input picker accepts only single-band Byte rasters and stores the path in its member before
 * showing it. The output picker refuses a path equal to either input chosen so far. Run checks the
 * fields, calls extractLandExpansion with the member paths, emits sig_finished with the output
 * path and closes, and the window then deletes itself.
 */
#include "stepwise/detectionchangelanduse.h"

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "stepwise/landexpansion.h"

namespace {

void errorBox(QWidget *parent, const char *text) {
  orvo::prompt().critical(parent, QStringLiteral("error"), QString::fromLatin1(text),
                          QMessageBox::Ok);
}

}  // namespace

detectionChangeLandUse::detectionChangeLandUse(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // With WA_DeleteOnClose, the close at the end of a run also frees the window.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  connect(ui.pushButton, &QPushButton::clicked, this, &detectionChangeLandUse::setPreviousData);
  connect(ui.pushButton_2, &QPushButton::clicked, this,
          &detectionChangeLandUse::setSubsequentData);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &detectionChangeLandUse::setOutputPath);
  connect(ui.pushButton_4, &QPushButton::clicked, this,
          &detectionChangeLandUse::extractLandExpansion);
}

bool detectionChangeLandUse::pickLandUse(QString *path) {
  const QString chosen =
      orvo::prompt().getOpenFileName(this, QStringLiteral("Open raster file"), QString(),
                                     QStringLiteral("land-use image(*.tif *.tiff)"));
  // A null name means the dialog was cancelled; it is reported as an invalid layer.
  if (chosen.isNull()) {
    errorBox(this, "The Layer is Invalid!");
    return false;
  }
  // Multi-band or non-Byte rasters are refused, and the member keeps its previous path.
  if (orvo::singleBandDataType(chosen) != GDT_Byte) {
    errorBox(this, "The land-use data is invalid!");
    return false;
  }
  *path = chosen;
  return true;
}

void detectionChangeLandUse::setPreviousData() {
  if (pickLandUse(&previousData)) ui.lineEdit->setText(previousData);
}

void detectionChangeLandUse::setSubsequentData() {
  if (pickLandUse(&subsequentData)) ui.lineEdit_2->setText(subsequentData);
}

void detectionChangeLandUse::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(
      this, QStringLiteral("Create raster layer"), QString(), QStringLiteral("Raster File (*.tif)"));
  // A cancelled dialog or a clash with an input leaves the output field as it was.
  if (path.isEmpty() || orvo::refuseInputAsOutput(this, path, {previousData, subsequentData}))
    return;
  ui.lineEdit_3->setText(path);
}

void detectionChangeLandUse::extractLandExpansion() {
  // The fields are set only after their members took the path, so checking the fields also covers
  // the members the run uses.
  if (ui.lineEdit->text().isEmpty() || ui.lineEdit_2->text().isEmpty()) {
    errorBox(this, "The land-use data is empty!");
    return;
  }
  const QString output = ui.lineEdit_3->text();
  if (output.isEmpty()) {
    errorBox(this, "The output path is empty!");
    return;
  }
  // On failure the window stays open with its paths so the run can be retried.
  if (!orvo::extractLandExpansion(this, previousData, subsequentData, output)) return;
  emit sig_finished(output);
  close();
}
