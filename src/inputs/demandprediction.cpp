/*
 * Provides a window that collects dated land-use maps and predicts future land demand from them.
 * Adding maps rebuilds both tables: the map table, with every year reset and rechecked, and the
 * square table of class changes built from the codes found in the Byte maps. Double-clicks set a
 * map's year or toggle a change between allowed and forbidden. runModel checks the inputs, orders
 * the maps by year, turns each forbidden cell into a pair of class codes and derives the number of
 * steps from the year interval. It then hands everything to the Markov engine. landUsePaths must
 * stay aligned with the map table's rows, because runModel reads paths by row.
 */
#include "inputs/demandprediction.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QSaveFile>
#include <algorithm>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/savefailure.h"
#include "common/markovdemand.h"
#include "landuse_ca/classtables.h"

namespace {

void inform(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), text, QMessageBox::Ok);
}

// The item is created without a parent; setItem hands it to the table.
QTableWidgetItem *paintedItem(const QString &text, const QColor &colour) {
  auto *item = new QTableWidgetItem(text);
  item->setBackground(QBrush(colour));
  return item;
}

// An item with no brush counts as not red, whatever colour its brush reports.
bool isRed(const QTableWidgetItem *item) {
  return item && item->background().style() != Qt::NoBrush &&
         item->background().color() == QColor(Qt::red);
}

// The code of a "Type %1" label: its last space-separated word.
int labelCode(const QTableWidgetItem *header) {
  // For example, "Type 12" gives 12, and a missing header gives 0.
  return header ? header->text().split(QLatin1Char(' ')).last().toInt() : 0;
}

}  // namespace

demandPrediction::demandPrediction(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // The window frees itself on close, and closing it does not end the program.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // yearInterval divides in runModel. It starts at 1 and later only takes positive differences, so
  // it is never zero.
  yearInterval = 1;
  connect(ui.pushButton, &QPushButton::clicked, this, &demandPrediction::addLandUseData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &demandPrediction::saveRestraintFile);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &demandPrediction::setOutputPath);
  connect(ui.pushButton_4, &QPushButton::clicked, this, &demandPrediction::runModel);
  connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this, &demandPrediction::setYear);
  connect(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this,
          &demandPrediction::setRestraint);
}

void demandPrediction::addLandUseData() {
  const QStringList chosen = orvo::prompt().getOpenFileNames(
      this, QStringLiteral("Pick some land-use images(tif) to input..."), QString(),
      QStringLiteral("remote sensing image(*.tif *.tiff)"));
  // A cancelled dialog keeps the years and the forbidden changes entered.
  if (chosen.isEmpty()) return;
  // A path already listed is not added twice.
  for (const QString &path : chosen)
    if (!landUsePaths.contains(path)) landUsePaths.push_back(path);
  updateLandUseTable();
}

void demandPrediction::updateLandUseTable() {
  // The class codes are collected anew from the maps now listed.
  landUseCodes.clear();
  QTableWidget *t = ui.tableWidget;
  t->setRowCount(landUsePaths.size());
  for (int row = 0; row < landUsePaths.size(); ++row) {
    const QString &path = landUsePaths[row];
    t->setItem(row, 0, new QTableWidgetItem(path));
    t->setItem(row, 1, new QTableWidgetItem(path.section(QLatin1Char('/'), -1)));
    // Only single-band Byte rasters count as land-use maps. Others are painted red, add no codes,
    // and make runModel refuse to run.
    if (orvo::singleBandDataType(path) == GDT_Byte) {
      t->setItem(row, 2, paintedItem(QStringLiteral("Land-Use Data"), Qt::white));
      getLandUseCodes(path);
    } else {
      t->setItem(row, 2, paintedItem(QStringLiteral("No Land-Use Data"), Qt::red));
    }
    // Every row, including earlier ones, is reset to 2021, so years already entered are lost on
    // each rebuild.
    t->setItem(row, 3, new QTableWidgetItem(QStringLiteral("2021")));
  }
  // The years are checked as entered ones are: maps that share 2021 are red.
  checkYearInterval();
  updateRestraintTable();
}

void demandPrediction::getLandUseCodes(const QString &path) {
  for (const int code : orvo::landuse::scanLandUseCodes(path))
    if (!landUseCodes.contains(code)) landUseCodes.push_back(code);
}

void demandPrediction::updateRestraintTable() {
  std::sort(landUseCodes.begin(), landUseCodes.end());
  QStringList labels;
  for (const int code : landUseCodes) labels << QStringLiteral("Type %1").arg(code);
  QTableWidget *t = ui.tableWidget_2;
  // clear() drops the items and headers, so every forbidden change entered earlier returns to
  // True.
  t->clear();
  t->setRowCount(labels.size());
  t->setColumnCount(labels.size());
  t->setHorizontalHeaderLabels(labels);
  t->setVerticalHeaderLabels(labels);
  // Every cell, including the diagonal that setRestraint never toggles, starts as an allowed
  // change.
  for (int i = 0; i < labels.size(); ++i)
    for (int j = 0; j < labels.size(); ++j)
      t->setItem(i, j, paintedItem(QStringLiteral("True"), Qt::green));
}

