#pragma once
// The frame shared by the batch raster windows: a file table of rasters, an
// output directory, one worker thread per run that writes one output per input
// and reports each input as written ("True", green row) or not ("False", gray).
//
// How a batch window uses it
// --------------------------
// Window: derive from CBatchWindow, build the designer form, then hand the frame
// its widgets once in the constructor:
//
//   myTool::myTool(QWidget *parent) : CBatchWindow(parent) {
//     ui.setupUi(this);
//     bindFrame({ui.tableWidget, ui.pushButtonAdd, ui.lineEditOutput, ui.pushButtonOutput,
//                ui.pushButtonRun /* re-enabled after the last row */,
//                /* stretchHeader = */ true});
//     connect(ui.pushButtonRun, &QPushButton::clicked, this, &myTool::startProcess);
//   }
//
// bindFrame() sets the window attributes (deleted on close, never ends the
// application), sets up the seven-column table, and connects the add-files and
// output-directory buttons to addFiles() and setOutputPath(). A window that
// lists only some files overrides acceptsFile().
//
//   void myTool::startProcess() {
//     if (!checkParameters(rowCount() > 0 && !outputPath().isEmpty())) return;
//     if (!refuseWhileRunning()) return;       // only where Run stays enabled
//     auto *w = new myToolThread(this);        // a CBatchWorker
//     w->setInputFiles(inputFiles());
//     w->setOutputDir(outputPath());
//     launch(w, ui.pushButtonRun);             // disables Run until the worker ends
//   }
//
// launch() connects sig_process to getProcess(), starts the worker with the
// inherited priority and re-enables the given control when the thread ends
// (also for an empty list). runAndWait() is the variant that waits in a local
// event loop. While a worker runs, rows are neither added nor deleted, and a
// report for a row that no longer exists is ignored. A window destroyed while
// its worker runs detaches the worker, which deletes itself when it ends.
//
// Worker: derive from CBatchWorker and implement outputPathFor() and
// processFile(); run() walks the input list, emits sig_process(i, ok) for each
// input and sig_finished() once at the end. A worker without an output
// directory reports every input as not written, and so does the default run()
// for inputs whose output collides (collidingRows()); it stops between files
// once the thread is asked to (QThread::requestInterruption, e.g. when the
// program ends). Everything a step throws
// (std::exception, alglib::ap_error) is caught: the inputs not yet reported are
// reported as not written. A worker that needs one step before the files
// overrides prepare() (a failing prepare reports every input as not written);
// one that treats the batch as a whole overrides runBatch() and reports
// through report().

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <QWidget>

#include "common/gdalutil.h"

class QAbstractButton;
class QCloseEvent;
class QEventLoop;
class QKeyEvent;
class QLineEdit;
class QTableWidget;

// One raster as the file table shows it.
struct rasterFileInfo {
  QString qstrName;      // last part of the path split at "/"
  QString qstrPath;      // the path as listed
  int nWidth = -1;       // -1 when the file did not open as a raster
  int nHeight = -1;
  QString qstrDataType;  // GDAL type name of band 1
  bool bFinished = false;
  int nBandCount = -1;
  double dNoData = orvo::kUnsetNoData;  // band 1's value as GDAL reports it

  // True when the file opened as a raster and its sizes were read.
  bool readable() const { return nWidth >= 0; }
};

// Base of the batch workers: copies of the inputs, the per-input loop and the
// signals the windows listen to.
class CBatchWorker : public QThread {
  Q_OBJECT

 public:
  explicit CBatchWorker(QObject *parent = nullptr);
  ~CBatchWorker() override;

  void setInputFiles(const QVector<QString> &files) { vqstrInputFiles = files; }
  void setOutputDir(const QString &dir) { qstrOutputDir = dir; }
  const QVector<QString> &inputFiles() const { return vqstrInputFiles; }
  const QString &outputDir() const { return qstrOutputDir; }

  // The file name of a path: its last part split at "/" (empty parts kept).
  static QString fileNameOf(const QString &path);
  // outputDir + "/" + prefix + "_" + fileNameOf(input).
  QString prefixedOutputPath(const QString &prefix, const QString &input) const;

  // Rows whose output path is also another row's output or one of the inputs
  // (the listed files and extraInputs()), compared as resolved paths. Such
  // rows are reported "False" and nothing is written for them.
  QVector<bool> collidingRows() const;
  // outputPathFor() of every listed input.
  QVector<QString> outputPaths() const;

