/*
 * Runs supervised classification from a window: the user names categories, picks colours for them
 * and draws sample polygons on a map canvas. A new image clears the categories and starts a fresh
 * sample shapefile and layer, and the digitising tool adds each drawn polygon to that layer. Each
 * sample is then tagged with the current category's number, its zero-based index plus one, and
 * sampleColor maps that number back to a colour. Writes made straight to the file through
 * classifySampleFile are bracketed by committing edits before (suspendEditing) and reloading the
 * layer after (reloadSamples). classify() checks the samples, passes one colour per distinct id to
 * a classifyThread and waits in runWorkerAndWait, with bRunning set for the whole run.
 */
#include "classification/supervisedclassification.h"

#include <QCloseEvent>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QSet>
#include <cstdlib>

#include <qgsadvanceddigitizingdockwidget.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsfeatureiterator.h>
#include <qgsmapcanvas.h>
#include <qgsmaptooldigitizefeature.h>
#include <qgsrasterlayer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>

#include "common/classcolour.h"
#include "classification/classifythread.h"
#include "classification/classifyutil.h"
#include "common/logformat.h"
#include "common/prompt.h"
#include "common/sampleshapefilename.h"
#include "common/workerrun.h"

using namespace orvo::classify;

namespace {
// The attribute that holds each sample's category number as text; the renderer groups samples by
// it and sampleColor turns it back into a colour.
const char *const kSampleField = "sampleId";
}

supervisedClassification::supervisedClassification(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  connect(ui.comboBox_input, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &supervisedClassification::updateCurrentImg);
  connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
          &supervisedClassification::changeCurrentCheckState);
  connect(ui.pushButton_add, &QPushButton::clicked, this, &supervisedClassification::addOneCategory);
  connect(ui.pushButton_delete, &QPushButton::clicked, this,
          &supervisedClassification::deleteOneCategory);
  connect(ui.pushButton_classify, &QPushButton::clicked, this, &supervisedClassification::classify);
  connect(ui.pushButton_choosepath, &QPushButton::clicked, this,
          &supervisedClassification::setOutputPath);

  pMapCanvas = new QgsMapCanvas();
  ui.gridLayout_5->addWidget(pMapCanvas, 0, 0);
  pMapCanvas->setCanvasColor(QColor(255, 255, 255, 255));
  pMapCanvas->setVisible(true);
  pMapCanvas->enableAntiAliasing(true);

  ui.checkBox->setChecked(true);

  // The dock widget and the polygon capture tool belong to this window and are deleted in the
  // destructor.
  pCadDockWidget = new QgsAdvancedDigitizingDockWidget(pMapCanvas);
  pDigitizeTool =
      new QgsMapToolDigitizeFeature(pMapCanvas, pCadDockWidget, QgsMapToolCapture::CapturePolygon);
}

supervisedClassification::~supervisedClassification() {
  // The tool is taken off the canvas and the canvas is left with no layers before the tool and
  // layers are deleted, so the canvas keeps no pointer to a deleted object.
  pMapCanvas->unsetMapTool(pDigitizeTool);
  pMapCanvas->setLayers({});
  delete pDigitizeTool;
  delete pSampleLayer;
  delete pImageLayer;
  delete pCadDockWidget;
}

void supervisedClassification::log(const char *format, const QString &text) {
  appendLogLine(ui.textBrowser, stampedText(format, text));
}

void supervisedClassification::outputLog(QString message, bool ok) {
  appendLogLine(ui.textBrowser, stampedText(orvo::kCheckStamp, message), ok);
}

void supervisedClassification::setImageList(QVector<QString> paths) {
  vImageList.clear();
  // fillImageCombo keeps only accepted image paths; filling the combo box can emit
  // currentIndexChanged and run updateCurrentImg, and the call below shows the first image either
  // way.
  vImageList = fillImageCombo(ui.comboBox_input, paths);
  log(orvo::kCheckStamp, QStringLiteral("Initialization parameters..."));
  showCurrentImg(ui.comboBox_input->currentText());
}

