#pragma once
// The stage-wise ("dynamic step-wise") simulation window: a land-use
// simulation run in rounds, the growth probability estimated again on each
// round's start map before the land-use CA runs its internal iterations. The
// rounds are grouped into stages, the rows of the stage table; each stage
// names its own land-use CA and growth-probability parameter files, which are
// read again before every round of the stage. The log, the accuracy of every
// iteration, the class counts of every round and the last round's map are
// shown as in the step-wise window.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include "stepwise/stepwindow.h"
#include "ui_dynamicstepwisemodel.h"

namespace orvo::stepwise {
struct CaSettingsRef;
struct CaStepSettings;
struct PgSettingsRef;
}  // namespace orvo::stepwise

class dynamicStepWiseModel : public stepWindow {
  Q_OBJECT

 public:
  explicit dynamicStepWiseModel(QWidget *parent = nullptr);
  ~dynamicStepWiseModel() override;

  // The canvas in "Simulation Result" and the two plots; called once by the
  // constructor.
  void initCanvasAndPlots();

  // Button handlers.
  void openLandUseData();
  void openReferenceData();
  void setOutputPath();
  void setSymbolScheme();
  // Appends a stage row ending at "Iteration Rounds" with both files "NULL";
  // refused with an information box when the table has as many rows as
  // there are rounds.
  void addStage();
  // Removes the selected row with its two files; the only row stays.
  void deleteStage();

  // landUseCodes and landUseNames ("Type %1") from the start raster's codes;
  // landUseColors stays. Returns the number of codes.
  int initLandUseTypes();
  // Appends the raster's codes to scannedCodes (first-seen order, no-data
  // left out); a raster without one Byte band shows its information box and
  // adds nothing, one that does not open adds nothing.
  void getLandUseCodes(const QString &path);

  // The stage files named by stageCAFile and stagePgFile (see
  // stepwise/stepparameterfiles.h). False after the red line of a read that
  // stopped; what it read before stays.
  bool readCAParaFile();
  bool readPgParaFile();
  // The start and reference rasters and the stage's constraint raster, then
  // a CA and a growth-probability file for every stage row; every finding is
  // a log line. False after the first error.
  bool checkInputs();

  // The "Run" button: the required inputs, the stage ends, then one round
  // after another, each reading its stage's files and checking the inputs
  // first. A failing round ends the run.
  void runModel();
  bool isRunning() const { return running; }

  Ui::dynamicStepWiseModel &form() { return ui; }

  // The window's state, read and written by its pickers, stage table, run and
  // result slots.
  QVector<int> scannedCodes;
  QString landUseData;
  QString referenceData;
  QVector<QString> stageCAFiles;  // one per stage row; empty until an editor saved one
  QVector<QString> stagePgFiles;
  QString outputPath;
  int neighborhoodSize = 3;
  QVector<double> neighborWeights;
  QVector<double> dkWeights;
  QVector<double> seedWeights;
  double patchGenerate = 0.9;
  int stepSize = 400;
  QVector<int> landUseCodes;
  QVector<QString> landUseNames;
  QVector<QColor> landUseColors;
  QVector<int> landUseDemands;
  QVector<QPoint> restraints;
  QString constraintFile;  // from the stage's CA file; empty: none
  QString sampleFile;
  QVector<QString> drivingData;
  int learner = 0;
  int decisionTrees = 80;
  int hiddenLayer = 1;
  int runningTimes = 5;
  int currentRound = 0;  // 1-based number of the round under way
  QVector<double> fomSeries, paSeries, uaSeries;
  QVector<QVector<int>> roundTypeCounts;
  int currentStage = 0;  // the stage row double-clicked last
  QString stageCAFile;   // the files the stage readers read next
  QString stagePgFile;

 public slots:
  void updateMainWindow();
  void outputLog(QString qstrLog, bool bState);
  void getScheme(QVector<int> codes, QVector<QString> names, QVector<QColor> colors);
  // A file for the row double-clicked last (ignored when that row is gone).
  void getCAModelFile(QString path);
  void getPgModelFile(QString path);
  // A double-click on a stage cell: column 0 asks for the stage's last
  // round, columns 1 and 2 open the CA or growth-probability editor, whose
  // saved file goes to this row.
  void setModelParas(int row, int column);

 protected:
  void closeEvent(QCloseEvent *event) override;
  void dropEvent(QDropEvent *event) override;

 private:
  void editStageEnd(int row);
  // The files the window reads or names, given to the editor opened for
  // column 1 (CA) or 2 (growth probability) of the row with the given id: all
  // but the stage file that editor's save replaces. Every other stage's
  // files count, of either kind.
  QStringList editorInputs(int rowId, int column) const;
  // Stores a saved file in the row with the given id (column 1: CA, 2: Pg);
  // nothing when that row was deleted.
  void storeStageFile(int rowId, int column, const QString &path);
  void storeStageFileAt(int row, int column, const QString &path);
  QString stageText(int row, int column) const;
  void logCheckLine(const QString &message, bool warning);
  // The members the stage files set, and the round settings of the run from
  // them and the form.
  orvo::stepwise::CaSettingsRef caMembers();
  orvo::stepwise::PgSettingsRef pgMembers();
  orvo::stepwise::CaStepSettings caSettings();
  orvo::stepwise::StepState stepState() const override;
  orvo::stepwise::StepView stepView() override;
  orvo::stepwise::StepSeries stepSeries() override;

  // One id per stage row, kept with stageCAFiles and stagePgFiles, so an
  // editor's file finds the row it was opened for after other rows went.
  QVector<int> stageRowIds;
  int nextRowId = 0;
  bool running = false;
  Ui::dynamicStepWiseModel ui;
};
