#pragma once
// The density CA window: picks the density, reference, state and
// growth-probability rasters, the city border and an output folder, runs the
// density CA worker and shows its log, MAPE and RMSE per iteration, the total
// density curve and the last simulated map. Its inputs travel as a density CA
// parameter file (export button, file drop).

#include <QColor>
#include <QString>
#include <QVariant>
#include <QVector>
#include <QWidget>
#include <functional>
#include <memory>
#include <utility>

#include "common/maplayers.h"
#include "ui_densityca.h"

class QgsMapCanvas;
class QgsVectorLayer;
class QDragEnterEvent;
class QDropEvent;
class QCloseEvent;
class densityCAThread;

class densityCA : public QWidget {
  Q_OBJECT

 public:
  explicit densityCA(QWidget *parent = nullptr);
  ~densityCA() override;

  // Canvas, plots and the notice box; called right after show().
  void initWindow();

  // Raster probes of the pickers.
  static int singleBandDataType(const QString &path);
  static int twoBandDataType(const QString &path);
  static int checkDensityStateData(const QString &path);
  // The sum of band 1's cells that differ from its no-data value (NaN when a
  // cell is NaN); 0 when the raster does not open or has no geotransform.
  static double calculateRasterTotal(const QString &path);

  // The "..." handlers.
  void openStateData();
  void openConstraintData();
  void openPgData();
  void openDensityData();
  void openReferenceData();
  void openOutputDir();
  void openBorderData();

  // The checks before a run: false after one red log line.
  bool checkInputs();
  void runModel();

  // "Set Symbolic Scheme": the colour-scheme dialog on the density raster.
  void setSymbolScheme();

  void exportParameterFile();
  void importParameterFile(QString path);

  // Called on the worker of a run after its settings are set, before it
  // starts.
  std::function<void(densityCAThread &)> prepareWorker;

  // Read access for tests.
  Ui::densityCA &form() { return ui; }
  QgsMapCanvas *canvas() const { return mapCanvas; }
  const QString &densityFile() const { return densityPath; }
  const QString &referenceFile() const { return referencePath; }
  const QString &cityBorderFile() const { return cityBorderPath; }
  const QString &stateFile() const { return statePath; }
  const QString &pgFile() const { return pgPath; }
  const QString &constraintFile() const { return constraintPath; }
  const QString &outputFolder() const { return outputDir; }
  const QVector<QVector<qint64>> &curveTotals() const { return vCurveValues; }
  const QVector<QString> &curveNames() const { return vCurveNames; }
  const QVector<QColor> &curveColours() const { return vCurveColors; }
  const QVector<double> &classCodes() const { return vClassCodes; }
  const QString &partitionFile() const { return qstrPartitionFile; }
  const QVector<QString> &zoneValues() const { return vZoneValues; }
  int zoneFieldIndex() const { return nZoneFieldIndex; }
  const QVector<QColor> &zoneColours() const { return vZoneColors; }
  const QString &zoneFieldName() const { return qstrZoneFieldName; }

 public slots:
  void dropEvent(QDropEvent *event) override;
  void updateMainWindow();
  void outputLog(QString qstrLog, bool bState);
  void showItem(const QVariant &itemInfo, bool on);
  void showItem_plot1(const QVariant &itemInfo, bool on);
  void getColorScheme(QVector<double> vCodes, QVector<QColor> vColors);
  void setAccs(QVector<double> vMAPEs, QVector<double> vRMSEs);
  void showResults();
  void getSpatialScheme(QString qstrFileName, QString qstrTmpFieldName, int nIndex,
                        QVector<QString> vCodes, QVector<QColor> vColors);
  // Per-zone accuracy and density curves of the run (a zone scheme is set).
  void setSpatialResults();

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;
  // Ignored while a run is in progress.
  void closeEvent(QCloseEvent *event) override;

 private:
  // Writes a picked path into its line edit and field.
  static void setPath(QLineEdit *edit, QString *field, const QString &path);
  // The density raster pickers: a Float32 or Float64 one-band raster, or the
  // error box; the chosen path, empty when nothing was taken.
  QString pickDensityRaster(QLineEdit *edit, QString *field);
  // True when the raster at path can be held in memory; otherwise shows the
  // error box orvo::kRasterTooLarge.
  bool canHoldRaster(const QString &path);
  // Takes the result map and the zone layer off the canvas and deletes them.
  void clearMap();
  // The accuracy table and plot for MAPE and RMSE series.
  void showAccuracies(const QVector<double> &vMAPEs, const QVector<double> &vRMSEs);
  // The zone shapefile over the map, coloured and labelled by zone.
  void addZoneLayer();

  Ui::densityCA ui;
  QString densityPath;
  QString referencePath;
  QString cityBorderPath;
  QString statePath;
  QString pgPath;
  QString constraintPath;
  QString outputDir;
  QgsMapCanvas *mapCanvas = nullptr;
  std::unique_ptr<orvo::ResultMap> resultMap;  // the layer on the canvas
  std::unique_ptr<QgsVectorLayer> zoneLayer;   // the zones drawn over it
  bool running = false;

  // Class scheme, as last received by getColorScheme.
  QVector<double> vClassCodes;
  QVector<QString> vCurveNames;
  QVector<QColor> vClassColors;
  QVector<QColor> vCurveColors;
  // Row i - 1: the totals of iteration i, one per curve, truncated toward
  // zero (64-bit: totals beyond 2^31 are common).
  QVector<QVector<qint64>> vCurveValues;

  // Zone scheme, as last received by getSpatialScheme; set exactly when the
  // partition file path is not empty.
  QString qstrPartitionFile;
  QVector<QString> vZoneValues;
  int nZoneFieldIndex = -1;
  QVector<QColor> vZoneColors;
  QString qstrZoneFieldName;
};
