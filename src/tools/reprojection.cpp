/*
 * Batch window for reprojection: the user lists rasters, picks one target raster and an output
 * folder, and startProcess hands them to a reprojectionThread, which does the work. The target
 * path is kept in two places: lineEdit_2, which the parameter check reads, and qstrTargetFile,
 * which goes to the worker. setTargetFile sets the two together.
 */
#include "tools/reprojection.h"

#include "common/prompt.h"
#include "tools/rasterregrid.h"
#include "tools/reprojectionthread.h"

reprojection::reprojection(QWidget *parent) : CBatchWindow(parent) {
  ui.setupUi(this);
  bindFrame({ui.tableWidget, ui.pushButton, ui.lineEdit, ui.pushButton_2, ui.pushButton_3, true});
  connect(ui.pushButton_3, &QPushButton::clicked, this, &reprojection::startProcess);
  connect(ui.pushButton_4, &QPushButton::clicked, this, &reprojection::setTargetFile);
}

// Only paths that open as rasters pass.
bool reprojection::acceptsFile(const QString &path) const {
  return orvo::tools::opensAsRaster(path);
}

// A cancelled or empty choice keeps the previous target and only shows a message.
void reprojection::setTargetFile() {
  const QString path = orvo::prompt().getOpenFileName(
      this, tr("Open raster file"), QString(), QStringLiteral("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The input image path may be wrong!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  ui.lineEdit_2->setText(path);
  qstrTargetFile = path;
}

void reprojection::startProcess() {
  if (!checkParameters(rowCount() > 0 && !ui.lineEdit->text().isEmpty() &&
                       !ui.lineEdit_2->text().isEmpty()))
    return;
  // Run comes back with the last row's report, a moment before the worker has
  // ended; two workers must never write the same outputs at once.
  if (!refuseWhileRunning()) return;
  auto *worker = new reprojectionThread(this);
  worker->setInputFiles(qstrTargetFile, inputFiles());
  worker->setOutputDir(ui.lineEdit->text());
  launch(worker, ui.pushButton_3);
}
