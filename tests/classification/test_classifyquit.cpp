// The application quitting during a k-means classification: the clustering
// stops inside its iteration, the window waits for the worker and shows
// nothing, and no result is written. (Its own executable: after the quit no
// local event loop of the process runs again.)
#include <QDir>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>

#include "classification/classifythread.h"
#include "classification/unsupervisedclassification.h"
#include "support/fixtures.h"
#include "support/quit.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

namespace {

// What the worker's threads saw of the run, for the test thread to read once
// the worker is gone.
struct Seen {
  bool held = false;         // the quit came while the first restart was held
  int passesAfterHold = 0;   // passes that first restart began after it
  std::mutex mutex;
  QStringList lines;         // the worker's log lines
};

}  // namespace

class TestClassifyQuit : public QObject {
  Q_OBJECT

 private slots:
  // The quit comes while the first restart is held at the start of its
  // second pass; once the stop has reached the restarts that pass looks at
  // it and ends the restart there: it begins no further pass, and the run
  // ends as an interrupted one.
  void quitDuringKMeans() {
    QTemporaryDir dir;
    // Three bands of values scattered over a wide range: a clustering of
    // many passes.
    orvo::test::RasterLayout layout;
    layout.width = 240;
    layout.height = 160;
    layout.bands = 3;
    layout.type = GDT_Float32;
    layout.values.resize(3);
    for (int b = 0; b < 3; ++b)
      for (qint64 i = 0; i < qint64(layout.width) * layout.height; ++i)
        layout.values[size_t(b)].push_back(double((i * (7919 + 104729 * b)) % 65521));
    const QString image = orvo::test::makeRaster(dir.filePath("scene.tif"), layout);
    const QString output = dir.filePath("classes.tif");

    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard(&prompt);
    unSupervisedClassification w;
    w.setImageList({image});
    w.form().lineEdit->setText(output);
    w.form().spinBox->setValue(12);
    w.show();

    Seen seen;
    w.prepareWorker = [&seen](classifyThread &worker) {
      QObject::connect(
          &worker, &classifyThread::sig_log, &worker,
          [&seen](const QString &line, bool) {
            std::lock_guard<std::mutex> lock(seen.mutex);
            seen.lines << line;
          },
          Qt::DirectConnection);
      // Only the first restart's own thread touches held and passesAfterHold.
      worker.setLloydPassHook([&seen](int restart, int pass, const std::atomic<bool> &stop) {
        if (restart != 0) return;
        if (seen.held) {
          ++seen.passesAfterHold;
        } else if (pass == 1) {
          seen.held = orvo::test::quitAndHoldUntil([&stop] { return stop.load(); });
        }
      });
    };
    w.form().pushButton->click();

    QVERIFY(seen.held);
    QCOMPARE(seen.passesAfterHold, 0);
    QCOMPARE(seen.lines, QStringList{"The classification was interrupted!"});
    QVERIFY(!QFileInfo::exists(output));
    QCOMPARE(QDir(dir.path()).entryList({"classes*"}), QStringList());
    QVERIFY(prompt.messages.isEmpty());
    QVERIFY(w.findChildren<classifyThread *>().isEmpty());
    QVERIFY(w.isEnabled());
    QVERIFY(!w.isRunning());
  }
};

ORVO_TEST_MAIN(TestClassifyQuit)
#include "test_classifyquit.moc"
