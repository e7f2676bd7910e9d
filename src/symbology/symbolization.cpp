/*
 * Runs the vector symbology window in three parts. It reads a layer's fields and feature values,
 * builds a class table of one field's values with a colour each, and edits the font and colour of
 * labels taken from another field. The path must be set with setLayerPath and readFieldNames
 * called before classifying, since classes are collected from the loaded feature rows. Classes are
 * reported through sigFinished or sigCanceled and labels through sigAnnoation, and each report
 * closes the window, which deletes itself on close. A separate break editor keeps mvBreaks
 * ascending while cells of tableWidget are edited.
 */
#include "symbology/symbolization.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QTableWidgetItem>

#include "common/classcolour.h"
#include "common/prompt.h"
#include "landuse_ca/landuseinputs.h"
#include "symbology/vectorlayertable.h"

namespace {

const char kColorTitle[] = "Select the color of this label";

// A shared colour dialog. Callers treat an invalid colour as a cancelled dialog.
QColor askColor(const QColor &initial, QWidget *parent) {
  return orvo::prompt().getColor(initial, parent, QString::fromLatin1(kColorTitle));
}

// A parentless Yes/No box whose answer is ignored.
void notice(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("Information"), text,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

QTableWidgetItem *colorCell(const QColor &color) {
  auto *item = new QTableWidgetItem(QString());
  item->setBackground(color);
  return item;
}

}  // namespace

Symbolization::Symbolization(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.tableWidget_3->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);

  connect(ui.pushButton_7, &QPushButton::clicked, this, &Symbolization::acceptAnnotation);
  connect(ui.pushButton_8, &QPushButton::clicked, this, &Symbolization::cancelAnnotation);
  connect(ui.pushButton, &QPushButton::clicked, this, &Symbolization::classifyClasses);
  // Add and Delete only show a notice.
  connect(ui.pushButton_2, &QPushButton::clicked, this, [] {
    notice(QStringLiteral("The function of add is not available for the moment."));
  });
  connect(ui.pushButton_3, &QPushButton::clicked, this, [] {
    notice(QStringLiteral("The function of delete is not available for the moment."));
  });
  connect(ui.pushButton_4, &QPushButton::clicked, this, &Symbolization::deleteAllClasses);
  connect(ui.pushButton_5, &QPushButton::clicked, this, &Symbolization::acceptClasses);
  connect(ui.pushButton_6, &QPushButton::clicked, this, &Symbolization::cancelClasses);

  // The label page gets its font, colour and preview before the window is shown.
  initAnnotationPage();
  setAttribute(Qt::WA_QuitOnClose, false);
  // Closing deletes the window, so accepting or cancelling is the window's last action.
  setAttribute(Qt::WA_DeleteOnClose, true);
}

bool Symbolization::isDigitString(const QString &text) {
  // Every Latin-1 byte must be an ASCII digit, and an empty string passes.
  for (const char c : text.toLatin1())
    if (c < '0' || c > '9') return false;
  return true;
}

// ---------------------------------------------------------------- loading

void Symbolization::setLayerPath(QString path) { mqstrLayerPath = path; }

void Symbolization::readFieldNames() {
  orvo::symbology::VectorTable table;
  // A table that cannot be read leaves the fields, boxes and rows as they were.
  if (!orvo::symbology::readVectorTable(mqstrLayerPath, &table)) return;
  mvqstrFieldNames = table.fieldNames;

  for (QComboBox *box : {ui.comboBox_2, ui.comboBox_3, ui.comboBox_4}) {
    box->clear();
    for (const QString &name : mvqstrFieldNames) box->addItem(name);
  }
  // Connected once the boxes are filled, so filling them calls nothing.
  connect(ui.comboBox_3, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
          &Symbolization::changeLabelIndex, Qt::UniqueConnection);
  // The rows are stored as read, and collectClasses indexes them by field number.
  mvFeatureValues = table.rows;
}

void Symbolization::showLayerProperties() {
  for (const QString &line : orvo::symbology::vectorPropertyLines(mqstrLayerPath, mvqstrFieldNames))
    ui.textBrowser->append(line);
}

// ---------------------------------------------------------------- classes

int Symbolization::collectClasses(int field) {
  // Classes of field, with labels taken from the field at mnLabelIndex. The result replaces the
  // current classes.
  const orvo::symbology::VectorClasses classes =
      orvo::symbology::collectClasses(mvFeatureValues, field, mnLabelIndex);
  mvClassValues = classes.values;
  mvClassLabels = classes.labels;
  return mvClassValues.size();
}

