// The main window's command that opens the step-wise window, and a picture of
// the window with its inputs chosen.
#include <QPointer>
#include <QTemporaryDir>

#include "app/orvo.h"
#include "stepwise/moskbystepwisemodel.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"

namespace {

QList<moskByStepWiseModel *> openWindows() {
  QList<moskByStepWiseModel *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *s = qobject_cast<moskByStepWiseModel *>(w)) out << s;
  return out;
}

}  // namespace

class TestStepWiseLauncher : public QObject {
  Q_OBJECT

 private slots:
  void eachCommandOpensANewWindow() {
    Orvo main;
    main.show();
    main.form().actionStep_wise_CA->trigger();
    main.form().actionStep_wise_CA->trigger();
    const QList<moskByStepWiseModel *> windows = openWindows();
    QCOMPARE(windows.size(), 2);
    QVERIFY(windows[0] != windows[1]);
    for (moskByStepWiseModel *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      QCOMPARE(w->windowTitle(), QString("Step-wise Synergetic Simulation CA"));
    }
    // Closing hides the window; the main window stays open.
    QPointer<moskByStepWiseModel> first = windows[0];
    QVERIFY(first->close());
    QCoreApplication::processEvents();
    QVERIFY(first && !first->isVisible());
    QVERIFY(main.isVisible());
    qDeleteAll(windows);
  }

  void pictureWithItsInputsChosen() {
    QTemporaryDir dir;
    orvo::test::RasterLayout layout;
    layout.values = {{1, 1, 2, 2, 3, 1, 2, 2, 3, 3, 1, 1, 2, 3, 3}};
    const QString start = orvo::test::makeRaster(dir.filePath("landuse_2010.tif"), layout);
    const QString reference = orvo::test::makeRaster(dir.filePath("landuse_2020.tif"), layout);
    orvo::test::ScriptedPrompt p;
    orvo::test::ScopedPrompt guard(&p);
    moskByStepWiseModel w;
    p.files << start << reference << dir.path();
    w.form().pushButtonLandUse->click();
    w.form().pushButtonReference->click();
    w.form().pushButtonOutput->click();
    w.getCAModelFile(dir.filePath("ca_parameters.xml"));
    w.outputLog(QStringLiteral("Inputs chosen"), true);
    QVERIFY(p.messages.isEmpty());
    orvo::test::snapshot(&w, QStringLiteral("stepwise_inputs"));
  }
};

ORVO_TEST_MAIN(TestStepWiseLauncher)
#include "test_stepwiselauncher.moc"
