// Layer tree, layer lists, canvas rebuild, context menu, attribute table and
// the layer project file of the main window.
//
// Layers are told apart by their tree item: entry i of layerPaths, layerItems,
// layerAttributes and mapLayers belong together, and every operation on a
// clicked or current item finds its entries through the item's index in
// layerItems, so two loaded files with the same name never get mixed up.
#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QStatusBar>
#include <QTreeWidgetItem>

#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include "app/attributetabledialog.h"
#include "app/layerattribute.h"
#include "app/layerproject.h"
#include "app/layerrendering.h"
#include "app/orvo.h"
#include "common/filepicker.h"
#include "common/maplayers.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "symbology/rastersymbolization.h"
#include "symbology/symbolization.h"

namespace {

// Background of the one current layer item; kWhite puts a former current item back to normal.
const QColor kCurrentColor(247, 238, 214);
const QColor kWhite(255, 255, 255);
// Checkable and selectable, but not editable, so an item's text stays its file name, which the
// launchers match against paths.
const Qt::ItemFlags kItemFlags = Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled;

void critical(QWidget *parent, const QString &text) {
  orvo::prompt().critical(parent, QStringLiteral("error"), text);
}

}  // namespace

// ---------------------------------------------------------------- set-up

void Orvo::setupLayerTree() {
  QTreeWidget *tree = ui.treeWidget;
  tree->setHeaderLabel(QStringLiteral("Layer"));
  tree->setHeaderHidden(true);
  {
    // The roots are made with itemChanged blocked, so setting their check state reaches no slot.
    const QSignalBlocker block(tree);
    auto makeRoot = [tree](const QString &text) {
      auto *root = new QTreeWidgetItem(tree);
      root->setText(0, text);
      root->setFlags(kItemFlags);
      root->setCheckState(0, Qt::Unchecked);
      root->setExpanded(true);
      return root;
    };
    // isRoot, the context menu and the removal paths tell item kinds apart by comparing an item's
    // parent with these three pointers.
    vectorRootItem = makeRoot(QStringLiteral("Vector Layer"));
    rasterRootItem = makeRoot(QStringLiteral("Raster Layer"));
    csvRootItem = makeRoot(QStringLiteral("CSV File"));
  }

  // Context menu: eight actions, added once in this order; every request
  // empties the menu and adds the entries of the clicked item's kind.
  treeMenu = new QMenu();
  // The actions belong to the window, so treeMenu->clear() in onTreeMenuPopup only unlists them
  // and they survive every popup.
  zoomToLayerAction = new QAction(QStringLiteral("Zoom to Layer"), this);
  attributeTableAction = new QAction(QStringLiteral("Show Attribute Table"), this);
  currentLayerAction = new QAction(QStringLiteral("Select the Current Layer to Operate"), this);
  vectorSymbolAction = new QAction(QStringLiteral("Edit Vector Symbol"), this);
  removeLayerAction = new QAction(QStringLiteral("Remove Layer"), this);
  exportLayerAction = new QAction(QStringLiteral("Export Layer"), this);
  textPreviewAction = new QAction(QStringLiteral("Text Preview"), this);
  rasterSymbolAction = new QAction(QStringLiteral("Edit Raster Symbol"), this);
  zoomToLayerAction->setIcon(QIcon(QStringLiteral("../icons/zoom.png")));
  attributeTableAction->setIcon(QIcon(QStringLiteral("../icons/table.png")));
  currentLayerAction->setIcon(QIcon(QStringLiteral("../icons/Choose.png")));
  vectorSymbolAction->setIcon(QIcon(QStringLiteral("../icons/symbolization.png")));
  removeLayerAction->setIcon(QIcon(QStringLiteral("../icons/remove.png")));
  exportLayerAction->setIcon(QIcon(QStringLiteral("../icons/saveLayer.png")));
  textPreviewAction->setIcon(QIcon(QStringLiteral("../icons/text.png")));
  rasterSymbolAction->setIcon(QIcon(QStringLiteral("../icons/symbolization.png")));
  treeMenu->addActions({zoomToLayerAction, attributeTableAction, currentLayerAction,
                        exportLayerAction, vectorSymbolAction, removeLayerAction,
                        textPreviewAction, rasterSymbolAction});

  tree->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(tree, &QWidget::customContextMenuRequested, this, &Orvo::onTreeMenuPopup);
  connect(zoomToLayerAction, &QAction::triggered, this, &Orvo::zoomToLayer);
  connect(attributeTableAction, &QAction::triggered, this, &Orvo::openAttributeTable);
  connect(currentLayerAction, &QAction::triggered, this, &Orvo::selectTheCurrentLayerToOperate);
  connect(vectorSymbolAction, &QAction::triggered, this, &Orvo::openSymbolization);
  connect(removeLayerAction, &QAction::triggered, this, &Orvo::removeLayer);
  connect(textPreviewAction, &QAction::triggered, this, &Orvo::editText);
  connect(rasterSymbolAction, &QAction::triggered, this, &Orvo::openRasterSymbolization);
  clickedItem = nullptr;
  currentItem = nullptr;
}

