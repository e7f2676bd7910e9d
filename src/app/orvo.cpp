/*
 * Builds the main window and routes dropped files. The constructor fills the layer tree, puts a
 * white anti-aliased map canvas with a pan tool in the central grid, wires every menu action to
 * its slot and makes the About and CSV preview windows. The destructor lets releaseLayers empty
 * the canvas and free the layer objects and display states. A drop is split per local file by
 * dropKindOf and passed to the same append slots the open commands use.
 */
#include "app/orvo.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>

#include <qgsmapcanvas.h>
#include <qgsmaptoolpan.h>

// The layer tree comes first. Its itemChanged signal is connected only in setupCanvasAndCommands,
// once mapCanvas exists, because treeItemchanged rebuilds the canvas.
Orvo::Orvo(QWidget *parent) : QMainWindow(parent) {
  ui.setupUi(this);
  setupLayerTree();
  setupCanvasAndCommands();
  // The About window and the CSV preview are made once, here, with no parent.
  createSharedWindows();
  setAcceptDrops(true);
}

// Empties the canvas before its layer objects are freed, then deletes the display states, the
// layer items and the tree menu, which has no parent.
Orvo::~Orvo() { releaseLayers(); }

void Orvo::setupCanvasAndCommands() {
  // Made without a parent; adding it to the grid layout reparents it to that layout's widget.
  mapCanvas = new QgsMapCanvas(nullptr);
  ui.gridLayout_2->addWidget(mapCanvas, 0, 0);
  ui.dockWidget->setWidget(ui.treeWidget);
  mapCanvas->setCanvasColor(QColor(255, 255, 255));
  mapCanvas->setVisible(true);
  mapCanvas->enableAntiAliasing(true);
  // The only map tool of the main window; the canvas owns it through its parent.
  auto *pan = new QgsMapToolPan(mapCanvas);
  pan->setParent(mapCanvas);
  mapCanvas->setMapTool(pan);

  // A string-based connection, checked only at run time. Every check-mark change ends in a canvas
  // rebuild, including the changes treeItemchanged makes itself on child items.
  connect(ui.treeWidget, SIGNAL(itemChanged(QTreeWidgetItem *, int)), this,
          SLOT(treeItemchanged(QTreeWidgetItem *, int)));

  connect(ui.actionOpen_Vector_Layer, &QAction::triggered, this, &Orvo::addVectorLayer);
  connect(ui.actionOpen_Rastor_Layer, &QAction::triggered, this, &Orvo::addRasterlayer);
  connect(ui.actionOpen_CSV_File, &QAction::triggered, this, &Orvo::addCSVLayer);
  connect(ui.actionOpen_Project_File, &QAction::triggered, this, &Orvo::openLayersFile);
  connect(ui.actionSave_Project_File, &QAction::triggered, this, &Orvo::saveLayersFile);
  connect(ui.actionExit, &QAction::triggered, this, &QWidget::close);
  connect(ui.actionData_Regularization_Set_NoData_Value, &QAction::triggered, this,
          &Orvo::setNodata);
  connect(ui.actionData_Regularization_Resampling, &QAction::triggered, this,
          &Orvo::resamplingFiles);
  connect(ui.actionSpatial_Analyst_Raster_Calculator, &QAction::triggered, this,
          &Orvo::rasterCalculate);
  connect(ui.actionImage_Classification_Non_supervisory_Classification, &QAction::triggered, this,
          &Orvo::unSupervisedClassify);
  connect(ui.actionImage_Classification_Supervisory_Classification, &QAction::triggered, this,
          &Orvo::supervisedClassify);
  connect(ui.actionExtract_Land_Expansion, &QAction::triggered, this, &Orvo::extractLandChange);
  // Shares calculatePgMatrix with the Overall Development Rate command below; each use opens a new
  // window.
  connect(ui.actionCalculate_Overall_Development_Probability, &QAction::triggered, this,
          &Orvo::calculatePgMatrix);
  connect(ui.actionSelf_Adaptive_Inertia_and_Competition_Mechanism_CA, &QAction::triggered, this,
          &Orvo::changeSimulation);
  connect(ui.actionMarkov_Chain, &QAction::triggered, this, &Orvo::markovChain);
  connect(ui.actionPrecision_Validation, &QAction::triggered, this, &Orvo::accuracy);
  connect(ui.actionMorphological_Erosion_and_Dilation_MED, &QAction::triggered, this,
          &Orvo::MEDModel);
  connect(ui.actionWebsite_and_Update, &QAction::triggered, this, &Orvo::openWebsite);
  connect(ui.actionAbout_Us, &QAction::triggered, this, &Orvo::showAbout);
  connect(ui.actionStep_wise_CA, &QAction::triggered, this, &Orvo::stepWiseCA);
  connect(ui.actionData_Regularization_Normalizing, &QAction::triggered, this,
          &Orvo::normalizing);
  connect(ui.actionData_Regularization_Reprojection, &QAction::triggered, this,
          &Orvo::reprojectionData);
  connect(ui.actionSpatial_Analyst_Natural_Breaks, &QAction::triggered, this,
          &Orvo::discretization);
  connect(ui.actionUrban_Land_Extraction, &QAction::triggered, this,
          &Orvo::initDensityCALandUseState);
  connect(ui.actionCalculate_Overall_Development_Rate, &QAction::triggered, this,
          &Orvo::calculatePgMatrix);
  connect(ui.actionContinuity_based_CA, &QAction::triggered, this, &Orvo::densityCAModel);
  connect(ui.actionPrecision_Validation_Density, &QAction::triggered, this,
          &Orvo::densityAccuracy);
  connect(ui.actionCity_Centre_Excavation, &QAction::triggered, this, &Orvo::extractUrbanCenter);
  connect(ui.actionStep_wise_Synergetic_Simulation_CA_Multi_factor, &QAction::triggered, this,
          &Orvo::multiStepWiseCA);
  connect(ui.actionInitialisation_Density_State_of_Urban_Development_Density, &QAction::triggered,
          this, &Orvo::initDensityCALandUseStateV2);
  connect(ui.actionDynamic_Step_wise_Synergetic_Simulation_CA, &QAction::triggered, this,
          &Orvo::dynamicStepWiseCA);
}

