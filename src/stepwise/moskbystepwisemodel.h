#pragma once
// The step-wise simulation window: a land-use simulation run in steps, the
// growth probability estimated again on each step's start map before the
// land-use CA runs its internal iterations. The window collects the two
// land-use rasters, the CA and growth-probability parameter files, an
// optional colour scheme and the output directory, checks them, and shows
// the log, the accuracy of every iteration, the class counts of every step
// and the last step's map.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include "stepwise/stepwindow.h"
#include "ui_moskbystepwisemodel.h"

class QLineEdit;

namespace orvo::stepwise {
struct CaSettingsRef;
struct CaStepSettings;
struct PgSettingsRef;
}  // namespace orvo::stepwise

class moskByStepWiseModel : public stepWindow {
  Q_OBJECT

 public:
  explicit moskByStepWiseModel(QWidget *parent = nullptr);
  ~moskByStepWiseModel() override;

  // Button handlers (connected by member-function pointer).
  void openLandUseData();
  void openReferenceData();
  void setOutputPath();
  void setSymbolScheme();
  void openCAModelParas();
  void openPgModelParas();

  // The canvas in "Simulation Result", the plots and the parameter fields'
  // colours; called once by the constructor.
  void initCanvasAndPlots();
  // vCodes and vNames ("Type %1") from the start raster's codes; vColors
  // stays as it is.
  void initLandUseTypes();
  // Appends the raster's codes to vLandUseCodes (first-seen order, no-data
  // left out); a raster without one Byte band shows its information box and
  // adds nothing, one that does not open adds nothing.
  void getLandUseCodes(const QString &path);

  // The land-use CA parameter file: the constraint raster, "Pg" and the four
  // values after it, the types (as many as vCodes, each one of them), demand
  // and both weight lists by position (the k-th value goes with the k-th
  // type, whatever code the file lists k-th), seed weights of 0.1, and the
  // forbidden transitions.
  // False after its red log line; members read before the failure keep their
  // new values.
  bool readCAParaFile();
  // The growth-probability parameter file: driving rasters, sample file (which
  // must exist) and the four learner settings. False after its red log line.
  bool readPgParaFile();
  // Checks the start and reference rasters, the CA file's constraint raster
  // (as the single run checks it) and that both parameter files are set;
  // every finding is a log line. False after the first error.
  bool checkInputs();

  // The "Run" button: the input tests, the two parameter files, then one step
  // after another while the step index is below "Iteration Rounds" (read
  // again before each step). A failing step ends the run.
  void runModel();
  // The land expansion from previous towards subsequent, written to output;
  // a failure shows its box and writes nothing.
  void extractLandExpansion(QString previous, QString subsequent, QString output);
  bool isRunning() const { return bRunning; }

  // The project file: the five paths and both counts.
  void exportParameterFile();
  void importParameterFile(QString qstrFileName);

  Ui::moskByStepWiseModel &form() { return ui; }

  // The window's state, read and written by its run and its result slots.
  QVector<int> vLandUseCodes;
  QString qstrLandUseFile;
  QString qstrReferenceFile;
  QString qstrCAParaFile;
  QString qstrPgParaFile;
  QString qstrOutputPath;
  int nNeighborSize = 3;
  QVector<double> vNeighborWeights;
  QVector<double> vDkWeights;
  QVector<double> vSeedWeights;
  int nIterationRounds = 10;
  double dPatchGenerate = 0.9;
  int nStepSize = 400;
  QVector<int> vCodes;
  QVector<QString> vNames;
  QVector<QColor> vColors;
  QVector<int> vDemand;
  QVector<QPoint> vRestraints;
  QString qstrPgData;
  QString qstrConstraintFile;
  QString qstrSampleFile;
  QVector<QString> vDrivingData;
  int nMLMethod = 0;
  int nRFTrees = 80;
  int nHiddenLayer = 1;
  int nRunningTimes = 5;
  int nCurrentStep = 0;
  QVector<double> vFoMSeries, vPASeries, vUASeries;
  QVector<QVector<int>> vStepTypeCounts;

 public slots:
  void updateMainWindow();
  void outputLog(QString qstrLog, bool bState);
  void getScheme(QVector<int> vCodes, QVector<QString> vNames, QVector<QColor> vColors);
  void getCAModelFile(QString qstrFileName);
  void getPgModelFile(QString qstrFileName);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void markParameterField(QLineEdit *field, const QColor &colour);
  // The files the window reads or names, given to the CA editor (caEditor)
  // or the growth-probability editor it opens: all but the parameter file
  // that editor's save replaces in the window.
  QStringList editorInputs(bool caEditor) const;
  void logCheckLine(const QString &message, bool warning);
  // The members the parameter files set, and the step settings of the run
  // from them and the form.
  orvo::stepwise::CaSettingsRef caMembers();
  orvo::stepwise::PgSettingsRef pgMembers();
  orvo::stepwise::CaStepSettings caSettings();
  orvo::stepwise::StepState stepState() const override;
  orvo::stepwise::StepView stepView() override;
  orvo::stepwise::StepSeries stepSeries() override;

  bool bRunning = false;
  Ui::moskByStepWiseModel ui;
};
