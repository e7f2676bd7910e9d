// The growth-probability estimation window: its start state, the widget
// rules, the values Convert hands to the worker, runs on small fixtures
// (result, log, failures, a close during the run) and the no-data tool.
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include "common/gdalutil.h"
#include "inputs/calculatepgthread.h"
#include "inputs/overallprobabilityestimation.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/widgetreaders.h"
#include "support/testmain.h"
#include "tools/setnodata.h"

using orvo::test::RasterLayout;
using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

namespace {

// Drives the growth-probability estimation window from outside, the way a user would. A
// ScriptedPrompt installed by ScopedPrompt answers each file dialog from its queues, so a test
// pushes onto prompt.files or prompt.fileLists before clicking the matching button, and reads any
// message boxes back from prompt.messages. Fixture writes a 20 x 15 land-use raster and two
// Float32 driver rasters into its own temporary directory. chooseInputs feeds them, and an output
// path, to the window in the order the buttons consume them. cleanup deletes every setNoData
// window left at top level, so none leaks into the next test.
constexpr int kW = 20, kH = 15;

// Land use: class 1 left of column 10, class 2 from it on; (0, 0) is 255.
// Drivers: the column and the row scaled to [0, 1].
struct Fixture {
  // The directory owns every fixture file, so the paths stay valid only while the Fixture lives.
  QTemporaryDir dir;
  QString landUse, d1, d2;
  Fixture() {
    RasterLayout lu;
    lu.width = kW;
    lu.height = kH;
    lu.noData = 255;
    // One band, filled row by row in the loop's order.
    lu.values.resize(1);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) lu.values[0].push_back(r == 0 && c == 0 ? 255 : c < 10 ? 1 : 2);
    landUse = orvo::test::makeRaster(dir.filePath("landuse.tif"), lu);
    // d1 varies by column and d2 by row; forestLog expects the importance lines in this d1, d2
    // order.
    d1 = driver("d1.tif", true);
    d2 = driver("d2.tif", false);
  }
  QString driver(const QString &name, bool byColumn) {
    RasterLayout d;
    d.width = kW;
    d.height = kH;
    d.type = GDT_Float32;
    d.values.resize(1);
    for (int r = 0; r < kH; ++r)
      for (int c = 0; c < kW; ++c) d.values[0].push_back(byColumn ? c / double(kW) : r / double(kH));
    return orvo::test::makeRaster(dir.filePath(name), d);
  }
};

// Any name other than the first three falls through to the stationary radio.
QRadioButton *radio(const OverallProbabilityEstimation &w, const QString &which) {
  const auto &f = w.form();
  if (which == "uniform") return f.uniform;
  if (which == "random") return f.random;
  if (which == "manual") return f.manual;
  return f.stationary;
}

// Only a key release is sent, so the window must act on the release; drivingListAndDelete depends
// on this for Delete.
void pressKey(QWidget *w, int key) {
  QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &release);
}

// Empty lines are skipped, so counts and comparisons see only lines that carry text.
QStringList logLines(const OverallProbabilityEstimation &w) {
  return w.form().log->toPlainText().split('\n', Qt::SkipEmptyParts);
}

// Collects the top-level widgets of type W; a parentless setNoData window is found only this way.
template <typename W>
QVector<W *> topLevel() {
  QVector<W *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<W *>(w)) out << t;
  return out;
}

// Fills the window with the fixture's inputs and an output path.
void chooseInputs(OverallProbabilityEstimation &w, ScriptedPrompt &prompt, const Fixture &f,
                  const QString &output) {
  // Each answer is queued before its click, because the button takes the next queued path when
  // clicked.
  prompt.files << f.landUse;
  w.form().landUseButton->click();
  prompt.fileLists << QStringList{f.d1, f.d2};
  w.form().drivingButton->click();
  prompt.files << output;
  w.form().outputButton->click();
  w.form().decisionTrees->setValue(10);
}

}  // namespace

class TestOverallProbabilityEstimation : public QObject {
  Q_OBJECT

