#include <QSignalSpy>
#include <QTimer>

#include "accuracy/accuracyevaluation.h"
#include "accuracy/densityaccuracyevaluatev2.h"
#include "app/orvo.h"
#include "layertestutil.h"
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
  // it running. Runs the real application loop: "closed" lists what had been
  // closed by the time the loop ended.
  void closingTheMainWindow_data() {
    QTest::addColumn<bool>("density");
    QTest::addColumn<QStringList>("closed");
    QTest::newRow("density window open") << true << QStringList{"main", "density"};
    QTest::newRow("land-use window open") << false << QStringList{"main"};
  }
  void closingTheMainWindow() {
    QFETCH(bool, density);
    QFETCH(QStringList, closed);
    Orvo main;
    main.show();
    QVERIFY(QTest::qWaitForWindowExposed(&main));
    main.form().actionPrecision_Validation->trigger();
    if (density) main.form().actionPrecision_Validation_Density->trigger();

    QStringList done;
    QTimer closeMain, closeDensity, safety;
    for (QTimer *t : {&closeMain, &closeDensity, &safety}) t->setSingleShot(true);
    connect(&closeMain, &QTimer::timeout, this, [&] {
      main.form().actionExit->trigger();
      done << "main";
    });
    connect(&closeDensity, &QTimer::timeout, this, [&] {
      for (auto *w : orvo::test::topLevelWindows<densityAccuracyEvaluateV2>()) w->close();
      done << "density";
    });
    connect(&safety, &QTimer::timeout, qApp, &QCoreApplication::quit);
    closeMain.start(0);
    closeDensity.start(200);
    safety.start(5000);
    QSignalSpy lastClosed(qApp, &QGuiApplication::lastWindowClosed);
    QApplication::exec();
    QVERIFY(safety.isActive());
    QCOMPARE(done, closed);
    QCOMPARE(lastClosed.count(), 1);
  }
};

ORVO_TEST_MAIN(TestAccuracyLaunchers)
#include "test_accuracylaunchers.moc"
