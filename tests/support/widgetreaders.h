#pragma once
// Readers shared by window tests: dropped files, table rows and headers, and
// the lines of a log view with their colours.

#include <QDropEvent>
#include <QMimeData>
#include <QTableWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QUrl>

namespace orvo::test {

// Drops local files on a window through its dropEvent.
template <class Window>
void dropFiles(Window &w, const QStringList &paths) {
  QMimeData data;
  QList<QUrl> urls;
  for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
  data.setUrls(urls);
  QDropEvent event(QPointF(3, 3), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  w.dropEvent(&event);
}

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

}  // namespace orvo::test
