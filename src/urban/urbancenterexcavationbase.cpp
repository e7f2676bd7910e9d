/*
 * Shared machinery of the urban-centre windows. attachForm wires the derived form's widgets and
 * builds the canvas; chooseInput checks a raster with the derived accepts, previews it and starts
 * a fresh empty centre layer, on which the digitising tool, the table and the CSV export then
 * work. Each centre layer lives in its own temporary shapefile, and rowFeatures pairs each table
 * row with a feature id read back after every edit. ownedLayers holds every layer this window made
 * until it is dropped or the window is destroyed.
 */
#include "urban/urbancenterexcavationbase.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTableWidget>
#include <algorithm>

#include <qgsadvanceddigitizingdockwidget.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsfeatureiterator.h>
#include <qgsmapcanvas.h>
#include <qgsmaptooldigitizefeature.h>
#include <qgsmarkersymbol.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>

#include "common/filepicker.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/sampleshapefilename.h"
#include "common/workerrun.h"
#include "density_ca/densitycathread.h"
#include "urban/urbancenterfiles.h"

namespace {

// A row whose feature was just added and whose id is read back next.
constexpr QgsFeatureId kPendingFeature = -2;

// Builds a star marker: yellow with size 6.0 for the marked centre, red with size 4.0 for the
// others; renderCenters asks for one per feature.
QgsSymbol *starSymbol(bool marked) {
  QVariantMap properties;
  properties.insert(QStringLiteral("name"), QStringLiteral("star"));
  properties.insert(QStringLiteral("color"), marked ? QStringLiteral("yellow") : QStringLiteral("red"));
  properties.insert(QStringLiteral("size"), marked ? QStringLiteral("6.0") : QStringLiteral("4.0"));
  return QgsMarkerSymbol::createSimple(properties);
}

}  // namespace

urbanCenterExcavationBase::urbanCenterExcavationBase(QWidget *parent) : QWidget(parent) {}

// The tool is detached, rendering stopped and the canvas layer list emptied before the tool and
// owned layers are deleted, so the canvas holds no pointer to a deleted layer.
urbanCenterExcavationBase::~urbanCenterExcavationBase() {
  if (mapCanvas) {
    mapCanvas->unsetMapTool(digitizeTool);
    mapCanvas->stopRendering();
    mapCanvas->setLayers({});
  }
  delete digitizeTool;
  for (QgsMapLayer *layer : ownedLayers) delete layer;
  delete digitizingDock;
}

void urbanCenterExcavationBase::attachForm(const FormParts &parts) {
  form = parts;
  setAttribute(Qt::WA_QuitOnClose, false);
  form.table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // The sections share the table's width: make it wide enough for three
  // texts of six significant digits (a projected y reads "4.00001e+06") so
  // no coordinate is elided.
  const QFontMetrics metrics(form.table->font());
  const int padding = 4 * metrics.averageCharWidth();
  const int section = metrics.horizontalAdvance(QStringLiteral("4.00001e+06")) + padding;
  form.table->horizontalHeader()->setMinimumSectionSize(section);
  // The table needs three sections plus room for two-digit row numbers, padding, both frame edges
  // and a vertical scroll bar.
  form.table->setMinimumWidth(3 * section + metrics.horizontalAdvance(QStringLiteral("99")) +
                              padding + 2 * form.table->frameWidth() +
                              form.table->verticalScrollBar()->sizeHint().width());
  connect(form.add, &QPushButton::clicked, this, &urbanCenterExcavationBase::startAdd);
  connect(form.remove, &QPushButton::clicked, this, &urbanCenterExcavationBase::deleteSample);
  connect(form.convert, &QPushButton::clicked, this, &urbanCenterExcavationBase::saveCenters);
  // String-based connects name the slot signatures as text; the assertion catches a misspelt one
  // in debug builds and Q_UNUSED keeps release builds quiet.
  const bool doubleClicks = connect(form.table, SIGNAL(cellDoubleClicked(int, int)), this,
                                    SLOT(changeCurrentCheckState(int, int)));
  const bool clicks =
      connect(form.table, SIGNAL(cellClicked(int, int)), this, SLOT(setMarkCenter(int, int)));
  Q_ASSERT(doubleClicks && clicks);
  Q_UNUSED(doubleClicks);
  Q_UNUSED(clicks);
  initCanvas();
}

