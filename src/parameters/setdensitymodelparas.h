#pragma once
// The density CA parameter editor: the rasters, the city border and the run
// values of one density CA model, saved as a density CA parameter file whose
// path goes back to the window that opened the editor.

#include <QString>
#include <QWidget>

#include "common/windowinputs.h"
#include "ui_setdensitymodelparas.h"

class setDensityModelParas : public QWidget {
  Q_OBJECT

 public:
  explicit setDensityModelParas(QWidget *parent = nullptr);

  // The files of the window that opened this editor: OK refuses to save over
  // them as over the editor's own rasters and border.
  void setWindowInputs(orvo::WindowInputs inputs) { windowInputs = std::move(inputs); }

  // Button handlers.
  void openDensityData();
  void openReferenceData();
  void openStateData();
  void openBorderData();
  void exportParameterFile();

  // Read access for tests.
  Ui::setDensityModelParas &form() { return ui; }
  const QString &densityPath() const { return densityFile; }
  const QString &referencePath() const { return referenceFile; }
  const QString &statePath() const { return stateFile; }
  const QString &borderPath() const { return borderFile; }

 signals:
  void sig_finished(QString path);

 private:
  // A file picker: the dialog, the error box on cancel; empty when cancelled.
  QString pickFile(const char *caption, const char *filter);
  // The density raster picker: one Float32 or Float64 band, or the error box
  // and no change; true when field and path took the chosen file.
  bool pickDensityRaster(QLineEdit *field, QString *path);

  Ui::setDensityModelParas ui;
  QString densityFile;
  QString referenceFile;
  QString stateFile;
  QString borderFile;     // only a path picked with its button
  QString pgFile;         // never set: written empty
  QString constraintFile;  // never set (its button stays disabled): written empty
  orvo::WindowInputs windowInputs;
};