 private slots:
  // The pointers are gathered before any delete and held as QPointer, so a tool already destroyed
  // by an earlier delete reads as null; deleting null does nothing.
  void cleanup() {
    QVector<QPointer<setNoData>> tools;
    for (setNoData *t : topLevel<setNoData>()) tools << t;
    for (const QPointer<setNoData> &t : tools) delete t.data();
  }

  void startState() {
    OverallProbabilityEstimation w;
    const auto &f = w.form();
    QCOMPARE(w.windowTitle(), QString("Calculate Overall Development Probability"));
    QCOMPARE(w.font().family(), QString("Times New Roman"));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(w.testAttribute(Qt::WA_DeleteOnClose));
    QVERIFY(!f.setNoDataButton->isEnabled());
    QVERIFY(f.uniform->isChecked());
    // Mode 1 is uniform; widgetState pins random to 2, manual to 3 and stationary to 4.
    QCOMPARE(w.samplingMode(), 1);
    QCOMPARE(f.learnerPages->currentIndex(), 0);
    QCOMPARE(f.learnerPages->tabText(0), QString("RF-based Params"));
    QVERIFY(f.learnerPages->widget(0)->isEnabled());
    QVERIFY(!f.learnerPages->widget(1)->isEnabled());
    QCOMPARE(f.rate->value(), 300);
    QVERIFY(f.rate->isEnabled());
    for (QWidget *x : QVector<QWidget *>{f.polygonField, f.polygonButton, f.pointField, f.pointButton})
      QVERIFY(!x->isEnabled());
    for (QLineEdit *field : {f.landUseField, f.polygonField, f.pointField, f.outputField})
      QVERIFY(field->isReadOnly());
    QVERIFY(f.log->isReadOnly());
  }

  // Which sampling inputs each radio enables, and the learner pages.
  void widgetState_data() {
    QTest::addColumn<QString>("sampling");
    QTest::addColumn<int>("learner");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("polygon");
    QTest::addColumn<bool>("rate");
    QTest::addColumn<bool>("point");
    // The polygon inputs are enabled only for manual, the point inputs only for stationary, and
    // the rate only for uniform and random.
    QTest::newRow("uniform, forest") << "uniform" << 0 << 1 << false << true << false;
    QTest::newRow("random, forest") << "random" << 0 << 2 << false << true << false;
    QTest::newRow("manual, network") << "manual" << 1 << 3 << true << false << false;
    QTest::newRow("stationary, network") << "stationary" << 1 << 4 << false << false << true;
    QTest::newRow("random, network") << "random" << 1 << 2 << false << true << false;
  }
  void widgetState() {
    QFETCH(QString, sampling);
    QFETCH(int, learner);
    QFETCH(int, mode);
    QFETCH(bool, polygon);
    QFETCH(bool, rate);
    QFETCH(bool, point);
    OverallProbabilityEstimation w;
    const auto &f = w.form();
    // Starting from stationary means every other row switches away from it, so the row's radio,
    // not the default, sets the state.
    f.stationary->click();  // start away from the default
    f.learner->setCurrentIndex(learner);
    radio(w, sampling)->click();
    QCOMPARE(w.samplingMode(), mode);
    for (const QString &other : {"uniform", "random", "manual", "stationary"})
      QCOMPARE(radio(w, other)->isChecked(), other == sampling);
    QCOMPARE(f.polygonField->isEnabled(), polygon);
    QCOMPARE(f.polygonButton->isEnabled(), polygon);
    QCOMPARE(f.rate->isEnabled(), rate);
    QCOMPARE(f.rateLabel->isEnabled(), rate);
    QCOMPARE(f.pointField->isEnabled(), point);
    QCOMPARE(f.pointButton->isEnabled(), point);
    QCOMPARE(f.learnerPages->currentIndex(), learner);
    QCOMPARE(f.learnerPages->widget(0)->isEnabled(), learner == 0);
    QCOMPARE(f.learnerPages->widget(1)->isEnabled(), learner == 1);
  }

