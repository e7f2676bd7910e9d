// The application quitting during a k-means classification of a 1280 x 960
// image of three bands: the clustering stops at its next check, the window
// waits for the worker and shows nothing, and no result is written. (Its
// own executable: after the quit no local event loop of the process runs
// again.)
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>

#include "classification/classifythread.h"
#include "classification/unsupervisedclassification.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

class TestClassifyQuit : public QObject {
  Q_OBJECT

 private slots:
  void quitDuringKMeans() {
    QTemporaryDir dir;
    // Three bands of values scattered over a wide range: a clustering of
    // many iterations over 1.2 million pixels.
    orvo::test::RasterLayout layout;
    layout.width = 1280;
    layout.height = 960;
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

    // The quit comes while the worker runs, a little after it started, so
    // that it finds the clustering under way.
    int polls = 0;
    bool quitSent = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &w, [&] {
      if (quitSent || !w.findChild<classifyThread *>()) return;
      if (++polls < 50) return;
      quitSent = true;
      QCoreApplication::exit(0);
    });
    poll.start(20);
    w.form().pushButton->click();
    poll.stop();

    QVERIFY(quitSent);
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