void supervisedClassification::updateCurrentImg(int) {
  // Disconnected while the sample layer is swapped, so a polygon finished now cannot reach
  // AddFeature with the old layer; it is connected again once the new layer is in place.
  disconnect(pDigitizeTool, &QgsMapToolDigitizeFeature::digitizingCompleted, this,
             &supervisedClassification::AddFeature);
  QDir().mkpath(QStringLiteral("../tmp"));
  // Each image change gets a new, uniquely named sample file under ../tmp, relative to the working
  // directory.
  qstrSamplePath = orvo::uniqueSampleShapefileName();
  createSampleFile(qstrSamplePath);

  QgsVectorLayer *previous = pSampleLayer;
  pSampleLayer = new QgsVectorLayer(qstrSamplePath, qstrSamplePath.section('/', -1),
                                    QStringLiteral("ogr"), QgsVectorLayer::LayerOptions(true, false));
  // The canvas shows only the new sample layer here; showCurrentImg below puts the image back
  // under it.
  pMapCanvas->setLayers({});
  pMapCanvas->setLayers({pSampleLayer});
  // Activating the tool remembers the canvas's current layer and restores it
  // on deactivation: with no current layer it never holds the sample layer
  // deleted below.
  pMapCanvas->unsetMapTool(pDigitizeTool);
  pMapCanvas->setCurrentLayer(nullptr);
  pDigitizeTool->setLayer(pSampleLayer);
  pMapCanvas->setMapTool(pDigitizeTool);
  // The old layer is deleted only after the canvas and the tool both point at the new one.
  delete previous;
  connect(pDigitizeTool, &QgsMapToolDigitizeFeature::digitizingCompleted, this,
          &supervisedClassification::AddFeature);
  showCurrentImg(ui.comboBox_input->currentText());

  // The new sample file has no samples, so all categories go and the current category returns to
  // 0.
  for (int row = ui.tableWidget->rowCount() - 1; row >= 0; --row) ui.tableWidget->removeRow(row);
  vCategoryColors.clear();
  vCategoryNames.clear();
  nCurrentCategory = 0;
}

void supervisedClassification::showCurrentImg(QString path) {
  QgsRasterLayer::LayerOptions options;
  options.loadDefaultStyle = false;
  auto *layer =
      new QgsRasterLayer(path, QFileInfo(path).baseName(), QStringLiteral("gdal"), options);
  log(orvo::kCheckStamp, QStringLiteral("The current processing raster image is：%1").arg(path));
  // On an invalid layer the previous image layer stays shown and owned.
  if (!layer->isValid()) {
    delete layer;
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The Layer is Invalid！"));
    return;
  }
  // The new image layer replaces the previous one under the samples.
  QList<QgsMapLayer *> layers;
  if (pSampleLayer) layers << pSampleLayer;
  layers << layer;
  // The canvas takes the image's CRS only when it is valid, but it always zooms to the image's
  // extent.
  if (layer->crs().isValid()) pMapCanvas->setDestinationCrs(layer->crs());
  pMapCanvas->setExtent(layer->extent());
  pMapCanvas->setLayers(layers);
  // The old image layer is deleted only after the canvas has switched to the new list.
  delete pImageLayer;
  pImageLayer = layer;
  pMapCanvas->refresh();
}

void supervisedClassification::createSampleFile(QString path) {
  // The sample file is created for the image currently selected in the combo box.
  classifySampleFile(path).create(ui.comboBox_input->currentText());
}

void supervisedClassification::addOneCategory() {
  bool ok = false;
  const QString name =
      orvo::prompt().getText(nullptr, QStringLiteral("Add a category"),
                             QStringLiteral("Please enter the name of the new category"),
                             QString(), &ok);
  // A cancelled dialog adds nothing; an empty name given with OK is still added, with a random
  // colour.
  if (ok) {
    vCategoryNames << name;
    vCategoryColors << orvo::randomClassColour();
    log(orvo::kCheckStamp, QStringLiteral("Add category：\"%1\" successfully").arg(name));
  }
  updateCategoryTable();
}