// Also forgets every tracked symbology window and deletes the menu, which was made without a
// parent.
void Orvo::releaseLayers() {
  unloadLayers();
  symbologyTargets.clear();
  delete treeMenu;
  treeMenu = nullptr;
}

void Orvo::unloadLayers() {
  // The canvas drops its list first, so it never refers to an object freed below. mapLayers is
  // emptied before the old objects are handed on.
  if (mapCanvas) mapCanvas->setLayers({});
  const QList<QgsMapLayer *> retired = mapLayers;
  mapLayers.clear();
  if (mapCanvas) retireMapLayers(retired);
  qDeleteAll(layerAttributes);
  layerAttributes.clear();
  layerPaths.clear();
  layerItems.clear();
  csvPaths.clear();
  clickedItem = nullptr;
  currentItem = nullptr;
  // Open symbology windows stay in the table with a null target. symbologyTarget and
  // rasterReportIndex then find no layer, so their later reports store nothing.
  for (auto it = symbologyTargets.begin(); it != symbologyTargets.end(); ++it) it.value() = nullptr;
  // Children are removed with signals blocked, which keeps treeItemchanged from rebuilding from
  // half-cleared lists; the roots keep their check states.
  const QSignalBlocker block(ui.treeWidget);
  for (QTreeWidgetItem *root : {vectorRootItem, rasterRootItem, csvRootItem})
    if (root) qDeleteAll(root->takeChildren());
}

// ---------------------------------------------------------------- helpers

bool Orvo::isRoot(const QTreeWidgetItem *item) const {
  return item == vectorRootItem || item == rasterRootItem || item == csvRootItem;
}

QString Orvo::layerPathOf(const QTreeWidgetItem *item) const {
  // Found by item identity, so two layers with the same file name keep their own paths. CSV items
  // and roots are not in layerItems and give an empty string.
  const int i = layerItems.indexOf(const_cast<QTreeWidgetItem *>(item));
  return i < 0 || !item ? QString() : layerPaths[i];
}

QString Orvo::currentLayerPath() const { return layerPathOf(currentItem); }

void Orvo::setItemBackground(QTreeWidgetItem *item, const QColor &color) {
  // A highlight changes nothing that is drawn: no rebuild for it.
  const QSignalBlocker block(ui.treeWidget);
  item->setBackground(0, color);
  ui.treeWidget->viewport()->update();
}

// item must not be null. The previous current item is set back to white first, so at most one item
// carries the highlight.
void Orvo::makeCurrent(QTreeWidgetItem *item) {
  if (currentItem) setItemBackground(currentItem, kWhite);
  currentItem = item;
  setItemBackground(item, kCurrentColor);
}

