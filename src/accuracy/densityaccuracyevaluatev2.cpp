/*
 * Drives the density accuracy window: the pickers store the benchmark, the zone file and the
 * simulated rasters, the mode buttons only enable or disable the zone inputs, and
 * calculateAccuracy checks the inputs, runs a densityAccuracyThread and writes each raster's
 * measures into its row. Both modes use one table layout, with one row per raster and measures
 * from column 1, so the signal for zone mode feeds the same slot as the signal for the whole grid.
 * The window is disabled while the worker runs.
 */
#include "accuracy/densityaccuracyevaluatev2.h"

#include <QHeaderView>

#include "accuracy/accuracywindows.h"
#include "accuracy/densityaccuracythread.h"
#include "common/prompt.h"

densityAccuracyEvaluateV2::densityAccuracyEvaluateV2(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  connect(ui.radioButton, &QRadioButton::clicked, this, &densityAccuracyEvaluateV2::changeType);
  connect(ui.radioButton_2, &QRadioButton::clicked, this, &densityAccuracyEvaluateV2::changeType);
  connect(ui.pushButton, &QPushButton::clicked, this, &densityAccuracyEvaluateV2::setBenchmarkData);
  connect(ui.pushButton_2, &QPushButton::clicked, this,
          &densityAccuracyEvaluateV2::setAdministrationData);
  connect(ui.pushButton_3, &QPushButton::clicked, this,
          &densityAccuracyEvaluateV2::addCalculateData);
  connect(ui.pushButton_4, &QPushButton::clicked, this,
          &densityAccuracyEvaluateV2::calculateAccuracy);
  // Normal mode is assumed at start, so the zone inputs stay disabled until changeType sees
  // Partitioned checked.
  ui.lineEdit_2->setEnabled(false);
  // All measure columns fit the table without scrolling.
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.pushButton_2->setEnabled(false);
}

densityAccuracyEvaluateV2::~densityAccuracyEvaluateV2() = default;

void densityAccuracyEvaluateV2::changeType() {
  // Switching mode keeps the table, the raster list and any chosen zone file; only whether the
  // zone inputs are enabled changes.
  const bool partitioned = !ui.radioButton->isChecked();
  ui.lineEdit_2->setEnabled(partitioned);
  ui.pushButton_2->setEnabled(partitioned);
}

void densityAccuracyEvaluateV2::setBenchmarkData() {
  orvo::pickInputFile(this, QStringLiteral("Open benchmark file"),
                      QStringLiteral("density image(*.tif *.tiff)"),
                      QStringLiteral("The Layer is Invalid!"), ui.lineEdit, benchmarkPath);
}

void densityAccuracyEvaluateV2::setAdministrationData() {
  orvo::pickInputFile(this, QStringLiteral("Open administrative division file"),
                      QStringLiteral("shape file(*.shp)"), QStringLiteral("The Layer is Invalid!"),
                      ui.lineEdit_2, zonePath);
}

void densityAccuracyEvaluateV2::addCalculateData() {
  orvo::addPickedFiles(this, QStringLiteral("image(*.tif *.tiff)"), simulatedFiles);
  fillFileRows();
}

void densityAccuracyEvaluateV2::fillFileRows() { orvo::fillPathRows(ui.tableWidget, simulatedFiles); }

void densityAccuracyEvaluateV2::calculateAccuracy() {
  const bool normal = ui.radioButton->isChecked();
  // The checks read the line edits' text, not the stored paths, and nothing checks that any raster
  // was added.
  if (ui.lineEdit->text().isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The density data is Invalid!"));
    return;
  }
  if (!normal && ui.lineEdit_2->text().isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The border data is Invalid!"));
    return;
  }
  auto *worker = new densityAccuracyThread;
  connect(worker, &densityAccuracyThread::sig_log, this, &densityAccuracyEvaluateV2::outputLog);
  if (normal) {
    worker->setInputData(benchmarkPath, simulatedFiles);
    connect(worker,
            QOverload<int, double, double, double, double, double>::of(
                &densityAccuracyThread::sig_finished),
            this, &densityAccuracyEvaluateV2::setSigValue);
  } else {
    worker->setInputData(benchmarkPath, zonePath, simulatedFiles);
    // Measures across zones come as one set per raster, so they go to the same slot and row as
    // Normal results.
    connect(worker, &densityAccuracyThread::sig_finished_div, this,
            &densityAccuracyEvaluateV2::setSigValue);
  }
  // The window stays disabled until runDensityWorker returns, so no second run can be started from
  // it in the meantime.
  setEnabled(false);
  orvo::runDensityWorker(worker, this);
  setEnabled(true);
}

void densityAccuracyEvaluateV2::setSigValue(int index, double mse, double rmse, double mae,
                                            double mape, double smape) {
  // The index is the raster's position in simulatedFiles, used directly as its row; the measures
  // fill columns 1 to 5.
  orvo::setMeasureItems(ui.tableWidget, index, 1, mse, rmse, mae, mape, smape);
}

// Log lines from the worker are dropped.
void densityAccuracyEvaluateV2::outputLog(QString) {}
