#pragma once
// A density CA window under a scripted prompt, shown and past its opening
// notice, with readers of its table, curves and last message.

#include <qwt_plot_curve.h>

#include <QList>
#include <QPushButton>
#include <QStringList>

#include "density_ca/densityca.h"
#include "support/scriptedprompt.h"

struct Session {
  orvo::test::ScriptedPrompt p;
  orvo::test::ScopedPrompt guard{&p};
  densityCA w;
  Ui::densityCA &ui = w.form();
  Session() {
    w.show();
    w.initWindow();
  }
  // Clicks a picker whose file dialog answers path.
  void pick(QPushButton *button, const QString &path) {
    p.files << path;
    button->click();
  }
  QString lastText() const { return p.messages.isEmpty() ? QString() : p.messages.last().text; }
  QStringList column(int c) const {
    QStringList out;
    for (int r = 0; r < ui.tableAccuracy->rowCount(); ++r) out << ui.tableAccuracy->item(r, c)->text();
    return out;
  }
  QList<QwtPlotCurve *> densityCurves() const {
    QList<QwtPlotCurve *> out;
    for (QwtPlotItem *item : ui.plotDensity->itemList(QwtPlotItem::Rtti_PlotCurve))
      out << static_cast<QwtPlotCurve *>(item);
    return out;
  }
};