void supervisedClassification::setSwatch(int row) {
  // The swatch fills column 2 at the current column width and at row 0's height.
  ui.tableWidget->setCellWidget(row, 2,
                                makeSwatch(vCategoryColors[row], ui.tableWidget->columnWidth(2),
                                           ui.tableWidget->rowHeight(0)));
}

void supervisedClassification::updateCategoryTable() {
  log(orvo::kLogStamp, QStringLiteral("Update category..."));
  const int count = vCategoryNames.size();
  ui.tableWidget->setRowCount(count);
  for (int i = 0; i < count; ++i) {
    // Every row starts Unchecked and the last row is then checked, so adding or deleting a
    // category always makes the last one current; with three categories nCurrentCategory becomes 2
    // and new samples are tagged "3".
    ui.tableWidget->setItem(i, 0, new QTableWidgetItem(QStringLiteral("Unchecked")));
    ui.tableWidget->setItem(i, 1, new QTableWidgetItem(vCategoryNames[i]));
    setSwatch(i);
  }
  if (count > 0) ui.tableWidget->setItem(count - 1, 0, new QTableWidgetItem(QStringLiteral("Checked")));
  nCurrentCategory = count > 0 ? count - 1 : 0;
  // Samples are digitised only while there is a category to tag them with.
  if (pSampleLayer) {
    // With no categories left, pending edits are committed and editing stays off, so no polygon
    // can be stored untagged.
    if (count > 0)
      pSampleLayer->startEditing();
    else if (pSampleLayer->isEditable())
      pSampleLayer->commitChanges();
  }
  showCurrentImg(ui.comboBox_input->currentText());
  log(orvo::kLogStamp, QStringLiteral("Update category successfully"));
  updateSampleRenderer();
}

void supervisedClassification::changeCurrentCheckState(int _nrow, int _ncol) {
  // A double-click on column 0 of a checked row unchecks it and commits edits, leaving
  // nCurrentCategory unchanged; on any other row it makes that row the only checked one and
  // resumes editing.
  if (_nrow < 0 || _nrow >= vCategoryNames.size()) return;
  if (_ncol == 0) {
    QTableWidgetItem *cell = ui.tableWidget->item(_nrow, 0);
    if (cell && cell->text() == QLatin1String("Checked")) {
      cell->setText(QStringLiteral("Unchecked"));
      if (pSampleLayer) pSampleLayer->commitChanges();
    } else {
      ui.tableWidget->setItem(_nrow, 0, new QTableWidgetItem(QStringLiteral("Checked")));
      nCurrentCategory = _nrow;
      for (int row = 0; row < ui.tableWidget->rowCount(); ++row)
        if (row != _nrow) ui.tableWidget->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Unchecked")));
      if (pSampleLayer) pSampleLayer->startEditing();
    }
  } else if (_ncol == 2) {
    const QColor chosen = orvo::prompt().getColor(
        vCategoryColors[_nrow], this, QStringLiteral("Select the color of this label"));
    // A cancelled dialog keeps the category's colour.
    if (chosen.isValid()) {
      vCategoryColors[_nrow] = chosen;
      setSwatch(_nrow);
    }
  }
  // The renderer is rebuilt so that a new colour reaches the samples already drawn in that
  // category.
  log(orvo::kCheckStamp,
      QStringLiteral("The current labeling category is：%1").arg(vCategoryNames.value(nCurrentCategory)));
  updateSampleRenderer();
}

bool supervisedClassification::suspendEditing() {
  if (!pSampleLayer || !pSampleLayer->isEditable()) return false;
  pSampleLayer->commitChanges();
  return true;
}

void supervisedClassification::reloadSamples() {
  if (pSampleLayer) {
    pSampleLayer->reload();
    pSampleLayer->updateExtents();
  }
}

