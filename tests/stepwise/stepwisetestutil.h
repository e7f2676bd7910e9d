#pragma once
// Helpers of the step-wise and stage-wise window tests: a window whose
// dialogs a scripted prompt answers.

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPushButton>
#include <QtTest>

#include "landuse_ca/landusetestutil.h"
#include <type_traits>

#include "inputs/setpgmodelparas.h"
#include "parameters/setcamodelparas.h"
#include "stepwise/dynamicstepwisemodel.h"
#include "stepwise/moskbystepwisemodel.h"
#include "support/scriptedprompt.h"

namespace orvo::test {

template <typename Window>
struct WindowSession {
  ScriptedPrompt p;
  ScopedPrompt guard{&p};
  Window w;
  std::remove_reference_t<decltype(std::declval<Window &>().form())> &ui = w.form();

  // Chooses path through a "..." button ("" cancels).
  void pick(QPushButton *button, const QString &path) {
    p.files << path;
    button->click();
  }
  QStringList messageTexts() const {
    QStringList out;
    for (const auto &m : p.messages) out << m.text;
    return out;
  }
};

// The top-level widgets of type T (editors and dialogs a window opened).
template <typename T>
QList<T *> topLevel() {
  QList<T *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<T *>(w)) out << t;
  return out;
}

// Presses OK in the first open CA editor (caEditor) or growth-probability
// editor, whose save dialog answers path; the growth-probability editor first
// gets driving as its one driving raster.
inline void saveFromEditor(ScriptedPrompt &p, bool caEditor, const QString &path,
                           const QString &driving) {
  p.files << path;
  if (caEditor) {
    topLevel<setCAModelParas>().value(0)->form().pushButton->click();
    return;
  }
  p.fileLists << QStringList{driving};
  const setPgModelParas::Form &editor = topLevel<setPgModelParas>().value(0)->form();
  editor.drivingButton->click();
  editor.ok->click();
}

// Drags path, repeated count times, onto window and drops it there; true
// when the window accepted the drag.
inline bool dropFiles(QWidget *window, const QString &path, int count) {
  QList<QUrl> list;
  for (int k = 0; k < count; ++k) list << QUrl::fromLocalFile(path);
  QMimeData data;
  data.setUrls(list);
  QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &enter);
  QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(window, &drop);
  return enter.isAccepted();
}

// The texts of a log's red lines, without their stamps.
inline QStringList redTexts(const QTextBrowser *log) {
  QStringList out;
  for (const QString &line : redLines(log)) out << line.section(QStringLiteral(" >> "), 1).trimmed();
  return out;
}

using StepWiseSession = WindowSession<moskByStepWiseModel>;
using StageWiseSession = WindowSession<dynamicStepWiseModel>;

}  // namespace orvo::test
