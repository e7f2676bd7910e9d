#pragma once
// The main window: layer tree, map canvas, layer lists and the commands that
// open every tool window.

#include <QColor>
#include <QFont>
#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QString>
#include <QVector>

#include "ui_orvo.h"

class QgsMapCanvas;
class QgsMapLayer;
class QTreeWidgetItem;
class QMenu;
class QAction;
class QDragEnterEvent;
class QDropEvent;

class layerAttribute;
class Symbolization;
class rasterSymbolization;
class aboutUs;
class editCSV;
class setNoData;
class resampling;
class rasterCalculator;
class unSupervisedClassification;
class supervisedClassification;
class detectionChangeLandUse;
class OverallProbabilityEstimation;
class changeSimulationModel;
class demandPrediction;
class accuracyEvaluation;
class recoveringDiscreteData;
class moskByStepWiseModel;
class naturalBreaksV2;
class urbanLandExtraction;
class urbanLandExtractionV2;
class densityCA;
class densityAccuracyEvaluateV2;
class urbanCenterExcavationV2;
class multiMoskByStepWiseModel;
class dynamicStepWiseModel;

class Orvo : public QMainWindow {
  Q_OBJECT

 public:
  explicit Orvo(QWidget *parent = nullptr);
  ~Orvo() override;

  // What a dropped path is, by the text after its last "." (case-sensitive).
  enum class DropKind { Skip, Vector, Raster, Csv };
  static DropKind dropKindOf(const QString &path);

  // Read access for tests and for the windows the launchers open.
  QgsMapCanvas *canvas() const { return mapCanvas; }
  Ui_OrvoClass &form() { return ui; }
  const QVector<QString> &layerPathList() const { return layerPaths; }
  const QVector<QString> &csvPathList() const { return csvPaths; }
  const QList<QgsMapLayer *> &mapLayerList() const { return mapLayers; }
  const QVector<QTreeWidgetItem *> &layerItemList() const { return layerItems; }
  const QVector<layerAttribute *> &layerAttributeList() const { return layerAttributes; }
  QTreeWidgetItem *currentLayerItem() const { return currentItem; }
  QTreeWidgetItem *vectorRoot() const { return vectorRootItem; }
  QTreeWidgetItem *rasterRoot() const { return rasterRootItem; }
  QTreeWidgetItem *csvRoot() const { return csvRootItem; }
  QTreeWidgetItem *clickedLayerItem() const { return clickedItem; }
  QMenu *layerTreeMenu() const { return treeMenu; }
  const QVector<QString> &attributeFieldList() const { return attributeFieldNames; }
  const QVector<QVector<QString>> &attributeRowList() const { return attributeRows; }
  aboutUs *about() const { return aboutWindow; }
  editCSV *csvPreviewWindow() const { return csvPreview; }

  // Path of the current layer, found by its item; empty when there is none.
  QString currentLayerPath() const;
  // Path of a vector or raster layer item; empty when the item is not one.
  QString layerPathOf(const QTreeWidgetItem *item) const;

  // Records the layer item a symbology window was opened for: its reports to
  // the four symbology slots are stored on that layer, whatever was clicked
  // since. Reports arriving after that layer was removed store nothing.
  void trackSymbologyWindow(QObject *window, QTreeWidgetItem *item);

  // The paths of a list whose file name (the part after the last "/") equals
  // fileName, in list order. A layer item's text is its file name, so this
  // finds the paths of a tree item.
  static QVector<QString> layerPathsNamed(const QVector<QString> &paths, const QString &fileName);

  // Unused members kept from the window's interface.
  void unusedOperation() {}
  void unusedOperation(const QString &, const QString &) {}

 protected:
  void dragEnterEvent(QDragEnterEvent *event) override;

 public slots:
  void dropEvent(QDropEvent *event) override;
  void appendVectorLayer(QString path);
  void appendRasterLayer(QString path);
  void appendCSVLayer(QString path);
  void updateParentItem(QTreeWidgetItem *item);
  void onTreeMenuPopup(QPoint pos);
  void onDirectoryTreeMenuPopup(QPoint pos);
  void treeItemchanged(QTreeWidgetItem *item, int column);
  void addVectorLayer();
  void addRasterlayer();
  void addCSVLayer();
  void zoomToLayer();
  void openAttributeTable();
  void removeLayer();
  void calculatePgMatrix();
  void openSymbolization();
  void setLayerSymbol(QVector<QColor> colors, QVector<QString> values, QString field);
  void setLayerAnnoation(bool on, QFont font, QString field, QColor color);
  void selectTheCurrentLayerToOperate();
  void rasterCalculate();
  void setNodata();
  void unSupervisedClassify();
  void supervisedClassify();
  void resamplingFiles();
  void openRasterSymbolization();
  void setRGBState(QString path, int red, int green, int blue);
  void setSingleBandPseudoColorState(QString path, QVector<double> breaks, QVector<QColor> colors);
  void openLayersFile();
  void saveLayersFile();
  void accuracy();
  void markovChain();
  void MEDModel();
  void changeSimulation();
  void extractLandChange();
  void stepWiseCA();
  void multiStepWiseCA();
  void openWebsite();
  void normalizing();
  void reprojectionData();
  void discretization();
  void initDensityCALandUseState();
  void initDensityCALandUseStateV2();
  void densityAccuracy();
  void editText();
  void extractUrbanCenter();
  void densityCAModel();
  void dynamicStepWiseCA();