// Precondition: the caller has just appended the layer object to mapLayers. The item is checked
// before updateParentItem so that the root counts it.
void Orvo::addLayerItem(QTreeWidgetItem *root, const QString &path, const QIcon &icon) {
  QTreeWidgetItem *item = nullptr;
  {
    const QSignalBlocker block(ui.treeWidget);
    item = new QTreeWidgetItem(root);
    if (!icon.isNull()) item->setIcon(0, icon);
    item->setText(0, orvo::layerFileName(path));
    item->setFlags(kItemFlags);
    item->setCheckState(0, Qt::Checked);
  }
  // All three lists are appended before updateParentItem because that call runs with signals on. A
  // root whose state changes goes through treeItemchanged to rebuildCanvas, which walks the four
  // lists by one index.
  layerPaths.append(path);
  auto *state = new layerAttribute();
  state->setFilePath(path);
  layerAttributes.append(state);
  layerItems.append(item);
  updateParentItem(item);
  makeCurrent(item);
}

void Orvo::retireMapLayers(const QList<QgsMapLayer *> &layers) {
  // The canvas no longer lists these objects.
  orvo::retireMapLayers(mapCanvas, layers);
}

// Removes entry index from all four lists together. The layer object is not freed here but handed
// to the caller, since the canvas may still draw it. Every pointer to the item is cleared before
// the item is deleted.
void Orvo::dropLayerAt(int index, QList<QgsMapLayer *> *retired) {
  QTreeWidgetItem *item = layerItems[index];
  layerItems.remove(index);
  layerPaths.remove(index);
  layerAttribute *state = layerAttributes.takeAt(index);
  state->clearSymbolization();
  delete state;
  if (index < mapLayers.size()) retired->append(mapLayers.takeAt(index));
  if (QTreeWidgetItem *root = item->parent()) {
    const QSignalBlocker block(ui.treeWidget);
    root->removeChild(item);
  }
  if (currentItem == item) currentItem = nullptr;
  if (clickedItem == item) clickedItem = nullptr;
  for (auto it = symbologyTargets.begin(); it != symbologyTargets.end(); ++it)
    if (it.value() == item) it.value() = nullptr;
  delete item;
}

// ---------------------------------------------------------------- adding

void Orvo::addVectorLayer() {
  // Duplicates are found by exact path text only; the same file reached by another spelling of its
  // path loads again.
  const QString path = orvo::prompt().getOpenFileName(this, tr("Open vector file"), QString(),
                                                      QStringLiteral("*.shp"));
  if (path.isEmpty()) return;  // cancelled
  if (layerPaths.contains(path)) {
    critical(this, QStringLiteral("The Layer is existed!"));
    return;
  }
  appendVectorLayer(path);
}

void Orvo::addRasterlayer() {
  const QString path = orvo::prompt().getOpenFileName(
      this, tr("Open raster file"), QString(),
      QStringLiteral("remote sensing image(*.tif *.tiff);;image(*.jpg *.jpeg *.png *.bmp)"));
  if (path.isEmpty()) return;  // cancelled
  if (layerPaths.contains(path)) {
    critical(this, QStringLiteral("The Layer is existed!"));
    return;
  }
  appendRasterLayer(path);
}

void Orvo::addCSVLayer() {
  const QString path = orvo::prompt().getOpenFileName(this, tr("Open CSV file"), QString(),
                                                      QStringLiteral("*.csv"));
  if (path.isEmpty()) return;  // cancelled
  appendCSVLayer(path);
}

