#pragma once
// The files a window reads or names (its maps, its constraint raster, its
// other parameter files), as a parameter editor the window opened counts them
// among its own inputs: the editor's save refuses them (refuseInputAsOutput),
// so it never writes over a file its window goes on reading.
//
// The window is asked when the editor saves, so a file that reached the
// window after the editor opened counts too. Once the window is gone the
// editor has no window inputs.

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <utility>

namespace orvo {

class WindowInputs {
 public:
  WindowInputs() = default;
  // files is called only while window lives.
  WindowInputs(QObject *window, std::function<QStringList()> files)
      : window(window), files(std::move(files)) {}

  QStringList operator()() const { return window && files ? files() : QStringList(); }

 private:
  QPointer<QObject> window;
  std::function<QStringList()> files;
};

}  // namespace orvo
