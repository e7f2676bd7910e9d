#include <QSignalSpy>
#include <QTimer>

#include "accuracy/accuracyevaluation.h"
#include "accuracy/densityaccuracyevaluatev2.h"
#include "app/orvo.h"
#include "layertestutil.h"
#include "support/patience.h"
#include "support/testmain.h"

namespace {

// Tool windows are kept by nobody once the main window is gone.
void deleteToolWindows() {
  qDeleteAll(orvo::test::topLevelWindows<accuracyEvaluation>());
  qDeleteAll(orvo::test::topLevelWindows<densityAccuracyEvaluateV2>());
}

}  // namespace

class TestAccuracyLaunchers : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { deleteToolWindows(); }

  void launchers_data() {
    QTest::addColumn<bool>("density");
    QTest::newRow("Precision Validation") << false;
    QTest::newRow("Precision Validation (Density)") << true;
  }
  // Each command opens a new top-level window, also when used twice.
  void launchers() {
    QFETCH(bool, density);
    Orvo main;
    QAction *action = density ? main.form().actionPrecision_Validation_Density
                              : main.form().actionPrecision_Validation;
    action->trigger();
    action->trigger();
    QList<QWidget *> windows;
    if (density)
      for (auto *w : orvo::test::topLevelWindows<densityAccuracyEvaluateV2>()) windows << w;
    else
      for (auto *w : orvo::test::topLevelWindows<accuracyEvaluation>()) windows << w;
    QCOMPARE(windows.size(), 2);
    for (QWidget *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parentWidget());
      QCOMPARE(w->windowTitle(), density ? QString("Accuracy Evaluation (Density)")
                                         : QString("Accuracy Evaluation"));
      QCOMPARE(w->testAttribute(Qt::WA_QuitOnClose), density);
      // Closing hides the window; it is not deleted.
      QPointer<QWidget> alive(w);
      w->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QVERIFY(alive);
      QVERIFY(!w->isVisible());
    }
  }

  // The program's event loop ends when the main window closes, unless a
  // density accuracy window is open; a land-use accuracy window does not keep
  // it running. Runs the real application loop. One handler closes the main
  // window and, once that close has been processed (it announces the last
  // window synchronously), notes whether the program is ending, then closes
  // the density windows. The loop must end by itself afterwards; the long
  // safety timer only keeps a broken build from hanging.
  void closingTheMainWindow_data() {
    QTest::addColumn<bool>("density");
    QTest::newRow("density window open") << true;
    QTest::newRow("land-use window open") << false;
  }
  void closingTheMainWindow() {
    QFETCH(bool, density);
    Orvo main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.form().actionPrecision_Validation->trigger();
    if (density) main.form().actionPrecision_Validation_Density->trigger();

    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    int endingWithMain = -1;
    QTimer safety;
    safety.setSingleShot(true);
    connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
    QTimer::singleShot(0, this, [&] {
      main.form().actionExit->trigger();
      endingWithMain = lastClosed.count();
      for (auto *w : orvo::test::topLevelWindows<densityAccuracyEvaluateV2>()) w->close();
    });
    safety.start(orvo::test::kPatienceMs);
    QApplication::exec();
    QVERIFY(safety.isActive());
    QCOMPARE(endingWithMain, density ? 0 : 1);
    QCOMPARE(lastClosed.count(), 1);
  }
};

ORVO_TEST_MAIN(TestAccuracyLaunchers)
#include "test_accuracylaunchers.moc"
