/*
 * Splits each batch between a worker thread and its window. CBatchWorker::run clears one reported
 * flag per input and calls runBatch, which by default checks for colliding outputs, calls prepare,
 * then calls processFile for each input. It catches whatever is thrown, reports the rest as false
 * and emits sig_finished. CBatchWindow keeps the input list and the output folder and fills the
 * table. start connects sig_process to getProcess and finished to workerEnded, which frees the
 * worker. A window destroyed first detaches the worker instead. runAndWait adds a local event loop
 * that a close or destruction ends through abandonWait.
 */
#include "tools/batchframe.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QEventLoop>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableWidget>
#include <exception>
#include <iostream>

#include <ap.h>
#include <cpl_conv.h>

#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/workerthreads.h"

// ---------------------------------------------------------------------------
// CBatchWorker

CBatchWorker::CBatchWorker(QObject *parent) : QThread(parent) {
  // Runs in the thread the worker object lives in (the GUI thread).
  connect(this, &QThread::finished, this, &CBatchWorker::threadEnded);
}

// Blocks until run() has returned.
CBatchWorker::~CBatchWorker() {
  // Never destroy a running thread.
  wait();
}

// "C:/data/a.tif" gives "a.tif"; a path ending in "/" gives an empty name, and backslashes are not
// split.
QString CBatchWorker::fileNameOf(const QString &path) {
  return path.split(QLatin1Char('/')).last();
}

QString CBatchWorker::prefixedOutputPath(const QString &prefix, const QString &input) const {
  // Folder "/out", prefix "ndvi" and input "/data/a.tif" give "/out/ndvi_a.tif".
  return qstrOutputDir + QStringLiteral("/%1_").arg(prefix) + fileNameOf(input);
}

void CBatchWorker::run() {
  // Sized per run before runBatch, so report can drop indexes outside the list and repeated
  // reports.
  reported = QVector<bool>(vqstrInputFiles.size(), false);
  try {
    runBatch();
  } catch (const alglib::ap_error &e) {
    std::cout << "batch worker: " << e.msg << std::endl;
  } catch (const std::exception &e) {
    std::cout << "batch worker: " << e.what() << std::endl;
  } catch (...) {
    std::cout << "batch worker: unknown error" << std::endl;
  }
  // Whatever was not reported (a step threw) was not written.
  reportRemaining(false);
  // Emitted from the worker thread after every sig_process; runAndWait ends its loop on it.
  emit sig_finished();
}

void CBatchWorker::runBatch() {
  // Without a folder the outputs would land in "/".
  if (qstrOutputDir.isEmpty()) return;
  // Computed before prepare, so inputs that collide are known before anything is written.
  const QVector<bool> colliding = collidingRows();
  if (!prepare()) return;
  for (int i = 0; i < vqstrInputFiles.size(); ++i) {
    // Checked only between files; a file in progress finishes, and the inputs after it are
    // reported false by run.
    if (isInterruptionRequested()) return;
    if (colliding[i]) {
      report(i, false);
      continue;
    }
    const QString &input = vqstrInputFiles[i];
    report(i, processFile(input, outputPathFor(input)));
  }
}

QVector<QString> CBatchWorker::outputPaths() const {
  QVector<QString> outputs;
  for (const QString &input : vqstrInputFiles) outputs << outputPathFor(input);
  return outputs;
}

QVector<bool> CBatchWorker::collidingRows() const {
  QStringList inputs = extraInputs();
  for (const QString &input : vqstrInputFiles) inputs << input;
  // Listed inputs and extra inputs are both checked against every output.
  return orvo::collidingOutputs(QStringList(outputPaths().toList()), inputs);
}

QString CBatchWorker::outputPathFor(const QString &input) const {
  // "/data/a.tif" with folder "/out" gives "/out/a.tif"; with "/data" as the folder the output
  // equals the input, and collidingRows marks that row.
  return qstrOutputDir + QLatin1Char('/') + fileNameOf(input);
}

// The base writes nothing, so without an override every input reports false.
bool CBatchWorker::processFile(const QString &, const QString &) { return false; }

void CBatchWorker::report(int i, bool ok) {
  // Only the first report of an index is emitted.
  if (i < 0 || i >= reported.size() || reported[i]) return;
  reported[i] = true;
  emit sig_process(i, ok);
}

void CBatchWorker::reportRemaining(bool ok) {
  for (int i = 0; i < reported.size(); ++i) report(i, ok);
}

void CBatchWorker::detach() {
  // Without a parent, the window's destruction does not delete the worker while its thread runs.
  setParent(nullptr);
  orphan = true;
  // Ended already, or never started: nothing will call threadEnded any more.
  if (ended || (!isRunning() && !isFinished())) deleteLater();
}

// Connected in the constructor and run in the worker object's own thread; wait makes sure run has
// fully returned before ended is set.
void CBatchWorker::threadEnded() {
  wait();
  ended = true;
  if (orphan) deleteLater();
}

// ---------------------------------------------------------------------------
// CBatchWindow

namespace {
const char *const kInformation = "information";
const char *const kCheckParameters = "Please check the parameter settings!";
}  // namespace

