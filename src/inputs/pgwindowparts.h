#pragma once
// Pieces shared by the growth-probability estimation window and the
// growth-probability parameter editor: the driving-data list with its table,
// picker and Delete key, the learner-page rule and the sampling radio rule.

#include <QString>
#include <QStringList>
#include <QVector>
#include <utility>

class QAbstractButton;
class QComboBox;
class QTableWidget;
class QTabWidget;
class QWidget;

namespace orvo::pg {

// The driving-factor rasters of a window, shown one per row in a one-column
// table ("Input Samples Path", stretched, read-only, whole rows selected,
// several at once).
class DrivingDataList {
 public:
  // Sets the table up; table is not owned.
  explicit DrivingDataList(QTableWidget *table);

  const QStringList &paths() const { return list; }

  // The "..." picker: a multi-file dialog over parent; each chosen path not
  // yet listed (exact, case-sensitive) is appended in the dialog's order. The
  // table is redrawn whether the dialog was accepted or not.
  void pick(QWidget *parent);
  // Appends the paths not yet listed, then redraws the table.
  void append(const QStringList &paths);
  // The Delete key: removes the selected rows from the table and the list,
  // highest index first.
  void removeSelected();
  // One row per path, row i showing path i.
  void updateTable();

 private:
  QTableWidget *table;
  QStringList list;
};

// The learner rule: "random forest" shows tab 0 with page 0 enabled and page
// 1 disabled, "neural network" the reverse; any other text changes nothing.
void updateLearnerPages(const QComboBox *learner, QTabWidget *pages);

// The sampling radio rule: the first checked button of order (tested in that
// order) gives the method; none checked gives otherwise. Every other button
// of order is unchecked.
int checkedSamplingMethod(const QVector<std::pair<QAbstractButton *, int>> &order, int otherwise);

}  // namespace orvo::pg