// Loaded with its default style and named after its file name. This object only tests that the
// file opens and supplies the extent; the next rebuildCanvas replaces it in mapLayers with one
// from makeCanvasLayer.
void Orvo::appendVectorLayer(QString path) {
  auto *layer = new QgsVectorLayer(path, orvo::layerFileName(path), QStringLiteral("ogr"),
                                   QgsVectorLayer::LayerOptions(true, false));
  if (!layer->isValid()) {
    delete layer;
    critical(this, QStringLiteral("layer is invalid \n") + path);
    return;
  }
  // The view jumps to this layer's extent before the '.shp' test, so even a path that fails the
  // test moves the map.
  mapCanvas->setExtent(layer->extent());
  // A case-sensitive substring test: 'roads.shp' and 'roads.shp.old' pass, while 'roads.SHP' does
  // not.
  if (!path.contains(QLatin1String(".shp"))) {
    // Moves the canvas only: no tree item, so no list entry either, which
    // keeps mapLayers aligned with layerPaths.
    delete layer;
    rebuildCanvas();
    return;
  }
  mapLayers.append(layer);
  QIcon icon;
  // Kind -1 covers multi points, Z or M types and unreadable files. It leaves a null icon, which
  // addLayerItem then does not set.
  switch (orvo::vectorGeometryKind(path)) {
    case 1: icon = QIcon(QStringLiteral("../icons/point.png")); break;
    case 2: icon = QIcon(QStringLiteral("../icons/line.png")); break;
    case 3: icon = QIcon(QStringLiteral("../icons/polyg.png")); break;
    default: break;
  }
  addLayerItem(vectorRootItem, path, icon);
  rebuildCanvas();
}

void Orvo::appendRasterLayer(QString path) {
  // A null string, as a tool window may send, is ignored quietly; an empty non-null one goes on to
  // the validity check. The object is named after the base name and skips the default style.
  if (path.isNull()) return;
  auto *layer = new QgsRasterLayer(path, orvo::layerBaseName(path), QStringLiteral("gdal"),
                                   QgsRasterLayer::LayerOptions(false));
  if (!layer->isValid()) {
    delete layer;
    critical(this, QStringLiteral("The Layer is Invalid") + QChar(0xFF01));
    return;
  }
  mapCanvas->setExtent(layer->extent());
  mapLayers.append(layer);
  addLayerItem(rasterRootItem, path, QIcon(QStringLiteral("../icons/raster.png")));
  rebuildCanvas();
}

// CSV files are only listed: no file or duplicate check, no layer object and no entry in
// layerItems, so rebuildCanvas never draws them. Their place under csvRootItem follows csvPaths,
// which editText and removeLayer rely on.
void Orvo::appendCSVLayer(QString path) {
  QTreeWidgetItem *item = nullptr;
  {
    const QSignalBlocker block(ui.treeWidget);
    item = new QTreeWidgetItem(csvRootItem);
    item->setText(0, orvo::layerFileName(path));
    item->setIcon(0, QIcon(QStringLiteral("../icons/text.png")));
    item->setFlags(kItemFlags);
    item->setCheckState(0, Qt::Checked);
  }
  updateParentItem(item);
  csvPaths.append(path);
}

// ---------------------------------------------------------------- check marks

void Orvo::treeItemchanged(QTreeWidgetItem *item, int column) {
  // The column is ignored. A changed root passes its state to each child. Each child's own
  // itemChanged comes back here, recounts the root and rebuilds the canvas.
  if (!item) return;
  // Read once, before the loop. Checking a root of three unchecked children shows why. Child 1
  // turns the root partly checked, yet children 2 and 3 still receive Checked, and child 3 brings
  // the root back to Checked.
  const Qt::CheckState state = item->checkState(0);
  if (state != Qt::PartiallyChecked) {
    if (item->childCount() > 0) {
      for (int k = 0; k < item->childCount(); ++k) item->child(k)->setCheckState(0, state);
    } else {
      updateParentItem(item);
    }
  }
  rebuildCanvas();
}

