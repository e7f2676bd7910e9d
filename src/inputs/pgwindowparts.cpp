/*
 * Implements the pieces shared by the growth-probability windows. DrivingDataList keeps a
 * QStringList that mirrors its table row for row: pick and append add to the list and then rebuild
 * the table, while removeSelected removes from both at once. The two free functions only read the
 * state of some widgets and set other widgets from it.
 */
#include "inputs/pgwindowparts.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableWidget>
#include <algorithm>

#include "common/prompt.h"

namespace orvo::pg {

DrivingDataList::DrivingDataList(QTableWidget *table) : table(table) {
  table->setColumnCount(1);
  table->setHorizontalHeaderLabels({QStringLiteral("Input Samples Path")});
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionBehavior(QAbstractItemView::SelectRows);
  table->setSelectionMode(QAbstractItemView::ExtendedSelection);
}

void DrivingDataList::pick(QWidget *parent) {
  append(orvo::prompt().getOpenFileNames(parent,
                                         QStringLiteral("Pick some land-use images(tif) to input..."),
                                         QString(),
                                         QStringLiteral("remote sensing image(*.tif *.tiff)")));
}

// The list grows inside the loop, so a path repeated within paths is also added only once.
void DrivingDataList::append(const QStringList &paths) {
  for (const QString &path : paths)
    if (!list.contains(path, Qt::CaseSensitive)) list.push_back(path);
  updateTable();
}

// Selected rows are gathered in ascending order and removed from the highest down, so earlier
// indices stay valid: with rows 1 and 3 selected, removing 3 first leaves row 1 where it was. The
// size check keeps list removal in range if the table holds more rows than the list.
void DrivingDataList::removeSelected() {
  QVector<int> rows;
  for (int r = 0; r < table->rowCount(); ++r)
    if (const QTableWidgetItem *item = table->item(r, 0); item && item->isSelected()) rows << r;
  for (int i = rows.size() - 1; i >= 0; --i) {
    table->removeRow(rows[i]);
    if (rows[i] < list.size()) list.removeAt(rows[i]);
  }
}

// setRowCount drops any extra rows, and each setItem gives the table a new item that replaces the
// old one in that row.
void DrivingDataList::updateTable() {
  table->setRowCount(list.size());
  for (int i = 0; i < list.size(); ++i) table->setItem(i, 0, new QTableWidgetItem(list[i]));
}

void updateLearnerPages(const QComboBox *learner, QTabWidget *pages) {
  const QString text = learner->currentText();
  int shown = -1;
  if (text == QLatin1String("random forest"))
    shown = 0;
  else if (text == QLatin1String("neural network"))
    shown = 1;
  // Any other learner text leaves shown at -1, so neither the current tab nor the pages' enabled
  // state change.
  if (shown < 0) return;
  pages->setCurrentIndex(shown);
  pages->widget(0)->setEnabled(shown == 0);
  pages->widget(1)->setEnabled(shown == 1);
}

int checkedSamplingMethod(const QVector<std::pair<QAbstractButton *, int>> &order, int otherwise) {
  int method = otherwise;
  QAbstractButton *chosen = nullptr;
  for (const auto &[button, code] : order)
    if (button->isChecked()) {
      chosen = button;
      method = code;
      break;
    }
  // Unchecking covers every button but the chosen one, including later checked buttons; with none
  // checked, chosen stays null and otherwise is returned.
  for (const auto &entry : order)
    if (entry.first != chosen) entry.first->setChecked(false);
  return method;
}

}  // namespace orvo::pg
