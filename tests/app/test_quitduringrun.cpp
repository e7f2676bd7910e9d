// Closing the main window while a step-wise run is going: the run window
// waits for its run, and once it is closed too the application's
// event loop ends with no window left. (Its own executable: the test runs the
// application's event loop.)
#include <QPointer>
#include <QTimer>

#include "app/lastwindowquit.h"
#include "app/orvo.h"
#include "stepwise/stepfixture.h"
#include "stepwise/stepwisetestutil.h"
#include "support/patience.h"
#include "support/testmain.h"

namespace {

// Shows a main window and window, starts window's run from the event loop,
// closes the main window as soon as the run's first land-use CA worker starts, and from
// then on keeps closing window, as a user would until it goes. The result is
// the event loop's exit code, or -1 when it had not ended within the patience.
template <typename Window>
int closeMainWindowDuringRun(Window &window, QAbstractButton *run, bool *closedDuringRun) {
  Orvo main;
  main.show();
  window.show();
  const auto seeded = window.prepareCaWorker;
  window.prepareCaWorker = [&main, seeded, closedDuringRun](moskModelThread &t) {
    seeded(t);
    if (*closedDuringRun) return;
    *closedDuringRun = true;
    QMetaObject::invokeMethod(&main, &QWidget::close, Qt::QueuedConnection);
  };
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (*closedDuringRun) window.close();
  });
  closer.start(50);
  bool timedOut = false;
  QTimer watchdog;
  watchdog.setSingleShot(true);
  QObject::connect(&watchdog, &QTimer::timeout, [&] {
    timedOut = true;
    QCoreApplication::exit(1);
  });
  watchdog.start(orvo::test::kPatienceMs);
  QTimer::singleShot(0, run, &QAbstractButton::click);
  const int code = QCoreApplication::exec();
  return timedOut ? -1 : code;
}

bool anyWindowVisible() {
  for (const QWidget *w : QApplication::topLevelWidgets())
    if (w->isVisible()) return true;
  return false;
}

}  // namespace

class TestQuitDuringRun : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { new orvo::LastWindowQuit(qApp); }

  // The step-wise run goes on to its last step after the main window closed.
  void stepWiseRun() {
    orvo::test::RunSetup r;
    orvo::test::StepWiseSession s;
    r.fill(s);
    s.ui.spinBoxRounds->setValue(2);
    s.ui.spinBoxInternal->setValue(2);
    bool closedDuringRun = false;
    QCOMPARE(closeMainWindowDuringRun(s.w, s.ui.pushButtonRun, &closedDuringRun), 0);
    QVERIFY(closedDuringRun);
    QVERIFY(!anyWindowVisible());
    QVERIFY(QFileInfo::exists(r.f.file("Vy_2.tif")));
    QVERIFY(orvo::test::redTexts(s.ui.textBrowser).isEmpty());
  }
};

ORVO_TEST_MAIN(TestQuitDuringRun)
#include "test_quitduringrun.moc"