// Counts only fully checked children: 0 of 3 gives Unchecked, 2 of 3 PartiallyChecked and 3 of 3
// Checked. A root has no parent and returns at once. The new parent state emits itemChanged unless
// the caller blocked signals.
void Orvo::updateParentItem(QTreeWidgetItem *item) {
  QTreeWidgetItem *parent = item ? item->parent() : nullptr;
  if (!parent) return;
  int checked = 0;
  for (int k = 0; k < parent->childCount(); ++k)
    if (parent->child(k)->checkState(0) == Qt::Checked) ++checked;
  if (checked == 0)
    parent->setCheckState(0, Qt::Unchecked);
  else if (checked == parent->childCount())
    parent->setCheckState(0, Qt::Checked);
  else
    parent->setCheckState(0, Qt::PartiallyChecked);
}

// ---------------------------------------------------------------- canvas

void Orvo::rebuildCanvas() {
  // Makes a fresh object for every checked layer from its path and display state, so a symbology
  // change shows on the next call. An unchecked layer keeps its old object in mapLayers but is
  // left off the canvas.
  QList<QgsMapLayer *> canvasLayers;
  QList<QgsMapLayer *> retired;
  for (int i = 0; i < layerItems.size(); ++i) {
    if (layerItems[i]->checkState(0) != Qt::Checked) continue;
    QgsMapLayer *layer = orvo::makeCanvasLayer(layerPaths[i], *layerAttributes[i]);
    // Entry i is replaced in place so that mapLayers stays aligned with layerItems. The replaced
    // object is retired only after the canvas holds the new list.
    if (i < mapLayers.size()) {
      retired.append(mapLayers[i]);
      mapLayers[i] = layer;
    } else {
      mapLayers.append(layer);
    }
    // The canvas draws the first layer of its list on top.
    canvasLayers.append(layer);
  }
  // Canvas order is load order, vectors and rasters alike, so the layer loaded first is drawn over
  // the rest.
  mapCanvas->setLayers(canvasLayers);
  retireMapLayers(retired);
  mapCanvas->refresh();
}

// ---------------------------------------------------------------- context menu

void Orvo::onTreeMenuPopup(QPoint pos) {
  // clickedItem is set even for a root or for empty space (null), so the other menu slots check it
  // again.
  clickedItem = ui.treeWidget->itemAt(pos);
  if (!clickedItem || isRoot(clickedItem)) return;
  QTreeWidgetItem *root = clickedItem->parent();
  // The menu is refilled on each request, so each kind sees only its own entries: five for
  // vectors, four for rasters and two for CSV files.
  treeMenu->clear();
  if (root == vectorRootItem) {
    treeMenu->addActions({zoomToLayerAction, attributeTableAction, currentLayerAction,
                          vectorSymbolAction, removeLayerAction});
  } else if (root == rasterRootItem) {
    treeMenu->addActions(
        {zoomToLayerAction, currentLayerAction, rasterSymbolAction, removeLayerAction});
  } else if (root == csvRootItem) {
    treeMenu->addActions({textPreviewAction, removeLayerAction});
  }
  treeMenu->exec(QCursor::pos());
}

void Orvo::onDirectoryTreeMenuPopup(QPoint pos) {}

void Orvo::zoomToLayer() {
  // Opens a throwaway layer object of the item's kind only to read its extent. unique_ptr frees it
  // on return, and the canvas layers are not touched.
  const int i = layerItems.indexOf(clickedItem);
  if (!clickedItem || i < 0) return;
  std::unique_ptr<QgsMapLayer> layer;
  if (clickedItem->parent() == vectorRootItem)
    layer = std::make_unique<QgsVectorLayer>(layerPaths[i], clickedItem->text(0),
                                             QStringLiteral("ogr"));
  else
    layer = std::make_unique<QgsRasterLayer>(layerPaths[i], clickedItem->text(0),
                                             QStringLiteral("gdal"),
                                             QgsRasterLayer::LayerOptions(false));
  QgsRectangle extent = layer->extent();
  mapCanvas->zoomToFeatureExtent(extent);
  mapCanvas->refresh();
}

