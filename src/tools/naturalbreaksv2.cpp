#include "tools/naturalbreaksv2.h"

#include "tools/naturalbreaksthread.h"

naturalBreaksV2::naturalBreaksV2(QWidget *parent) : CBatchWindow(parent) {
  ui.setupUi(this);
  bindFrame({ui.tableWidget, ui.pushButton, ui.lineEdit_2, ui.pushButton_2, ui.pushButton_3,
             /*stretchHeader=*/false});
  connect(ui.pushButton_3, &QPushButton::clicked, this, &naturalBreaksV2::startProcess);
}

bool naturalBreaksV2::acceptsFile(const QString &path) const {
  const int type = supportedSingleBandType(path);
  return type == GDT_Float32 || type == GDT_Float64;
}

void naturalBreaksV2::getNaturalBreaksFile(QString) {}

void naturalBreaksV2::startProcess() {
  const int k = ui.spinBox->value();
  // Class numbers share one byte with the no-data class 100.
  if (!checkParameters(rowCount() > 0 && !ui.lineEdit_2->text().isEmpty() &&
                       k <= CNaturalBreaks::kMaxClasses))
    return;
  auto *worker = new naturalBreaksThread(this);
  worker->setFilePaths(qstrInputFile, qstrOutputPath);
  worker->setInputFiles(vqstrInputFiles);
  worker->setClassCount(k);
  runAndWait(worker);
}
