#pragma once
// Helpers of the step-wise and stage-wise window tests: a window whose
// dialogs a scripted prompt answers.

#include <QtTest>

#include "landuse_ca/landusetestutil.h"
#include <type_traits>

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

// The texts of a log's red lines, without their stamps.
inline QStringList redTexts(const QTextBrowser *log) {
  QStringList out;
  for (const QString &line : redLines(log)) out << line.section(QStringLiteral(" >> "), 1).trimmed();
  return out;
}

using StepWiseSession = WindowSession<moskByStepWiseModel>;
using StageWiseSession = WindowSession<dynamicStepWiseModel>;

}  // namespace orvo::test
