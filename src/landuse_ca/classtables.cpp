#include "landuse_ca/classtables.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>
#include <cmath>

#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "landuse_ca/landuseinputs.h"

namespace orvo::landuse {

namespace {

const QString kNoDemand = QStringLiteral("/");
const QString kDefaultWeight = QStringLiteral("1");

const QString kAllowed = QStringLiteral("True");
const QString kForbidden = QStringLiteral("False");

// A cost-matrix cell: "True" (allowed) on green, "False" (forbidden) on red;
// the tables hold no other text.
QTableWidgetItem *costItem(const QString &text) {
  auto *item = new QTableWidgetItem(text);
  item->setBackground(QBrush(text == kAllowed ? Qt::green : Qt::red));
  return item;
}

QStringList repeated(int count, const QString &text) {
  QStringList out;
  for (int i = 0; i < count; ++i) out << text;
  return out;
}

// Sizes a one-row class table and labels it.
void shapeClassRow(QTableWidget *table, const QStringList &classLabels, const QString &rowLabel) {
  table->setRowCount(1);
  table->setColumnCount(classLabels.size());
  table->setHorizontalHeaderLabels(classLabels);
  table->setVerticalHeaderLabels({rowLabel});
}

// "/" (no demand) or a whole, non-negative number of pixels.
bool demandReads(const QString &text) {
  if (text == kNoDemand) return true;
  bool ok = false;
  const int value = text.toInt(&ok, 10);
  return ok && value >= 0;
}

bool weightReads(const QString &text) {
  bool ok = false;
  const double value = text.toDouble(&ok);
  return ok && std::isfinite(value);
}

QString badDemandMessage(const QString &className, const QString &text) {
  return QStringLiteral("The land demand of %1 (\"%2\") is not a whole number of pixels!")
      .arg(className, text);
}

}  // namespace

QVector<int> scanLandUseCodes(const QString &path) {
  // A path that does not open (an empty one included) gives no codes.
  QVector<int> codes;
  informScanResult(collectPixelValues(path, codes));
  return codes;
}

ClassTables::ClassTables(QWidget *owner, QTableWidget *demand, QTableWidget *cost,
                         QTableWidget *neighborWeights, QTableWidget *dkWeights)
    : owner(owner), demand(demand), cost(cost), weights(neighborWeights), dk(dkWeights) {
  for (QTableWidget *t : {demand, cost, weights, dk})
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
}

void ClassTables::refuse(const QString &text) const {
  orvo::prompt().critical(owner, QStringLiteral("error"), text, QMessageBox::Ok);
}

void ClassTables::rebuild(const QString &landUsePath) {
  rebuildFrom(scanLandUseCodes(landUsePath));
}

void ClassTables::refresh(const QString &landUsePath) {
  const QVector<int> codes = scanLandUseCodes(landUsePath);
  QVector<int> sorted = codes;
  std::sort(sorted.begin(), sorted.end());
  if (!complete || sorted.isEmpty() || sorted != ascending) {
    rebuildFrom(codes);
    return;
  }
  firstSeen = codes;
  const QStringList labels = classLabels();
  QVector<QStringList> costRows;
  if (!readPendingCost(&costRows)) return;
  if (!costRows.isEmpty()) fillCost(labels, costRows);
  QStringList demandValues;
  if (!readPendingDemand(labels, &demandValues)) return;
  if (!demandValues.isEmpty()) fillDemand(labels, demandValues);
  pendingDemand.clear();
  pendingCost.clear();
}

void ClassTables::rebuildFrom(const QVector<int> &codesFirstSeen) {
  complete = false;
  firstSeen = codesFirstSeen;
  ascending = firstSeen;

  for (QTableWidget *t : {demand, cost, weights, dk}) t->clear();
  if (ascending.isEmpty()) return;

  std::sort(ascending.begin(), ascending.end());
  const int n = ascending.size();
  const QStringList labels = classLabels();

  // Cost matrix first: a faulty restriction file stops the rebuild here.
  QVector<QStringList> costRows;
  if (!readPendingCost(&costRows)) return;
  if (costRows.isEmpty())
    costRows = QVector<QStringList>(n + 1, repeated(n + 1, kAllowed));
  fillCost(labels, costRows);

  QStringList demandValues;
  if (!readPendingDemand(labels, &demandValues)) return;
  fillDemand(labels, demandValues.isEmpty() ? repeated(n, kNoDemand) : demandValues);

  shapeClassRow(weights, labels, QStringLiteral("Weight of Neighborhood"));
  shapeClassRow(dk, labels, QStringLiteral("Weight of Dk"));
  for (int i = 0; i < n; ++i) {
    weights->setItem(0, i, new QTableWidgetItem(kDefaultWeight));
    dk->setItem(0, i, new QTableWidgetItem(kDefaultWeight));
  }

  pendingDemand.clear();
  pendingCost.clear();
  complete = true;
}

QStringList ClassTables::classLabels() const {
  QStringList labels;
  for (const int code : ascending) labels << QStringLiteral("Type %1").arg(code);
  return labels;
}

bool ClassTables::readPendingCost(QVector<QStringList> *rows) const {
  rows->clear();
  if (pendingCost.isEmpty()) return true;
  const int n = ascending.size();
  // A header line and one line per class, each a label and one cell per
  // class.
  if (readCsvRows(pendingCost, QVector<int>(n + 1, n + 1), rows) != CsvRead::Fits) {
    rows->clear();
    refuse(
        QStringLiteral("There is an error in the format of the secondary restriction document!"));
    return false;
  }
  // Only "False" forbids a transition: any other text than the two would be
  // shown as forbidden and used as allowed.
  const QStringList labels = classLabels();
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const QString text = (*rows)[i + 1][j + 1];
      if (text != kAllowed && text != kForbidden) {
        rows->clear();
        refuse(QStringLiteral("The transition from %1 to %2 (\"%3\") is neither True nor False!")
                   .arg(labels[i], labels[j], text));
        return false;
      }
    }
  return true;
}

