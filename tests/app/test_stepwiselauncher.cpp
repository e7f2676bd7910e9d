// The main window's commands that open the step-wise and stage-wise windows,
// and a picture of the step-wise window with its inputs chosen.
#include <QPointer>
#include <QTemporaryDir>

#include "app/orvo.h"
#include "stepwise/moskbystepwisemodel.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"

class TestStepWiseLauncher : public QObject {
  Q_OBJECT

 private slots:
  // Each row gives a main-window action's object name, the class its windows must inherit and the
  // title they must show.
  void eachCommandOpensANewWindow_data() {
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("title");
    QTest::newRow("step-wise") << "actionStep_wise_CA"
                               << "moskByStepWiseModel"
                               << "Step-wise Synergetic Simulation CA";
    QTest::newRow("stage-wise") << "actionDynamic_Step_wise_Synergetic_Simulation_CA"
                                << "dynamicStepWiseModel"
                                << "Dynamic Step-wise Synergetic Simulation CA";
  }
  void eachCommandOpensANewWindow() {
    QFETCH(QString, action);
    QFETCH(QString, className);
    QFETCH(QString, title);
    Orvo main;
    main.show();
    // Looked up by object name so both rows share one test body; the QVERIFY ends the row if no
    // such action exists.
    QAction *command = main.findChild<QAction *>(action);
    QVERIFY(command);
    command->trigger();
    command->trigger();
    QList<QWidget *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (w->inherits(className.toLatin1().constData())) windows << w;
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0] != windows[1]);
    for (QWidget *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      QCOMPARE(w->windowTitle(), title);
    }
    // Closing hides the window; the main window stays open.
    QPointer<QWidget> first = windows[0];
    QVERIFY(first->close());
    // Runs pending events so that any deferred deletion caused by close would already have
    // happened; first still being non-null shows the close only hid it.
    QCoreApplication::processEvents();
    QVERIFY(first && !first->isVisible());
    QVERIFY(main.isVisible());
    // The windows have no parent, so nothing else deletes them.
    qDeleteAll(windows);
  }

  void pictureWithItsInputsChosen() {
    QTemporaryDir dir;
    orvo::test::RasterLayout layout;
    // Fifteen cells holding classes 1 to 3; the same layout serves as both the start and the
    // reference raster.
    layout.values = {{1, 1, 2, 2, 3, 1, 2, 2, 3, 3, 1, 1, 2, 3, 3}};
    const QString start = orvo::test::makeRaster(dir.filePath("landuse_2010.tif"), layout);
    const QString reference = orvo::test::makeRaster(dir.filePath("landuse_2020.tif"), layout);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    moskByStepWiseModel w;
    // Three answers used in click order: land-use raster, reference raster, output folder.
    p.files << start << reference << dir.path();
    w.form().pushButtonLandUse->click();
    w.form().pushButtonReference->click();
    w.form().pushButtonOutput->click();
    w.getCAModelFile(dir.filePath("ca_parameters.xml"));
    w.outputLog(QStringLiteral("Inputs chosen"), true);
    // No message box was raised while the inputs were chosen.
    QVERIFY(p.messages.isEmpty());
    orvo::test::snapshot(&w, QStringLiteral("stepwise_inputs"));
  }
};

ORVO_TEST_MAIN(TestStepWiseLauncher)
#include "test_stepwiselauncher.moc"