void Symbolization::classifyClasses() {
  const QString valueField = ui.comboBox_2->currentText();
  // Classes come from the field whose name the value box shows. A name matching no field keeps the
  // previous classes, and if several fields share the name, the last one wins.
  for (int i = 0; i < mvqstrFieldNames.size(); ++i)
    if (mvqstrFieldNames[i] == valueField) collectClasses(i);

  QTableWidget *table = ui.tableWidget;
  table->setRowCount(mvClassValues.size());
  mvColorButtons.clear();
  mvClassColors.clear();
  for (int j = 0; j < mvClassValues.size(); ++j) {
    // Columns are, in order: class value, label, Set Color button and colour swatch.
    table->setItem(j, 0, new QTableWidgetItem(mvClassValues[j]));
    auto *button = new QPushButton(QStringLiteral("Set Color"));
    connect(button, &QPushButton::clicked, this, &Symbolization::setClassColor);
    mvColorButtons.append(button);
    table->setItem(j, 1, new QTableWidgetItem(mvClassLabels.value(j)));
    table->setCellWidget(j, 2, button);
    const QColor color = orvo::randomClassColour();
    mvClassColors.append(color);
    table->setItem(j, 3, colorCell(color));
  }
  // A snapshot of what the table shows, so accepting later reports these values even if the value
  // box has changed since.
  mvTableValues = mvClassValues;
  mqstrTableField = valueField;
}

void Symbolization::setClassColor() {
  // The row is the clicked button's position in mvColorButtons. A sender not found there falls
  // back to row 0.
  int row = mvColorButtons.indexOf(qobject_cast<QPushButton *>(sender()));
  if (row < 0) row = 0;
  if (row >= mvClassColors.size()) return;
  const QColor color = askColor(mvClassColors[row], this);
  if (!color.isValid()) return;  // cancelled: the class keeps its colour
  mvClassColors[row] = color;
  if (QTableWidgetItem *cell = ui.tableWidget->item(row, 3)) cell->setBackground(color);
}

void Symbolization::changeLabelIndex(int _nIndex) {
  // Switches the label field and collects the classes again for the value field, but the table is
  // not redrawn until Classify.
  const int label = mvqstrFieldNames.indexOf(ui.comboBox_3->currentText());
  if (label >= 0) mnLabelIndex = label;
  const QString valueField = ui.comboBox_2->currentText();
  for (int i = 0; i < mvqstrFieldNames.size(); ++i)
    if (mvqstrFieldNames[i] == valueField) collectClasses(i);
}

// Empties the class table and every class list. Unlike clearLists, it keeps the loaded fields and
// rows and the remembered table field.
void Symbolization::deleteAllClasses() {
  mvClassValues.clear();
  mvColorButtons.clear();
  mvClassColors.clear();
  mvClassLabels.clear();
  mvTableValues.clear();
  ui.tableWidget->setRowCount(0);
}

void Symbolization::clearLists() {
  mvClassValues.clear();
  mvClassLabels.clear();
  mvClassColors.clear();
  mvTableValues.clear();
  mqstrTableField = QString();
  mvColorButtons.clear();
  // Also drops the loaded fields and rows, which only readFieldNames fills again.
  mvqstrFieldNames.clear();
  mvFeatureValues.clear();
}

void Symbolization::acceptClasses() {
  // The field whose classes the table shows, though the value box may show
  // another one by now; before any Classify, the field the box shows.
  emit sigFinished(mvClassColors, mvTableValues,
                   mqstrTableField.isNull() ? ui.comboBox_2->currentText() : mqstrTableField);
  clearLists();
  close();
}

void Symbolization::cancelClasses() {
  emit sigCanceled();
  clearLists();
  close();
}

// ---------------------------------------------------------------- labels

void Symbolization::initAnnotationPage() {
  mAnnotationFont = QFont(QStringLiteral("SimSun"), 9);
  mAnnotationFont.setBold(false);
  mAnnotationFont.setItalic(false);
  mAnnotationColor = orvo::randomClassColour();
  // The rows of tableWidget_3 are: 0 family, 1 size, 2 colour, 3 bold, 4 italic and 5 preview,
  // with the values in column 1.
  writeFontRows();
  ui.tableWidget_3->setItem(2, 1, colorCell(mAnnotationColor));
  writePreview();
  connect(ui.tableWidget_3, &QTableWidget::cellDoubleClicked, this,
          &Symbolization::changeAnnotationParas);
}

void Symbolization::writeStyleCell(int row, const QString &text) {
  ui.tableWidget_3->setItem(row, 1, new QTableWidgetItem(text));
}

void Symbolization::writeFontRows() {
  writeStyleCell(0, mAnnotationFont.family());
  writeStyleCell(1, QString::number(mAnnotationFont.pointSize()));
  // Bold and italic are shown as 1 or 0.
  writeStyleCell(3, QString::number(mAnnotationFont.bold() ? 1 : 0));
  writeStyleCell(4, QString::number(mAnnotationFont.italic() ? 1 : 0));
}

void Symbolization::writePreview() {
  // The preview item is replaced rather than changed, so it carries both the current font and the
  // current colour.
  auto *preview = new QTableWidgetItem(QStringLiteral("Example!"));
  preview->setFont(mAnnotationFont);
  preview->setForeground(mAnnotationColor);
  ui.tableWidget_3->setItem(5, 1, preview);
}