void supervisedClassification::deleteOneCategory() {
  if (vCategoryNames.isEmpty()) return;
  const QList<QTableWidgetItem *> selected = ui.tableWidget->selectedItems();
  qDebug() << selected.size();
  // The category removed is the first selected cell's row, or row 0 when nothing is selected.
  int row = selected.isEmpty() ? 0 : selected.first()->row();
  if (row < 0 || row >= vCategoryNames.size()) row = 0;
  log(orvo::kCheckStamp,
      QStringLiteral("Delete category：\"%1\" successfully").arg(vCategoryNames[row]));
  ui.tableWidget->removeRow(row);
  vCategoryColors.removeAt(row);
  vCategoryNames.removeAt(row);

  // Edits are committed before deleteCategory rewrites the file, and the layer is reloaded
  // afterwards; if the file could not be opened, the category is already gone from the table and
  // vectors.
  suspendEditing();
  const bool opened = classifySampleFile(qstrSamplePath).deleteCategory(row);
  reloadSamples();
  if (!opened) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Sample deletion error"));
    return;
  }
  updateCategoryTable();
}

void supervisedClassification::AddFeature(QgsFeature feature) {
  // Without a category there is nothing to tag the polygon with.
  if (!pSampleLayer || vCategoryNames.isEmpty()) return;
  // The new sample has the layer's fields and the drawn geometry only; it is committed so that
  // tagLast can find it in the file.
  QgsFeature sample(pSampleLayer->fields());
  sample.setGeometry(feature.geometry());
  if (!pSampleLayer->isEditable()) pSampleLayer->startEditing();
  pSampleLayer->addFeature(sample);
  pSampleLayer->commitChanges();
  pSampleLayer->updateExtents();

  // The tag is one-based: category 0 is written as "1", matching the minus one in sampleColor.
  const auto result = classifySampleFile(qstrSamplePath).tagLast(nCurrentCategory + 1);
  reloadSamples();
  // Editing resumes only when the tag was written.
  if (result == classifySampleFile::TagResult::Tagged) pSampleLayer->startEditing();
  if (result == classifySampleFile::TagResult::NotOpened) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Sample addition error"));
    return;
  }
  updateSampleRenderer();
}

QColor supervisedClassification::sampleColor(const QString &id) const {
  bool ok = false;
  // " 2 " trims to 2, giving position 1 and the second category's colour; "0", a non-number or a
  // number past the last category gets the fallback grey.
  const int position = id.trimmed().toInt(&ok) - 1;
  if (!ok || position < 0 || position >= vCategoryColors.size()) return fallbackColor();
  return vCategoryColors[position];
}

void supervisedClassification::updateSampleRenderer() {
  if (!pSampleLayer) return;
  QgsCategoryList categories;
  QSet<QString> seen;
  QgsFeatureIterator it = pSampleLayer->getFeatures();
  QgsFeature f;
  // One renderer category per distinct id text, in the order the ids are first met; a null
  // attribute becomes the empty id, which draws grey.
  while (it.nextFeature(f)) {
    const QVariant value = f.attribute(QString::fromLatin1(kSampleField));
    const QString id = value.isNull() ? QString() : value.toString();
    if (seen.contains(id)) continue;  // equal ids draw alike
    seen.insert(id);
    QgsSymbol *symbol = QgsSymbol::defaultSymbol(pSampleLayer->geometryType());
    if (!symbol) continue;
    symbol->setColor(sampleColor(id));
    categories << QgsRendererCategory(id, symbol, id, true);
  }
  pSampleLayer->setRenderer(
      new QgsCategorizedSymbolRenderer(QString::fromLatin1(kSampleField), categories));
  pSampleLayer->triggerRepaint();
}

void supervisedClassification::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(this, QStringLiteral("Create raster layer"),
                                                      QString(), QStringLiteral("Raster File (*.tif)"));
  if (!path.isEmpty()) ui.lineEdit_output->setText(path);
}

