#pragma once
// Pictures of windows for looking at them: saved only when the environment
// variable ORVO_SCREENSHOT_DIR names a folder.

#include <QWidget>
#include <QtTest>

namespace orvo::test {

// Shows w and saves it as <ORVO_SCREENSHOT_DIR>/<name>.png, settleMs after
// it was exposed (map canvases draw in the background: give them longer).
inline void snapshot(QWidget *w, const QString &name, int settleMs = 100) {
  if (!qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR")) return;
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  QTest::qWait(settleMs);
  w->grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/" + name + ".png");
}

}  // namespace orvo::test
