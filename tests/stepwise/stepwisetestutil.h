#pragma once
// Helpers of the step-wise window tests: a window whose dialogs a scripted
// prompt answers.

#include <QtTest>

#include "landuse_ca/landusetestutil.h"
#include "stepwise/moskbystepwisemodel.h"
#include "support/scriptedprompt.h"

namespace orvo::test {

struct StepWiseSession {
  ScriptedPrompt p;
  ScopedPrompt guard{&p};
  moskByStepWiseModel w;
  Ui::moskByStepWiseModel &ui = w.form();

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

}  // namespace orvo::test
