/*
 * Drives the first density accuracy window: the pickers fill benchmarkPath, zonePath and
 * rasterPaths, the mode radio buttons rebuild the table, and calculateAccuracy hands those paths
 * to a densityAccuracyThread whose result signals are written into the table. In Normal mode each
 * raster has one row and its measures start at column 1. In Partitioned mode each raster has one
 * row per zone, laid out raster by raster, and its measures start at column 2. Zone names are
 * reread from the shapefile only when rasters are added, in fillZoneRows.
 */
#include "accuracy/densityaccuracyevaluate.h"

#include <QHeaderView>

#include "accuracy/accuracywindows.h"
#include "accuracy/densityaccuracy.h"
#include "accuracy/densityaccuracythread.h"

densityAccuracyEvaluate::densityAccuracyEvaluate(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setObjectName(QStringLiteral("densityAccuracyEvaluate"));
  resize(1173, 600);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The shapefile inputs start hidden, matching Normal mode; changeType shows them when
  // Partitioned is clicked.
  setZoneInputsVisible(false);
  // All measure columns fit the table without scrolling.
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Both radio buttons go to changeType, which reads which button is checked rather than which one
  // sent the click.
  connect(ui.radioButton, &QRadioButton::clicked, this, &densityAccuracyEvaluate::changeType);
  connect(ui.radioButton_2, &QRadioButton::clicked, this, &densityAccuracyEvaluate::changeType);
  connect(ui.pushButton, &QPushButton::clicked, this, &densityAccuracyEvaluate::setBenchmarkData);
  connect(ui.pushButton_2, &QPushButton::clicked, this,
          &densityAccuracyEvaluate::setAdministrationData);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &densityAccuracyEvaluate::addCalculateData);
  connect(ui.pushButton_4, &QPushButton::clicked, this,
          &densityAccuracyEvaluate::calculateAccuracy);
}

densityAccuracyEvaluate::~densityAccuracyEvaluate() = default;

void densityAccuracyEvaluate::setZoneInputsVisible(bool visible) {
  ui.label_3->setVisible(visible);
  ui.lineEdit_2->setVisible(visible);
  ui.pushButton_2->setVisible(visible);
}

void densityAccuracyEvaluate::changeType() {
  const bool normal = ui.radioButton->isChecked();
  setZoneInputsVisible(!normal);
  // A mode click discards the chosen zone file and every table row, but rasterPaths is kept, so
  // the next add lists all earlier rasters again.
  ui.lineEdit_2->clear();
  zonePath.clear();
  ui.tableWidget->clear();
  // Six columns hold the path and the five measures; Partitioned inserts Zone at column 1, which
  // moves the measures to column 2, where setSigValue_div writes them.
  ui.tableWidget->setColumnCount(normal ? 6 : 7);
  ui.tableWidget->setRowCount(0);
  QStringList header{QStringLiteral("File Path")};
  if (!normal) header << QStringLiteral("Zone");
  header << QStringLiteral("MSE") << QStringLiteral("RMSE") << QStringLiteral("MAE")
         << QStringLiteral("MAPE") << QStringLiteral("SMAPE");
  ui.tableWidget->setHorizontalHeaderLabels(header);
}

void densityAccuracyEvaluate::setBenchmarkData() {
  orvo::pickInputFile(this, QStringLiteral("Open benchmark file"),
                      QStringLiteral("land-use image(*.tif *.tiff)"),
                      QStringLiteral("The Layer is Invalid!"), ui.lineEdit, benchmarkPath);
}

void densityAccuracyEvaluate::setAdministrationData() {
  orvo::pickInputFile(this, QStringLiteral("Open administrative division file"),
                      QStringLiteral("shape file(*.shp)"), QStringLiteral("The Layer is Invalid!"),
                      ui.lineEdit_2, zonePath);
}

void densityAccuracyEvaluate::addCalculateData() {
  orvo::addPickedFiles(this, QStringLiteral("image(*.tif *.tiff)"), rasterPaths);
  if (ui.radioButton->isChecked())
    fillFileRows();
  else
    fillZoneRows();
}

void densityAccuracyEvaluate::fillFileRows() { orvo::fillPathRows(ui.tableWidget, rasterPaths); }

void densityAccuracyEvaluate::readZoneNames() {
  zoneNames.clear();
  for (const QString &name : orvo::polygonZoneNames(zonePath)) zoneNames << name;
}

// An unchosen or unreadable shapefile gives no zone names, so no rows are made at all and results
// for Partitioned mode have nowhere to go.
void densityAccuracyEvaluate::fillZoneRows() {
  readZoneNames();
  const int zones = zoneNames.size();
  // Setting the count to 0 first drops every old item before the resized table is filled.
  ui.tableWidget->setRowCount(0);
  ui.tableWidget->setRowCount(rasterPaths.size() * zones);
  for (int f = 0; f < rasterPaths.size(); ++f)
    for (int z = 0; z < zones; ++z) {
      // Rows are grouped by raster: raster f and zone z sit at row f * zones + z, so with 3 zones
      // the second raster (f = 1) fills rows 3 to 5.
      ui.tableWidget->setItem(f * zones + z, 0, new QTableWidgetItem(rasterPaths[f]));
      ui.tableWidget->setItem(f * zones + z, 1, new QTableWidgetItem(zoneNames[z]));
    }
}

void densityAccuracyEvaluate::clearTable() {
  ui.tableWidget->clear();
  ui.tableWidget->setRowCount(0);
  rasterPaths.clear();
}

void densityAccuracyEvaluate::calculateAccuracy() {
  auto *worker = new densityAccuracyThread;
  connect(worker, &densityAccuracyThread::sig_log, this, &densityAccuracyEvaluate::outputLog);
  // Nothing here checks that a benchmark or zone file was chosen; whatever paths are stored go to
  // the worker.
  if (ui.radioButton->isChecked()) {
    worker->setInputData(benchmarkPath, rasterPaths);
    // The QOverload selects the six-argument sig_finished, because the worker also has a
    // sig_finished with no arguments, which it emits once after all results.
    connect(worker,
            QOverload<int, double, double, double, double, double>::of(
                &densityAccuracyThread::sig_finished),
            this, &densityAccuracyEvaluate::setSigValue);
  } else {
    worker->setInputData(benchmarkPath, zonePath, rasterPaths);
    connect(worker, &densityAccuracyThread::sig_finished_div, this,
            &densityAccuracyEvaluate::setSigValue_div);
  }
  // The window stays enabled: a second press runs a second worker in a
  // nested loop, and both write into the same table.
  orvo::runDensityWorker(worker, this);
}

void densityAccuracyEvaluate::setSigValue(int index, double mse, double rmse, double mae,
                                          double mape, double smape) {
  orvo::setMeasureItems(ui.tableWidget, index, 1, mse, rmse, mae, mape, smape);
}

void densityAccuracyEvaluate::setSigValue_div(int index, double mse, double rmse, double mae,
                                              double mape, double smape) {
  // The measures are one set per raster across all zones, copied into each of its rows: with 3
  // zones, index 1 fills rows 3, 4 and 5 from column 2. With no zone names nothing is written.
  const int zones = zoneNames.size();
  for (int z = 0; z < zones; ++z)
    orvo::setMeasureItems(ui.tableWidget, index * zones + z, 2, mse, rmse, mae, mape, smape);
}

// Log lines from the worker are dropped.
void densityAccuracyEvaluate::outputLog(QString) {}
