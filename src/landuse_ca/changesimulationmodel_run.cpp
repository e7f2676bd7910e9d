// The run of the single-run window: the lists handed to the worker, the
// worker in a local event loop, and the window's close while it runs.
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <algorithm>

#include "common/windowhelpers.h"
#include "common/workerrun.h"
#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/runoutputs.h"

using orvo::connectChecked;

// ------------------------------------------------------------------- run

void changeSimulationModel::runModel() {
  if (running) return;
  if (!checkInputs()) return;
  // Nothing is written outside a directory the user chose.
  if (qstrOutputPath.isEmpty() || !QDir(qstrOutputPath).exists()) {
    logCheckLine(QStringLiteral("The output directory of the simulation result is not set!"),
                 false);
    return;
  }
  // The run writes 1.tif .. N.tif and LanduseResult.tif into the folder: an
  // input under one of those names would be overwritten while it is read.
  const QString clash = orvo::landuse::runOutputClashMessage(
      {qstrLandUsePath, qstrReferencePath, qstrPgPath, qstrConstraintPath}, qstrOutputPath,
      ui.spinBox_3->value());
  if (!clash.isEmpty()) {
    logCheckLine(clash, false);
    return;
  }

  auto *worker = new moskModelThread(this);
  qRegisterMetaType<QVector<double>>("QVector<double>");
  connectChecked(worker, &moskModelThread::sig_accurary, this,
                 &changeSimulationModel::getAccuracys);
  connectChecked(worker, &moskModelThread::sig_log, this, &changeSimulationModel::outputLog);

  worker->setFilePaths(qstrLandUsePath, qstrReferencePath, qstrPgPath, qstrConstraintPath,
                       qstrOutputPath);
  const RunLists lists = collectRunLists();
  worker->setCAParas(ui.spinBox->value(), lists.neighborWeights, lists.dkWeights, lists.seedWeights,
                     ui.spinBox_3->value(), ui.doubleSpinBox->value(), ui.spinBox_2->value());
  worker->setScheme(vSchemeCodes, vSchemeNames, vSchemeColors);
  worker->setDemandAndRestraint(lists.demand, lists.restraints);

  running = true;
  // Log lines and the accuracy series queued for this window are handled
  // before the worker goes, so the display belongs to this run.
  orvo::runWorkerAndWait(worker, this, &moskModelThread::sig_finished);
  running = false;
}

void changeSimulationModel::closeEvent(QCloseEvent *event) {
  // A run keeps its window: closing it now would leave the run's results
  // with nowhere to go.
  if (running) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}