  // The ten values handed to the worker.
  void runSettings_data() {
    QTest::addColumn<QString>("sampling");
    QTest::addColumn<int>("spin");
    QTest::addColumn<double>("rate");
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("sampleFile");
    // The rate is the spin value divided by 1000 (1 gives 0.001, 300 gives 0.3). The sample file
    // is the polygon file except in stationary mode, which hands over the point file.
    QTest::newRow("uniform, 1") << "uniform" << 1 << 0.001 << 1 << "/s/polygons.shp";
    QTest::newRow("random, 300") << "random" << 300 << 0.3 << 2 << "/s/polygons.shp";
    QTest::newRow("manual, 1000") << "manual" << 1000 << 1.0 << 3 << "/s/polygons.shp";
    QTest::newRow("stationary: the point file") << "stationary" << 300 << 0.3 << 4
                                                << "/s/points.csv";
  }
  void runSettings() {
    QFETCH(QString, sampling);
    QFETCH(int, spin);
    QFETCH(double, rate);
    QFETCH(int, mode);
    QFETCH(QString, sampleFile);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    const auto &f = w.form();
    prompt.files << "/s/landuse.tif";
    f.landUseButton->click();
    // An unsorted list, to show that the window keeps the chosen order.
    prompt.fileLists << QStringList{"/s/b.tif", "/s/a.tif"};
    f.drivingButton->click();
    // The polygon and point buttons are disabled unless their radio is checked. Each radio is
    // clicked first so the button can take its queued answer.
    f.manual->click();
    prompt.files << "/s/polygons.shp";
    f.polygonButton->click();
    f.stationary->click();
    prompt.files << "/s/points.csv";
    f.pointButton->click();
    prompt.files << "/s/pg.tif";
    f.outputButton->click();
    // The tree count set while the network page shows still reaches the settings. s.learner
    // reports the page that is current when runSettings is called, here 0.
    f.learner->setCurrentIndex(1);  // the tree count still goes
    f.decisionTrees->setValue(33);
    f.learner->setCurrentIndex(0);  // and so do the network values
    f.hiddenLayer->setValue(4);
    f.runningTimes->setValue(7);
    radio(w, sampling)->click();
    f.rate->setValue(spin);
    // No box appeared, so each picker took its own queued path.
    QVERIFY(prompt.messages.isEmpty());

    const PgRunSettings s = w.runSettings();
    QCOMPARE(s.landUse, QString("/s/landuse.tif"));
    QCOMPARE(s.drivingData, (QStringList{"/s/b.tif", "/s/a.tif"}));
    QCOMPARE(s.learner, 0);
    QCOMPARE(s.samplingMode, mode);
    QCOMPARE(s.samplingRate, rate);
    QCOMPARE(s.sampleFile, sampleFile);
    QCOMPARE(s.output, QString("/s/pg.tif"));
    QCOMPARE(s.decisionTrees, 33);
    QCOMPARE(s.hiddenLayer, 4);
    QCOMPARE(s.runningTimes, 7);
  }