void Orvo::removeLayer() {
  if (!clickedItem || isRoot(clickedItem)) return;
  QTreeWidgetItem *item = clickedItem;
  // CSV entries are not in layerItems, so the file is found by its place under the root.
  if (item->parent() == csvRootItem) {
    // CSV items sit under their root in the order of csvPaths.
    const int k = csvRootItem->indexOfChild(item);
    if (k >= 0 && k < csvPaths.size()) csvPaths.remove(k);
    {
      const QSignalBlocker block(ui.treeWidget);
      csvRootItem->removeChild(item);
    }
    clickedItem = nullptr;
    delete item;
    return;
  }
  const int i = layerItems.indexOf(item);
  if (i < 0) return;
  QList<QgsMapLayer *> retired;
  dropLayerAt(i, &retired);
  // The removed objects may still be on the canvas: hand it the new list first.
  rebuildCanvas();
  retireMapLayers(retired);
  clickedItem = nullptr;
}

void Orvo::selectTheCurrentLayerToOperate() {
  // Roots and CSV files cannot become current. The current item is the layer the launchers read
  // through currentRasterPaths.
  if (!clickedItem || isRoot(clickedItem) || clickedItem->parent() == csvRootItem) return;
  makeCurrent(clickedItem);
}

// ---------------------------------------------------------------- attribute table

void Orvo::openAttributeTable() {
  if (!clickedItem || isRoot(clickedItem)) return;
  if (clickedItem->parent() != vectorRootItem) return;
  ui.statusBar->showMessage(QStringLiteral("Refreshing..."));
  const QString path = layerPathOf(clickedItem);
  if (path.isEmpty()) return;
  ui.statusBar->clearMessage();
  ui.statusBar->showMessage(QStringLiteral("Refreshing..."));
  // Fills attributeFieldNames and attributeRows, which keep the content of the last table read for
  // the accessors.
  if (!orvo::readAttributeTable(path, &attributeFieldNames, &attributeRows)) return;
  // Shown modally and deleted once it closes, so no second table window can be open from here.
  auto *dialog =
      new attributeTableDialog(this, clickedItem->text(0), attributeFieldNames, attributeRows);
  dialog->exec();
  ui.statusBar->clearMessage();
  delete dialog;
}

// ---------------------------------------------------------------- symbology

void Orvo::trackSymbologyWindow(QObject *window, QTreeWidgetItem *item) {
  // A null window is ignored. The entry is dropped when the window is destroyed, so a later object
  // at the same address is never taken for it.
  if (!window) return;
  symbologyTargets.insert(window, item);
  connect(window, &QObject::destroyed, this,
          [this](QObject *gone) { symbologyTargets.remove(gone); });
}

QTreeWidgetItem *Orvo::symbologyTarget() const {
  // sender() is null on a direct call and is never a key, because null windows are not tracked.
  // Direct calls and untracked senders therefore fall back to clickedItem.
  const auto it = symbologyTargets.constFind(sender());
  return it != symbologyTargets.constEnd() ? it.value() : clickedItem;
}

// Opens a vector symbology window for the clicked vector layer, run from the
// tree menu's action; its reports are stored on that layer.
void Orvo::openSymbolization() {
  if (!clickedItem || isRoot(clickedItem)) return;
  if (clickedItem->parent() != vectorRootItem) return;
  // Proceeds only when the sender is a QAction, such as the tree menu's; a direct call has no
  // sender and does nothing.
  if (!qobject_cast<QAction *>(sender())) return;
  const QString path = layerPathOf(clickedItem);
  if (path.isEmpty()) return;
  auto *window = new Symbolization();
  symbolizationWindow = window;
  window->setLayerPath(path);
  window->readFieldNames();
  window->showLayerProperties();
  trackSymbologyWindow(window, clickedItem);
  connect(window, &Symbolization::sigFinished, this, &Orvo::setLayerSymbol);
  connect(window, &Symbolization::sigAnnoation, this, &Orvo::setLayerAnnoation);
  window->show();
}

