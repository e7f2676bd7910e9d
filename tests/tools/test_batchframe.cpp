#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QTimer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/patience.h"
#include "support/testmain.h"
#include "common/workerthreads.h"
#include "tools/batchframe.h"

using namespace orvo;

namespace {

// A worker whose per-file result comes from a table; it can be held at its
// first file until released, and can throw at a given index.
class ScriptedWorker : public CBatchWorker {
 public:
  // Outputs go to a folder apart from the inputs (the worker writes nothing).
  explicit ScriptedWorker(QObject *parent = nullptr) : CBatchWorker(parent) {
    setOutputDir(QDir::tempPath() + "/orvo-batchframe-out");
  }
  QVector<bool> results;
  int throwAt = -1;
  QSemaphore *gate = nullptr;  // acquired once before the first file
  static std::atomic<int> alive;
  std::atomic<int> processed{0};
  bool tracked = false;
  ScriptedWorker *track() {
    ++alive;
    tracked = true;
    return this;
  }
  ~ScriptedWorker() override {
    wait();
    if (tracked) --alive;
  }

 protected:
  bool processFile(const QString &input, const QString &) override {
    const int i = vqstrInputFiles.indexOf(input);
    ++processed;
    if (i == 0 && gate) gate->acquire();
    if (i == throwAt) throw std::runtime_error("scripted failure");
    return i < results.size() && results[i];
  }
};
std::atomic<int> ScriptedWorker::alive{0};

// Names outputs like the normalising tool ("p_" + file name) and reads extra files.
class PrefixWorker : public ScriptedWorker {
 public:
  QStringList extra;
  QString outputPathFor(const QString &input) const override {
    return prefixedOutputPath("p", input);
  }
  QStringList extraInputs() const override { return extra; }
};

// A thread that stays inside an abandonable section until the program ends.
class EndlessComputation : public QThread {
 public:
  std::atomic<bool> inside{false};

 protected:
  void run() override {
    orvo::AbandonableSection section;
    inside = true;
    for (;;) QThread::msleep(5);
  }
};

// The smallest batch window: the frame's widgets in a column.
class FrameWindow : public CBatchWindow {
 public:
  explicit FrameWindow(bool stretch = true, bool onlyFloat = false) : onlyFloat(onlyFloat) {
    auto *lay = new QVBoxLayout(this);
    for (QWidget *w : std::initializer_list<QWidget *>{table, add, output, outputButton, run})
      lay->addWidget(w);
    bindFrame({table, add, output, outputButton, run, stretch});
  }
  QTableWidget *table = new QTableWidget;
  QPushButton *add = new QPushButton("...");
  QLineEdit *output = new QLineEdit;
  QPushButton *outputButton = new QPushButton("...");
  QPushButton *run = new QPushButton("Run");
  bool onlyFloat;

  QVector<QString> &list() { return vqstrInputFiles; }
  using CBatchWindow::checkParameters;
  using CBatchWindow::launch;
  using CBatchWindow::refuseWhileRunning;
  using CBatchWindow::runAndWait;

 protected:
  bool acceptsFile(const QString &path) const override {
    const int t = supportedSingleBandType(path);
    return !onlyFloat || t == GDT_Float32 || t == GDT_Float64;
  }
};

QStringList rowTexts(QTableWidget *t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c) out << (t->item(row, c) ? t->item(row, c)->text() : "");
  return out;
}

QColor rowColour(QTableWidget *t, int row) {
  const QColor first = t->item(row, 0)->background().color();
  for (int c = 1; c < t->columnCount(); ++c)
    if (t->item(row, c)->background().color() != first) return QColor();
  return first;
}