void urbanCenterExcavationBase::initCanvas() {
  // Four centres is the default; the buttons stay off until chooseInput accepts a raster and makes
  // a centre layer.
  form.centerCount->setValue(4);
  mapCanvas = new QgsMapCanvas();
  form.canvasGrid->addWidget(mapCanvas, 0, 0);
  mapCanvas->setCanvasColor(QColor(255, 255, 255, 255));
  mapCanvas->setVisible(true);
  mapCanvas->enableAntiAliasing(true);
  digitizingDock = new QgsAdvancedDigitizingDockWidget(mapCanvas);
  digitizeTool =
      new QgsMapToolDigitizeFeature(mapCanvas, digitizingDock, QgsMapToolCapture::CapturePoint);
  for (QPushButton *button : {form.generate, form.convert, form.add, form.remove})
    button->setEnabled(false);
}

void urbanCenterExcavationBase::chooseInput() {
  // Translated in the context of the window's own form.
  const QString path = orvo::pickOpenFile(
      this, QCoreApplication::translate(metaObject()->className(), "Open raster file"),
      QStringLiteral("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  // A refused path leaves the earlier input, preview and buttons as they were.
  if (!accepts(path)) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The land-use data is invalid!"));
    return;
  }
  form.pathEdit->setText(path);
  inputRasterPath = path;
  for (QPushButton *button : {form.generate, form.convert, form.add, form.remove})
    button->setEnabled(true);
  updateCurrentImg(0);
}

QgsRasterLayer *urbanCenterExcavationBase::previewLayer() {
  QgsRasterLayer::LayerOptions options;
  options.loadDefaultStyle = false;
  auto *layer = new QgsRasterLayer(inputRasterPath, QFileInfo(inputRasterPath).baseName(),
                                   QStringLiteral("gdal"), options);
  if (!layer->isValid()) {
    delete layer;
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The Layer is Invalid！"));
    return nullptr;
  }
  ownedLayers.push_back(layer);
  return layer;
}

QgsVectorLayer *urbanCenterExcavationBase::newCenterLayer(const QVector<QPointF> *points) {
  QDir().mkpath(QStringLiteral("../tmp"));
  const QString path = orvo::uniqueSampleShapefileName();
  const bool made = points ? writeCenterShapefile(path, *points) : createCenterShapefile(path);
  // The layer is named after the file name only; a file that could not be written gives no layer.
  auto *layer = made ? new QgsVectorLayer(path, path.section('/', -1), QStringLiteral("ogr"))
                     : nullptr;
  if (!layer || !layer->isValid()) {
    delete layer;
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The temporary centre file could not be created!"));
    return nullptr;
  }
  // The path is kept only on success, so centerFileOpens and saveCenters still see the earlier
  // file after a failure.
  centerShapefilePath = path;
  ownedLayers.push_back(layer);
  return layer;
}

void urbanCenterExcavationBase::useCenterLayer(QgsVectorLayer *layer) {
  centerLayer = layer;
  QList<QgsMapLayer *> layers = mapCanvas->layers();
  // Prepending puts the centre layer first in the canvas list, where it draws above the raster.
  layers.prepend(layer);
  mapCanvas->setLayers(layers);
  // Activating the tool remembers the canvas's current layer and restores it
  // on deactivation; with no current layer it never holds one of the layers
  // this window deletes.
  mapCanvas->unsetMapTool(digitizeTool);
  mapCanvas->setCurrentLayer(nullptr);
  digitizeTool->setLayer(layer);
  mapCanvas->setMapTool(digitizeTool);
}

void urbanCenterExcavationBase::connectTool() {
  connect(digitizeTool, &QgsMapToolDigitizeFeature::digitizingCompleted, this,
          &urbanCenterExcavationBase::AddFeature, Qt::UniqueConnection);
}

void urbanCenterExcavationBase::disconnectTool() {
  // AddFeature calls this after each accepted point, so the next point needs the tool connected
  // again.
  disconnect(digitizeTool, &QgsMapToolDigitizeFeature::digitizingCompleted, this,
             &urbanCenterExcavationBase::AddFeature);
}

void urbanCenterExcavationBase::dropUnusedLayers() {
  const QList<QgsMapLayer *> shown = mapCanvas->layers();
  // A layer is unused when it is neither the centre layer nor on the canvas; after takeCenters the
  // canvas holds only the new centre layer and raster, so every earlier preview and centre layer
  // goes.
  auto unused = [&](QgsMapLayer *layer) {
    return layer != centerLayer && !shown.contains(layer);
  };
  // Rendering stops before any deletion so no render job still reads a deleted layer.
  if (std::any_of(ownedLayers.begin(), ownedLayers.end(), unused)) mapCanvas->stopRendering();
  for (QgsMapLayer *layer : ownedLayers)
    if (unused(layer)) delete layer;
  ownedLayers.erase(std::remove_if(ownedLayers.begin(), ownedLayers.end(), unused),
                    ownedLayers.end());
}

void urbanCenterExcavationBase::updateCurrentImg(int) {
  QgsRasterLayer *raster = previewLayer();
  if (!raster) return;
  mapCanvas->setExtent(raster->extent());
  QList<QgsMapLayer *> layers = mapCanvas->layers();
  layers << raster;
  mapCanvas->setLayers(layers);
  // The tool is disconnected while the centre layer is swapped, so no capture reaches a layer
  // about to be replaced.
  disconnectTool();
  QgsVectorLayer *layer = newCenterLayer(nullptr);
  if (!layer) {
    // The previous centre layer stays the tool's layer.
    if (centerLayer) connectTool();
    return;
  }
  useCenterLayer(layer);
  connectTool();
  // Rows of the previous layer have no feature in this one.
  rowFeatures.fill(kNoFeature);
  mapCanvas->refresh();
}

void urbanCenterExcavationBase::runSearch(densityCAThread *worker) {
  // takeCenters sets this when the worker's signal brings a non-empty list during the wait.
  centersDelivered = false;
  QString failure;
  connect(worker, &densityCAThread::sig_searchFailed, this,
          [&failure](const QString &reason) { failure = reason; });
  searchRunning = true;
  const bool ended = orvo::runWorkerAndWait(worker, this, &densityCAThread::sig_finished);
  searchRunning = false;
  // No box when the wait did not end or centres arrived; a worker reason wins over the shortage
  // text, e.g. "Not enough urban cells for 4 urban centres!" with the default count.
  if (!ended || centersDelivered) return;
  if (!failure.isEmpty())
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The urban-centre search stopped: %1").arg(failure));
  else
    orvo::prompt().information(
        nullptr, QStringLiteral("information"),
        QStringLiteral("Not enough urban cells for %1 urban centres!").arg(form.centerCount->value()));
}

void urbanCenterExcavationBase::closeEvent(QCloseEvent *event) {
  if (searchRunning) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void urbanCenterExcavationBase::takeCenters(const QVector<QPointF> &points,
                                            const QStringList &densityTexts) {
  // An empty list returns before centersDelivered is set, so runSearch then reports the shortage
  // or the worker's reason.
  if (points.isEmpty()) return;
  centersDelivered = true;
  // A fresh preview layer of the same input is made each time; dropUnusedLayers later deletes the
  // older ones.
  QgsRasterLayer *raster = previewLayer();
  if (!raster) return;
  // The file comes first, so a failure leaves canvas, layer and table as
  // they were.
  disconnectTool();
  QgsVectorLayer *layer = newCenterLayer(&points);
  if (!layer) {
    if (centerLayer) connectTool();
    // The raster made above is not on the canvas, so it counts as unused and is deleted here.
    dropUnusedLayers();
    return;
  }
  mapCanvas->setLayers({});
  mapCanvas->setExtent(raster->extent());
  mapCanvas->setLayers({raster});
  useCenterLayer(layer);
  dropUnusedLayers();

  // The table is rebuilt from the points; each row is marked pending so syncRowFeatureIds gives
  // row i the i-th smallest feature id.
  form.table->setRowCount(0);
  rowFeatures.clear();
  for (int i = 0; i < points.size(); ++i) {
    appendRow(orvo::urban::centerNumberText(points[i].x()),
              orvo::urban::centerNumberText(points[i].y()), densityTexts.value(i));
    rowFeatures.last() = kPendingFeature;
  }
  syncRowFeatureIds();
  renderCenters();
  connectTool();
}

void urbanCenterExcavationBase::appendRow(const QString &x, const QString &y,
                                          const QString &density) {
  const int row = form.table->rowCount();
  form.table->insertRow(row);
  form.table->setItem(row, 0, new QTableWidgetItem(x));
  form.table->setItem(row, 1, new QTableWidgetItem(y));
  form.table->setItem(row, 2, new QTableWidgetItem(density));
  // Every new row starts unlinked; callers that add a feature set it to kPendingFeature before
  // syncing.
  rowFeatures.append(kNoFeature);
}

void urbanCenterExcavationBase::syncRowFeatureIds() {
  // Pairs the k-th linked row in table order with the k-th smallest id: rows [kNoFeature, pending,
  // 5] and ids {5, 9} become [kNoFeature, 5, 9]; rows beyond the id count become kNoFeature.
  QList<QgsFeatureId> ids;
  if (centerLayer) ids = centerLayer->allFeatureIds().values();
  std::sort(ids.begin(), ids.end());
  int next = 0;
  for (QgsFeatureId &id : rowFeatures)
    if (id != kNoFeature) id = next < ids.size() ? ids[next++] : kNoFeature;
}

void urbanCenterExcavationBase::startAdd() {
  if (!centerLayer) return;
  connectTool();
  centerLayer->startEditing();
}

void urbanCenterExcavationBase::AddFeature(QgsFeature feature) {
  if (!centerLayer) return;
  const QgsGeometry geometry = feature.geometry();
  if (geometry.isEmpty() || QgsWkbTypes::flatType(geometry.wkbType()) != QgsWkbTypes::Point) return;
  QgsFeature center(centerLayer->fields());
  center.setGeometry(geometry);
  // The id set before the edit lets a failure find exactly the features this commit wrote.
  const QgsFeatureIds before = centerLayer->allFeatureIds();
  if (!centerLayer->isEditable()) centerLayer->startEditing();
  const bool added = centerLayer->addFeature(center);
  qDebug() << added;
  centerLayer->commitChanges();
  centerLayer->updateExtents();

  // The commit's result is not checked here; the file must then open through GDAL, else the point
  // is withdrawn.
  if (!added || !centerFileOpens()) {
    // Layer and table keep agreeing: a feature that was written goes again.
    const QgsFeatureIds written = centerLayer->allFeatureIds() - before;
    if (!written.isEmpty()) {
      centerLayer->startEditing();
      centerLayer->deleteFeatures(written);
      centerLayer->commitChanges();
      centerLayer->updateExtents();
    }
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Sample addition error"));
    return;
  }
  const QgsPointXY point = geometry.asPoint();
  addOnePoint(point.x(), point.y());
  // The new row is pending, so the sync gives it the id the commit produced.
  rowFeatures.last() = kPendingFeature;
  syncRowFeatureIds();
  emit centerLayer->editingStopped();
  disconnectTool();
  renderCenters();
}

bool urbanCenterExcavationBase::centerFileOpens() {
  return bool(orvo::openVector(centerShapefilePath, true));
}

void urbanCenterExcavationBase::addOnePoint(double x, double y) {
  appendRow(orvo::urban::centerNumberText(x), orvo::urban::centerNumberText(y),
            QStringLiteral("%1").arg(100000));
  renderCenters();
}

void urbanCenterExcavationBase::deleteSample() {
  if (!centerLayer) return;
  QList<int> rows;
  // Selection is read from column 0 items; rows are collected first and removed from the bottom up
  // so earlier indices stay valid.
  for (int row = 0; row < form.table->rowCount(); ++row) {
    const QTableWidgetItem *item = form.table->item(row, 0);
    if (item && item->isSelected()) rows << row;
  }
  for (int i = rows.size() - 1; i >= 0; --i) {
    const int row = rows[i];
    // Each row is deleted in its own commit and the ids re-synced after it, since the provider may
    // renumber features after a deletion.
    centerLayer->startEditing();
    if (rowFeatures[row] != kNoFeature) centerLayer->deleteFeature(rowFeatures[row]);
    centerLayer->commitChanges();
    centerLayer->updateExtents();
    form.table->removeRow(row);
    rowFeatures.removeAt(row);
    syncRowFeatureIds();
    emit centerLayer->editingStopped();
  }
  renderCenters();
}

void urbanCenterExcavationBase::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() == Qt::Key_Delete) deleteSample();
}

