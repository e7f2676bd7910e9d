/*
 * Sets a flag when Qt reports that the last window closed, then watches hides of top-level widgets
 * through an application-wide event filter and, once the event loop comes back, quits if no
 * visible window is left.
 */
#include "app/lastwindowquit.h"

#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace orvo {

LastWindowQuit::LastWindowQuit(QApplication *app) : QObject(app) {
  connect(app, &QGuiApplication::lastWindowClosed, this, [this] { pending = true; });
  app->installEventFilter(this);
}

bool LastWindowQuit::eventFilter(QObject *watched, QEvent *event) {
  // checkQueued keeps a single check queued however many windows hide at once.
  if (pending && !checkQueued && event->type() == QEvent::Hide && watched->isWidgetType() &&
      static_cast<QWidget *>(watched)->isWindow()) {
    // Checked once the hide (and any close around it) is over.
    checkQueued = true;
    QMetaObject::invokeMethod(this, &LastWindowQuit::quitIfNoWindowIsLeft, Qt::QueuedConnection);
  }
  // Returning false lets every event still reach its target.
  return false;
}

void LastWindowQuit::quitIfNoWindowIsLeft() {
  checkQueued = false;
  for (const QWidget *w : QApplication::topLevelWidgets()) {
    const Qt::WindowType type = w->windowType();
    // Visible popups and tooltips do not keep the program running.
    if (w->isVisible() && type != Qt::Popup && type != Qt::ToolTip) return;
  }
  QCoreApplication::quit();
}

}  // namespace orvo
