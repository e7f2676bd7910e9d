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
#include <memory>

#include "ui_densityca.h"

class QgsMapCanvas;
class QgsMapToolPan;
class QgsRasterLayer;
class QDragEnterEvent;
class QDropEvent;
class QCloseEvent;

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

  void exportParameterFile();
  void importParameterFile(QString path);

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

 public slots:
  void dropEvent(QDropEvent *event) override;
  void updateMainWindow();
  void outputLog(QString qstrLog, bool bState);
  void showItem(const QVariant &itemInfo, bool on);
  void showItem_plot1(const QVariant &itemInfo, bool on);
  void getColorScheme(QVector<double> vCodes, QVector<QColor> vColors);
  void setAccs(QVector<double> vMAPEs, QVector<double> vRMSEs);
  void showResults();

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
  // Puts layer (may be null) on the canvas as its only layer and deletes the
  // one shown before.
  void replaceResultLayer(std::unique_ptr<QgsRasterLayer> layer);

  Ui::densityCA ui;
  QString densityPath;
  QString referencePath;
  QString cityBorderPath;
  QString statePath;
  QString pgPath;
  QString constraintPath;
  QString outputDir;
  QgsMapCanvas *mapCanvas = nullptr;
  QgsMapToolPan *panTool = nullptr;
  std::unique_ptr<QgsRasterLayer> shownLayer;  // the layer on the canvas
  bool running = false;

  // Class scheme, as last received by getColorScheme.
  QVector<double> vClassCodes;
  QVector<QString> vCurveNames;
  QVector<QColor> vClassColors;
  QVector<QColor> vCurveColors;
  // Row i - 1: the totals of iteration i, one per curve, truncated toward
  // zero (64-bit: totals beyond 2^31 are common).
  QVector<QVector<qint64>> vCurveValues;
};