// Only the text after the last '.' of the whole path counts, and case matters. '/d/a.tif' is
// Raster and '/d/a.TIF' is Skip. '/d.x/readme' yields 'x/readme', so it is Skip too.
Orvo::DropKind Orvo::dropKindOf(const QString &path) {
  const int dot = path.lastIndexOf(QLatin1Char('.'));
  const QString suffix = dot < 0 ? path : path.mid(dot + 1);
  if (suffix == QLatin1String("shp")) return DropKind::Vector;
  if (suffix == QLatin1String("csv")) return DropKind::Csv;
  static const QStringList rasters = {QStringLiteral("tif"), QStringLiteral("tiff"),
                                      QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png"), QStringLiteral("bmp")};
  if (rasters.contains(suffix)) return DropKind::Raster;
  return DropKind::Skip;
}

void Orvo::dragEnterEvent(QDragEnterEvent *event) {
  // Accepts any URI list; URLs that are not local files are dropped later, in dropEvent.
  if (event->mimeData()->hasFormat(QStringLiteral("text/uri-list"))) event->acceptProposedAction();
}

// URLs are handled in drop order with no check against loaded paths, so dropping a file already
// shown loads it a second time. A dropped CSV is listed without any check on its content.
void Orvo::dropEvent(QDropEvent *event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  for (const QUrl &url : urls) {
    if (!url.isLocalFile()) continue;
    const QString path = url.toLocalFile();
    switch (dropKindOf(path)) {
      case DropKind::Vector: appendVectorLayer(path); break;
      case DropKind::Csv: appendCSVLayer(path); break;
      case DropKind::Raster: appendRasterLayer(path); break;
      case DropKind::Skip: break;
    }
  }
}
