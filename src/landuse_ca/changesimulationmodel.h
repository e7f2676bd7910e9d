#pragma once
// The single-run land-use simulation window: picks the rasters, CSV files and
// output directory, edits the per-class tables, runs one moskModelThread and
// shows its log, the accuracy table and curves, the change curves and the
// last iteration's map.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <memory>

#include "landuse_ca/classtables.h"
#include "ui_changesimulationmodel.h"

class QgsMapCanvas;
class QgsRasterLayer;
class QTableWidget;
class QCloseEvent;
class QDragEnterEvent;
class QDropEvent;
class moskModelThread;
namespace orvo {
class ResultMap;
}

class changeSimulationModel : public QWidget {
  Q_OBJECT

 public:
  explicit changeSimulationModel(QWidget *parent = nullptr);
  ~changeSimulationModel() override;

  // Button handlers (connected by member-function pointer).
  void openLandUseData();
  void openReferenceData();
  void openPgData();
  void openConstraintData();
  void openDemandFile();
  void openCostFile();
  void setOutputPath();
  void setSymbolScheme();
  void runModel();
  void exportParameterFile();

  // Reads a land-use CA parameter file into the fields and tables.
  void importParameterFile(const QString &path);

  // Brings the four parameter tables up to the start raster and the waiting
  // CSV files (rebuilt only when the raster's codes changed, otherwise loaded
  // tables stay); the scheme codes become the codes in first-seen order.
  void updateTables();

  // The ordered input checks, then the table cells a run reads; false when an
  // error was logged.
  bool checkInputs();

  // The values a run hands to the worker, one entry per class code of the run
  // in ascending code order, whatever state the tables are in (a cell without
  // an item takes the table's default; see ClassTables::lists).
  struct RunLists {
    QVector<int> demand;
    QVector<double> neighborWeights;
    QVector<double> dkWeights;
    QVector<double> seedWeights;
    QVector<QPoint> restraints;  // type indices in ascending code order
  };
  RunLists collectRunLists() const;

  // Result display.
  void initCanvasAndPlots();
  void showResults();

  // Read access for tests and callers.
  Ui::changeSimulationModel &form() { return ui; }
  QgsMapCanvas *canvas() const { return mapCanvas; }
  QgsRasterLayer *resultLayer() const;
  bool isRunning() const { return running; }
  const QString &landUsePath() const { return qstrLandUsePath; }
  const QString &referencePath() const { return qstrReferencePath; }
  const QString &pgPath() const { return qstrPgPath; }
  const QString &constraintPath() const { return qstrConstraintPath; }
  const QString &demandPath() const { return classTables->demandFile(); }
  const QString &costPath() const { return classTables->costFile(); }
  const QString &outputPath() const { return qstrOutputPath; }
  const QVector<int> &landUseCodes() const { return classTables->codes(); }
  orvo::landuse::ClassTables &tables() { return *classTables; }
  const QVector<int> &schemeCodes() const { return vSchemeCodes; }
  const QVector<QString> &schemeNames() const { return vSchemeNames; }
  const QVector<QColor> &schemeColors() const { return vSchemeColors; }
  const QVector<QVector<int>> &landUseCounts() const { return vLandUseCounts; }

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  void closeEvent(QCloseEvent *event) override;

 public slots:
  void dropEvent(QDropEvent *event) override;
  void setLandDemand(int nRow, int nCol);
  void setRestraint(int nRow, int nCol);
  void setNeighborWeights(int nRow, int nCol);
  void setDkWeights(int nRow, int nCol);
  void updateMainWindow();
  void outputLog(QString qstrLog, bool bState);
  void getScheme(QVector<int> vCodes, QVector<QString> vNames, QVector<QColor> vColors);
  void getAccuracys(QVector<double> vFoMs, QVector<double> vPAs, QVector<double> vUAs);
  void showItem(QVariant itemInfo, bool on);
  void showItem_plot1(QVariant itemInfo, bool on);

 private:
  // A raster picker: the dialog, the error box on cancel, the stored path.
  bool pickFile(const char *title, const char *filter, QString *path);
  // The scheme lists padded to one name and colour per code.
  void completeScheme();
  // The class counts of every iteration raster; false when the display ends.
  bool countIterationClasses(int iterations);
  void logCheckLine(const QString &message, bool warning);

  Ui::changeSimulationModel ui;
  QString qstrLandUsePath;
  QString qstrReferencePath;
  QString qstrPgPath;
  QString qstrConstraintPath;
  QString qstrOutputPath;
  std::unique_ptr<orvo::landuse::ClassTables> classTables;
  QgsMapCanvas *mapCanvas = nullptr;
  QVector<int> vSchemeCodes;
  QVector<QString> vSchemeNames;
  QVector<QColor> vSchemeColors;
  QVector<QVector<int>> vLandUseCounts;

  std::unique_ptr<orvo::ResultMap> resultMap;  // the layer on the canvas
  int nReportedIterations = 0;  // length of the series the last run reported
  bool running = false;
};
