// The application quitting during a multi-model run: the run waits for the
// worker that runs and starts nothing more. (Its own executable: after the
// quit no local event loop of the process runs again.)
#include <QDirIterator>
#include <QThread>

#include "density_ca/densitycathread.h"

#include "runfixture.h"
#include "support/quit.h"
#include "support/testmain.h"

using orvo::test::RunFixture;
using orvo::test::RunSession;

namespace {

QStringList filesUnder(const QString &dir) {
  QStringList out;
  QDirIterator it(dir, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

}  // namespace

class TestMultiModelQuit : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { orvo::test::endQuit(); }

  // A quit while a stage's CA worker runs: the worker is asked to stop, and
  // the files the stage wrote so far go.
  void quitDuringTheCaWorkers_data() {
    QTest::addColumn<QString>("type");
    QTest::newRow("land-use CA") << "MOSK";
    QTest::newRow("density CA") << "DensityCA";
  }
  void quitDuringTheCaWorkers() {
    QFETCH(QString, type);
    RunFixture f;
    RunSession s;
    s.setModels(f, {type}, 1, 50);
    const auto seedCa = s.w.prepareCaWorker;
    s.w.prepareCaWorker = [&](moskModelThread &t) {
      seedCa(t);
      orvo::test::quitSoon();
    };
    s.w.prepareDensityWorker = [&](densityCAThread &) { orvo::test::quitSoon(); };
    s.ui.pushButton_9->click();
    QCOMPARE(s.redTexts().last(), QStringLiteral("RED The simulation was interrupted!"));
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
    QVERIFY(s.w.isEnabled());
    const QStringList left = filesUnder(f.out);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
  }

  void quitDuringFirstWorker() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"MOSK", "DensityCA"}, 2, 1);
    int pgStarted = 0, caStarted = 0;
    QThread *pgWorker = nullptr;
    const auto seed = s.w.preparePgWorker;
    s.w.preparePgWorker = [&](calculatePgThread &t) {
      ++pgStarted;
      pgWorker = &t;
      seed(t);
      // Queued before the worker starts: the first call its wait delivers.
      orvo::test::quitSoon();
    };
    s.w.prepareCaWorker = [&](moskModelThread &) { ++caStarted; };
    s.ui.pushButton_9->click();
    QCOMPARE(pgStarted, 1);
    QCOMPARE(caStarted, 0);
    QCOMPARE(s.redTexts().last(), QStringLiteral("RED The simulation was interrupted!"));
    QVERIFY(s.w.findChildren<QThread *>().isEmpty());
    QVERIFY(pgWorker);
    QVERIFY(s.w.isEnabled());
    QVERIFY(!QFileInfo::exists(f.output("Iteration1_Model1/1.tif")));
  }
};

ORVO_TEST_MAIN(TestMultiModelQuit)
#include "test_multimodelquit.moc"
