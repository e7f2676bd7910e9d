/*
 * Implements the shared pickers, parameter editors and result-display setup as free functions over
 * the widgets and paths each window passes in. Every picker sends its dialog result through take,
 * which leaves the path and the field untouched when the dialog returns an empty string.
 */
#include "stepwise/stepwindowparts.h"

#include <qwt_plot.h>
#include <qwt_plot_grid.h>

#include <QLineEdit>
#include <QObject>

#include "common/filepicker.h"
#include "common/maplayers.h"
#include "common/plotcurves.h"
#include "common/prompt.h"
#include "inputs/setpgmodelparas.h"
#include "landuse_ca/resultdisplay.h"
#include "parameters/setcamodelparas.h"

namespace orvo::stepwise {

namespace {

// An empty pick returns false before path or field is touched, so the caller's previous choice
// survives.
bool take(const QString &picked, QString &path, QLineEdit *field) {
  if (picked.isEmpty()) return false;
  path = picked;
  field->setText(picked);
  return true;
}

}  // namespace

bool pickLandUseRaster(QWidget *window, QString &path, QLineEdit *field) {
  return take(orvo::pickOpenFile(window, QObject::tr("Open raster file"),
                                 QObject::tr("land-use image(*.tif *.tiff)")),
              path, field);
}

bool pickOutputDirectory(QWidget *window, QString &path, QLineEdit *field) {
  return take(orvo::pickOutputDirectory(window), path, field);
}

bool landUsePairChosen(QWidget *window, const QString &landUse, const QString &reference) {
  // Both paths must be non-empty, and only a failing check shows the critical box.
  if (!landUse.isEmpty() && !reference.isEmpty()) return true;
  orvo::prompt().critical(window, QStringLiteral("error"),
                          QStringLiteral("Please check the land-use data!"), QMessageBox::Ok);
  return false;
}

setCAModelParas *openCaEditor(const QString &landUse, const QString &reference,
                              orvo::WindowInputs windowInputs) {
  // Created with no parent, so the editor is a top-level window whose lifetime is not tied to the
  // calling window.
  auto *editor = new setCAModelParas(nullptr);
  // The land-use rasters are fixed by the calling window, so the editor shows them locked.
  editor->setLandUseEditable(false);
  editor->setLandUseData(landUse, reference);
  editor->setWindowInputs(std::move(windowInputs));
  editor->show();
  return editor;
}

setPgModelParas *openPgEditor(const QString &landUse, orvo::WindowInputs windowInputs) {
  auto *editor = new setPgModelParas(nullptr);
  editor->setLandUseEditable(false);
  editor->setLandUseData(landUse);
  editor->setWindowInputs(std::move(windowInputs));
  editor->show();
  return editor;
}

QgsMapCanvas *setupResultDisplay(QGridLayout *canvasLayout, QwtPlot *changePlot,
                                 QwtPlot *accuracyPlot) {
  // The canvas is created first and is the only thing returned. The grids are attached after the
  // accuracy plot's axes are set up.
  QgsMapCanvas *canvas = orvo::makeResultCanvas(canvasLayout);
  orvo::landuse::setupAccuracyPlot(accuracyPlot);
  orvo::makeGrid()->attach(changePlot);
  orvo::makeGrid()->attach(accuracyPlot);
  return canvas;
}

}  // namespace orvo::stepwise
