#include "tools/naturalbreaksv2.h"

#include <memory>

#include "common/prompt.h"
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
  // The failure line lives as long as the connection's functor: a call the
  // worker queued before the wait ended still finds it.
  const auto failure = std::make_shared<QString>();
  connect(worker, &naturalBreaksThread::sig_progress, this, &naturalBreaksV2::showProgress);
  const QMetaObject::Connection failed =
      connect(worker, &naturalBreaksThread::sig_failed, this,
              [failure](const QString &message) { *failure = message; });
  showProgress(0, vqstrInputFiles.size(), QStringLiteral("Reading"));
  const bool ended = runAndWait(worker);
  QObject::disconnect(failed);  // a worker left running has no one to tell
  if (!ended) return;           // closed, or the program is ending
  if (!failure->isEmpty())
    orvo::prompt().information(nullptr, QStringLiteral("information"), *failure, QMessageBox::Ok);
}

void naturalBreaksV2::showProgress(int done, int total, const QString &stage) {
  QProgressBar *bar = ui.progressBar;
  bar->setRange(0, total);  // 0..0: a busy bar while the clustering runs
  bar->setValue(done);
  bar->setFormat(total > 0 ? stage + QStringLiteral(" %v/%m") : stage);
}
