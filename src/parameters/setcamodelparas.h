#pragma once
// The land-use CA parameter editor: the run parameters, the land-use,
// reference and constraint rasters and the four per-class tables of one
// land-use CA model, saved as a land-use CA parameter file whose path goes
// back to the window that opened the editor.

#include <QString>
#include <QWidget>
#include <memory>

#include "common/windowinputs.h"
#include "landuse_ca/classtables.h"
#include "ui_setcamodelparas.h"

class setCAModelParas : public QWidget {
  Q_OBJECT

 public:
  explicit setCAModelParas(QWidget *parent = nullptr);
  ~setCAModelParas() override;

  // The land-use raster and the reference raster, shown in their fields;
  // the tables are rebuilt from the land-use raster.
  void setLandUseData(const QString &landUse, const QString &reference);
  // true enables the pickers of the land-use and reference rasters.
  void setLandUseEditable(bool editable);
  // The files of the window that opened this editor: OK refuses to save over
  // them as over the editor's own rasters.
  void setWindowInputs(orvo::WindowInputs inputs) { windowInputs = std::move(inputs); }

  // Button handlers.
  void openLandUseData();
  void openReferenceData();
  void openConstraintData();
  void openDemandFile();
  void openCostFile();
  void exportParameterFile();

  // Brings the four tables up to landUseData and the waiting CSV files: a
  // rebuild when the raster's codes changed, otherwise the loaded tables stay.
  void updateTables();

  // Read access for tests.
  Ui::setCAModelParas &form() { return ui; }
  const QString &landUsePath() const { return landUseData; }
  const QString &referencePath() const { return referenceData; }
  const QString &constraintPath() const { return constraintData; }
  const orvo::landuse::ClassTables &tables() const { return *classTables; }

 signals:
  void sig_finished(QString path);

 public slots:
  void setLandDemand(int nRow, int nCol);
  void setRestraint(int nRow, int nCol);
  void setNeighborWeights(int nRow, int nCol);
  void setDkWeights(int nRow, int nCol);

 private:
  // A file picker: the dialog, the error box on cancel; empty when cancelled.
  QString pickFile(const char *caption, const char *filter);

  Ui::setCAModelParas ui;
  QString landUseData;
  QString referenceData;
  QString constraintData;
  orvo::WindowInputs windowInputs;
  // The tables with the pending CSV files and the codes (ascending and in
  // first-seen order).
  std::unique_ptr<orvo::landuse::ClassTables> classTables;
};
