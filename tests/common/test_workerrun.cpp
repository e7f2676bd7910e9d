// Waiting for a worker from a window: the calls the worker queued for the
// window after its finished signal have arrived when the wait returns.
#include <QPointer>
#include <QThread>
#include <QWidget>

#include "common/workerrun.h"
#include "support/testmain.h"

namespace {

class FakeWorker : public QThread {
  Q_OBJECT
 public:
  using QThread::QThread;
  bool emitFinished = true;
  int sleepMs = 200;

 signals:
  void sig_finished();
  void sig_series(QVector<double> values);

 protected:
  void run() override {
    if (emitFinished) emit sig_finished();
    msleep(static_cast<unsigned long>(sleepMs));
    emit sig_series({1.0, 2.0, 3.0});
  }
};

}  // namespace

class TestWorkerRun : public QObject {
  Q_OBJECT

 private slots:
  // With and without the finished signal: the series queued after it is
  // delivered, the worker deleted and the window enabled again.
  void seriesArrivesBeforeReturn_data() {
    QTest::addColumn<bool>("emitFinished");
    QTest::addColumn<bool>("disable");
    QTest::newRow("finished signal, then series") << true << true;
    QTest::newRow("thread ends without finished signal") << false << true;
    QTest::newRow("window left enabled") << true << false;
  }
  void seriesArrivesBeforeReturn() {
    QFETCH(bool, emitFinished);
    QFETCH(bool, disable);
    qRegisterMetaType<QVector<double>>("QVector<double>");
    QWidget window;
    auto *worker = new FakeWorker(&window);
    worker->emitFinished = emitFinished;
    QPointer<FakeWorker> alive(worker);
    QVector<double> received;
    bool enabledDuringRun = true;
    QVERIFY(QObject::connect(worker, &FakeWorker::sig_series, &window,
                             [&](QVector<double> values) { received = values; }));
    QVERIFY(QObject::connect(worker, &FakeWorker::sig_finished, &window,
                             [&] { enabledDuringRun = window.isEnabled(); }));
    QVERIFY(orvo::runWorkerAndWait(worker, &window, &FakeWorker::sig_finished, disable));
    QCOMPARE(received, (QVector<double>{1.0, 2.0, 3.0}));
    QVERIFY(alive.isNull());
    QVERIFY(window.isEnabled());
    if (emitFinished) QCOMPARE(enabledDuringRun, !disable);
    QVERIFY(window.findChildren<QThread *>().isEmpty());
  }
};

ORVO_TEST_MAIN(TestWorkerRun)
#include "test_workerrun.moc"