QVector<int> demandPrediction::tableYears() const {
  QVector<int> years;
  for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
    const QTableWidgetItem *item = ui.tableWidget->item(row, 3);
    // A row without a year item counts as year 0.
    years.push_back(item ? item->text().toInt() : 0);
  }
  return years;
}

void demandPrediction::setYear(int nRow, int nCol) {
  // Only the year column (3) opens the year prompt.
  if (nCol != 3) return;
  const QTableWidgetItem *name = ui.tableWidget->item(nRow, 1);
  bool ok = false;
  const int year = orvo::prompt().getInt(
      this, QStringLiteral("Input Year"),
      QStringLiteral("Please enter the year for which the land-use data (%1)")
          .arg(name ? name->text() : QString()),
      2021, 1900, 2900, 1, &ok);
  if (ok) {
    if (QTableWidgetItem *cell = ui.tableWidget->item(nRow, 3))
      cell->setText(QString::number(year));
    else
      ui.tableWidget->setItem(nRow, 3, new QTableWidgetItem(QString::number(year)));
  }
  // The check runs even when the prompt was cancelled.
  checkYearInterval();
  const QVector<int> years = tableYears();
  // The prediction year is set to the earliest map year. runModel refuses it until it is at least
  // the latest year.
  if (!years.isEmpty()) ui.spinBox->setValue(*std::min_element(years.begin(), years.end()));
}

void demandPrediction::checkYearInterval() {
  yearIntervals.clear();
  // Sorted first, so that the interval found does not depend on row order.
  QVector<int> years = tableYears();
  std::sort(years.begin(), years.end());
  // Collects the positive differences between years and keeps one only when no difference kept so
  // far divides it. For 2000, 2005, 2010 and 2020, the first difference kept is 5, and 10, 15 and
  // 20 are all multiples of it, so only 5 remains.
  for (int i = 0; i < years.size(); ++i)
    for (int j = i; j < years.size(); ++j) {
      const int d = std::abs(years[j] - years[i]);
      if (d == 0) continue;
      const bool known = std::any_of(yearIntervals.begin(), yearIntervals.end(),
                                     [d](int interval) { return d % interval == 0; });
      if (!known) yearIntervals.push_back(d);
    }
  std::sort(yearIntervals.begin(), yearIntervals.end());
  // The smallest kept difference becomes the interval. With one map, or all years equal, nothing
  // is kept and the previous interval stays.
  if (!yearIntervals.isEmpty()) yearInterval = yearIntervals.first();

  const bool single = yearIntervals.size() == 1;
  // The spin box steps by the interval only when exactly one interval was kept.
  if (single) ui.spinBox->setSingleStep(yearInterval);
  // A year that two maps share is red whatever the interval: both would
  // take one place in the series.
  const QVector<int> rowYears = tableYears();
  for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
    QTableWidgetItem *cell = ui.tableWidget->item(row, 3);
    if (!cell) {
      cell = new QTableWidgetItem;
      ui.tableWidget->setItem(row, 3, cell);
    }
    const bool shared = rowYears.count(rowYears[row]) > 1;
    // A year cell is white only when one interval was kept and no other row has the same year.
    cell->setBackground(QBrush(single && !shared ? Qt::white : Qt::red));
  }
}

void demandPrediction::setRestraint(int nRow, int nCol) {
  // The diagonal is a class staying itself and is never forbidden.
  if (nRow == nCol) return;
  QTableWidgetItem *cell = ui.tableWidget_2->item(nRow, nCol);
  if (!cell) return;
  if (cell->text() == QLatin1String("True")) {
    cell->setText(QStringLiteral("False"));
    cell->setBackground(QBrush(Qt::red));
  } else {
    cell->setText(QStringLiteral("True"));
    cell->setBackground(QBrush(Qt::green));
  }
}

void demandPrediction::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Delete) return;
  QVector<int> rows;
  for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
    const QTableWidgetItem *item = ui.tableWidget->item(row, 0);
    if (item && item->isSelected()) rows.push_back(row);
  }
  // Rows are removed from the bottom up, so the indices still to be removed stay valid. The path
  // list loses the same indices to keep its alignment with the rows.
  for (int i = rows.size() - 1; i >= 0; --i) {
    ui.tableWidget->removeRow(rows[i]);
    landUsePaths.removeAt(rows[i]);
  }
}