bool ClassTables::readPendingDemand(const QStringList &labels, QStringList *values) const {
  values->clear();
  if (pendingDemand.isEmpty()) return true;
  const int n = labels.size();
  // The class labels, then the one line of demands: a file with more lines
  // holds something else (a series of counts, say), and is refused rather
  // than read for one of them.
  QVector<QStringList> rows;
  if (readCsvRows(pendingDemand, {n, n}, &rows) != CsvRead::Fits) {
    refuse(QStringLiteral("There is an error in the format of the land-use demand document!"));
    return false;
  }
  // A demand the run would read as another number is refused like a
  // malformed file, naming the class.
  const QStringList &read = rows[1];
  for (int i = 0; i < n; ++i) {
    if (!demandReads(read[i])) {
      refuse(badDemandMessage(labels[i], read[i]));
      return false;
    }
  }
  *values = read;
  return true;
}

// Rows and fields are the file's: the first row and each row's first field
// are labels.
void ClassTables::fillCost(const QStringList &labels, const QVector<QStringList> &rows) {
  const int n = labels.size();
  cost->setRowCount(n);
  cost->setColumnCount(n);
  cost->setHorizontalHeaderLabels(labels);
  cost->setVerticalHeaderLabels(labels);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) cost->setItem(i, j, costItem(rows[i + 1][j + 1]));
}

void ClassTables::fillDemand(const QStringList &labels, const QStringList &values) {
  shapeClassRow(demand, labels, QStringLiteral("Future Pixel Number"));
  for (int i = 0; i < labels.size(); ++i) demand->setItem(0, i, new QTableWidgetItem(values[i]));
}

