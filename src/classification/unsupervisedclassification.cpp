/*
 * Runs the k-means classification window. setImageList fills the image combo and previews the
 * chosen image, and changing the combo reloads the preview. classify draws a fresh legend for the
 * spin box's class count, passes image, colours and output path to a new classifyThread, and
 * blocks in runWorkerAndWait until it ends. The worker's result path is passed on as
 * sig_finished(QString), and the failures it logs are shown in one warning afterwards. bRunning
 * refuses a second run and ignores close events while a run lasts.
 */
#include "classification/unsupervisedclassification.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>

#include "common/classcolour.h"
#include "classification/classifythread.h"
#include "classification/classifyutil.h"
#include "common/workerrun.h"
#include "common/prompt.h"

using namespace orvo::classify;

unSupervisedClassification::unSupervisedClassification(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  setAttribute(Qt::WA_QuitOnClose, false);
  // Closing the window deletes it, so a caller must not keep its pointer past a close.
  setAttribute(Qt::WA_DeleteOnClose, true);
  ui.checkBox->setChecked(true);
  connect(ui.pushButton, &QPushButton::clicked, this, &unSupervisedClassification::classify);
  connect(ui.comboBox, qOverload<int>(&QComboBox::currentIndexChanged), this,
          &unSupervisedClassification::updateCurrentImg);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &unSupervisedClassification::setOutputPath);
}

void unSupervisedClassification::setImageList(QVector<QString> paths) {
  vImageList.clear();
  vImageList = fillImageCombo(ui.comboBox, paths);
  loadPreview(ui.comboBox->currentText());
}

void unSupervisedClassification::updateCurrentImg(int) { loadPreview(ui.comboBox->currentText()); }

void unSupervisedClassification::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(this, QStringLiteral("Create raster layer"),
                                                      QString(), QStringLiteral("Raster File (*.tif)"));
  if (!path.isEmpty()) ui.lineEdit->setText(path);
}

void unSupervisedClassification::updateLegend(int count) {
  vColorList.clear();
  ui.tableWidget->setColumnCount(2);
  ui.tableWidget->setRowCount(count);
  // The colours are drawn first so that row j's swatch uses vColorList[j]; a count of 3 gives rows
  // class 0 to class 2, each with a fresh random colour.
  for (int i = 0; i < count; ++i) vColorList << orvo::randomClassColour();
  for (int j = 0; j < count; ++j) {
    ui.tableWidget->setItem(j, 0, new QTableWidgetItem(QStringLiteral("class %1").arg(j)));
    ui.tableWidget->setCellWidget(
        j, 1, makeSwatch(vColorList[j], ui.tableWidget->columnWidth(0), ui.tableWidget->rowHeight(0)));
  }
}

void unSupervisedClassification::classify() {
  // A second press while a run is waiting returns at once, so only one worker exists at a time.
  if (bRunning) return;
  pCurrentThread = new classifyThread(this);
  classifyThread *worker = pCurrentThread;
  // The legend is rebuilt before setParameters so the worker receives the colours just drawn, not
  // those of the last run.
  updateLegend(ui.spinBox->value());
  worker->setParameters(ui.comboBox->currentText(), QStringLiteral("../temp.txt"),
                        ui.checkBox->isChecked() ? 0 : 3, 0, 0, vColorList);
  worker->setOutputPath(ui.lineEdit->text());
  // The hook sees the worker with every setting in place and can change any of them before it
  // starts.
  if (prepareWorker) prepareWorker(*worker);

  QStringList failures;
  connect(worker, qOverload<QString>(&classifyThread::sig_finished), this,
          &unSupervisedClassification::getClassifyImg);
  connect(worker, &classifyThread::sig_log, this,
          [&failures](QString message, bool ok) { if (!ok) failures << message; });
  bRunning = true;
  // The result path is delivered before the worker goes.
  const bool ended =
      orvo::runWorkerAndWait(worker, this, qOverload<>(&classifyThread::sig_finished));
  pCurrentThread = nullptr;
  bRunning = false;
  // A run the program's quitting stopped shows nothing.
  if (ended && !failures.isEmpty())
    orvo::prompt().warning(this, QStringLiteral("information"), failures.join('\n'));
}

void unSupervisedClassification::getClassifyImg(QString path) { emit sig_finished(path); }

void unSupervisedClassification::closeEvent(QCloseEvent *event) {
  if (bRunning) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void unSupervisedClassification::loadPreview(QString path) {
  matPreview = readPreview(path);
  // An image that gives no preview leaves the previous imgPreview in place.
  if (!matPreview.empty()) imgPreview = matToQImage(matPreview);
}

QImage unSupervisedClassification::matToQImage(const cv::Mat &mat) {
  return orvo::classify::matToQImage(mat);
}