void demandPrediction::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(this, QStringLiteral("Create CSV layer"),
                                                      QString(),
                                                      QStringLiteral("Demand File (*.csv)"));
  if (path.isEmpty()) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The output path may be wrong!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  // A path that names a listed map is refused and not shown in the field.
  if (refuseInputAsOutput(path)) return;
  ui.lineEdit->setText(path);
}

bool demandPrediction::refuseInputAsOutput(const QString &path) {
  const QString clash = orvo::inputReplacedMessage(QStringList(landUsePaths.toList()), {path});
  if (clash.isEmpty()) return false;
  inform(clash);
  return true;
}

void demandPrediction::saveRestraintFile() {
  const QString path = orvo::prompt().getSaveFileName(
      this, QStringLiteral("Create contrain CSV File"), QString(),
      QStringLiteral("CSV File (*.csv)"));
  if (path.isEmpty()) {
    inform(QStringLiteral("Error Path"));
    return;
  }
  if (refuseInputAsOutput(path)) return;
  QTableWidget *t = ui.tableWidget_2;
  QStringList labels;
  QVector<QStringList> cells;
  for (int i = 0; i < t->rowCount(); ++i) {
    // Row labels come from the vertical header ("Type n"), and each row's cells from their "True"
    // or "False" texts.
    labels << (t->verticalHeaderItem(i) ? t->verticalHeaderItem(i)->text() : QString());
    QStringList row;
    for (int j = 0; j < t->columnCount(); ++j) row << (t->item(i, j) ? t->item(i, j)->text() : "");
    cells.push_back(row);
  }
  const QByteArray text = orvo::markov::restrictionCsv(labels, cells);
  QFile file(path);
  // A failed open, a short write or a failed flush each reports that the file was not written.
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size() ||
      !file.flush())
    inform(orvo::notWrittenMessage(QStringLiteral("The restriction file"), path));
}

bool demandPrediction::predictDemand(QVector<QString> paths, QVector<QPoint> restraints, int steps,
                                     QString outputPath, QVector<int> years) {
  // years is accepted but not used; the engine gets the maps already in year order.
  Q_UNUSED(years);
  QString failure;
  if (orvo::markov::predictDemand(paths, restraints, steps, outputPath, &failure)) return true;
  inform(failure);
  return false;
}

void demandPrediction::runModel() {
  QTableWidget *t = ui.tableWidget;
  const QString output = ui.lineEdit->text();
  if (output.isEmpty()) {
    inform(QStringLiteral("The output path is empty!"));
    return;
  }
  // At least two maps are needed for a transition between them.
  if (t->rowCount() < 2) {
    inform(QStringLiteral("The input file is less!"));
    return;
  }
  for (int row = 0; row < t->rowCount(); ++row)
    if (isRed(t->item(row, 2)) || isRed(t->item(row, 3))) {
      inform(QStringLiteral("The input file is wrong!"));
      return;
    }
  const QVector<int> rowYears = tableYears();
  QVector<int> years = rowYears;
  std::sort(years.begin(), years.end());
  // Two maps of one year would share one position of the track.
  const bool repeated = std::adjacent_find(years.begin(), years.end()) != years.end();
  // years is sorted, so last() is the latest map year; the target year may not be earlier.
  if (ui.spinBox->value() < years.last() || repeated) {
    inform(QStringLiteral("The input year is wrong!"));
    return;
  }
  QVector<QString> ordered(years.size());
  // Each path goes to its year's place in the sorted list; repeated years were refused, so each
  // place is unique. For rows dated 2010 and 2000, the second row's path comes first.
  for (int row = 0; row < rowYears.size(); ++row)
    ordered[years.indexOf(rowYears[row])] = landUsePaths.value(row);

  QVector<QPoint> restraints;
  QTableWidget *c = ui.tableWidget_2;
  // Each "False" cell becomes a pair of codes, from the row class to the column class. A False
  // cell in row "Type 3", column "Type 5" gives (3, 5).
  for (int i = 0; i < c->rowCount(); ++i)
    for (int j = 0; j < c->columnCount(); ++j)
      if (c->item(i, j) && c->item(i, j)->text() == QLatin1String("False"))
        restraints.push_back(
            QPoint(labelCode(c->verticalHeaderItem(i)), labelCode(c->horizontalHeaderItem(j))));

  // Integer division: a target of 2030, a latest year of 2020 and an interval of 5 give 2 steps. A
  // target of 2022 gives 0 and is refused.
  const int steps = (ui.spinBox->value() - years.last()) / yearInterval;
  if (steps < 1) {
    inform(QStringLiteral("The input file is less!"));
    return;
  }
  if (predictDemand(ordered, restraints, steps, output, years)) inform(QStringLiteral("Finish!"));
}
