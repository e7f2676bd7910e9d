// The run of the single-run window from the Run button to the display, a
// failing run into the folder of an earlier one, and runs refused because an
// input is a file the run would write.
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qwt_plot_curve.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/runoutputs.h"
#include "landusetestutil.h"
#include "moskfixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

namespace {

constexpr int kW = 7, kH = 5, kCells = kW * kH;

int curveCount(QwtPlot *plot) { return plot->itemList(QwtPlotItem::Rtti_PlotCurve).size(); }

QList<size_t> curveLengths(QwtPlot *plot) {
  QList<size_t> out;
  for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    out << static_cast<QwtPlotCurve *>(item)->dataSize();
  return out;
}

// The four inputs of a tiny run: codes 1 to 3, the reference with more of
// 2 and 3, every growth probability 0.95, every cell allowed.
struct Inputs {
  QString start, reference, pg, constraint;

  static std::vector<int> startCodes() {
    std::vector<int> s(kCells, 1);
    for (int i = 0; i < kCells; ++i) {
      if (i % 11 == 0) s[size_t(i)] = 2;
      if (i % 13 == 5) s[size_t(i)] = 3;
    }
    return s;
  }
  static std::vector<int> referenceCodes() {
    std::vector<int> r = startCodes();
    for (int i = 0; i < kCells; ++i) {
      if (i % 3 == 0) r[size_t(i)] = 2;
      if (i % 4 == 1) r[size_t(i)] = 3;
    }
    return r;
  }
  static QString write(const QString &role, const QString &path) {
    if (role == QLatin1String("start")) return mosktest::writeCodes(path, kW, kH, startCodes());
    if (role == QLatin1String("reference"))
      return mosktest::writeCodes(path, kW, kH, referenceCodes());
    if (role == QLatin1String("pg"))
      return mosktest::writePg(path, kW, kH, std::vector<std::vector<double>>(3, std::vector<double>(kCells, 0.95)));
    return mosktest::writeCodes(path, kW, kH, std::vector<int>(kCells, 1));
  }
  QString &operator[](const QString &role) {
    return role == QLatin1String("start")       ? start
           : role == QLatin1String("reference") ? reference
           : role == QLatin1String("pg")        ? pg
                                                : constraint;
  }
  QStringList all() const { return {start, reference, pg, constraint}; }
};

Inputs writeInputs(const QString &dir) {
  Inputs in;
  for (const QString role : {"start", "reference", "pg", "constraint"})
    in[role] = Inputs::write(role, dir + QLatin1Char('/') + role + QStringLiteral(".tif"));
  return in;
}

// A window with every input chosen through its buttons; the two CSV-free
// tables take their defaults.
struct RunSession : orvo::test::SimulationSession {
  RunSession(const Inputs &in, const QString &outputDir, int iterations) {
    pick(ui.pushButton_2, in.start);
    pick(ui.pushButton_8, in.reference);
    pick(ui.pushButton, in.pg);
    pick(ui.pushButton_3, in.constraint);
    pick(ui.pushButton_6, outputDir);
    ui.spinBox_3->setValue(iterations);
  }
  int workers() const { return w.findChildren<moskModelThread *>().size(); }
};

QMap<QString, QByteArray> contents(const QStringList &paths) {
  QMap<QString, QByteArray> out;
  for (const QString &p : paths) out[p] = orvo::test::readAll(p);
  return out;
}

}  // namespace

