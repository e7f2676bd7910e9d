// The main window's command that opens the multi-model window.
#include <QPointer>

#include "app/orvo.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "support/testmain.h"

class TestMultiModelLauncher : public QObject {
  Q_OBJECT

 private slots:
  // Each trigger creates its own parentless top-level window; the windows are found by scanning
  // the top-level widgets.
  void eachCommandOpensANewWindow() {
    Orvo main;
    main.show();
    main.form().actionStep_wise_Synergetic_Simulation_CA_Multi_factor->trigger();
    main.form().actionStep_wise_Synergetic_Simulation_CA_Multi_factor->trigger();
    QList<multiMoskByStepWiseModel *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *m = qobject_cast<multiMoskByStepWiseModel *>(w)) windows << m;
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0] != windows[1]);
    for (multiMoskByStepWiseModel *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      QCOMPARE(w->windowTitle(), QString("Step-wise Synergetic Simulation CA (Multi-factor)"));
    }
    // Closing hides the window; the main window stays open.
    QPointer<multiMoskByStepWiseModel> first = windows[0];
    QVERIFY(first->close());
    QCoreApplication::processEvents();
    QVERIFY(first && !first->isVisible());
    QVERIFY(main.isVisible());
    // The windows have no parent, so the test deletes them itself.
    qDeleteAll(windows);
  }
};

ORVO_TEST_MAIN(TestMultiModelLauncher)
#include "test_multimodellauncher.moc"
