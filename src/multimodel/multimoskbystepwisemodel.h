#pragma once
// The multi-model window: a table of up to five land-use ("MOSK") and density
// models, each described by its CA, growth-probability and colour-scheme
// files, the round counts, the output directory, one result canvas and one
// accuracy table per model, two accuracy plots and the log.

#include <QList>
#include <QPersistentModelIndex>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>

#include "ui_multimoskbystepwisemodel.h"

class QgsMapCanvas;
class QgsMapLayer;
class QCloseEvent;
class calculatePgThread;
class densityCAThread;
class moskModelThread;
class multiCAModelParas;
class QDragEnterEvent;
class QDropEvent;
class QKeyEvent;
class QTableWidgetItem;
class QwtPlotGrid;

class multiMoskByStepWiseModel : public QWidget {
  Q_OBJECT

 public:
  explicit multiMoskByStepWiseModel(QWidget *parent = nullptr);
  ~multiMoskByStepWiseModel() override;

  void initCanvasAndPlots();
  void setOutputPath();
  void addModel();
  void deleteModel();
  // Shows the Result and Accuracy pages of models 1 to max(rows, 1), in order.
  void updateTabs();
  void exportParameterFile();
  // Reads a project file; the window changes only when the whole file reads.
  void importParameterFile(const QString &path);
  // Checks the round counts, the model table, every model's files and rasters
  // and the output path; the first problem is shown (a box for an unset cell,
  // one red line otherwise) and gives false.
  bool checkModelParas();
  // Writes the land-expansion raster between a land-use model's current and
  // reference maps; failures show their box over this window.
  void extractLandExpansion(QString current, QString reference, QString output);

  Ui::multiMoskByStepWiseModel &form() { return ui; }

  // Shared with the run and the results display.
  QVector<QgsMapCanvas *> mapCanvases;
  QString outputDir;
  int currentRow = 0;
  int currentModel = 0;
  int currentRound = 0;
  QVector<QVector<double>> modelFoMs, modelPAs, modelUAs;
  QVector<QVector<double>> modelMAPEs, modelRMSEs;

  // The run (multimoskbystepwisemodel_run.cpp): every round runs each
  // model's stage in table order; after the last round showResults
  // (multimoskbystepwisemodel_results.cpp) shows what the run left.
  void runModel();
  void showResults();
  bool isRunning() const { return running; }
  // The run's model records in table order, children of the window; the
  // next run's records replace them.
  QVector<multiCAModelParas *> models;
  // The layers the results display put on canvas m, owned by the window.
  // releaseResultLayers takes them off their canvases and frees them; a run
  // calls it before it rewrites any result raster.
  QVector<QList<QgsMapLayer *>> resultLayers;
  void releaseResultLayers();
  // Called on each worker after its settings are set, before it starts.
  std::function<void(calculatePgThread &)> preparePgWorker;
  std::function<void(moskModelThread &)> prepareCaWorker;
  std::function<void(densityCAThread &)> prepareDensityWorker;

 protected:
  void keyReleaseEvent(QKeyEvent *event) override;
  void dragEnterEvent(QDragEnterEvent *event) override;
  // Ignored while a run is going on.
  void closeEvent(QCloseEvent *event) override;

 public slots:
  void dropEvent(QDropEvent *event) override;
  void outputLog(QString qstrLog, bool bState);
  void showItem(QVariant itemInfo, bool on);
  void showItem_plot3(QVariant itemInfo, bool on);
  void setModelParas(int nRow, int nCol);
  void getCAModelFile(QString qstrFileName);
  void getPgModelFile(QString qstrFileName);
  void getSymbolModelFile(QString qstrFileName);
  void getAccuracys(QVector<double> vFoMs, QVector<double> vPAs, QVector<double> vUAs);
  void getAccuracys(QVector<double> vMAPEs, QVector<double> vRMSEs);
  // Copy a model's last iteration raster to its round result raster.
  void copyLandUseData(QString source, QString destination);
  void copyDensityData(QString source, QString destination);

 private:
  // Writes text into a cell of the model table; colour paints its background
  // when valid.
  void setCell(int row, int column, const QString &text, const QColor &colour);
  // The cell an editor was opened for, with what made its row the model it
  // was then: the row's model id (setTypeCell gives a new one whenever the
  // row's type is set) and the number of projects loaded so far.
  struct EditorTarget {
    QPersistentModelIndex cell;
    int openedRow = -1;
    int model = 0;
    int projectLoads = 0;
  };
  // Writes a row's type cell and gives the row a new model id.
  void setTypeCell(int row, const QString &type);
  // The model id of row (0 when it has none).
  int modelId(int row) const;
  EditorTarget editorTarget(int row, int column) const;
  // Why an editor's file may not go to its target, as a clause for a
  // message; empty when the target is still the model it was opened for.
  QString detachedBecause(const EditorTarget &target) const;
  // Sets cell to path, painted green; ignored when its row no longer exists.
  void storeReturnedFile(const QPersistentModelIndex &cell, const QString &path);
  // The file an editor saved: set in its target cell, or, when that cell no
  // longer holds the model the editor was opened for, set nowhere and a box
  // says why.
  void attachEditorFile(const EditorTarget &target, const QString &path);
  // The cell of currentRow in column (invalid when there is no such row).
  QPersistentModelIndex currentCell(int column) const;
  // The files the model table names, given to the editor opened for target:
  // all but its cell, which its saved file replaces while the cell still
  // holds the editor's model.
  QStringList editorInputs(const EditorTarget &target) const;

  Ui::multiMoskByStepWiseModel ui;
  QVector<QWidget *> resultPages, accuracyPages;
  QwtPlotGrid *grids[2] = {nullptr, nullptr};
  bool running = false;
  int lastModelId = 0;
  int projectLoads = 0;
};