CBatchWindow::CBatchWindow(QWidget *parent) : QWidget(parent) {
  // Closing deletes the window, so the destructor has to deal with a worker that is still running.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
}

CBatchWindow::~CBatchWindow() {
  // A run waited for is abandoned as on a close, or its wait would go on
  // after the window.
  abandonWait();
  // A running worker outlives its window and deletes itself when it ends.
  if (worker) {
    // No further report or end notice reaches the window being destroyed.
    disconnect(worker, nullptr, this, nullptr);
    worker->detach();
  }
}

void CBatchWindow::bindFrame(const FrameWidgets &widgets) {
  frame = widgets;
  QTableWidget *t = frame.table;
  // Seven columns match the seven cells of updateFileTable; column 6 is the "Finish" cell that
  // getProcess rewrites.
  t->setColumnCount(7);
  t->setHorizontalHeaderLabels({"Path", "Name", "Data Type", "Width", "Height", "Band Count",
                                "Finish"});
  t->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Whole-row, multi-row selection is what the Delete key in keyReleaseEvent removes.
  t->setSelectionBehavior(QAbstractItemView::SelectRows);
  t->setSelectionMode(QAbstractItemView::ExtendedSelection);
  if (frame.stretchHeader) t->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  if (frame.outputEdit) frame.outputEdit->setReadOnly(true);
  if (frame.addButton)
    connect(frame.addButton, &QAbstractButton::clicked, this, &CBatchWindow::addFiles);
  if (frame.outputButton)
    connect(frame.outputButton, &QAbstractButton::clicked, this, &CBatchWindow::setOutputPath);
}

int CBatchWindow::rowCount() const { return frame.table ? frame.table->rowCount() : 0; }

bool CBatchWindow::isRunning() const { return worker && !worker->hasEnded(); }

bool CBatchWindow::acceptsFile(const QString &) const { return true; }

void CBatchWindow::addFiles() {
  if (isRunning()) return;  // rows stay as the running worker's list
  const QStringList chosen = orvo::prompt().getOpenFileNames(
      this, "Pick some land-use images(tif) to input...", QString(),
      "remote sensing image(*.tif *.tiff);;image(*.jpg *.jpeg *.png *.bmp)");
  for (const QString &path : chosen) {
    // Duplicates are caught only by identical path text.
    if (vqstrInputFiles.contains(path)) continue;
    if (!acceptsFile(path)) continue;
    vqstrInputFiles.append(path);
  }
  // Every row is rebuilt, so "True" results of an earlier run go back to "False".
  updateFileTable();
}

void CBatchWindow::updateFileTable() {
  QTableWidget *t = frame.table;
  if (!t) return;
  t->setRowCount(vqstrInputFiles.size());
  for (int i = 0; i < vqstrInputFiles.size(); ++i) {
    const rasterFileInfo info = readRasterInfo(vqstrInputFiles[i]);
    // A file that does not open shows empty size cells rather than -1.
    auto number = [&](int v) { return info.readable() ? QStringLiteral("%1").arg(v) : QString(); };
    const QStringList cells{info.qstrPath,    info.qstrName,      info.qstrDataType,
                            number(info.nWidth), number(info.nHeight), number(info.nBandCount),
                            info.bFinished ? "True" : "False"};
    for (int c = 0; c < cells.size(); ++c) t->setItem(i, c, new QTableWidgetItem(cells[c]));
    colourRow(t, i, info.bFinished);
  }
}

rasterFileInfo CBatchWindow::readRasterInfo(const QString &path) {
  rasterFileInfo info;
  info.qstrPath = path;
  info.qstrName = CBatchWorker::fileNameOf(path);
  // The GDAL config option is process-wide, so it stays set for every later open.
  CPLSetConfigOption("SHAPE_ENCODING", "");
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) return info;
  info.nWidth = ds->GetRasterXSize();
  info.nHeight = ds->GetRasterYSize();
  info.nBandCount = ds->GetRasterCount();
  if (info.nBandCount > 0) {
    GDALRasterBand *band = ds->GetRasterBand(1);
    info.qstrDataType = orvo::dataTypeName(band->GetRasterDataType());
    info.dNoData = orvo::noDataValue(band);
  }
  return info;
}

int CBatchWindow::supportedSingleBandType(const QString &path) {
  CPLSetConfigOption("SHAPE_ENCODING", "");
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  // -1 when the file does not open or has more or fewer than one band.
  if (!ds || ds->GetRasterCount() != 1) return -1;
  const GDALDataType type = ds->GetRasterBand(1)->GetRasterDataType();
  if (type == GDT_Byte || type == GDT_Float32 || type == GDT_Float64) return int(type);
  return -1;
}

void CBatchWindow::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Delete || !frame.table || isRunning()) return;
  QTableWidget *t = frame.table;
  QVector<int> rows;
  // Rows are gathered in ascending order and removed from the last one down, so earlier indexes
  // stay valid: a selection {1, 3} removes 3, then 1.
  for (int r = 0; r < t->rowCount(); ++r)
    if (t->selectionModel()->isSelected(t->model()->index(r, 0))) rows.append(r);
  for (int k = rows.size() - 1; k >= 0; --k) {
    t->removeRow(rows[k]);
    // Keeps the list in step with the table, since getProcess indexes both.
    if (rows[k] < vqstrInputFiles.size()) vqstrInputFiles.removeAt(rows[k]);
  }
}

