#pragma once
// Small helpers of the windows.

#include <QObject>
#include <QString>
#include <QTableWidget>
#include <utility>

namespace orvo {

// QObject::connect that reports a failed connection on standard error: a
// missing connection would otherwise go unnoticed (a run waiting for nothing).
template <typename... Args>
void connectChecked(Args &&...args) {
  if (!QObject::connect(std::forward<Args>(args)...))
    qWarning("a signal connection failed");
}

// The text of a table cell, or fallback when the cell holds no item.
inline QString cellText(const QTableWidget *table, int row, int column, const QString &fallback) {
  const QTableWidgetItem *item = table->item(row, column);
  return item ? item->text() : fallback;
}

}  // namespace orvo
