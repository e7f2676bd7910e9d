/*
 * The window takes one input path, one output path and a class count, and startProcess hands them
 * to a naturalBreaksThread through runAndWait. The worker's sig_finished reaches
 * getNaturalBreaksFile, which sets bAnnounced and re-emits the output path, while a sig_failed
 * message is stored in a shared string. Once the wait ends, a run that has not been announced
 * shows one critical box, with the worker's message added when there is one.
 */
#include "tools/naturalbreaks.h"

#include <memory>

#include "common/prompt.h"
#include "tools/naturalbreaksthread.h"

namespace {
void informWrongPath(const char *text) {
  // The Yes/No answer is not read.
  orvo::prompt().information(nullptr, "information", text, QMessageBox::Yes | QMessageBox::No,
                             QMessageBox::Yes);
}
}  // namespace

naturalBreaks::naturalBreaks(QWidget *parent) : CBatchWindow(parent) {
  ui.setupUi(this);
  connect(ui.pushButton, &QPushButton::clicked, this, &naturalBreaks::setInputImage);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &naturalBreaks::setOutputImage);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &naturalBreaks::startProcess);
}

void naturalBreaks::setInputImage() {
  const QString path = orvo::prompt().getOpenFileName(this, tr("Open raster file"), QString(),
                                                      "land-use image(*.tif *.tiff)");
  if (path.isEmpty()) return informWrongPath("The input image path may be wrong!");
  ui.lineEdit->setText(path);
  qstrInputFile = path;
}

void naturalBreaks::setOutputImage() {
  const QString path = orvo::prompt().getSaveFileName(this, tr("Create raster layer"), QString(),
                                                      "Raster File (*.tif)");
  if (path.isEmpty()) return informWrongPath("The output image path may be wrong!");
  ui.lineEdit_2->setText(path);
  qstrOutputFile = path;
}

void naturalBreaks::getNaturalBreaksFile(QString) {
  bAnnounced = true;
  emit sig_finished(qstrOutputFile);
}

void naturalBreaks::startProcess() {
  const int k = ui.spinBox->value();
  // checkParameters receives one verdict: both paths filled and k no greater than kMaxClasses.
  if (!checkParameters(!ui.lineEdit->text().isEmpty() && !ui.lineEdit_2->text().isEmpty() &&
                       k <= CNaturalBreaks::kMaxClasses))
    return;
  auto *worker = new naturalBreaksThread(this);
  // With the worker's input list empty, runBatch takes its one-file branch, where this output path
  // names the raster itself.
  worker->setFilePaths(qstrInputFile, qstrOutputFile);
  worker->setClassCount(k);
  connect(worker, QOverload<QString>::of(&CBatchWorker::sig_finished), this,
          &naturalBreaks::getNaturalBreaksFile);
  // Which file failed and why, under the window's own line. It lives as long
  // as the connection's functor: a call the worker queued before the wait
  // ended still finds it.
  const auto failure = std::make_shared<QString>();
  const QMetaObject::Connection failed =
      connect(worker, &naturalBreaksThread::sig_failed, this,
              [failure](const QString &message) { *failure = message; });
  // The flag is reset before the run, so an earlier success cannot hide this run's failure.
  bAnnounced = false;
  const bool ended = runAndWait(worker);
  QObject::disconnect(failed);  // a worker left running has no one to tell
  if (!ended) return;           // the window was closed meanwhile
  // An announced output means success, so no box is shown.
  if (bAnnounced) return;
  QString text = QStringLiteral("The natural breaks of the input image failed!");
  if (!failure->isEmpty()) text += QLatin1Char('\n') + *failure;
  orvo::prompt().critical(this, "error", text);
}