  void pickers() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    const auto &f = w.form();
    prompt.files << "/s/landuse.tif";
    f.landUseButton->click();
    QVERIFY(f.setNoDataButton->isEnabled());
    // The queues are empty now, so both dialogs come back empty, which counts as a cancel; the
    // earlier land-use path and the blank output are kept.
    f.landUseButton->click();  // cancelled
    f.outputButton->click();   // cancelled
    QVERIFY(prompt.messages.isEmpty());
    QCOMPARE(w.landUsePath(), QString("/s/landuse.tif"));
    QCOMPARE(f.landUseField->text(), QString("/s/landuse.tif"));
    QVERIFY(f.outputField->text().isEmpty());
  }

  void drivingListAndDelete() {
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    QTableWidget *table = w.form().drivingTable;
    // The repeated "/d/a.tif" is dropped, but "/d/A.tif" stays, because duplicates are matched
    // with case-sensitive comparison.
    prompt.fileLists << QStringList{"/d/a.tif", "/d/b.tif", "/d/a.tif", "/d/A.tif"};
    w.form().drivingButton->click();
    QCOMPARE(w.drivingPaths(), (QStringList{"/d/a.tif", "/d/b.tif", "/d/A.tif"}));
    table->item(0, 0)->setSelected(true);
    table->item(2, 0)->setSelected(true);
    // Escape leaves the list alone. Delete then removes the two selected rows, 0 and 2, leaving
    // only b.
    pressKey(&w, Qt::Key_Escape);
    QCOMPARE(w.drivingPaths().size(), 3);
    pressKey(&w, Qt::Key_Delete);
    QCOMPARE(w.drivingPaths(), QStringList{"/d/b.tif"});
    QCOMPARE(table->rowCount(), 1);
    QCOMPARE(table->item(0, 0)->text(), QString("/d/b.tif"));
  }

  // Nothing chosen: the worker's red line, no result, the window usable.
  void convertWithNothingChosen() {
    OverallProbabilityEstimation w;
    w.show();
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    w.form().convert->click();
    QCOMPARE(finished.size(), 0);
    QVERIFY(w.isEnabled());
    QVERIFY(!w.isRunning());
    // A red log line is the only sign of the refusal, since no box is shown and no result is
    // emitted.
    QVERIFY(w.form().log->toHtml().contains("#ff0000", Qt::CaseInsensitive));
    QVERIFY(!logLines(w).isEmpty());
  }

  // An output that is one of the inputs is refused by the window before a
  // worker starts, and by the worker driven directly; the input stays whole.
  void outputThatIsAnInput_data() {
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("spelling");
    QTest::newRow("land-use raster") << "landuse.tif" << "landuse.tif";
    QTest::newRow("driving raster") << "d2.tif" << "d2.tif";
    QTest::newRow("land-use raster through ..") << "landuse.tif" << "sub/../landuse.tif";
    QTest::newRow("driving raster through a link") << "d1.tif" << "link.tif";
  }
  void outputThatIsAnInput() {
    QFETCH(QString, input);
    QFETCH(QString, spelling);
    Fixture f;
    QDir(f.dir.path()).mkdir("sub");
    // The link names d1 under another path, so the check must resolve links and ".." rather than
    // compare the strings as typed.
    QVERIFY(QFile::link(f.d1, f.dir.filePath("link.tif")));
    const QString target = f.dir.filePath(input);
    const QByteArray before = orvo::test::readAll(target);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    w.show();
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    chooseInputs(w, prompt, f, f.dir.filePath(spelling));
    w.form().convert->click();
    QCOMPARE(finished.size(), 0);
    // No calculatePgThread child exists, so the window refused before it created a worker.
    QCOMPARE(w.findChildren<calculatePgThread *>().size(), 0);
    const QStringList red = orvo::test::redLines(w.form().log);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains("would replace the input"), qPrintable(red[0]));
    QCOMPARE(orvo::test::readAll(target), before);

    calculatePgThread worker;
    // The worker gets the same inputs and the aliasing output, so its own check is tested apart
    // from the window's.
    worker.setParameters(f.landUse, {f.d1, f.d2}, 0, 1, 0.3, QString(),
                         f.dir.filePath(spelling), 10, 1, 5);
    QStringList lines;
    // A direct connection runs the lambda in the worker thread. A queued one could not deliver
    // while this thread blocks in wait(), and lines is read only after the thread has finished.
    connect(&worker, &calculatePgThread::sig_log, this,
            [&](QString text, bool ok) { lines << (ok ? "" : "RED ") + text; },
            Qt::DirectConnection);
    worker.start();
    // kPatienceMs bounds the wait, so a hung worker fails the test instead of blocking it.
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QCOMPARE(lines.size(), 1);
    QVERIFY2(lines[0].startsWith("RED The output would replace the input"), qPrintable(lines[0]));
    QCOMPARE(orvo::test::readAll(target), before);
  }

  // Two runs on the fixture: one result each, stamped log lines that
  // accumulate, and a close during the first run that is ignored.
  void convertOnFixture() {
    Fixture f;
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    // The window is on the heap because WA_DeleteOnClose deletes it after a close; the QPointer
    // turns null once that happens.
    QPointer<OverallProbabilityEstimation> w = new OverallProbabilityEstimation;
    w->show();
    QSignalSpy finished(w.data(), SIGNAL(sig_finished(QString)));
    const QString output = f.dir.filePath("pg.tif");
    chooseInputs(*w, prompt, f, output);
    bool closedWhileRunning = false;
    // The zero timer fires from the event loop that Convert spins during the run. The flag is set
    // only if the run is live and close() is refused.
    QTimer::singleShot(0, w.data(), [&] {
      closedWhileRunning = w->isRunning() && !w->close();
    });
    // The click returns only after the run, since finished holds exactly one emission right after
    // it.
    w->form().convert->click();
    QVERIFY(closedWhileRunning);
    QVERIFY(w->isVisible());
    QCOMPARE(finished.size(), 1);
    QCOMPARE(finished[0][0].toString(), output);
    QVERIFY(QFile::exists(output));
    const QStringList first = logLines(*w);
    QVERIFY(!first.isEmpty());
    // Every log entry starts with its stamp (an entry may span lines).
    const QRegularExpression stamped("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} >> ");
    QVERIFY2(stamped.match(first.first()).hasMatch(), qPrintable(first.first()));
    for (const QString &line : first)
      if (line.contains(" >> ")) QVERIFY2(stamped.match(line).hasMatch(), qPrintable(line));
    // The final entry ends with a full stop.
    QVERIFY(first.last().endsWith('.'));
    QVERIFY(!w->form().log->toHtml().contains("#ff0000", Qt::CaseInsensitive));
    QVERIFY(w->isEnabled());

    orvo::test::snapshot(w.data(), "pg_estimation_after_run");

    w->form().convert->click();
    QCOMPARE(finished.size(), 2);
    QVERIFY(logLines(*w).size() > first.size());
    // The second run appends its entries: the first run's lines remain unchanged at the top.
    QCOMPARE(logLines(*w).mid(0, first.size()), first);

    QVERIFY(w->close());
    // Posted deferred deletes are processed here so the delete from WA_DeleteOnClose completes
    // before the QPointer is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(w.isNull());
  }

  // With the random forest the log carries, for each class in code order,
  // "train sample", "factors influencing each driver:", one line per driver
  // with its importance, then the accuracy entry.
  void forestLog() {
    Fixture f;
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    chooseInputs(w, prompt, f, f.dir.filePath("pg.tif"));
    w.form().convert->click();
    QCOMPARE(finished.size(), 1);
    // Entries without their stamps and closing full stops; an entry may span
    // lines.
    const QRegularExpression stamp("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2} >> ");
    QStringList entries;
    // A line without a stamp continues the previous entry and is joined to it with a newline.
    for (const QString &line : logLines(w)) {
      const QRegularExpressionMatch m = stamp.match(line);
      if (m.hasMatch()) entries << line.mid(m.capturedLength());
      else if (!entries.isEmpty()) entries.last() += '\n' + line;
    }
    // Removes each entry's closing full stop, so the comparisons below omit it.
    for (QString &e : entries) e.chop(1);
    const int start = entries.indexOf("start overall probability mining (RF-Model)");
    QVERIFY(start >= 0);
    const QStringList run = entries.mid(start + 1);
    // Two classes, each with five entries: the sample heading, the factors heading, one importance
    // line for each of the two drivers, and the accuracy entry.
    QCOMPARE(run.size(), 2 * 5);
    // Captures the quoted driver path and its importance number.
    const QRegularExpression importance("^\"(.+)\" : ([0-9.e-]+)$");
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(run[i * 5], QStringLiteral("train sample %1").arg(i + 1));
      QCOMPARE(run[i * 5 + 1], QStringLiteral("factors influencing each driver:"));
      for (int k = 0; k < 2; ++k) {
        const QRegularExpressionMatch m = importance.match(run[i * 5 + 2 + k]);
        QVERIFY2(m.hasMatch(), qPrintable(run[i * 5 + 2 + k]));
        // Importances follow the driver order, so d1 comes first.
        QCOMPARE(m.captured(1), k == 0 ? f.d1 : f.d2);
        const double value = m.captured(2).toDouble();
        QVERIFY(value >= 0.0 && value <= 1.0);
      }
      QVERIFY2(run[i * 5 + 4].startsWith("random forest accuracy information:\n relclserror:"),
               qPrintable(run[i * 5 + 4]));
    }
  }

  // The tour of the README on the sample county: the 2010 land use and its
  // three driving factors give a six-band growth probability.
  void sampleCounty() {
    const QString sample = orvo::test::sourceDir() + "/data/sample/";
    QTemporaryDir dir;
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    prompt.files << sample + "landuse_2010.tif";
    w.form().landUseButton->click();
    prompt.fileLists << QStringList{sample + "distance_to_centre.tif",
                                    sample + "distance_to_roads.tif", sample + "elevation.tif"};
    w.form().drivingButton->click();
    prompt.files << dir.filePath("pg_2010.tif");
    w.form().outputButton->click();
    w.form().decisionTrees->setValue(20);
    w.form().convert->click();
    QCOMPARE(finished.size(), 1);
    QVERIFY(!w.form().log->toHtml().contains("#ff0000", Qt::CaseInsensitive));
    orvo::GdalDatasetPtr ds = orvo::openRaster(dir.filePath("pg_2010.tif"));
    QVERIFY(ds);
    // The result has six bands and 320 columns.
    QCOMPARE(ds->GetRasterCount(), 6);
    QCOMPARE(ds->GetRasterXSize(), 320);
  }

  // The no-data tool's copy becomes the land use of the next Convert.
  void noDataToolCopyIsUsed() {
    Fixture f;
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    w.show();
    QSignalSpy finished(&w, SIGNAL(sig_finished(QString)));
    chooseInputs(w, prompt, f, f.dir.filePath("pg.tif"));
    w.form().setNoDataButton->click();
    const QVector<setNoData *> tools = topLevel<setNoData>();
    QCOMPARE(tools.size(), 1);
    QPointer<setNoData> tool = tools.first();
    QVERIFY(tool->isVisible());
    // Having no parent makes the tool a top-level window, so topLevel finds it and cleanup deletes
    // it.
    QVERIFY(!tool->parent());
    const QString copy = f.dir.filePath("landuse_nodata.tif");
    prompt.files << copy;
    // The first button takes the queued copy path; the second writes the copy and hands it back to
    // the window as its land use.
    tool->form().pushButton->click();
    tool->form().sureBtn->click();
    QVERIFY2(prompt.messages.isEmpty(), qPrintable(prompt.messages.value(0).text));
    QVERIFY(QFile::exists(copy));
    QCOMPARE(w.landUsePath(), copy);
    QCOMPARE(w.form().landUseField->text(), copy);
    QCOMPARE(w.runSettings().landUse, copy);
    w.form().convert->click();
    QCOMPARE(finished.size(), 1);
  }

  // A raster the tool refuses: its own box, and no tool window stays.
  void noDataToolRefusesRaster() {
    Fixture f;
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    // Float32 is not an accepted land-use type for the tool, so it refuses with a single message
    // box.
    prompt.files << f.d1;  // Float32
    w.form().landUseButton->click();
    w.form().setNoDataButton->click();
    QCOMPARE(prompt.messages.size(), 1);
    QCOMPARE(prompt.messages[0].text, QString("No land use data"));
    QCOMPARE(topLevel<setNoData>().size(), 0);
    // The refusal leaves the chosen land-use path unchanged.
    QCOMPARE(w.landUsePath(), f.d1);
  }
};

ORVO_TEST_MAIN(TestOverallProbabilityEstimation)
#include "test_overallprobabilityestimation.moc"
