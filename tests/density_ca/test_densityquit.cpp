// The program quitting during a density CA run: the worker stops at its next
// step, the rasters it wrote go, and the window logs "The simulation was
// interrupted!"; a quit that comes once the last step is done keeps the
// complete result and says so. (Its own executable: a quit ends every local
// event loop of the process.)
#include <QDeadlineTimer>
#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <memory>

#include "density_ca/densityca.h"
#include "density_ca/densitycathread.h"
#include "support/fixtures.h"
#include "support/quit.h"
#include "support/testmain.h"
#include "densitywindowsession.h"

using orvo::test::RasterLayout;

namespace {

// Density, reference, state and two-band growth-probability rasters of
// width x height cells in dir.
struct Inputs {
  QString density, reference, state, pg;
  Inputs(const QTemporaryDir &dir, int width, int height) {
    const size_t n = size_t(width) * height;
    RasterLayout d;
    d.width = width;
    d.height = height;
    d.type = GDT_Float32;
    d.noData = -1;
    d.values.assign(1, std::vector<double>(n));
    RasterLayout s = d;
    s.type = GDT_Byte;
    s.noData = 0;
    RasterLayout g = d;
    g.bands = 2;
    g.values.assign(2, std::vector<double>(n));
    for (size_t i = 0; i < n; ++i) {
      const bool urban = (i / 37 + i / size_t(width) / 29) % 3 == 0;
      d.values[0][i] = urban ? 200.0 + double(i % 50) : 5.0 + double(i % 7);
      s.values[0][i] = urban ? 2 : 1;
      g.values[0][i] = 0.5;
      g.values[1][i] = double(i % 100) / 100;
    }
    density = orvo::test::makeRaster(dir.filePath("density.tif"), d);
    for (double &v : d.values[0]) v *= 1.1;
    reference = orvo::test::makeRaster(dir.filePath("reference.tif"), d);
    state = orvo::test::makeRaster(dir.filePath("state.tif"), s);
    pg = orvo::test::makeRaster(dir.filePath("pg.tif"), g);
  }
  void pick(Session &s, const QString &out, int iterations) const {
    s.pick(s.ui.buttonDensity, density);
    s.pick(s.ui.buttonReference, reference);
    s.pick(s.ui.buttonState, state);
    s.pick(s.ui.buttonPg, pg);
    s.pick(s.ui.buttonOutput, out);
    s.ui.spinIterations->setValue(iterations);
  }
};

QString lastLogLine(const Session &s) {
  return s.ui.textLog->toPlainText().split('\n').last();
}

}  // namespace

class TestDensityQuit : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { orvo::test::endQuit(); }

  // A quit as the worker starts: no iteration raster stays.
  void quitAsTheRunStarts() {
    QTemporaryDir dir;
    const Inputs in(dir, 30, 20);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    Session s;
    in.pick(s, out, 20);
    // Posted before Run: the first call the run's wait delivers.
    orvo::test::quitSoon();
    s.ui.buttonRun->click();
    QVERIFY(lastLogLine(s).trimmed().endsWith(
        ">> The simulation was interrupted! The rasters it wrote were removed."));
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
    QVERIFY(s.w.isEnabled());
    QVERIFY(QDir(out).entryList(QDir::Files).isEmpty());
  }

  // On 1280 x 960 rasters a long run told to quit as it writes an
  // iteration's density stops at its next check: it sends no line after
  // that one, and the rasters it wrote go.
  void quitEndsALargeRunAtItsNextCheck() {
    QTemporaryDir dir;
    const Inputs in(dir, 1280, 960);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    Session s;
    in.pick(s, out, 500);
    // Armed once the worker runs (its first line has come): the quit comes
    // from the worker's thread as it logs its next density raster.
    const QRegularExpression density(QStringLiteral("/\\d+\\.tif\"\\.$"));
    bool armed = false;
    QString held;
    QObject::connect(s.ui.textLog, &QTextEdit::textChanged, &s.w, [&] {
      auto *worker = armed ? nullptr : s.w.findChild<densityCAThread *>();
      if (!worker) return;
      armed = true;
      orvo::test::quitAtLine(
          worker, [density](const QString &line) { return density.match(line).hasMatch(); }, &held);
    });
    s.ui.buttonRun->click();
    QVERIFY(!held.isEmpty());
    const QStringList log = s.ui.textLog->toPlainText().split('\n');
    QVERIFY(log.last().contains(">> The simulation was interrupted!"));
    QVERIFY2(log[log.size() - 2].contains(held), qPrintable(log[log.size() - 2] + '\n' + held));
    const QStringList left = QDir(out).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
  }

  // The quit comes as the worker sends a line of its last iteration (the
  // worker waits there until the window has asked it to stop). Before the
  // last step the run stops and its rasters go; once the last step is done
  // only the last rasters are being written, and the whole result stays.
  void quitInTheLastIteration_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("kept");
    QTest::addColumn<QString>("said");
    QTest::newRow("before the last density is written")
        << "urban development density calculate completed." << false
        << ">> The simulation was interrupted! The rasters it wrote were removed.";
    QTest::newRow("while the last rasters are written")
        << "MAPE = " << true
        << ">> The program quit as the simulation ended: the result is complete and kept.";
  }
  void quitInTheLastIteration() {
    QFETCH(QString, line);
    QFETCH(bool, kept);
    QFETCH(QString, said);
    const int iterations = 3;
    QTemporaryDir dir;
    const Inputs in(dir, 30, 20);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);
    Session s;
    in.pick(s, out, iterations);
    s.w.prepareWorker = [line](densityCAThread &worker) {
      auto seen = std::make_shared<int>(0);
      QObject::connect(
          &worker, &densityCAThread::sig_log, &worker,
          [&worker, line, seen](const QString &text, bool) {
            if (!text.contains(line) || ++*seen < iterations) return;
            QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); },
                                      Qt::QueuedConnection);
            QDeadlineTimer patience(orvo::test::kPatienceMs);
            while (!worker.isInterruptionRequested() && !patience.hasExpired())
              QThread::msleep(5);
          },
          Qt::DirectConnection);
    };
    s.ui.buttonRun->click();
    QVERIFY2(lastLogLine(s).trimmed().endsWith(said), qPrintable(lastLogLine(s)));
    if (kept)
      QCOMPARE(QDir(out).entryList({"*.tif"}, QDir::Files, QDir::Name),
               (QStringList{"1.tif", "2.tif", "3.tif", "Neighbor.tif", "OP.tif"}));
    else
      QCOMPARE(QDir(out).entryList(QDir::Files), QStringList());
    QVERIFY(s.w.isEnabled());
  }
};

ORVO_TEST_MAIN(TestDensityQuit)
#include "test_densityquit.moc"