void urbanCenterExcavationBase::changeCurrentCheckState(int row, int column) {
  // Only a double click on the Density column opens the editor, offering 10000 within 0 to
  // 999999999 in steps of 100.
  if (column != 2 || row < 0 || row >= form.table->rowCount()) return;
  const QString x = form.table->item(row, 0)->text();
  const QString y = form.table->item(row, 1)->text();
  bool ok = false;
  const int density = orvo::prompt().getInt(
      this, QStringLiteral("Input Density"),
      QStringLiteral("Please enter the density for the center (%1, %2)").arg(x, y), 10000, 0,
      999999999, 100, &ok);
  // A cancelled dialog keeps the text; only the table holds the density, the layer is not changed.
  if (ok) form.table->item(row, 2)->setText(QString::number(density));
}

void urbanCenterExcavationBase::setMarkCenter(int row, int) {
  // markedRow is a table row; renderCenters looks up its feature, so a row holding kNoFeature
  // marks no star.
  markedRow = row;
  renderCenters();
}

void urbanCenterExcavationBase::renderCenters() {
  if (!centerLayer) return;
  const QgsFeatureId marked =
      markedRow >= 0 && markedRow < rowFeatures.size() ? rowFeatures[markedRow] : kNoFeature;
  QgsCategoryList categories;
  QgsFeatureIterator it = centerLayer->getFeatures();
  QgsFeature feature;
  while (it.nextFeature(feature)) {
    const QgsFeatureId id = feature.id();
    categories << QgsRendererCategory(QVariant(qlonglong(id)), starSymbol(id == marked),
                                      QString::number(id), true);
  }
  centerLayer->setRenderer(new QgsCategorizedSymbolRenderer(QStringLiteral("$id"), categories));
  centerLayer->triggerRepaint();
}

