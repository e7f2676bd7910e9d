/*
 * Runs the land-use accuracy window. The two pickers store the observed maps' paths, and the add
 * button appends simulated maps to simulatedPaths and rebuilds the table from that list. The
 * calculate button fills the five measure columns row by row and then colours them. Table row i
 * stands for simulatedPaths[i], and the Delete key removes both together to keep them in step.
 * Colouring reads the values back from the cell texts.
 */
#include "accuracy/accuracyevaluation.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <cmath>

#include <gdal.h>

#include "accuracy/accuracywindows.h"
#include "accuracy/landuseaccuracy.h"
#include "common/gdalutil.h"
#include "common/prompt.h"

namespace {
// Column 0 holds the full path and column 1 the file name, so the measures take columns 2 to 6.
constexpr int kFirstMeasureColumn = 2;  // FoM, PA, UA, Kappa, OA
constexpr int kMeasureCount = 5;
// Text of a measure cell with no value; colouring skips cells that show it.
const QString kNoValue = QStringLiteral("/");
}  // namespace

accuracyEvaluation::accuracyEvaluation(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // Leaves this window out when Qt decides whether closing the last window ends the application.
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(ui.pushButton, &QPushButton::clicked, this, &accuracyEvaluation::setPreviousData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &accuracyEvaluation::setSubsequentData);
  connect(ui.pushButton_3, &QPushButton::clicked, this, &accuracyEvaluation::addSimulatedData);
  connect(ui.pushButton_4, &QPushButton::clicked, this,
          &accuracyEvaluation::calculateLandUseAccuracy);
}

accuracyEvaluation::~accuracyEvaluation() = default;

void accuracyEvaluation::setPreviousData() {
  orvo::pickInputFile(this, tr("Open raster file"), QStringLiteral("land-use image(*.tif *.tiff)"),
                      QStringLiteral("The Later is Invalid!"), ui.lineEdit, previousPath);
}

void accuracyEvaluation::setSubsequentData() {
  orvo::pickInputFile(this, tr("Open raster file"), QStringLiteral("land-use image(*.tif *.tiff)"),
                      QStringLiteral("The Later is Invalid!"), ui.lineEdit_2, subsequentPath);
}

void accuracyEvaluation::addSimulatedData() {
  orvo::addPickedFiles(this, QStringLiteral("remote sensing image(*.tif *.tiff)"), simulatedPaths);
  refreshSimulatedTable();
}

void accuracyEvaluation::refreshSimulatedTable() {
  // Only columns 0 and 1 are replaced; measure cells of rows that remain keep their text until the
  // next calculation.
  ui.tableWidget->setRowCount(simulatedPaths.size());
  for (int i = 0; i < simulatedPaths.size(); ++i) {
    const QString &path = simulatedPaths[i];
    ui.tableWidget->setItem(i, 0, new QTableWidgetItem(path));
    ui.tableWidget->setItem(i, 1, new QTableWidgetItem(path.section(QLatin1Char('/'), -1)));
  }
}

void accuracyEvaluation::keyReleaseEvent(QKeyEvent *event) {
  if (event->key() != Qt::Key_Delete) {
    QWidget::keyReleaseEvent(event);
    return;
  }
  QVector<int> rows;
  for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
    const QTableWidgetItem *item = ui.tableWidget->item(row, 0);
    if (item && item->isSelected()) rows << row;
  }
  // Rows are removed from the highest index down so that the indexes still waiting are not
  // shifted; a row counts when its path item is selected.
  for (int k = rows.size() - 1; k >= 0; --k) {
    ui.tableWidget->removeRow(rows[k]);
    if (rows[k] < simulatedPaths.size()) simulatedPaths.remove(rows[k]);
  }
}

void accuracyEvaluation::calculateLandUseAccuracy() {
  // Only the line edits are checked here; the paths handed on are the ones the pickers stored.
  if (ui.lineEdit->text().isEmpty() || ui.lineEdit_2->text().isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The land-use data is Invalid!"));
    return;
  }
  for (int i = 0; i < simulatedPaths.size(); ++i) {
    const int type = orvo::singleBandDataType(simulatedPaths[i]);
    // Each row is first reset to the no-value mark, so a map that is not single-band Byte, or
    // whose evaluation fails, shows '/' instead of an earlier result.
    for (int k = 0; k < kMeasureCount; ++k)
      ui.tableWidget->setItem(i, kFirstMeasureColumn + k, new QTableWidgetItem(kNoValue));
    if (type != GDT_Byte) continue;
    // Filled as FoM, PA, UA, Kappa, OA, the column order after the file name.
    double v[kMeasureCount];
    // Success is told by the return value, so a valid Kappa of -1 shows too.
    if (!evaluateLandUseAccuracy(this, previousPath, simulatedPaths[i], subsequentPath, v[0],
                                 v[1], v[2], v[3], &v[4]))
      continue;
    for (int k = 0; k < kMeasureCount; ++k)
      ui.tableWidget->item(i, kFirstMeasureColumn + k)->setText(QStringLiteral("%1").arg(v[k]));
  }
  colorAccuracyTable();
}

void accuracyEvaluation::colorAccuracyTable() {
  for (int column = kFirstMeasureColumn; column < kFirstMeasureColumn + kMeasureCount; ++column) {
    // The scale comes from the finite values as displayed; NaN and infinities
    // stay out of the sort and take the top colour.
    QVector<QTableWidgetItem *> cells;
    QVector<double> finite;
    for (int row = 0; row < ui.tableWidget->rowCount(); ++row) {
      QTableWidgetItem *item = ui.tableWidget->item(row, column);
      if (!item || item->text() == kNoValue) continue;
      cells << item;
      bool ok = false;
      const double v = item->text().toDouble(&ok);
      if (ok && std::isfinite(v)) finite << v;
    }
    // After sorting, the first and last finite values become the column's scale.
    std::sort(finite.begin(), finite.end());
    const double nan = std::nan("");
    const double minimum = finite.isEmpty() ? nan : finite.first();
    const double maximum = finite.isEmpty() ? nan : finite.last();
    for (QTableWidgetItem *item : cells) {
      bool ok = false;
      double v = item->text().toDouble(&ok);
      if (!ok || !std::isfinite(v)) v = nan;
      // With a minimum of 0.6 and a maximum of 0.9, a value of 0.63 gives t = 0.1 and the third
      // colour, (246, 201, 130).
      item->setBackground(rampColor(v, minimum, maximum));
    }
  }
}

QColor accuracyEvaluation::rampColor(double value, double minimum, double maximum) {
  // A column whose finite values are all equal gives 0/0; that NaN t fails every test below and
  // falls to the top colour, as an empty scale does.
  const double t = (value - minimum) / (maximum - minimum);
  // The bands are uneven: t up to 0.02 is green, and from 0.3 upwards the reds differ only
  // slightly.
  if (t <= 0.02) return QColor(118, 188, 125);
  if (t <= 0.04) return QColor(250, 226, 136);
  if (t <= 0.12) return QColor(246, 201, 130);
  if (t <= 0.3) return QColor(236, 134, 114);
  if (t <= 0.8) return QColor(234, 114, 110);
  return QColor(232, 109, 109);
}
