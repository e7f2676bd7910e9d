#pragma once
// The program ends when its last window closes. Closing the main window makes
// Qt quit, and that quit first closes every other window; a window that
// refuses (one whose run is still going) cancels the quit, and since no other
// window keeps the program running, no later close would ask again: the
// process would stay without a window. A LastWindowQuit keeps such a quit
// pending and ends the event loop once no window is visible any more.

#include <QObject>

class QApplication;

namespace orvo {

class LastWindowQuit : public QObject {
  Q_OBJECT

 public:
  // Watches app's windows; a child of app.
  explicit LastWindowQuit(QApplication *app);

 protected:
  bool eventFilter(QObject *watched, QEvent *event) override;

 private:
  void quitIfNoWindowIsLeft();

  bool pending = false;  // the last window that keeps the program running closed
  bool checkQueued = false;
};

}  // namespace orvo
