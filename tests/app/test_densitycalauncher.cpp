// The main window's command that opens the density CA window.
#include "app/orvo.h"
#include "density_ca/densityca.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

class TestDensityCALauncher : public QObject {
  Q_OBJECT

 private slots:
  // Each use opens a new, visible window with no parent, already set up when
  // its notice box shows; closing it does not end the program.
  void eachCommandOpensANewWindow() {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    Orvo main;
    QAction *command = main.form().actionContinuity_based_CA;
    command->trigger();
    command->trigger();
    QList<densityCA *> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<densityCA *>(w)) windows << d;
    QCOMPARE(windows.size(), 2);
    QCOMPARE(prompt.messages.size(), 2);
    QCOMPARE(prompt.messages.first().title, QStringLiteral("information"));
    for (densityCA *w : windows) {
      QVERIFY(w->isVisible());
      QVERIFY(!w->parent());
      QVERIFY(w->canvas());
      QVERIFY(!w->testAttribute(Qt::WA_QuitOnClose));
      QCOMPARE(w->windowTitle(), QStringLiteral("Continuity-based Mechanism CA"));
    }
    qDeleteAll(windows);
  }
};

ORVO_TEST_MAIN(TestDensityCALauncher)
#include "test_densitycalauncher.moc"