// Opens a raster symbology window for the clicked raster layer; its reports
// are stored on that layer.
void Orvo::openRasterSymbolization() {
  if (!clickedItem || isRoot(clickedItem)) return;
  if (clickedItem->parent() != rasterRootItem) return;
  const QString path = layerPathOf(clickedItem);
  if (path.isEmpty()) return;
  auto *window = new rasterSymbolization();
  rasterSymbolizationWindow = window;
  window->openRasterLayer(path);
  trackSymbologyWindow(window, clickedItem);
  connect(window, &rasterSymbolization::sig_RGB, this, &Orvo::setRGBState);
  connect(window, &rasterSymbolization::sig_color, this, &Orvo::setSingleBandPseudoColorState);
  window->show();
}

void Orvo::setLayerSymbol(QVector<QColor> colors, QVector<QString> values, QString field) {
  // A tracked window reports for its own layer. Opened on layer A, with B right-clicked
  // afterwards, the colours still land on A. If A was removed, the target is null and nothing is
  // stored.
  QTreeWidgetItem *item = symbologyTarget();
  if (!item || item->parent() != vectorRootItem) return;
  const int i = layerItems.indexOf(item);
  if (i < 0) return;
  // One colour per value: a report whose lists differ in length is not stored.
  if (colors.size() != values.size()) return;
  layerAttributes[i]->setSymbolization(colors, values, field);
  rebuildCanvas();
}

void Orvo::setLayerAnnoation(bool on, QFont font, QString field, QColor color) {
  // The window-wide label members are set from every report, even one that is then stored on no
  // layer.
  labelOn = on;
  labelFont = font;
  labelField = field;
  labelColor = color;
  QTreeWidgetItem *item = symbologyTarget();
  if (!item || item->parent() != vectorRootItem) return;
  const int i = layerItems.indexOf(item);
  if (i < 0) return;
  layerAttributes[i]->setAnnotation(on, font, field, color);
  rebuildCanvas();
}

namespace {

// Index of the raster layer a report is for: the tracked window's layer, or
// else the first entry whose path equals the reported one.
int rasterReportIndex(const QHash<const QObject *, QTreeWidgetItem *> &targets,
                      const QObject *sender, const QVector<QTreeWidgetItem *> &items,
                      const QVector<QString> &paths, const QString &path) {
  const auto it = targets.constFind(sender);
  // A tracked window whose layer was removed gives -1, with no fallback to the path. An untracked
  // sender takes the first entry with that path, which is the layer loaded first.
  if (it != targets.constEnd()) return it.value() ? items.indexOf(it.value()) : -1;
  return paths.indexOf(path);
}

}  // namespace

void Orvo::setRGBState(QString path, int red, int green, int blue) {
  const int i = rasterReportIndex(symbologyTargets, sender(), layerItems, layerPaths, path);
  if (i >= 0) layerAttributes[i]->setRGBBands(red, green, blue);
  rebuildCanvas();
}

void Orvo::setSingleBandPseudoColorState(QString path, QVector<double> breaks,
                                         QVector<QColor> colors) {
  const int i = rasterReportIndex(symbologyTargets, sender(), layerItems, layerPaths, path);
  // One colour per class, at least one class.
  if (i >= 0 && !breaks.isEmpty() && breaks.size() == colors.size())
    layerAttributes[i]->setPseudoColor(breaks, colors);
  rebuildCanvas();
}

// ---------------------------------------------------------------- project file

