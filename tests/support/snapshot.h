#pragma once
// Pictures of windows for looking at them: saved only when the environment
// variable ORVO_SCREENSHOT_DIR names a folder.

#include <qgsmapcanvas.h>

#include <QSignalSpy>
#include <QWidget>
#include <QtTest>

namespace orvo::test {

// Shows w, lets every visible map canvas in it with layers finish drawing
// (a canvas draws in the background, so a picture taken at once shows it
// empty) and saves w as <ORVO_SCREENSHOT_DIR>/<name>.png.
inline void snapshot(QWidget *w, const QString &name, int settleMs = 100) {
  if (!qEnvironmentVariableIsSet("ORVO_SCREENSHOT_DIR")) return;
  w->show();
  QVERIFY(QTest::qWaitForWindowExposed(w));
  for (QgsMapCanvas *canvas : w->findChildren<QgsMapCanvas *>()) {
    if (!canvas->isVisible() || canvas->layers().isEmpty()) continue;
    QSignalSpy drawn(canvas, &QgsMapCanvas::mapCanvasRefreshed);
    canvas->refresh();
    for (int tries = 0; tries < 3 && (drawn.isEmpty() || canvas->isDrawing()); ++tries)
      drawn.wait(5000);
  }
  QTest::qWait(settleMs);
  w->grab().save(qEnvironmentVariable("ORVO_SCREENSHOT_DIR") + "/" + name + ".png");
}

}  // namespace orvo::test
