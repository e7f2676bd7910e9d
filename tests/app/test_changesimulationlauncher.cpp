// The main window's command that opens the single-run land-use window.
#include <QPointer>

#include "app/orvo.h"
#include "landuse_ca/changesimulationmodel.h"
#include "support/testmain.h"

namespace {

// Collects hidden windows as well, so the check after close can see a window that was only hidden.
QList<changeSimulationModel *> openWindows() {
  QList<changeSimulationModel *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *s = qobject_cast<changeSimulationModel *>(w)) out << s;
  return out;
}

}  // namespace

class TestChangeSimulationLauncher : public QObject {
  Q_OBJECT

 private slots:
  void eachCommandOpensANewWindow() {
    Orvo main;
    main.show();
    // Triggered twice below, so the test can check that two distinct windows appear.
    QAction *command = main.form().actionSelf_Adaptive_Inertia_and_Competition_Mechanism_CA;
    command->trigger();
    command->trigger();
    const QList<changeSimulationModel *> windows = openWindows();
    QCOMPARE(windows.size(), 2);
    for (changeSimulationModel *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      QCOMPARE(w->windowTitle(), QString("Land-use Change Simulation by Mosk Model"));
    }
    QVERIFY(windows[0] != windows[1]);

    // Closing a window hides it; it stays alive and the main window stays open.
    QPointer<changeSimulationModel> first = windows[0];
    QVERIFY(first->close());
    // Lets any posted events from the close run, such as a deferred deletion, before the window is
    // checked.
    QCoreApplication::processEvents();
    // The QPointer is still set, so closing did not delete the window.
    QVERIFY(first);
    QVERIFY(!first->isVisible());
    QVERIFY(main.isVisible());
    // The windows have no parent and survive closing, so the test deletes them itself.
    qDeleteAll(windows);
  }
};

ORVO_TEST_MAIN(TestChangeSimulationLauncher)
#include "test_changesimulationlauncher.moc"