class TestChangeSimulationRun : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  int dirs = 0;

  QString newDir() {
    const QString d = root.filePath(QString::number(++dirs));
    QDir().mkpath(d);
    return d;
  }

 private slots:
  // Run pressed on valid inputs: the files, table rows, curves and map of
  // the run, stamped log lines, a window that refused to close while it ran
  // and is enabled again, and no worker left.
  void runFromTheButton() {
    const QString dir = newDir();
    const Inputs in = writeInputs(dir);
    const QString out = dir + "/out";
    QDir().mkpath(out);
    RunSession s(in, out, 3);
    s.w.show();

    bool disabledWhileRunning = false, runningSeen = false, closed = true;
    QTimer::singleShot(0, &s.w, [&] {
      runningSeen = s.w.isRunning();
      disabledWhileRunning = !s.w.isEnabled();
      closed = s.w.close();
    });
    s.ui.pushButton_9->click();

    QVERIFY(runningSeen);
    QVERIFY(disabledWhileRunning);
    QVERIFY(!closed);
    QVERIFY(s.w.isVisible());
    QVERIFY(s.w.isEnabled());
    QVERIFY(!s.w.isRunning());
    QCOMPARE(s.workers(), 0);

    for (const char *name : {"1.tif", "2.tif", "3.tif", "LanduseResult.tif"})
      QVERIFY2(QFile::exists(out + "/" + QLatin1String(name)), name);
    QCOMPARE(orvo::test::readAll(out + "/LanduseResult.tif"), orvo::test::readAll(out + "/3.tif"));

    QCOMPARE(s.ui.tableWidget->rowCount(), 3);
    QCOMPARE(orvo::test::rowTexts(s.ui.tableWidget, 2).first(), QString("3"));
    QCOMPARE(curveLengths(s.ui.qwtPlot_2), (QList<size_t>{3, 3, 3}));
    QCOMPARE(curveLengths(s.ui.qwtPlot), (QList<size_t>{3, 3, 3}));
    QCOMPARE(s.w.landUseCounts().size(), 3);
    for (const QVector<int> &row : s.w.landUseCounts())
      QCOMPARE(row[0] + row[1] + row[2], kCells);
    QVERIFY(s.w.resultLayer());
    QCOMPARE(s.w.resultLayer()->source(), out + "/3.tif");

    // The worker's lines, each stamped by the window, none of them red.
    QStringList texts;
    const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d >> (.*)\\.$");
    for (const orvo::test::LogLine &line : orvo::test::logLines(s.ui.textBrowser)) {
      const QRegularExpressionMatch m = stamp.match(line.text);
      QVERIFY2(m.hasMatch(), qPrintable(line.text));
      QVERIFY(line.colour != QColor(0xFF, 0, 0));
      texts << m.captured(1);
    }
    QStringList expected{"Initialising the model..", "Launching the MOSK-CA model.."};
    for (int i = 1; i <= 3; ++i)
      expected << QString("Iteration %1").arg(i) << QString("Result is saved to %1/%2.tif").arg(out).arg(i);
    QCOMPARE(texts, expected);

    // A second run into the same folder fails before its first iteration (a
    // colour scheme with a class the rasters lack): nothing of the first run
    // is shown or left under a name the run owns.
    s.w.getScheme({1, 2, 3, 7}, {"a", "b", "c", "d"}, {Qt::red, Qt::green, Qt::blue, Qt::gray});
    s.ui.spinBox_3->setValue(5);
    s.ui.pushButton_9->click();
    QVERIFY(s.w.isEnabled());
    QCOMPARE(s.workers(), 0);
    const QStringList red = orvo::test::redLines(s.ui.textBrowser);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains("growth-probability raster has 3 bands for 4 land-use codes"),
             qPrintable(red[0]));
    for (const char *name : {"1.tif", "2.tif", "3.tif", "LanduseResult.tif"})
      QVERIFY2(!QFile::exists(out + "/" + QLatin1String(name)), name);
    QCOMPARE(s.ui.tableWidget->rowCount(), 0);
    QCOMPARE(curveLengths(s.ui.qwtPlot_2), (QList<size_t>{0, 0, 0}));
    QCOMPARE(curveCount(s.ui.qwtPlot), 0);
    QVERIFY(s.w.landUseCounts().isEmpty());
    QVERIFY(!s.w.resultLayer());
    QVERIFY(s.w.canvas()->layers().isEmpty());
  }

  // Both CSV files loaded before the start raster both reach the tables.
  void csvFilesBeforeTheStartRaster() {
    const QString dir = newDir();
    const Inputs in = writeInputs(dir);
    // Every line of these files ends in a comma.
    const QString demand = orvo::test::writeText(dir + "/demand.csv", "1,2,3,\n20,10,5,\n");
    const QString cost = orvo::test::writeText(
        dir + "/cost.csv",
        ",1,2,3,\n1,True,False,True,\n2,True,True,True,\n3,True,True,True,\n");
    orvo::test::SimulationSession s;
    s.pick(s.ui.pushButton_4, demand);
    s.pick(s.ui.pushButton_7, cost);
    s.pick(s.ui.pushButton_2, in.start);
    QCOMPARE(orvo::test::rowTexts(s.ui.tableWidget_2, 0), (QStringList{"20", "10", "5"}));
    QCOMPARE(s.ui.tableWidget_3->item(0, 1)->text(), QString("False"));
  }

  // An input that resolves to a file the run writes refuses the run with a
  // red line, in the window and in the worker; every input stays as it was.
  void inputsTheRunWouldOverwrite_data() {
    QTest::addColumn<QString>("role");      // the input placed specially
    QTest::addColumn<QString>("file");      // where it is written, below the test folder
    QTest::addColumn<QString>("given");     // the path chosen; a link to file when it differs
    QTest::addColumn<bool>("link");         // given is a symbolic link to file
    QTest::addColumn<QString>("outGiven");  // the output directory as chosen
    QTest::addColumn<int>("iterations");
    QTest::addColumn<bool>("clash");

    QTest::newRow("reference named 2.tif") << "reference" << "out/2.tif" << "out/2.tif" << false
                                           << "out" << 3 << true;
    QTest::newRow("2.tif beyond a one-iteration run")
        << "reference" << "out/2.tif" << "out/2.tif" << false << "out" << 1 << false;
    QTest::newRow("start named LanduseResult.tif")
        << "start" << "out/LanduseResult.tif" << "out/LanduseResult.tif" << false << "out" << 2
        << true;
    QTest::newRow("Pg through a link to 1.tif")
        << "pg" << "out/1.tif" << "pglink.tif" << true << "out" << 2 << true;
    QTest::newRow("constraint spelt through ..")
        << "constraint" << "out/3.tif" << "out/../out/3.tif" << false << "out" << 3 << true;
    QTest::newRow("output folder through a link")
        << "reference" << "out/2.tif" << "out/2.tif" << false << "outlink" << 2 << true;
    QTest::newRow("output folder with a trailing slash")
        << "reference" << "out/2.tif" << "out/2.tif" << false << "out/" << 2 << true;
    QTest::newRow("02.tif is no run file")
        << "constraint" << "out/02.tif" << "out/02.tif" << false << "out" << 3 << false;
    QTest::newRow("2.tif of another folder")
        << "reference" << "other/2.tif" << "other/2.tif" << false << "out" << 3 << false;
  }
  void inputsTheRunWouldOverwrite() {
    QFETCH(QString, role);
    QFETCH(QString, file);
    QFETCH(QString, given);
    QFETCH(bool, link);
    QFETCH(QString, outGiven);
    QFETCH(int, iterations);
    QFETCH(bool, clash);

    const QString dir = newDir();
    for (const char *sub : {"in", "out", "other"}) QVERIFY(QDir(dir).mkpath(sub));
    QVERIFY(QFile::link(dir + "/out", dir + "/outlink"));
    Inputs in = writeInputs(dir + "/in");
    QVERIFY(!Inputs::write(role, dir + "/" + file).isEmpty());
    if (link) QVERIFY(QFile::link(dir + "/" + file, dir + "/" + given));
    in[role] = dir + "/" + given;
    const QString out = dir + "/" + outGiven;
    const QMap<QString, QByteArray> before = contents(in.all());

    QCOMPARE(!orvo::landuse::inputWrittenByRun(in.all(), out, iterations).isEmpty(), clash);

    RunSession s(in, out, iterations);
    s.ui.pushButton_9->click();
    const QStringList red = orvo::test::redLines(s.ui.textBrowser);
    QCOMPARE(contents(in.all()), before);
    QCOMPARE(s.workers(), 0);
    if (!clash) {
      QVERIFY2(red.isEmpty(), qPrintable(red.join('\n')));
      QCOMPARE(s.ui.tableWidget->rowCount(), iterations);
      return;
    }
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains(in[role]) && red[0].contains("is a file the simulation writes"),
             qPrintable(red[0]));
    QVERIFY(!QFile::exists(dir + "/out/LanduseResult.tif") || file.endsWith("LanduseResult.tif"));
    QCOMPARE(s.ui.tableWidget->rowCount(), 0);

    // The worker driven directly (as the step-wise windows do) refuses too.
    moskModelThread worker;
    worker.setConsoleOutput(nullptr);
    worker.setFilePaths(in.start, in.reference, in.pg, in.constraint, out);
    worker.setCAParas(3, {1, 1, 1}, {1, 1, 1}, {0.1, 0.1, 0.1}, iterations, 0.9, 400);
    worker.setScheme({1, 2, 3}, {}, {});
    worker.setDemandAndRestraint({0, 0, 0}, {});
    QStringList workerRed;
    connect(&worker, &moskModelThread::sig_log, this,
            [&](QString text, bool ok) {
              if (!ok) workerRed << text;
            },
            Qt::DirectConnection);
    worker.start();
    QVERIFY(worker.wait(orvo::test::kPatienceMs));
    QVERIFY(!worker.runSucceeded());
    QCOMPARE(workerRed.size(), 1);
    QVERIFY(workerRed[0].contains("is a file the simulation writes"));
    QCOMPARE(contents(in.all()), before);
  }

  // The worker removes an earlier run's files under the names it owns before
  // it writes, so a run that stops early leaves none of them behind, nor the
  // side files that describe them.
  void staleOutputsAreRemoved() {
    const QString dir = newDir();
    for (const char *name : {"1.tif", "1.tif.aux.xml", "2.tif", "4.tif", "4.tif.aux.xml",
                             "LanduseResult.tif", "LanduseResult.tif.aux.xml", "keep.tif"})
      orvo::test::writeText(dir + "/" + QLatin1String(name), "old");
    QString failed;
    QVERIFY(orvo::landuse::removeRunOutputs(dir, 3, &failed));
    QCOMPARE(QDir(dir).entryList(QDir::Files, QDir::Name),
             (QStringList{"4.tif", "4.tif.aux.xml", "keep.tif"}));
    QCOMPARE(orvo::landuse::runOutputPaths(dir, 2),
             (QStringList{dir + "/1.tif", dir + "/2.tif", dir + "/LanduseResult.tif"}));
  }
};

ORVO_TEST_MAIN(TestChangeSimulationRun)
#include "test_changesimulationrun.moc"