bool urbanCenterExcavationBase::createCenterShapefile(QString path) {
  return orvo::urban::writeCenterShapefile(path);
}

bool urbanCenterExcavationBase::writeCenterShapefile(QString path, QVector<QPointF> points) {
  return orvo::urban::writeCenterShapefile(path, points);
}

QVector<QStringList> urbanCenterExcavationBase::tableRows() const {
  QVector<QStringList> rows;
  for (int row = 0; row < form.table->rowCount(); ++row) {
    QStringList texts;
    for (int column = 0; column < form.table->columnCount(); ++column) {
      const QTableWidgetItem *item = form.table->item(row, column);
      texts << (item ? item->text() : QString());
    }
    rows << texts;
  }
  return rows;
}

void urbanCenterExcavationBase::saveCenters() {
  const QString path = orvo::prompt().getSaveFileName(
      this, QStringLiteral("Select Urban Center Save Path"), QString(), QStringLiteral("csv(*.csv)"));
  if (path.isEmpty()) return;
  // The raster (or the centre shapefile) the table comes from stays whole.
  if (orvo::refuseInputAsOutput(this, path, {inputRasterPath, centerShapefilePath})) return;
  if (!orvo::urban::writeCenterCsv(path, tableRows()))
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The urban-centre file could not be written!"));
}