void Orvo::saveLayersFile() {
  // Entries are built before the file is chosen: layers first with their list index, then CSV
  // files numbered from 0 again, so an index repeats across the two groups. The type is the
  // extension, e.g. 'tif' for 'a/b.tif'.
  QVector<orvo::LayerProjectEntry> entries;
  for (int i = 0; i < layerPaths.size(); ++i) {
    orvo::LayerProjectEntry e;
    e.path = layerPaths[i];
    e.type = orvo::layerExtension(orvo::layerFileName(e.path));
    e.index = i;
    const layerAttribute &s = *layerAttributes[i];
    e.symbolization = s.bSymbolization;
    e.annotation = s.bAnnotation;
    e.categoryField = s.qstrCategoryField;
    e.categoryValues = s.vCategoryValues;
    e.categoryColors = s.vCategoryColors;
    e.annotationField = s.qstrAnnotationField;
    e.annotationColor = s.annotationColor;
    e.annotationFont = s.annotationFont;
    entries.append(e);
  }
  for (int k = 0; k < csvPaths.size(); ++k) {
    orvo::LayerProjectEntry e;
    e.path = csvPaths[k];
    e.type = orvo::layerExtension(orvo::layerFileName(e.path));
    e.index = k;
    entries.append(e);
  }
  const QString path = orvo::pickProjectSaveFile(this);
  if (path.isEmpty()) return;  // cancelled: nothing written, nothing said
  QStringList layers;
  for (const orvo::LayerProjectEntry &e : entries) layers << e.path;
  // Every listed path, CSV files included, goes to refuseInputAsOutput with the chosen file; when
  // it refuses, nothing is written.
  if (orvo::refuseInputAsOutput(this, path, layers)) return;
  if (orvo::saveLayerProject(path, entries)) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Project saved successfully!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  } else {
    critical(this, QStringLiteral("The project file could not be written:\n") + path);
  }
}

void Orvo::openLayersFile() {
  const QString path = orvo::prompt().getOpenFileName(this, tr("Open project file"), QString(),
                                                      QStringLiteral("*.xml"));
  if (path.isEmpty()) return;
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // The whole file is read and checked before the loaded files are touched.
  QVector<orvo::LayerProjectEntry> entries;
  int skipped = 0;
  QString why;
  if (!orvo::readLayerProject(path, &entries, &skipped, &why)) {
    // The wait cursor is restored before the error box, so the box does not appear under a busy
    // cursor.
    QApplication::restoreOverrideCursor();
    critical(this, QStringLiteral("The project file cannot be opened:\n%1\n%2").arg(path, why));
    return;
  }
  // From here on the old layers are gone, even if every listed file turns out to be missing.
  unloadLayers();
  for (const orvo::LayerProjectEntry &e : entries) {
    // Files that no longer exist are skipped without a message.
    if (!QFileInfo::exists(e.path)) continue;
    if (e.type == QLatin1String("shp")) {
      const int before = layerAttributes.size();
      appendVectorLayer(e.path);
      // appendVectorLayer adds no entry for a layer that is invalid or whose path lacks '.shp'.
      // The count tells whether it added one, so the state below goes on the right entry.
      if (layerAttributes.size() != before + 1) continue;
      layerAttribute *s = layerAttributes.last();
      s->bSymbolization = e.symbolization;
      s->bAnnotation = e.annotation;
      if (e.symbolization) {
        s->qstrCategoryField = e.categoryField;
        s->vCategoryValues += e.categoryValues;
        s->vCategoryColors += e.categoryColors;
      }
      if (e.annotation) {
        s->qstrAnnotationField = e.annotationField;
        s->annotationColor = e.annotationColor;
        s->annotationFont = e.annotationFont;
      }
    } else if (e.type == QLatin1String("csv")) {
      appendCSVLayer(e.path);
    } else {
      // Every type other than 'shp' and 'csv' is taken as a raster, unknown extensions included.
      // An invalid one shows an error box, under the wait cursor, and is left out.
      appendRasterLayer(e.path);
    }
  }
  // The append calls already rebuilt the canvas, but before each vector's saved state was set.
  // This last rebuild is the one that applies the categories and labels.
  rebuildCanvas();
  QApplication::restoreOverrideCursor();
}
