#pragma once
// What both urban-centre windows share: a preview canvas of the input raster
// with a point layer of centres on top, a point-capture tool for digitising
// centres, the centre table (x, y, density per row) with deletion, marking
// and density editing, and the CSV export. The windows differ in the input
// they accept and in how they ask the density CA worker for centres.
//
// Rows and features: rowFeatureIds() holds, beside each table row, the id of
// its feature in the current centre layer (kNoFeature for rows kept from an
// earlier layer). The ids are read back from the layer after every change, so
// they stay right when the data provider renumbers its features.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>
#include <QWidget>
#include <vector>

#include <qgsfeature.h>

class QgsMapCanvas;
class QgsMapLayer;
class QgsAdvancedDigitizingDockWidget;
class QgsMapToolDigitizeFeature;
class QgsRasterLayer;
class QgsVectorLayer;
class QGridLayout;
class QCloseEvent;
class QKeyEvent;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class densityCAThread;

class urbanCenterExcavationBase : public QWidget {
  Q_OBJECT

 public:
  static constexpr QgsFeatureId kNoFeature = -1;

  ~urbanCenterExcavationBase() override;

  // Creates the canvas, the digitising dock and the point tool, sets the
  // centre count to 4 and disables the buttons that need an input.
  void initCanvas();
  // The empty temporary centre shapefile, and one holding points.
  bool createCenterShapefile(QString path);
  bool writeCenterShapefile(QString path, QVector<QPointF> points);
  // Gives every centre a small red star and the marked one a large yellow star.
  void renderCenters();
  // "Convert": writes the table as the urban-centre CSV.
  void saveCenters();

  QgsMapCanvas *canvas() const { return mapCanvas; }
  QgsAdvancedDigitizingDockWidget *dock() const { return digitizingDock; }
  QgsMapToolDigitizeFeature *tool() const { return digitizeTool; }
  QgsVectorLayer *centers() const { return centerLayer; }
  const QString &centerFilePath() const { return centerShapefilePath; }
  int markedCenterRow() const { return markedRow; }
  const QVector<QgsFeatureId> &rowFeatureIds() const { return rowFeatures; }
  // The table's texts, one list per row.
  QVector<QStringList> tableRows() const;
  // Whether a centre search runs (the window waits for it).
  bool searching() const { return searchRunning; }

 public slots:
  void updateCurrentImg(int);
  void AddFeature(QgsFeature feature);
  void startAdd();
  void addOnePoint(double x, double y);
  void deleteSample();
  void changeCurrentCheckState(int row, int column);
  void setMarkCenter(int row, int column);

 protected:
  // The widgets of a derived window's form that the shared code drives.
  struct FormParts {
    QLineEdit *pathEdit = nullptr;
    QSpinBox *centerCount = nullptr;
    QPushButton *generate = nullptr;
    QPushButton *add = nullptr;
    QPushButton *remove = nullptr;
    QPushButton *convert = nullptr;
    QTableWidget *table = nullptr;
    QGridLayout *canvasGrid = nullptr;
  };

  explicit urbanCenterExcavationBase(QWidget *parent);

  // Called by the derived constructor after its form is built: window
  // attributes, table header, the Add/Delete/Convert and table connections,
  // then initCanvas.
  void attachForm(const FormParts &parts);

  void keyReleaseEvent(QKeyEvent *event) override;
  // Ignored while a search runs (the window waits for it), as the other
  // modelling windows do.
  void closeEvent(QCloseEvent *event) override;

  // "..." handler: a cancelled dialog shows "The Layer is Invalid!"; a raster
  // that accepts() refuses shows "The land-use data is invalid!"; otherwise
  // the path is shown and kept, the buttons are enabled and the preview made.
  virtual bool accepts(const QString &path) = 0;
  void chooseInput();
  const QString &inputPath() const { return inputRasterPath; }

  // Runs the worker (set up and connected by the caller) and waits for it.
  // When it delivered no centres, an information box says why: too few urban
  // cells, or the reason the worker gave. Nothing is shown when the program
  // quits during the search (the worker then stops at its next check).
  void runSearch(densityCAThread *worker);
  // Whether GDAL opens the centre file for update (and closes it again): the
  // check after a digitised point was committed.
  virtual bool centerFileOpens();
  // Replaces table and centre layer with the computed centres; densityTexts
  // holds the Density text of each row. An empty list changes nothing.
  void takeCenters(const QVector<QPointF> &points, const QStringList &densityTexts);

 private:
  QgsRasterLayer *previewLayer();
  // Makes a new temporary centre file (empty, or holding points) under
  // "../tmp" and a layer on it; null (after an error box) when it fails.
  QgsVectorLayer *newCenterLayer(const QVector<QPointF> *points);
  void useCenterLayer(QgsVectorLayer *layer);
  void connectTool();
  void disconnectTool();
  // Reads the feature ids of the centre layer back into the rows that have
  // a feature (or are waiting for one), in table order.
  void syncRowFeatureIds();
  // Deletes the layers this window made that are no longer shown or used.
  void dropUnusedLayers();
  void appendRow(const QString &x, const QString &y, const QString &density);

  FormParts form;
  QString inputRasterPath;
  QgsMapCanvas *mapCanvas = nullptr;
  QgsAdvancedDigitizingDockWidget *digitizingDock = nullptr;
  QgsMapToolDigitizeFeature *digitizeTool = nullptr;
  QgsVectorLayer *centerLayer = nullptr;
  QString centerShapefilePath;
  int markedRow = -1;
  QVector<QgsFeatureId> rowFeatures;
  std::vector<QgsMapLayer *> ownedLayers;
  bool centersDelivered = false;
  bool searchRunning = false;
};