QString ClassTables::classHeader(const QTableWidget *table, int column) const {
  if (const QTableWidgetItem *header = table->horizontalHeaderItem(column)) return header->text();
  return column >= 0 && column < ascending.size()
             ? QStringLiteral("Type %1").arg(ascending[column])
             : QString();
}

void ClassTables::editDemand(int row, int column) {
  if (!demand->item(row, column)) return;
  bool ok = false;
  const int value = orvo::prompt().getInt(
      owner, QStringLiteral("Input Land Demand"),
      QStringLiteral("Please enter the land demand (pixels) of the land (%1) :")
          .arg(classHeader(demand, column)),
      10000, 0, 999999999, 100, &ok);
  if (!ok) return;
  demand->item(row, column)->setText(QString::number(value));
}

void ClassTables::toggleRestraint(int row, int column) {
  if (row == column) return;
  QTableWidgetItem *item = cost->item(row, column);
  if (!item) return;
  // "True" turns into "False"; any other text into "True".
  const bool forbid = item->text() == kAllowed;
  item->setText(forbid ? kForbidden : kAllowed);
  item->setBackground(QBrush(forbid ? Qt::red : Qt::green));
}

void ClassTables::editWeight(QTableWidget *table, int column, const char *label) {
  QTableWidgetItem *item = table->item(0, column);
  if (!item) return;
  bool ok = false;
  const double value =
      orvo::prompt().getDouble(owner, QStringLiteral("Input Weight"),
                               QString::fromLatin1(label).arg(classHeader(table, column)), 0, 0, 1000, 1, &ok);
  if (!ok) return;
  item->setText(QStringLiteral("%1").arg(value / 1000));
}

void ClassTables::editNeighborWeight(int row, int column) {
  if (row != 0) return;
  editWeight(weights, column, "Please enter the neighborhood weight for the land (%1) : n/1000");
}

void ClassTables::editDkWeight(int row, int column) {
  if (row != 0) return;
  editWeight(dk, column, "Please enter the Dk weight for the land (%1) : n/1000");
}

ClassTables::Lists ClassTables::lists(const QVector<int> &classes) const {
  Lists out;
  for (const int code : classes) {
    const int column = ascending.indexOf(code);
    const QString demandText = cellText(demand, 0, column, kNoDemand);
    out.demand.push_back(demandText == kNoDemand ? 0 : demandText.toInt(nullptr, 10));
    out.neighborWeights.push_back(cellText(weights, 0, column, kDefaultWeight).toDouble());
    out.dkWeights.push_back(cellText(dk, 0, column, kDefaultWeight).toDouble());
  }
  for (int row = 0; row < cost->rowCount(); ++row) {
    for (int col = 0; col < cost->columnCount(); ++col) {
      if (cellText(cost, row, col, QString()) != kForbidden) continue;
      const int from = row < ascending.size() ? classes.indexOf(ascending[row]) : -1;
      const int to = col < ascending.size() ? classes.indexOf(ascending[col]) : -1;
      if (from >= 0 && to >= 0) out.restraints.push_back(QPoint(from, to));
    }
  }
  return out;
}

QString ClassTables::unreadableCell() const {
  for (int c = 0; c < demand->columnCount(); ++c) {
    const QTableWidgetItem *item = demand->item(0, c);
    if (item && !demandReads(item->text()))
      return badDemandMessage(classHeader(demand, c), item->text());
  }
  const struct {
    const QTableWidget *table;
    const char *name;
  } weightTables[] = {{weights, "neighborhood weight"}, {dk, "Dk weight"}};
  for (const auto &w : weightTables) {
    for (int c = 0; c < w.table->columnCount(); ++c) {
      const QTableWidgetItem *item = w.table->item(0, c);
      if (item && !weightReads(item->text()))
        return QStringLiteral("The %1 of %2 (\"%3\") is not a number!")
            .arg(QLatin1String(w.name), classHeader(w.table, c), item->text());
    }
  }
  return QString();
}

}  // namespace orvo::landuse