 private:
  void setupLayerTree();           // layer tree roots and context menu
  void setupCanvasAndCommands();   // canvas, pan tool and command wiring
  void createSharedWindows();      // the About window and the CSV preview
  void showAbout();
  // Launcher helpers (orvo_launchers.cpp). The paths of the current layer for
  // the launchers that work on it; empty, after the "not a raster" box where
  // due, when there is no current raster layer (no box for that case unless
  // boxWhenNoLayer).
  QVector<QString> currentRasterPaths(bool boxWhenNoLayer);
  static void showNotRasterBox();
  // Connects a tool window's result signal, e.g. SIGNAL(sig_finished(QString)),
  // to appendRasterLayer(QString); false (and a warning) when it does not exist.
  bool reportRasters(QObject *window, const char *signal);
  void releaseLayers();            // frees layer objects and display states
  void unloadLayers();             // takes every loaded file out of the lists and the tree
  void rebuildCanvas();            // new layer objects for every checked layer
  // Hands the canvas no longer holding these objects to a stopped render and frees them.
  void retireMapLayers(const QList<QgsMapLayer *> &layers);
  // Adds the item of a layer just appended to mapLayers and makes it current.
  void addLayerItem(QTreeWidgetItem *root, const QString &path, const QIcon &icon);
  void makeCurrent(QTreeWidgetItem *item);
  void setItemBackground(QTreeWidgetItem *item, const QColor &color);
  bool isRoot(const QTreeWidgetItem *item) const;
  // Takes a vector or raster layer out of every list and the tree, by identity.
  void dropLayerAt(int index, QList<QgsMapLayer *> *retired);
  // The layer item a symbology report is for (see trackSymbologyWindow).
  QTreeWidgetItem *symbologyTarget() const;

  Ui_OrvoClass ui;
  QgsMapCanvas *mapCanvas = nullptr;
  QTreeWidgetItem *vectorRootItem = nullptr;
  QTreeWidgetItem *rasterRootItem = nullptr;
  QTreeWidgetItem *csvRootItem = nullptr;
  QVector<QString> layerPaths;
  QList<QgsMapLayer *> mapLayers;
  QVector<QTreeWidgetItem *> layerItems;
  QVector<layerAttribute *> layerAttributes;
  QTreeWidgetItem *clickedItem = nullptr;
  QTreeWidgetItem *currentItem = nullptr;

  // Layer tree context menu.
  QMenu *treeMenu = nullptr;
  QAction *zoomToLayerAction = nullptr;
  QAction *attributeTableAction = nullptr;
  QAction *currentLayerAction = nullptr;
  QAction *vectorSymbolAction = nullptr;
  QAction *removeLayerAction = nullptr;
  QAction *exportLayerAction = nullptr;
  QAction *textPreviewAction = nullptr;
  QAction *rasterSymbolAction = nullptr;

  QVector<QString> csvPaths;

  // Content of the last attribute table shown.
  QVector<QString> attributeFieldNames;
  QVector<QVector<QString>> attributeRows;

  // Symbology windows: the last one opened of each kind, and the layer item
  // each open window reports for (null once that layer was removed).
  Symbolization *symbolizationWindow = nullptr;
  rasterSymbolization *rasterSymbolizationWindow = nullptr;
  QHash<const QObject *, QTreeWidgetItem *> symbologyTargets;

  // Tool windows: the last one each launcher made.
  setNoData *setNoDataWindow = nullptr;
  resampling *resamplingWindow = nullptr;
  rasterCalculator *rasterCalculatorWindow = nullptr;
  unSupervisedClassification *unSupervisedWindow = nullptr;
  supervisedClassification *supervisedWindow = nullptr;
  detectionChangeLandUse *landExpansionWindow = nullptr;
  OverallProbabilityEstimation *pgWindow = nullptr;
  changeSimulationModel *changeSimulationWindow = nullptr;
  demandPrediction *demandWindow = nullptr;
  accuracyEvaluation *accuracyWindow = nullptr;
  recoveringDiscreteData *recoveringWindow = nullptr;
  moskByStepWiseModel *stepWiseWindow = nullptr;
  naturalBreaksV2 *naturalBreaksWindow = nullptr;
  urbanLandExtraction *urbanLandWindow = nullptr;
  urbanLandExtractionV2 *urbanLandV2Window = nullptr;
  densityCA *densityCAWindow = nullptr;
  densityAccuracyEvaluateV2 *densityAccuracyWindow = nullptr;
  urbanCenterExcavationV2 *urbanCenterWindow = nullptr;
  multiMoskByStepWiseModel *multiStepWiseWindow = nullptr;
  dynamicStepWiseModel *dynamicStepWiseWindow = nullptr;
  aboutUs *aboutWindow = nullptr;
  editCSV *csvPreview = nullptr;

  // Label state reported by the vector symbology window.
  bool labelOn = false;
  QFont labelFont;
  QString labelField;
  QColor labelColor;
};
