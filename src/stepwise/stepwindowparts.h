#pragma once
// Pieces the step-wise and stage-wise windows share: the pickers that fill a
// path member and its read-only field, the parameter editors they open, and
// the set-up of their result display.

#include <QString>

#include "common/windowinputs.h"

class QGridLayout;
class QLineEdit;
class QWidget;
class QgsMapCanvas;
class QwtPlot;
class setCAModelParas;
class setPgModelParas;

namespace orvo::stepwise {

// A land-use raster ("Open raster file", "land-use image(*.tif *.tiff)") or
// the output directory. On a pick, path and field take it and the result is
// true; a cancelled dialog shows its box and changes nothing.
bool pickLandUseRaster(QWidget *window, QString &path, QLineEdit *field);
bool pickOutputDirectory(QWidget *window, QString &path, QLineEdit *field);

// False after the critical box "error" / "Please check the land-use data!"
// over window while either land-use raster is missing.
bool landUsePairChosen(QWidget *window, const QString &landUse, const QString &reference);

// A new parameter editor with no parent, its land-use rasters set and not
// editable, and the window's files among the inputs its save refuses, shown.
// It deletes itself when closed; the caller connects its sig_finished.
setCAModelParas *openCaEditor(const QString &landUse, const QString &reference,
                              orvo::WindowInputs windowInputs);
setPgModelParas *openPgEditor(const QString &landUse, orvo::WindowInputs windowInputs);

// The result canvas (white, with a pan tool) in canvasLayout at row 0, column
// 0, and the two plots: the accuracy plot's axes, a dotted grid on each.
QgsMapCanvas *setupResultDisplay(QGridLayout *canvasLayout, QwtPlot *changePlot,
                                 QwtPlot *accuracyPlot);

}  // namespace orvo::stepwise
