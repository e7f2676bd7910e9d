#include "tools/rastercalculator.h"

#include <QCompleter>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTemporaryFile>

#include <qgsproject.h>
#include <qgsrastercalcnode.h>

#include "common/filepaths.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"

namespace {

QString referenceName(int raster, int band) {
  return QStringLiteral("band(%1%2)").arg(QString::number(raster), QString::number(band));
}

QTableWidgetItem *fixedItem(const QString &text) {
  auto *item = new QTableWidgetItem(text);
  item->setFlags(Qt::ItemIsEnabled);
  return item;
}

}  // namespace

rasterCalculator::rasterCalculator(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.expressionTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.bandTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  bool ok = true;
  ok &= bool(connect(ui.expressionTable, &QTableWidget::cellDoubleClicked, this,
                     &rasterCalculator::calculate));
  ok &= bool(connect(ui.bandTable, &QTableWidget::cellDoubleClicked, this,
                     &rasterCalculator::addBandNumber));
  ok &= bool(connect(ui.outputPathButton, &QPushButton::clicked, this,
                     &rasterCalculator::setOutputPath));
  if (!ok) qWarning("rasterCalculator: a signal of the form could not be connected");
}

// The entries point to the layers: drop them first.
rasterCalculator::~rasterCalculator() { calculatorEntries.clear(); }

QStringList rasterCalculator::completionWords() {
  return {QStringLiteral("sqrt()"), QStringLiteral("cos()"),   QStringLiteral("sin()"),
          QStringLiteral("tan()"),  QStringLiteral("log10()"), QStringLiteral("acos()"),
          QStringLiteral("asin()"), QStringLiteral("atan()"),  QStringLiteral("ln()"),
          QStringLiteral("!="),     QStringLiteral("<="),      QStringLiteral(">="),
          QStringLiteral("AND"),    QStringLiteral("OR"),      QStringLiteral("abs()"),
          QStringLiteral("min()"),  QStringLiteral("max()")};
}

// ---------------------------------------------------------------- rasters

void rasterCalculator::setLayerList(QVector<QString> paths) {
  orvo::setupGdal();
  rasterPaths.clear();
  for (const QString &path : paths) {
    if (path.split(QLatin1Char('.')).last() == QLatin1String("shp")) continue;
    // Other vector files (GeoJSON, KML, ...) and missing files are no rasters.
    if (!orvo::openRaster(path)) continue;
    rasterPaths << path;
  }
  loadRasterEntries();
}

void rasterCalculator::loadRasterEntries() {
  orvo::setupGdal();
  calculatorEntries.clear();
  sharedReferences.clear();
  layers.clear();
  ui.bandTable->setRowCount(0);
  extent = QgsRectangle(0, 0, 0, 0);
  crs = QgsCoordinateReferenceSystem();
  rows = columns = 0;

  QSet<QString> names;
  for (int i = 0; i < rasterPaths.size(); ++i) {
    const QString &path = rasterPaths[i];
    orvo::GdalDatasetPtr ds = orvo::openRaster(path);
    const int bandCount = ds ? ds->GetRasterCount() : 0;
    auto layer = std::make_unique<QgsRasterLayer>(path, QFileInfo(path).completeBaseName(),
                                                  QStringLiteral("gdal"));
    // A raster the map library cannot use ends the list, before its extent
    // or CRS could count.
    if (!ds || !layer->isValid()) return;

    crs = layer->crs();
    const QgsRectangle layerExtent = layer->extent();
    // The first extent, replaced by each later one lying inside it.
    if (extent.area() == 0 || extent.contains(layerExtent)) {
      extent = layerExtent;
      rows = layer->height();
      columns = layer->width();
    }

    const QString fileName = path.section(QLatin1Char('/'), -1);
    for (int j = 0; j < bandCount; ++j) {
      const QString name = referenceName(i, j);
      const int row = ui.bandTable->rowCount();
      ui.bandTable->insertRow(row);
      ui.bandTable->setItem(row, 0, fixedItem(name));
      ui.bandTable->setItem(
          row, 1, fixedItem(QStringLiteral("\"%1\" Band: %2").arg(fileName, QString::number(j))));
      QgsRasterCalculatorEntry entry;
      entry.ref = name;
      entry.raster = layer.get();
      entry.bandNumber = j + 1;
      calculatorEntries << entry;
      if (names.contains(name)) sharedReferences.insert(name);
      names.insert(name);
    }
    layers.push_back(std::move(layer));
  }

  auto *completer = new QCompleter(completionWords(), this);
  completer->setCaseSensitivity(Qt::CaseInsensitive);
  ui.expressionEdit->setCompleter(completer);
}

