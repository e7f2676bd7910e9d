// The application quitting during a multi-model run: the run waits for the
// worker that runs and starts nothing more. (Its own executable: after the
// quit no local event loop of the process runs again.)
#include <QThread>

#include "runfixture.h"
#include "support/testmain.h"

using orvo::test::RunFixture;
using orvo::test::RunSession;

class TestMultiModelQuit : public QObject {
  Q_OBJECT

 private slots:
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
      QMetaObject::invokeMethod(qApp, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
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
