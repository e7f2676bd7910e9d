// The program quitting during a step: the worker in hand is asked to stop,
// the step's files go and the run logs "The simulation was interrupted!".
// (Its own executable: a quit ends every local event loop of the process.)
#include <QFileInfo>
#include <QRegularExpression>
#include <QWidget>

#include "stepfixture.h"
#include "support/quit.h"
#include "support/testmain.h"

using orvo::stepwise::CaStepSettings;
using orvo::stepwise::PhaseEnd;
using orvo::stepwise::StepHooks;
using orvo::test::RasterLayout;
using orvo::test::StepFixture;

namespace {

// Step hooks logging into lines, the workers seeded as in the windows' tests.
struct Hooks {
  QWidget window;
  QStringList lines;
  StepHooks hooks;
  std::function<void(calculatePgThread &)> preparePgWorker;
  std::function<void(moskModelThread &)> prepareCaWorker;
  Hooks() {
    hooks.window = &window;
    hooks.log = [this](const QString &text, bool ok) {
      lines << (ok ? text : QStringLiteral("RED ") + text);
    };
    orvo::test::seedWorkers(*this);
    hooks.preparePg = preparePgWorker;
    hooks.prepareCa = prepareCaWorker;
  }
};

}  // namespace

class TestStepWiseQuit : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { orvo::test::endQuit(); }

  // A quit while the land-use CA runs: the step's growth probability,
  // extraction and iteration rasters go, and no result map is made.
  void quitDuringTheCaPhase() {
    StepFixture f;
    Hooks h;
    int caStarted = 0;
    bool resultMade = false;
    const auto seed = h.hooks.prepareCa;
    h.hooks.prepareCa = [&](moskModelThread &ca) {
      ++caStarted;
      seed(ca);
      // Queued before the worker starts: the first call its wait delivers.
      orvo::test::quitSoon();
    };
    h.hooks.caFinished = [&] { resultMade = true; };
    QVERIFY(!orvo::stepwise::runStep(f.step(0, true, 50), h.hooks));
    QCOMPARE(caStarted, 1);
    QVERIFY(!resultMade);
    QCOMPARE(h.lines.last(), QStringLiteral("RED The simulation was interrupted!"));
    QVERIFY(h.window.findChildren<QThread *>().isEmpty());
    QVERIFY(h.window.isEnabled());
    QStringList left = QDir(f.out).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
  }

  // On a 1280 x 960 map a CA run of many iterations, told to quit once two
  // iterations are written, stops at its next check: no third iteration
  // begins, and its iteration rasters go.
  void quitEndsALargeRunAtItsNextCheck() {
    const int width = 1280, height = 960;
    QTemporaryDir dir;
    std::vector<int> codes(size_t(width) * height);
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) codes[size_t(r) * width + c] = 1 + (r / 40 + c / 40) % 3;
    const QString landUse = mosktest::writeCodes(dir.filePath("start.tif"), width, height, codes);
    RasterLayout pg;
    pg.width = width;
    pg.height = height;
    pg.bands = 3;
    pg.type = GDT_Float32;
    for (int b = 0; b < 3; ++b) {
      pg.values.emplace_back(size_t(width) * height);
      for (size_t i = 0; i < pg.values[b].size(); ++i) pg.values[b][i] = double((i * 7 + b) % 100) / 100;
    }
    const QString pgPath = orvo::test::makeRaster(dir.filePath("pg.tif"), pg);
    const QString out = dir.filePath("out");
    QDir().mkpath(out);

    CaStepSettings ca;
    ca.iterations = 500;
    ca.neighborWeights = ca.dkWeights = {1, 1, 1};
    ca.seedWeights = {0.1, 0.1, 0.1};
    ca.codes = {1, 2, 3};
    ca.names = {"Type 1", "Type 2", "Type 3"};
    ca.colors = {Qt::red, Qt::green, Qt::blue};
    ca.demand = {0, 0, 0};
    Hooks h;
    QString held;
    h.hooks.prepareCa = [&](moskModelThread &worker) {
      worker.setConsoleOutput(nullptr);
      orvo::test::quitAtLine(
          &worker, [](const QString &line) { return line.endsWith(QStringLiteral("/2.tif")); },
          &held);
    };
    QCOMPARE(orvo::stepwise::runCaPhase(landUse, landUse, pgPath, out, ca, h.hooks),
             PhaseEnd::Interrupted);
    QCOMPARE(held, QStringLiteral("Result is saved to %1/2.tif").arg(out));
    QCOMPARE(h.lines.filter(QRegularExpression(QStringLiteral("^Iteration \\d+$"))),
             (QStringList{"Iteration 1", "Iteration 2"}));
    QVERIFY(h.window.findChildren<QThread *>().isEmpty());
    QStringList left = QDir(out).entryList(QDir::Files);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
  }
};

ORVO_TEST_MAIN(TestStepWiseQuit)
#include "test_stepwisequit.moc"
