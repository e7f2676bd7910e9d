#pragma once
// Helpers of the single-run window tests: a window whose dialogs a scripted
// prompt answers, table and log readers.

#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QDropEvent>
#include <QMimeData>
#include <QTextBlock>
#include <QUrl>
#include <QtTest>

#include "landuse_ca/changesimulationmodel.h"
#include "support/scriptedprompt.h"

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
  void drop(const QString &path) {
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    QDropEvent event(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    w.dropEvent(&event);
  }
};

// The texts of a table row ("<none>" for a cell without an item).
inline QStringList rowTexts(const QTableWidget *t, int row) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c)
    out << (t->item(row, c) ? t->item(row, c)->text() : QStringLiteral("<none>"));
  return out;
}

// The horizontal header texts of a table ("<none>" for a missing header item).
inline QStringList headerTexts(const QTableWidget *t) {
  QStringList out;
  for (int c = 0; c < t->columnCount(); ++c)
    out << (t->horizontalHeaderItem(c) ? t->horizontalHeaderItem(c)->text()
                                       : QStringLiteral("<none>"));
  return out;
}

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

// One line of a log view: its text and the colour it is shown in.
struct LogLine {
  QString text;
  QColor colour;
};

inline QVector<LogLine> logLines(const QTextBrowser *log) {
  QVector<LogLine> lines;
  for (QTextBlock b = log->document()->begin(); b.isValid(); b = b.next()) {
    if (b.text().isEmpty()) continue;
    lines.push_back({b.text(), b.begin().fragment().charFormat().foreground().color()});
  }
  return lines;
}

// The texts of the red lines of a log view.
inline QStringList redLines(const QTextBrowser *log) {
  QStringList out;
  for (const LogLine &l : logLines(log))
    if (l.colour == QColor(0xFF, 0, 0)) out << l.text;
  return out;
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