  // True once the thread has ended and its finished signal reached this object.
  bool hasEnded() const { return ended; }
  // Leaves the parent; the worker deletes itself once its thread has ended.
  void detach();

 signals:
  void sig_finished(QString);
  void sig_finished();
  void sig_process(int, bool);

 protected:
  void run() override final;
  // The batch itself; the default calls prepare(), then processFile() per input.
  virtual void runBatch();
  virtual bool prepare() { return true; }
  virtual QString outputPathFor(const QString &input) const;
  // Files the batch reads besides the listed ones (a reference raster, ...).
  virtual QStringList extraInputs() const { return {}; }
  virtual bool processFile(const QString &input, const QString &output);

  // Emits sig_process(i, ok) once per index; later reports of the same index are dropped.
  void report(int i, bool ok);
  // Reports every index not reported yet with ok.
  void reportRemaining(bool ok);

  QVector<QString> vqstrInputFiles;
  QString qstrOutputDir;

 private slots:
  void threadEnded();

 private:
  QVector<bool> reported;
  bool ended = false;
  bool orphan = false;
};

// Base of the batch windows: the file table, the output directory, the
// progress slot and the worker life cycle.
class CBatchWindow : public QWidget {
  Q_OBJECT

 public:
  explicit CBatchWindow(QWidget *parent = nullptr);
  ~CBatchWindow() override;

  // The widgets the frame works on; every pointer but the table may be null.
  struct FrameWidgets {
    QTableWidget *table = nullptr;
    QAbstractButton *addButton = nullptr;
    QLineEdit *outputEdit = nullptr;
    QAbstractButton *outputButton = nullptr;
    QWidget *enableAfterLastRow = nullptr;  // enabled by getProcess after the last row
    bool stretchHeader = true;
  };

  // Asks for rasters and appends the paths not listed yet, then refills the table.
  void addFiles();
  // Rebuilds every row from the listed paths; all rows read "False" on gray.
  void updateFileTable();
  // One row's record; a path GDAL can't open gives a record without sizes.
  static rasterFileInfo readRasterInfo(const QString &path);
  // Band 1's GDAL type code when the raster has exactly one band of type Byte,
  // Float32 or Float64; -1 otherwise.
  static int supportedSingleBandType(const QString &path);

  const QVector<QString> &inputFiles() const { return vqstrInputFiles; }
  const QString &outputPath() const { return qstrOutputPath; }
  int rowCount() const;
  bool isRunning() const;
  // The worker of the current or last run (null once it is gone).
  CBatchWorker *currentWorker() const { return worker; }

 public slots:
  virtual void changeCurrentCheckState(int _nrow, int _ncol);
  void setOutputPath();
  void getProcess(int nRow, bool bProcessState);

 protected:
  void bindFrame(const FrameWidgets &widgets);
  // Whether addFiles lists a chosen path (all by default).
  virtual bool acceptsFile(const QString &path) const;
  void keyReleaseEvent(QKeyEvent *event) override;

  // Shows "Please check the parameter settings!" and returns false when !ok.
  bool checkParameters(bool ok);
  // Refuses a second run while one is going (with a message); true when free.
  bool refuseWhileRunning();
  // Starts the worker; disabled (may be null) is disabled until the thread ends.
  void launch(CBatchWorker *w, QWidget *disabled);
  // Starts the worker and waits in a local event loop while the whole window is
  // disabled. Returns false when the window was destroyed meanwhile (the
  // caller must then not touch it), when it was closed during the wait (even
  // if the worker's end was handled after the close), and when the program
  // is ending before the worker finished. In each case the worker is asked
  // to stop.
  bool runAndWait(CBatchWorker *w);
  // Closing the window during runAndWait abandons the run; so does
  // destroying it.
  void closeEvent(QCloseEvent *event) override;

  static void colourRow(QTableWidget *table, int row, bool finished);

  QVector<QString> vqstrInputFiles;
  QString qstrOutputPath;

 private:
  void start(CBatchWorker *w, QWidget *disabled);
  void workerEnded();
  // Ends runAndWait's loop and asks its worker to stop (nothing outside a wait).
  void abandonWait();

  FrameWidgets frame;
  QPointer<CBatchWorker> worker;
  QEventLoop *waitLoop = nullptr;  // runAndWait's loop while it runs
  bool waitAbandoned = false;      // the window was closed during that wait
  QPointer<QWidget> disabledDuringRun;
};
