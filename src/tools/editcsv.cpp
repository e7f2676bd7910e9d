#include "tools/editcsv.h"

#include "common/prompt.h"
#include "common/textlines.h"

#include <QAction>
#include <QCursor>
#include <QFile>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <algorithm>
#include <cmath>
#include <functional>

namespace {

bool isBlank(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') ||
         c == QLatin1Char('\v') || c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

bool isDigit(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

// The number a cell shows; cells hold only texts this window wrote, so
// anything else (or NaN, which would upset the sort) counts as 0.
double cellValue(const QTableWidgetItem *item) {
  bool ok = false;
  const double v = QLocale::c().toDouble(item->text().trimmed(), &ok);
  return ok && !std::isnan(v) ? v : 0.0;
}

}  // namespace

editCSV::editCSV(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);

  pRightMenu = new QMenu(ui.tableWidget);
  pAscendingAction = new QAction(tr("Ascending order"), this);
  pReverseAction = new QAction(tr("Reverse order"), this);

  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.tableWidget->setEditTriggers(QAbstractItemView::NoEditTriggers);
  ui.tableWidget->setContextMenuPolicy(Qt::CustomContextMenu);
  ui.labelBounds->hide();  // shown when a file holds more than a preview shows

  bool ok = true;
  ok &= bool(connect(ui.tableWidget, &QWidget::customContextMenuRequested, this,
                     &editCSV::showRightmenu));
  ok &= bool(connect(ui.tableWidget, &QTableWidget::cellPressed, this, &editCSV::setRowAndCol));
  ok &= bool(connect(pAscendingAction, &QAction::triggered, this, &editCSV::AscendingOrderSort));
  ok &= bool(connect(pReverseAction, &QAction::triggered, this, &editCSV::ReverseOrderSort));
  if (!ok) qWarning("editCSV: a signal of the table could not be connected");
  onStateChanged(0);
}

// ---------------------------------------------------------------- parsing

void editCSV::splitCSVLine(QStringList &fields, const QByteArray &line, char delimiter) {
  fields.clear();
  QByteArray field;
  bool quoted = false;
  const int n = line.size();
  for (int i = 0; i < n; ++i) {
    const char c = line[i];
    if (c == '\0') break;
    if (quoted) {
      if (c == '"') {
        if (i + 1 < n && line[i + 1] == '"') {
          field += '"';
          ++i;
        } else {
          quoted = false;
        }
      } else {
        field += c;
      }
      continue;
    }
    if (c == '"' && field.isEmpty()) {
      quoted = true;
    } else if (c == delimiter) {
      fields << QString::fromLocal8Bit(field);
      field.clear();
    } else if (c == '\r' || c == '\n') {
      break;  // the rest of the line is ignored
    } else {
      field += c;
    }
  }
  fields << QString::fromLocal8Bit(field);
}

double editCSV::fieldNumber(const QString &field) {
  const int n = field.size();
  int i = 0;
  while (i < n && isBlank(field[i])) ++i;
  QByteArray number;
  if (i < n && (field[i] == QLatin1Char('+') || field[i] == QLatin1Char('-')))
    number += char(field[i++].unicode());
  int digits = 0;
  QByteArray whole, fraction;
  while (i < n && isDigit(field[i])) whole += char(field[i++].unicode());
  digits += whole.size();
  if (i < n && field[i] == QLatin1Char('.')) {
    int k = i + 1;
    while (k < n && isDigit(field[k])) fraction += char(field[k++].unicode());
    if (digits + fraction.size() > 0) i = k;
    digits += fraction.size();
  }
  if (digits == 0) return 0.0;
  number += (whole.isEmpty() ? QByteArray("0") : whole) + '.' +
            (fraction.isEmpty() ? QByteArray("0") : fraction);
  // An exponent counts only with at least one digit ("2e" reads 2).
  if (i < n && (field[i] == QLatin1Char('e') || field[i] == QLatin1Char('E'))) {
    int k = i + 1;
    QByteArray exponent("e");
    if (k < n && (field[k] == QLatin1Char('+') || field[k] == QLatin1Char('-')))
      exponent += char(field[k++].unicode());
    const int first = k;
    while (k < n && isDigit(field[k])) exponent += char(field[k++].unicode());
    if (k > first) number += exponent;
  }
  // C locale; an overflowing exponent gives an infinity, an underflowing one 0.
  return number.toDouble();
}

QString editCSV::cellText(double value) { return QString::number(value, 'f', 8); }

editCSV::Preview editCSV::readPreview(const QString &path) {
  Preview preview;
  QFile file(path);
  // Raw bytes: a text-mode read would drop every CR, and a lone CR ends a
  // line's fields (CRLF ends are handled by the splitter the same way).
  if (!file.open(QIODevice::ReadOnly)) return preview;
  preview.opened = true;
  orvo::TextLineReader lines(file, kMaxLineBytes);
  QByteArray line;
  bool cut = false;
  QStringList fields;
  while (lines.next(&line, &cut)) {
    if (preview.rows.size() == kMaxRows) {
      preview.moreRows = true;
      break;
    }
    splitCSVLine(fields, line, ',');
    // The field the cut went through is not shown in part.
    if (cut && fields.size() > 1) fields.removeLast();
    if (cut || fields.size() > kMaxColumns) preview.moreFields = true;
    QVector<double> values;
    values.reserve(std::min(int(fields.size()), kMaxColumns));
    for (int j = 0; j < fields.size() && j < kMaxColumns; ++j) values << fieldNumber(fields[j]);
    preview.rows << values;
  }
  return preview;
}

// ---------------------------------------------------------------- loading

void editCSV::loadCSVFile(QString path) {
  qstrCSVFile = path;
  QTableWidget *table = ui.tableWidget;
  table->setRowCount(0);
  const Preview preview = readPreview(path);
  if (!preview.opened)
    orvo::prompt().information(this, QStringLiteral("information"),
                               QStringLiteral("The file %1 cannot be opened!").arg(path),
                               QMessageBox::Ok);
  table->setRowCount(preview.rows.size());
  for (const QVector<double> &values : preview.rows)
    if (values.size() > table->columnCount()) table->setColumnCount(values.size());
  showRows(preview.rows);

  QStringList bounds;
  if (preview.moreRows)
    bounds << QStringLiteral("Only the first %1 lines of the file are shown.").arg(kMaxRows);
  if (preview.moreFields)
    bounds << QStringLiteral("Only the first %1 fields of a line are shown.").arg(kMaxColumns);
  ui.labelBounds->setText(bounds.join(QLatin1Char(' ')));
  ui.labelBounds->setVisible(!bounds.isEmpty());
}

void editCSV::initTable() { showRows(readPreview(qstrCSVFile).rows); }

void editCSV::showRows(const QVector<QVector<double>> &rows) {
  QTableWidget *table = ui.tableWidget;
  // The file may have changed since the table was sized: stay inside it.
  const int rowCount = std::min(int(rows.size()), table->rowCount());
  for (int i = 0; i < rowCount; ++i) {
    const QVector<double> &values = rows[i];
    const int columns = std::min(int(values.size()), table->columnCount());
    for (int j = 0; j < columns; ++j)
      table->setItem(i, j, new QTableWidgetItem(cellText(values[j])));
  }
}

// ---------------------------------------------------------------- sorting

void editCSV::showRightmenu(QPoint pos) {
  for (QAction *action : {pAscendingAction, pReverseAction})
    if (!pRightMenu->actions().contains(action)) pRightMenu->addAction(action);
  pRightMenu->exec(QCursor::pos());
}

void editCSV::AscendingOrderSort() { sortStartColumn(true); }

void editCSV::ReverseOrderSort() { sortStartColumn(false); }

void editCSV::sortStartColumn(bool ascending) {
  QTableWidget *table = ui.tableWidget;
  const int r = nStartRow, c = nStartCol, n = table->rowCount();
  // No cell pressed yet, or the pressed cell lies outside the file now shown.
  if (r < 0 || r >= n || c < 0 || c >= table->columnCount()) return;
  // Rows of shorter lines have no cell in this column: they stay without one,
  // and the values move among the cells that exist.
  QVector<int> rows;
  QVector<double> values;
  for (int i = r; i < n; ++i) {
    if (const QTableWidgetItem *item = table->item(i, c)) {
      rows << i;
      values << cellValue(item);
    }
  }
  if (ascending)
    std::sort(values.begin(), values.end());
  else
    std::sort(values.begin(), values.end(), std::greater<double>());
  for (int k = 0; k < rows.size(); ++k)
    table->setItem(rows[k], c, new QTableWidgetItem(cellText(values[k])));
}

void editCSV::setRowAndCol(int row, int col) {
  nStartRow = row;
  nStartCol = col;
}

void editCSV::onStateChanged(int state) {
  ui.tableWidget->setEditTriggers(state != 0 ? QAbstractItemView::CurrentChanged
                                             : QAbstractItemView::NoEditTriggers);
}