// ---------------------------------------------------------------- expressions

void rasterCalculator::keyPressEvent(QKeyEvent *event) {
  // Only the main keyboard's Return adds the line; keypad Enter does not.
  if (event->key() == Qt::Key_Return) {
    const QString text = ui.expressionEdit->text();
    if (!text.isEmpty()) {
      const int row = ui.expressionTable->rowCount();
      ui.expressionTable->insertRow(row);
      ui.expressionTable->setItem(row, 0, new QTableWidgetItem(text));
      ui.expressionEdit->clear();
    }
    return;
  }
  QWidget::keyPressEvent(event);
}

void rasterCalculator::addBandNumber(int row, int column) {
  const QTableWidgetItem *item = ui.bandTable->item(row, 0);
  if (!item) return;
  ui.expressionEdit->setText(ui.expressionEdit->text() + QLatin1Char('"') + item->text() +
                             QLatin1Char('"'));
}

void rasterCalculator::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(this, QStringLiteral("Create raster layer"),
                                                      QString(),
                                                      QStringLiteral("Raster File (*.tif)"));
  if (!path.isEmpty()) ui.outputPathEdit->setText(path);
}

// ---------------------------------------------------------------- calculation

bool rasterCalculator::usesUnusableReference(const QString &expression) const {
  QString error;
  std::unique_ptr<QgsRasterCalcNode> tree(QgsRasterCalcNode::parseRasterCalcString(expression, error));
  if (!tree) return false;
  QSet<QString> known;
  for (const QgsRasterCalculatorEntry &entry : calculatorEntries) known.insert(entry.ref);
  for (const QgsRasterCalcNode *node : tree->findNodes(QgsRasterCalcNode::tRasterRef)) {
    QString name = node->toString();
    if (name.size() >= 2 && name.startsWith(QLatin1Char('"')) && name.endsWith(QLatin1Char('"')))
      name = name.mid(1, name.size() - 2);
    if (!known.contains(name) || sharedReferences.contains(name)) return true;
  }
  return false;
}

bool rasterCalculator::isListedRaster(const QString &path) const {
  return !orvo::inputAmongOutputs(rasterPaths, {path}).isEmpty();
}

void rasterCalculator::showFailure() {
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("Fail to calculate"), QMessageBox::Ok);
}

void rasterCalculator::calculate(int row, int column) {
  const QTableWidgetItem *cell = ui.expressionTable->item(row, column);
  if (!cell) return;
  const QString expression = cell->text();
  // Nothing to read from, a name no band has (the calculator would replace
  // the output file before failing), or one that would pick one of several.
  if (calculatorEntries.isEmpty() || usesUnusableReference(expression)) {
    showFailure();
    return;
  }

  QString output = ui.outputPathEdit->text();
  const bool temporary = output.isEmpty();
  // Writing over one of the rasters being read, or over a file GDAL reads
  // beside one, would destroy or change it.
  if (!temporary && isListedRaster(output)) {
    showFailure();
    return;
  }
  // Where the calculator writes: for a chosen output a new name beside it,
  // which takes the chosen name once the result is complete, so a failed run
  // leaves an earlier file there as it was.
  QString target;
  if (temporary) {
    // A new name for every run; the file stays for the main window's layer.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/orvo_calc_XXXXXX.tif"));
    file.setAutoRemove(false);
    if (!file.open()) {
      showFailure();
      return;
    }
    output = target = file.fileName();
    file.close();
  } else {
    target = orvo::reserveTemporarySibling(output);
    if (target.isEmpty()) {
      showFailure();
      return;
    }
  }

  QgsRasterCalculator calculator(expression, target, QStringLiteral("GTiff"), extent, crs, columns,
                                 rows, calculatorEntries,
                                 QgsProject::instance()->transformContext());
  const QgsRasterCalculator::Result result = calculator.processCalculation(nullptr);
  bool written = result == QgsRasterCalculator::Success;
  if (written) {
    const QgsRasterLayer check(target, QStringLiteral("result"), QStringLiteral("gdal"));
    written = check.isValid();
  }
  if (!written) {
    orvo::removeOutputFile(target);
    showFailure();
    return;
  }
  // The chosen output takes its name now; a move that fails removes the new
  // file.
  if (!temporary && !orvo::publishOutput(target, output)) {
    showFailure();
    return;
  }
  emit sig_finish(output);
}
