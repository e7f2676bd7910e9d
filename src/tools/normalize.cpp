/*
 * Wires the table and buttons into the batch frame; starting needs at least one listed file and an
 * output folder, then a normalizeThread processes the list.
 */
#include "tools/normalize.h"

#include "tools/normalizethread.h"

namespace KESTA {

normalize::normalize(QWidget *parent) : CBatchWindow(parent) {
  ui.setupUi(this);
  bindFrame({ui.tableWidget, ui.pushButton, ui.lineEdit, ui.pushButton_2, ui.pushButton_3,
             /*stretchHeader=*/true});
  connect(ui.pushButton_3, &QPushButton::clicked, this, &normalize::startProcess);
}

void normalize::startProcess() {
  if (!checkParameters(rowCount() > 0 && !ui.lineEdit->text().isEmpty())) return;
  auto *worker = new normalizeThread(this);
  // The worker ignores the first argument.
  worker->setInputFiles(QString(), vqstrInputFiles);
  worker->setOutputDir(ui.lineEdit->text());
  launch(worker, ui.pushButton_3);
}

}  // namespace KESTA
