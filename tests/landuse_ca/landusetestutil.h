#pragma once
// Helpers of the single-run window tests: a window whose dialogs a scripted
// prompt answers, and plot readers.

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QtTest>

#include "landuse_ca/changesimulationmodel.h"
#include "support/scriptedprompt.h"
#include "support/widgetreaders.h"

namespace orvo::test {

// A single-run window whose dialogs are answered by a scripted prompt.
struct SimulationSession {
  ScriptedPrompt p;
  ScopedPrompt guard{&p};
  changeSimulationModel w;
  Ui::changeSimulationModel &ui = w.form();

  SimulationSession() = default;
  // Opens the window with the start raster already chosen.
  explicit SimulationSession(const QString &start) { pick(ui.pushButton_2, start); }

  // Chooses path through a "..." button.
  void pick(QPushButton *button, const QString &path) {
    p.files << path;
    button->click();
  }
  // Drops one file on the window.
  void drop(const QString &path) { dropFiles(w, {path}); }
};

// True when the table holds neither cell items nor horizontal header items,
// as a stopped rebuild leaves it.
inline bool hasNoItems(const QTableWidget *t) {
  for (int r = 0; r < t->rowCount(); ++r)
    for (int c = 0; c < t->columnCount(); ++c)
      if (t->item(r, c)) return false;
  for (int c = 0; c < t->columnCount(); ++c)
    if (t->horizontalHeaderItem(c)) return false;
  return true;
}

// The curves of a plot in attach order, and the points of one curve.
inline QList<QwtPlotCurve *> plotCurves(QwtPlot *plot) {
  QList<QwtPlotCurve *> out;
  for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    out << static_cast<QwtPlotCurve *>(item);
  return out;
}

inline QVector<QPointF> curvePoints(const QwtPlotCurve *c) {
  QVector<QPointF> out;
  for (size_t i = 0; i < c->dataSize(); ++i) out << c->sample(int(i));
  return out;
}

}  // namespace orvo::test
