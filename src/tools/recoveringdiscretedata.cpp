/*
 * Window of the density recovery tool. Its two pick slots accept only a single-band Float32 or
 * Float64 density raster and a single-band Byte class raster. startProcess hands both paths, the
 * listed class rasters and the output directory to a recoveringThread.
 */
#include "tools/recoveringdiscretedata.h"

#include "common/filepicker.h"
#include "common/prompt.h"
#include "tools/recoveringthread.h"

recoveringDiscreteData::recoveringDiscreteData(QWidget *parent) : CBatchWindow(parent) {
  ui.setupUi(this);
  // The output-directory button is the control named for the last row; Run
  // stays enabled and a second Run during a run is refused.
  bindFrame({ui.tableWidget, ui.pushButton_4, ui.lineEdit_3, ui.pushButton_3, ui.pushButton_3,
             /*stretchHeader=*/true});
  connect(ui.pushButton, &QPushButton::clicked, this, &recoveringDiscreteData::setDensityData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &recoveringDiscreteData::setDiscreteData);
  connect(ui.pushButton_5, &QPushButton::clicked, this, &recoveringDiscreteData::startProcess);
}

QString recoveringDiscreteData::pickRaster() {
  return orvo::pickOpenFile(this, tr("Open raster file"), "land-use image(*.tif *.tiff)");
}

void recoveringDiscreteData::setDensityData() {
  const QString path = pickRaster();
  if (path.isEmpty()) return;
  // The type is checked when the raster is picked, so a raster of the wrong type never reaches the
  // edit field.
  const int type = supportedSingleBandType(path);
  if (type != GDT_Float32 && type != GDT_Float64) {
    orvo::prompt().critical(this, "error", "The density data is invalid!");
    return;
  }
  ui.lineEdit->setText(path);
}

void recoveringDiscreteData::setDiscreteData() {
  const QString path = pickRaster();
  if (path.isEmpty()) return;
  if (supportedSingleBandType(path) != GDT_Byte) {
    orvo::prompt().critical(this, "error", "The land-use data is invalid!");
    return;
  }
  ui.lineEdit_2->setText(path);
}

void recoveringDiscreteData::startProcess() {
  // The density field, the class field and the output-directory field must all be filled before a
  // run starts.
  if (!checkParameters(!ui.lineEdit->text().isEmpty() && !ui.lineEdit_2->text().isEmpty() &&
                       !ui.lineEdit_3->text().isEmpty()))
    return;
  // Two runs must never write the same outputs at once.
  if (!refuseWhileRunning()) return;
  // The worker is parented to the window and takes its list of rasters from vqstrInputFiles.
  auto *worker = new recoveringThread(this);
  worker->setInputFiles(ui.lineEdit->text(), ui.lineEdit_2->text(), vqstrInputFiles);
  worker->setOutputDir(ui.lineEdit_3->text());
  launch(worker, nullptr);
}