void CBatchWindow::changeCurrentCheckState(int, int) {}

void CBatchWindow::setOutputPath() {
  const QString dir = orvo::prompt().getExistingDirectory(
      this, "Select a directory to store the output file", "./");
  // A cancelled dialog returns an empty text; the earlier output path stays.
  if (dir.isEmpty()) {
    orvo::prompt().information(nullptr, kInformation, "The directory does not contain any files!",
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  if (frame.outputEdit) frame.outputEdit->setText(dir);
  qstrOutputPath = dir;
}

void CBatchWindow::colourRow(QTableWidget *table, int row, bool finished) {
  const QBrush brush(finished ? Qt::green : Qt::gray);
  for (int c = 0; c < table->columnCount(); ++c)
    if (QTableWidgetItem *item = table->item(row, c)) item->setBackground(brush);
}

void CBatchWindow::getProcess(int nRow, bool bProcessState) {
  QTableWidget *t = frame.table;
  // A report for a row that no longer exists is dropped.
  if (!t || nRow < 0 || nRow >= t->rowCount() || nRow >= vqstrInputFiles.size()) return;
  t->setItem(nRow, 6, new QTableWidgetItem(bProcessState ? "True" : "False"));
  colourRow(t, nRow, bProcessState);
  // The control is enabled by the last row's report whatever its result.
  if (nRow + 1 == vqstrInputFiles.size() && frame.enableAfterLastRow)
    frame.enableAfterLastRow->setEnabled(true);
}

bool CBatchWindow::checkParameters(bool ok) {
  if (!ok)
    orvo::prompt().information(nullptr, kInformation, kCheckParameters,
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return ok;
}

bool CBatchWindow::refuseWhileRunning() {
  if (!isRunning()) return true;
  orvo::prompt().information(nullptr, kInformation, "The previous run has not finished yet!",
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  return false;
}

void CBatchWindow::start(CBatchWorker *w, QWidget *disabled) {
  worker = w;
  w->setParent(this);
  disabledDuringRun = disabled;
  // The caller's control and the add button stay disabled until workerEnded.
  if (disabled) disabled->setEnabled(false);
  if (frame.addButton) frame.addButton->setEnabled(false);
  const bool ok1 = connect(w, &CBatchWorker::sig_process, this, &CBatchWindow::getProcess);
  const bool ok2 = connect(w, &QThread::finished, this, &CBatchWindow::workerEnded);
  // Q_ASSERT is active only in debug builds; Q_UNUSED avoids unused-variable warnings in the
  // others.
  Q_ASSERT(ok1 && ok2);
  Q_UNUSED(ok1);
  Q_UNUSED(ok2);
  w->start(QThread::InheritPriority);
  // Nobody waits for a batch worker; the program does before it ends.
  orvo::trackWorkerThread(w);
}

void CBatchWindow::launch(CBatchWorker *w, QWidget *disabled) { start(w, disabled); }

bool CBatchWindow::runAndWait(CBatchWorker *w) {
  // Guarded pointers show, after the nested loop, whether the window or the worker was deleted
  // during it.
  QPointer<CBatchWindow> self(this);
  QPointer<CBatchWorker> started(w);
  QEventLoop loop;
  bool ended = false;
  // Both signals usually fire; the second call changes nothing.
  auto end = [&]() {
    ended = true;
    loop.quit();
  };
  connect(w, QOverload<>::of(&CBatchWorker::sig_finished), &loop, end);
  connect(w, &QThread::finished, &loop, end);
  setEnabled(false);
  waitLoop = &loop;
  waitAbandoned = false;
  start(w, nullptr);
  loop.exec();
  // The window is gone, so no member may be touched.
  if (!self) return false;
  waitLoop = nullptr;
  setEnabled(true);
  // The loop was left early (program ending): stop the worker.
  if (!ended && started) started->requestInterruption();
  // A close quits the loop, but the worker's end may be handled before the
  // loop returns: the run stays abandoned.
  return ended && !waitAbandoned;
}

void CBatchWindow::abandonWait() {
  if (!waitLoop) return;
  waitAbandoned = true;
  // The worker stops between files and reports its remaining inputs as false.
  if (worker) worker->requestInterruption();
  waitLoop->quit();
}

void CBatchWindow::closeEvent(QCloseEvent *event) {
  abandonWait();
  QWidget::closeEvent(event);
}

void CBatchWindow::workerEnded() {
  auto *w = qobject_cast<CBatchWorker *>(sender());
  // Restored for an empty list too, since the thread ends at once.
  if (disabledDuringRun) disabledDuringRun->setEnabled(true);
  disabledDuringRun = nullptr;
  if (frame.addButton) frame.addButton->setEnabled(true);
  // The ended worker is freed with its data; its reports were delivered before.
  if (w && w == worker) {
    w->wait();
    w->deleteLater();
  }
}