void Symbolization::changeAnnotationParas(int nX, int nY) {
  if (nY != 1) return;
  // Any font row opens the same font dialog, which starts from the application font rather than
  // the current label font.
  if (nX == 0 || nX == 1 || nX == 3 || nX == 4) {
    bool ok = false;
    const QFont font = orvo::prompt().getFont(&ok, QApplication::font(), nullptr, QString());
    if (!ok) return;
    mAnnotationFont = font;
    writeFontRows();
    // The rebuilt preview shows the new font in the label colour it had.
    writePreview();
  } else if (nX == 2) {
    const QColor color = askColor(mAnnotationColor, this);
    if (!color.isValid()) return;  // cancelled: the labels keep their colour
    mAnnotationColor = color;
    // A colour change touches only the swatch and the preview's foreground, keeping the preview's
    // font.
    if (QTableWidgetItem *cell = ui.tableWidget_3->item(2, 1)) cell->setBackground(color);
    if (QTableWidgetItem *preview = ui.tableWidget_3->item(5, 1)) preview->setForeground(color);
  }
}

void Symbolization::acceptAnnotation() {
  // Accept reports true and cancel reports false, both with the current font, label field and
  // colour.
  emit sigAnnoation(true, mAnnotationFont, ui.comboBox_4->currentText(), mAnnotationColor);
  close();
}

void Symbolization::cancelAnnotation() {
  emit sigAnnoation(false, mAnnotationFont, ui.comboBox_4->currentText(), mAnnotationColor);
  close();
}

// ---------------------------------------------------------------- break editor

void Symbolization::deleteAllClass() {
  // Clears the break table and break lists without touching the class lists.
  ui.tableWidget->setRowCount(0);
  mvBreakColors.clear();
  mvBreaks.clear();
  ui.tableWidget->repaint();
}

void Symbolization::writeBreakRows() {
  // Row j needs breaks j and j + 1; rows past the break list stay as they are.
  QTableWidget *table = ui.tableWidget;
  // For example, breaks 0, 10 and 20 fill row 0 with 1, 0, 10 and row 1 with 2, 10, 20.
  for (int j = 0; j < table->rowCount() && j + 1 < mvBreaks.size(); ++j) {
    table->setItem(j, 0, new QTableWidgetItem(QString::number(j + 1)));
    table->setItem(j, 1, new QTableWidgetItem(QString::number(mvBreaks[j], 'g', 6)));
    table->setItem(j, 2, new QTableWidgetItem(QString::number(mvBreaks[j + 1], 'g', 6)));
  }
}

namespace {

bool ascending(const QVector<double> &v) {
  for (int i = 1; i < v.size(); ++i)
    if (v[i - 1] > v[i]) return false;
  return true;
}

// Sets the break a cell of column 1 (its row's lower bound) or column 2 (its
// upper bound) stands for; other columns and breaks past the list change nothing.
void setBreakOfCell(QVector<double> *breaks, int row, int column, double value) {
  // Column 1 of row r is break r and column 2 is break r + 1, so adjacent rows share one break.
  const int index = column == 1 ? row : column == 2 ? row + 1 : -1;
  if (index >= 0 && index < breaks->size()) (*breaks)[index] = value;
}

}  // namespace

void Symbolization::setClassifyParas(int nX, int nY) {
  QTableWidget *table = ui.tableWidget;
  if (nY == 0) {
    // Column 0 goes through the item overload, where a null item changes nothing.
    setClassifyParas(table->item(nX, 0));
  } else if (nY == 3) {
    // The dialog starts from the label colour, not from the break's current colour.
    const QColor color = askColor(mAnnotationColor, this);
    if (!color.isValid()) return;
    // A row outside mvBreakColors leaves the list unchanged but still gets the swatch label.
    if (nX >= 0 && nX < mvBreakColors.size()) mvBreakColors[nX] = color;
    // The swatch is as large as the window, and the table takes ownership of the label.
    QPixmap swatch(size());
    swatch.fill(color);
    auto *label = new QLabel;
    label->setPixmap(swatch);
    table->setCellWidget(nX, 3, label);
    return;
  } else if ((nX == 0 && nY == 1) || (nX == table->rowCount() - 1 && nY == 2)) {
    notice(QString::fromUtf8("无法修改分类最大值与最小值"));
    return;
  }
  // If the edit breaks ascending order it is undone. The rows are then rewritten from the list,
  // which also resets the edited cell.
  const QVector<double> before = mvBreaks;
  if (const QTableWidgetItem *cell = table->item(nX, nY))
    setBreakOfCell(&mvBreaks, nX, nY, cell->text().toDouble());
  if (!ascending(mvBreaks)) mvBreaks = before;
  writeBreakRows();
}

void Symbolization::setClassifyParas(QTableWidgetItem *item) {
  // The same rule applied on a copy: the edit is kept only if the breaks stay ascending, and the
  // rows are rewritten either way.
  QVector<double> copy = mvBreaks;
  if (item) setBreakOfCell(&copy, item->row(), item->column(), item->text().toDouble());
  if (ascending(copy)) mvBreaks = copy;
  writeBreakRows();
}