void pressDelete(QWidget *w) {
  QKeyEvent release(QEvent::KeyRelease, Qt::Key_Delete, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

QString raster(const QTemporaryDir &dir, const QString &name, GDALDataType type, int bands = 1,
               std::optional<double> noData = std::nullopt) {
  test::RasterLayout layout;
  layout.type = type;
  layout.bands = bands;
  layout.noData = noData;
  return test::makeRaster(dir.filePath(name), layout);
}

// Lists n new Byte rasters r0.tif .. in the window through its add-files dialog.
QStringList listRasters(CBatchWindow &w, test::ScriptedPrompt &p, const QTemporaryDir &dir, int n) {
  QStringList paths;
  for (int i = 0; i < n; ++i) paths << raster(dir, QString("r%1.tif").arg(i), GDT_Byte);
  if (n == 0) return paths;
  p.fileLists << paths;
  w.addFiles();
  return paths;
}

}  // namespace

class TestBatchFrame : public QObject {
  Q_OBJECT

 private slots:
  void readRasterInfoFields() {
    QTemporaryDir dir;
    const QString path = raster(dir, "three.tif", GDT_Float32, 3, -9999.0);
    const rasterFileInfo info = CBatchWindow::readRasterInfo(path);
    QCOMPARE(info.qstrPath, path);
    QCOMPARE(info.qstrName, QString("three.tif"));
    QCOMPARE(info.nWidth, 5);
    QCOMPARE(info.nHeight, 3);
    QCOMPARE(info.nBandCount, 3);
    QCOMPARE(info.qstrDataType, QString("Float32"));
    QCOMPARE(info.dNoData, -9999.0);
    QVERIFY(!info.bFinished);
    QVERIFY(info.readable());
    // No declared no-data: the value that matches no cell.
    QCOMPARE(CBatchWindow::readRasterInfo(raster(dir, "b.tif", GDT_Byte)).dNoData, -1e10);
    // A file GDAL can't open: a record with the name and no sizes.
    const QString text = test::writeText(dir.filePath("notes.tif"), "not a raster");
    const rasterFileInfo bad = CBatchWindow::readRasterInfo(text);
    QVERIFY(!bad.readable());
    QCOMPARE(bad.qstrName, QString("notes.tif"));
    QVERIFY(bad.qstrDataType.isEmpty());
  }

  void supportedSingleBandType_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("expected");
    QTest::newRow("Byte") << int(GDT_Byte) << 1 << 1;
    QTest::newRow("Float32") << int(GDT_Float32) << 1 << 6;
    QTest::newRow("Float64") << int(GDT_Float64) << 1 << 7;
    QTest::newRow("Int16") << int(GDT_Int16) << 1 << -1;
    QTest::newRow("UInt16") << int(GDT_UInt16) << 1 << -1;
    QTest::newRow("two Float32 bands") << int(GDT_Float32) << 2 << -1;
    QTest::newRow("missing file") << -1 << 1 << -1;
  }
  void supportedSingleBandType() {
    QFETCH(int, type);
    QFETCH(int, bands);
    QFETCH(int, expected);
    QTemporaryDir dir;
    const QString path = type < 0 ? dir.filePath("missing.tif")
                                  : raster(dir, "r.tif", GDALDataType(type), bands);
    QCOMPARE(CBatchWindow::supportedSingleBandType(path), expected);
  }

  void tableLayoutAndRows() {
    QTemporaryDir dir;
    const QString a = raster(dir, "a.tif", GDT_Float64);
    const QString bad = test::writeText(dir.filePath("bad.tif"), "x");
    FrameWindow w(false);
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QCOMPARE(w.table->columnCount(), 7);
    QStringList headers;
    for (int c = 0; c < 7; ++c) headers << w.table->horizontalHeaderItem(c)->text();
    QCOMPARE(headers, (QStringList{"Path", "Name", "Data Type", "Width", "Height", "Band Count",
                                   "Finish"}));
    QCOMPARE(w.table->editTriggers(), QAbstractItemView::NoEditTriggers);
    QCOMPARE(w.table->selectionBehavior(), QAbstractItemView::SelectRows);
    QVERIFY(w.table->horizontalHeader()->sectionResizeMode(0) != QHeaderView::Stretch);
    QVERIFY(w.output->isReadOnly());
    QCOMPARE(FrameWindow().table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);

    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    p.fileLists << QStringList{a, bad};
    w.add->click();
    QCOMPARE(p.fileCaptions.last(), QString("Pick some land-use images(tif) to input..."));
    QCOMPARE(w.table->rowCount(), 2);
    QCOMPARE(rowTexts(w.table, 0), (QStringList{a, "a.tif", "Float64", "5", "3", "1", "False"}));
    // The unreadable file is a row without sizes, never a crash.
    QCOMPARE(rowTexts(w.table, 1), (QStringList{bad, "bad.tif", "", "", "", "", "False"}));
    QCOMPARE(rowColour(w.table, 0), QColor(Qt::gray));
    QCOMPARE(rowColour(w.table, 1), QColor(Qt::gray));
  }

  void addFilesSkipsDuplicatesAndFiltered() {
    QTemporaryDir dir;
    const QString a = raster(dir, "a.tif", GDT_Float32);
    const QString b = raster(dir, "b.tif", GDT_Float32);
    const QString byte = raster(dir, "c.tif", GDT_Byte);
    const QString other = dir.path() + "/./a.tif";
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w(true, /*onlyFloat=*/true);
    p.fileLists << QStringList{a, a, b, byte};
    w.addFiles();
    QCOMPARE(w.inputFiles(), (QVector<QString>{a, b}));
    // Already listed: nothing added; another spelling of the same file: listed again.
    p.fileLists << QStringList{b, other};
    w.addFiles();
    QCOMPARE(w.inputFiles(), (QVector<QString>{a, b, other}));
    QCOMPARE(w.table->rowCount(), 3);
  }

  void cancelledAddRefillsMarks() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    listRasters(w, p, dir, 2);
    w.getProcess(0, true);
    QCOMPARE(w.table->item(0, 6)->text(), QString("True"));
    QCOMPARE(rowColour(w.table, 0), QColor(Qt::green));
    w.addFiles();  // cancelled
    QCOMPARE(w.table->rowCount(), 2);
    QCOMPARE(w.table->item(0, 6)->text(), QString("False"));
    QCOMPARE(rowColour(w.table, 0), QColor(Qt::gray));
  }

  void deleteKey_data() {
    QTest::addColumn<QVector<int>>("selected");
    QTest::addColumn<QVector<int>>("remaining");
    QTest::newRow("nothing selected") << QVector<int>{} << QVector<int>{0, 1, 2, 3};
    QTest::newRow("one row") << QVector<int>{1} << QVector<int>{0, 2, 3};
    QTest::newRow("first and last") << QVector<int>{0, 3} << QVector<int>{1, 2};
    QTest::newRow("all") << QVector<int>{0, 1, 2, 3} << QVector<int>{};
  }
  void deleteKey() {
    QFETCH(QVector<int>, selected);
    QFETCH(QVector<int>, remaining);
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    const QStringList paths = listRasters(w, p, dir, 4);
    w.getProcess(2, true);  // a mark that must survive the deletion
    w.table->clearSelection();
    for (int r : selected)
      w.table->selectionModel()->select(w.table->model()->index(r, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Another key does nothing.
    QKeyEvent other(QEvent::KeyRelease, Qt::Key_Backspace, Qt::NoModifier);
    QCoreApplication::sendEvent(&w, &other);
    QCOMPARE(w.inputFiles().size(), 4);
    pressDelete(&w);
    QCOMPARE(w.table->rowCount(), remaining.size());
    QCOMPARE(w.inputFiles().size(), remaining.size());
    for (int k = 0; k < remaining.size(); ++k) {
      const int r = remaining[k];
      QCOMPARE(w.inputFiles()[k], paths[r]);
      QCOMPARE(w.table->item(k, 0)->text(), paths[r]);
      QCOMPARE(w.table->item(k, 6)->text(), QString(r == 2 ? "True" : "False"));
    }
  }

  void outputPath() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    p.files << "/data/out";
    w.outputButton->click();
    QCOMPARE(p.fileCaptions.last(), QString("Select a directory to store the output file"));
    QCOMPARE(w.outputPath(), QString("/data/out"));
    QCOMPARE(w.output->text(), QString("/data/out"));
    QVERIFY(p.messages.isEmpty());
    w.setOutputPath();  // cancelled: the earlier directory stays
    QCOMPARE(w.outputPath(), QString("/data/out"));
    QCOMPARE(w.output->text(), QString("/data/out"));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("information"));
    QCOMPARE(p.messages[0].text, QString("The directory does not contain any files!"));
    QVERIFY(!p.messages[0].hadParent);
    QCOMPARE(p.messages[0].defaultButton, QMessageBox::Yes);
  }

  void progressMarksRows() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    listRasters(w, p, dir, 2);
    w.run->setEnabled(false);
    w.getProcess(0, true);
    QVERIFY(!w.run->isEnabled());
    w.getProcess(1, false);
    QCOMPARE(rowTexts(w.table, 0).last(), QString("True"));
    QCOMPARE(rowColour(w.table, 0), QColor(Qt::green));
    QCOMPARE(rowTexts(w.table, 1).last(), QString("False"));
    QCOMPARE(rowColour(w.table, 1), QColor(Qt::gray));
    QVERIFY(w.run->isEnabled());
    // Reports for rows that don't exist are dropped.
    w.getProcess(5, true);
    w.getProcess(-1, true);
    QCOMPARE(w.table->rowCount(), 2);
  }

  void parameterCheck() {
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    QVERIFY(w.checkParameters(true));
    QVERIFY(p.messages.isEmpty());
    QVERIFY(!w.checkParameters(false));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].text, QString("Please check the parameter settings!"));
    QCOMPARE(p.messages[0].title, QString("information"));
    QCOMPARE(p.messages[0].buttons, QMessageBox::Yes | QMessageBox::No);
  }

  void runMarksRowsAndReenables_data() {
    QTest::addColumn<QVector<bool>>("results");
    QTest::addColumn<int>("throwAt");
    QTest::addColumn<QStringList>("marks");
    QTest::newRow("mixed") << QVector<bool>{true, false, true} << -1
                           << QStringList{"True", "False", "True"};
    QTest::newRow("throws at the second") << QVector<bool>{true, true, true} << 1
                                          << QStringList{"True", "False", "False"};
    QTest::newRow("empty list") << QVector<bool>{} << -1 << QStringList{};
  }
  void runMarksRowsAndReenables() {
    QFETCH(QVector<bool>, results);
    QFETCH(int, throwAt);
    QFETCH(QStringList, marks);
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    listRasters(w, p, dir, marks.size());
    auto *worker = new ScriptedWorker;
    worker->results = results;
    worker->throwAt = throwAt;
    worker->setInputFiles(w.inputFiles());
    QSignalSpy finished(worker, QOverload<>::of(&CBatchWorker::sig_finished));
    QSignalSpy process(worker, &CBatchWorker::sig_process);
    w.launch(worker, w.run);
    QVERIFY(!w.run->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(w.run->isEnabled(), orvo::test::kPatienceMs);
    QTRY_VERIFY_WITH_TIMEOUT(!w.isRunning(), orvo::test::kPatienceMs);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(process.count(), marks.size());
    for (int r = 0; r < marks.size(); ++r) {
      QCOMPARE(process[r][0].toInt(), r);
      QCOMPARE(w.table->item(r, 6)->text(), marks[r]);
      QCOMPARE(rowColour(w.table, r), QColor(marks[r] == "True" ? Qt::green : Qt::gray));
    }
  }

  void rowsFrozenWhileRunning() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    const QStringList ab = listRasters(w, p, dir, 2);
    QSemaphore gate;
    auto *worker = new ScriptedWorker;
    worker->results = {true, true};
    worker->gate = &gate;
    worker->setInputFiles(w.inputFiles());
    w.launch(worker, w.run);
    QVERIFY(w.isRunning());
    QVERIFY(!w.add->isEnabled());
    // Neither adding nor deleting rows while the worker runs.
    p.fileLists << QStringList{raster(dir, "c.tif", GDT_Byte)};
    w.addFiles();
    w.table->selectRow(0);
    pressDelete(&w);
    QCOMPARE(w.inputFiles(), ab.toVector());
    QCOMPARE(w.table->rowCount(), 2);
    // A second run is refused while one is going.
    QVERIFY(!w.refuseWhileRunning());
    QCOMPARE(p.messages.last().title, QString("information"));
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(!w.isRunning(), orvo::test::kPatienceMs);
    QVERIFY(w.add->isEnabled());
    QVERIFY(w.refuseWhileRunning());
    QCOMPARE(w.table->item(1, 6)->text(), QString("True"));
  }

  void closingWhileRunningDetachesWorker() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new FrameWindow;
    listRasters(*w, p, dir, 1);
    QSemaphore gate;
    auto *worker = (new ScriptedWorker)->track();
    worker->results = {true};
    worker->gate = &gate;
    worker->setInputFiles(w->inputFiles());
    QPointer<CBatchWorker> alive(worker);
    QPointer<FrameWindow> window(w);
    w->show();
    w->launch(worker, w->run);
    QVERIFY(w->close());
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), orvo::test::kPatienceMs);  // deleted on close while the worker runs
    QVERIFY(!alive.isNull());
    QVERIFY(worker->isRunning());
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), orvo::test::kPatienceMs);  // the worker deleted itself when it ended
    QCOMPARE(ScriptedWorker::alive.load(), 0);
  }

  // At exit the program waits for a worker that still writes, also one whose
  // window is gone, before it shuts QGIS and GDAL down.
  void exitWaitsForRunningWorkers() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new FrameWindow;
    listRasters(*w, p, dir, 1);
    QSemaphore gate;
    auto *worker = new ScriptedWorker;
    worker->results = {true};
    worker->gate = &gate;
    worker->setInputFiles(w->inputFiles());
    QPointer<CBatchWorker> alive(worker);
    w->launch(worker, w->run);
    delete w;  // detaches the running worker
    QVERIFY(worker->isRunning());
    std::thread opener([&gate] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      gate.release();
    });
    orvo::waitForWorkerThreads();
    opener.join();
    QVERIFY(alive);
    QVERIFY(worker->isFinished());
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), orvo::test::kPatienceMs);  // and it still deletes itself
  }

  void waitingRunDisablesWindow() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    listRasters(w, p, dir, 1);
    auto *worker = new ScriptedWorker;
    worker->results = {true};
    worker->setInputFiles(w.inputFiles());
    bool disabledDuringRun = false;
    connect(worker, &CBatchWorker::sig_process, &w,
            [&] { disabledDuringRun = !w.isEnabled(); });
    QVERIFY(w.runAndWait(worker));
    QVERIFY(disabledDuringRun);
    QVERIFY(w.isEnabled());
    // Every report was delivered before the wait ended.
    QCOMPARE(w.table->item(0, 6)->text(), QString("True"));
  }

  void outputNames_data() {
    QTest::addColumn<QString>("dir");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "D:/out" << "C:/maps/a.tif" << "D:/out/normalize_a.tif";
    QTest::newRow("no folder") << "/o" << "x.png" << "/o/normalize_x.png";
    QTest::newRow("dots") << "/o" << "/d/dem.2020.tif" << "/o/normalize_dem.2020.tif";
  }
  void outputNames() {
    QFETCH(QString, dir);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    ScriptedWorker w;
    w.setOutputDir(dir);
    QCOMPARE(w.prefixedOutputPath("normalize", input), expected);
  }

  // Rows sharing an output, or writing over a file the batch reads, are refused.
  void collidingRows_data() {
    QTest::addColumn<QStringList>("inputs");  // relative to the fixture folder
    QTest::addColumn<QString>("outDir");      // relative too
    QTest::addColumn<QStringList>("extra");
    QTest::addColumn<QVector<bool>>("colliding");
    QTest::newRow("distinct") << QStringList{"a.tif", "b.tif"} << "out" << QStringList{}
                              << QVector<bool>{false, false};
    QTest::newRow("same name in two folders")
        << QStringList{"a.tif", "sub/a.tif", "b.tif"} << "out" << QStringList{}
        << QVector<bool>{true, true, false};
    QTest::newRow("output is a listed input")
        << QStringList{"a.tif", "p_a.tif"} << "." << QStringList{} << QVector<bool>{true, false};
    QTest::newRow("output spelled another way")
        << QStringList{"a.tif", "sub/p_a.tif"} << "out/../sub" << QStringList{}
        << QVector<bool>{true, false};
    QTest::newRow("output is an extra input")
        << QStringList{"a.tif", "b.tif"} << "out" << QStringList{"out/p_b.tif"}
        << QVector<bool>{false, true};
  }
  void collidingRows() {
    QFETCH(QStringList, inputs);
    QFETCH(QString, outDir);
    QFETCH(QStringList, extra);
    QFETCH(QVector<bool>, colliding);
    QTemporaryDir dir;
    QDir(dir.path()).mkpath("sub");
    QDir(dir.path()).mkpath("out");
    PrefixWorker w;
    QVector<QString> paths;
    for (const QString &name : inputs) paths << raster(dir, name, GDT_Byte);
    for (QString &e : extra) e = raster(dir, e, GDT_Byte);
    w.setInputFiles(paths);
    w.setOutputDir(dir.filePath(outDir));
    w.extra = extra;
    QCOMPARE(w.collidingRows(), colliding);
    // A run reports them "False" without processing them.
    QVector<bool> rows(paths.size(), true);
    w.results = QVector<bool>(paths.size(), true);
    connect(&w, &CBatchWorker::sig_process, this, [&](int i, bool ok) { rows[i] = ok; });
    w.start();
    w.wait();
    QCoreApplication::processEvents();
    for (int i = 0; i < paths.size(); ++i) QCOMPARE(rows[i], !colliding[i]);
    QCOMPARE(w.processed.load(), int(colliding.count(false)));
  }

  void emptyOutputFolderIsRefused() {
    QTemporaryDir dir;
    ScriptedWorker w;
    w.setOutputDir(QString());
    w.setInputFiles({raster(dir, "a.tif", GDT_Byte)});
    w.results = {true};
    QVector<bool> rows{true};
    connect(&w, &CBatchWorker::sig_process, this, [&](int i, bool ok) { rows[i] = ok; });
    w.start();
    w.wait();
    QCoreApplication::processEvents();
    QCOMPARE(rows, QVector<bool>{false});
    QCOMPARE(w.processed.load(), 0);
  }

  // A window closed or destroyed while it waits for its worker ends the wait
  // at once and asks the worker to stop. The worker is held at its first file
  // until after the wait, so returning at all shows the wait did not last
  // until the worker's end; asked in time, it writes at most that first file
  // and reports the others as not written.
  void windowGoneWhileWaitingAbandonsTheRun_data() {
    QTest::addColumn<bool>("closed");  // else destroyed without a close
    QTest::newRow("closed") << true;
    QTest::newRow("destroyed") << false;
  }
  void windowGoneWhileWaitingAbandonsTheRun() {
    QFETCH(bool, closed);
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    auto *w = new FrameWindow;
    listRasters(*w, p, dir, 3);
    QSemaphore gate;
    auto *worker = new ScriptedWorker;
    worker->results = {true, true, true};
    worker->gate = &gate;
    worker->setInputFiles(w->inputFiles());
    // Written in the worker's thread, read once it has ended.
    QVector<int> reports(3, -1);
    connect(worker, &CBatchWorker::sig_process, worker,
            [&reports](int i, bool ok) { reports[i] = ok; }, Qt::DirectConnection);
    QPointer<CBatchWorker> alive(worker);
    QPointer<FrameWindow> window(w);
    w->show();
    QObject scope;  // ends the timers below with the test
    QTimer::singleShot(0, &scope, [w, closed] {
      if (closed)
        w->close();
      else
        delete w;
    });
    // A wait that is not given up would last until the worker's end: let it
    // end, so that the run's reports show the fault.
    QTimer::singleShot(orvo::test::kPatienceMs, &scope, [&gate] { gate.release(); });
    QVERIFY(!w->runAndWait(worker));
    QTRY_VERIFY_WITH_TIMEOUT(window.isNull(), orvo::test::kPatienceMs);
    gate.release();
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), orvo::test::kPatienceMs);
    QVERIFY2(reports[0] != -1 && reports[1] == 0 && reports[2] == 0,
             qPrintable(QStringLiteral("%1 %2 %3").arg(reports[0]).arg(reports[1]).arg(reports[2])));
  }

  // A close quits the wait, but the worker's end may be handled before the
  // wait returns: the run is abandoned all the same (the caller announces no
  // result for a window the user closed).
  void closeAsTheWorkerEndsAbandonsTheRun() {
    QTemporaryDir dir;
    test::ScriptedPrompt p;
    test::ScopedPrompt guard(&p);
    FrameWindow w;
    w.setAttribute(Qt::WA_DeleteOnClose, false);
    listRasters(w, p, dir, 2);
    auto *worker = new ScriptedWorker;
    worker->results = {true, true};
    worker->setInputFiles(w.inputFiles());
    w.show();
    QTimer::singleShot(0, &w, [&w, worker] {
      w.close();
      worker->wait();
      // The worker's end, queued to the wait's loop, is handled in this pass.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    });
    QVERIFY(!w.runAndWait(worker));
    QVERIFY(w.isEnabled());
    QVERIFY(!w.isRunning());
  }

  // At exit a worker inside an abandonable section is not waited for.
  void exitAbandonsComputation() {
    static EndlessComputation *endless = new EndlessComputation;  // never ends
    endless->start();
    orvo::trackWorkerThread(endless);
    QTRY_VERIFY_WITH_TIMEOUT(endless->inside.load(), orvo::test::kPatienceMs);
    orvo::waitForWorkerThreads();  // returns at all: the computation never ends
    QVERIFY(endless->isInterruptionRequested());
    QVERIFY(endless->isRunning());
  }
};

ORVO_TEST_MAIN(TestBatchFrame)
#include "test_batchframe.moc"
