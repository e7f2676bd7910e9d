// The application quitting while the growth-probability window estimates a
// 1280 x 960 case: the run stops at its next check, leaves no raster and says
// it was interrupted. (Its own executable: after the quit no local event loop
// of the process runs again.)
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QTimer>

#include "inputs/overallprobabilityestimation.h"
#include "pgcase.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"

using orvo::test::ScopedPrompt;
using orvo::test::ScriptedPrompt;

class TestPgQuit : public QObject {
  Q_OBJECT

 private slots:
  void quitDuringTraining() {
    QTemporaryDir dir;
    const orvo::test::PgCase c = orvo::test::makePgCase(QDir(dir.path()), 1280, 960);
    ScriptedPrompt prompt;
    ScopedPrompt guard(&prompt);
    OverallProbabilityEstimation w;
    w.show();
    const QString output = dir.filePath("pg.tif");
    prompt.files << c.landUse;
    w.form().landUseButton->click();
    prompt.fileLists << c.drivers;
    w.form().drivingButton->click();
    prompt.files << output;
    w.form().outputButton->click();
    // The window's own settings: 80 trees, a sampling rate of 0.3.

    // The quit comes once the forests are being built.
    bool quit = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
      if (!quit && w.form().log->toPlainText().contains("start overall probability mining")) {
        quit = true;
        QCoreApplication::exit(0);
      }
    });
    poll.start(20);
    w.form().convert->click();
    QVERIFY(quit);
    const QStringList log = w.form().log->toPlainText().split('\n', Qt::SkipEmptyParts);
    QVERIFY2(log.last().trimmed().endsWith(" >> The simulation was interrupted!."), qPrintable(log.last()));
    QVERIFY(w.form().log->toHtml().contains("#ff0000", Qt::CaseInsensitive));
    QVERIFY(!log.join('\n').contains("save Pg failed"));
    QVERIFY(!QFile::exists(output));
    QVERIFY(w.isEnabled());
    QVERIFY(!w.isRunning());
    orvo::test::snapshot(&w, "pg_estimation_after_quit");
  }
};

ORVO_TEST_MAIN(TestPgQuit)
#include "test_pgquit.moc"
