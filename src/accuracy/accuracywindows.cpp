/*
 * Implements the accuracy windows' shared helpers on top of the global prompt, so their file
 * dialogs and error boxes go through whatever Prompt is installed.
 */
#include "accuracy/accuracywindows.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QTableWidget>

#include "accuracy/densityaccuracythread.h"
#include "common/prompt.h"
#include "common/workerrun.h"

namespace orvo {

bool pickInputFile(QWidget *window, const QString &caption, const QString &filter,
                   const QString &cancelText, QLineEdit *edit, QString &path) {
  const QString chosen = prompt().getOpenFileName(window, caption, QString(), filter);
  if (chosen.isEmpty()) {
    prompt().critical(window, QStringLiteral("error"), cancelText);
    return false;
  }
  edit->setText(chosen);
  path = chosen;
  return true;
}

void addPickedFiles(QWidget *window, const QString &filter, QVector<QString> &paths) {
  const QStringList chosen = prompt().getOpenFileNames(
      window, QStringLiteral("Pick some land-use images(tif) to input..."), QString(), filter);
  // A path already in the list is skipped, so adding the same files twice leaves one entry each.
  for (const QString &p : chosen)
    if (!paths.contains(p)) paths.push_back(p);
}

void fillPathRows(QTableWidget *table, const QVector<QString> &paths) {
  // Setting the count to zero first drops every old item, so no earlier measure cells survive in
  // the resized table.
  table->setRowCount(0);
  table->setRowCount(paths.size());
  for (int i = 0; i < paths.size(); ++i) table->setItem(i, 0, new QTableWidgetItem(paths[i]));
}

void setMeasureItems(QTableWidget *table, int row, int firstColumn, double mse, double rmse,
                     double mae, double mape, double smape) {
  if (row < 0 || row >= table->rowCount()) return;
  const double values[] = {mse, rmse, mae, mape, smape};
  for (int k = 0; k < 5; ++k)
    table->setItem(row, firstColumn + k, new QTableWidgetItem(QString::number(values[k], 'f', 3)));
}

void runDensityWorker(densityAccuracyThread *worker, QWidget *receiver) {
  // Passing false for disableWindow keeps the window enabled while the worker runs.
  runWorkerAndWait(worker, receiver, QOverload<>::of(&densityAccuracyThread::sig_finished),
                   /*disableWindow=*/false);
}

}  // namespace orvo
