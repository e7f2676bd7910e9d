/*
 * Batch window for resampling: the user lists rasters and sets a target width and height in two
 * spin boxes or by double-clicking a row. startProcess then hands the list, the size and the
 * output folder to a resamplingThread.
 */
#include "tools/resampling.h"

#include "tools/rasterregrid.h"
#include "tools/resamplingthread.h"

resampling::resampling(QWidget *parent) : CBatchWindow(parent) {
  if (objectName().isEmpty()) setObjectName(QStringLiteral("resampling"));
  ui.setupUi(this);
  bindFrame({ui.tableWidget, ui.pushButton, ui.lineEdit, ui.pushButton_2, ui.pushButton_3, true});
  connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
          &resampling::changeCurrentCheckState);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &resampling::startProcess);
}

bool resampling::acceptsFile(const QString &path) const {
  return orvo::tools::opensAsRaster(path);
}

// Columns 3 and 4 of the row are read as width and height. A missing item or non-numeric text
// reads as 0, and 0 or less leaves its spin box unchanged, so "512" and "abc" set only the width.
void resampling::changeCurrentCheckState(int _nrow, int) {
  const auto number = [&](int column) {
    const QTableWidgetItem *item = ui.tableWidget->item(_nrow, column);
    return item ? item->text().toInt(nullptr, 10) : 0;
  };
  const int width = number(3), height = number(4);
  if (width > 0) ui.spinBox->setValue(width);
  if (height > 0) ui.spinBox_2->setValue(height);
}

void resampling::startProcess() {
  if (!checkParameters(rowCount() > 0 && ui.spinBox->value() >= 1 &&
                       ui.spinBox_2->value() >= 1 && !ui.lineEdit->text().isEmpty()))
    return;
  // Run comes back with the last row's report, a moment before the worker has
  // ended; two workers must never write the same outputs at once.
  if (!refuseWhileRunning()) return;
  auto *worker = new resamplingThread(this);
  worker->setInputFiles(QString(), inputFiles());
  worker->setTargetSize(ui.spinBox->value(), ui.spinBox_2->value());
  worker->setOutputDir(ui.lineEdit->text());
  launch(worker, ui.pushButton_3);
}