void supervisedClassification::classify() {
  // A call while a run is under way does nothing.
  if (bRunning) return;
  log(orvo::kCheckStamp, QStringLiteral("Classification parameter setting..."));
  const classifySampleFile samples(qstrSamplePath);
  switch (samples.check()) {
    case classifySampleFile::CheckResult::NotOpened:
      orvo::prompt().information(nullptr, QStringLiteral("information"),
                                 QStringLiteral("Sample opening error"));
      return;
    case classifySampleFile::CheckResult::NoFeature:
      orvo::prompt().information(
          nullptr, QStringLiteral("information"),
          QStringLiteral("Please check whether the image is annotated or not. For supervised "
                         "classification, you need to circle the category and train according to "
                         "the boxed labels."));
      return;
    case classifySampleFile::CheckResult::NotPolygon:
      orvo::prompt().information(nullptr, QStringLiteral("information"),
                                 QStringLiteral("Please check if the label data is a polygon layer"));
      return;
    case classifySampleFile::CheckResult::Ok:
      break;
  }

  auto *worker = new classifyThread(this);
  log(orvo::kCheckStamp, QStringLiteral("Loading..."));
  // The worker numbers its classes by the first occurrence of each id in the
  // file; each class gets the colour of the category its id names.
  QVector<QColor> colours;
  // Colours follow the order of the distinct ids as the file yields them, and the class count
  // passed is the number of distinct ids.
  const QVector<QString> ids = samples.distinctIds();
  for (const QString &id : ids) colours << sampleColor(id);
  const bool network = ui.comboBox_method->currentIndex() == 1;
  const bool singleBand = ui.checkBox->isChecked();
  // Combo index 1 with the checkbox ticked gives mode 1 and without it 4; any other index gives 2
  // or 5.
  const int mode = network ? (singleBand ? 1 : 4) : (singleBand ? 2 : 5);
  worker->setParameters(ui.comboBox_input->currentText(), qstrSamplePath, mode, 1, ids.size(),
                        colours);
  worker->setOutputPath(ui.lineEdit_output->text());
  log(orvo::kCheckStamp, QStringLiteral("Training supervised classification networks..."));

  bool reported = false;
  // reported is set only when the worker emits sig_finished with a path, so the completion line is
  // logged only after a result was handed to getClassifyImg.
  connect(worker, qOverload<QString>(&classifyThread::sig_finished), this,
          [this, &reported](QString path) {
            reported = true;
            getClassifyImg(path);
          });
  connect(worker, &classifyThread::sig_log, this, &supervisedClassification::outputLog);
  // While this is true, closeEvent refuses to close and classify returns at once.
  bRunning = true;
  orvo::runWorkerAndWait(worker, this, qOverload<>(&classifyThread::sig_finished));
  bRunning = false;
  if (reported)
    log(orvo::kCheckStamp,
        QStringLiteral("Semantic segmentation for simple supervised classification is complete"));
}

void supervisedClassification::getClassifyImg(QString qstrTempImg) {
  // A result that cannot be read gives a null image and a message, but the path is still sent on
  // with sig_finished_sv.
  matResult = readPreview(qstrTempImg);
  imgResult = matToQImage(matResult);
  checkClassifyImg();
  emit sig_finished_sv(qstrTempImg);
}

void supervisedClassification::checkClassifyImg() {
  if (imgResult.isNull())
    orvo::prompt().information(nullptr, QStringLiteral("Information"),
                               QStringLiteral("Image reading failure"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

QImage supervisedClassification::matToQImage(const cv::Mat &mat) {
  return orvo::classify::matToQImage(mat);
}

void supervisedClassification::closeEvent(QCloseEvent *event) {
  // The worker reads the sample file while it runs.
  if (bRunning) {
    event->ignore();
    return;
  }
  // On close, edits are committed, the sample file is emptied through empty(), and the layer is
  // reloaded; editing is turned back on if it was on before.
  const bool editing = suspendEditing();
  const bool opened = classifySampleFile(qstrSamplePath).empty();
  reloadSamples();
  if (editing && pSampleLayer) pSampleLayer->startEditing();
  if (!opened)
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Sample deletion error"));
  updateSampleRenderer();
  QWidget::closeEvent(event);
}
