/*
 * Turns two Byte land-use maps into density-state rasters. Picking either map rebuilds the value
 * table from both maps and resets every value to urban ("True"); a double-click in the third
 * column toggles one value. Run checks the maps, the output folder and path clashes, disables the
 * window, writes one raster per map and announces each written path through sig_finished. The
 * urban flags are read back by row index, so table row i must stay paired with pixelValues[i].
 */
#include "urban/urbanlandextraction.h"

#include <QHeaderView>
#include <QPointer>

#include "common/filepicker.h"
#include "common/gdalutil.h"
#include "common/prompt.h"
#include "landuse_ca/landuseinputs.h"
#include "urban/densitystate.h"

namespace {

// The third column holds only these texts, and a value counts as urban only when its text equals
// kTrue exactly.
const QString kTrue = QStringLiteral("True");
const QString kFalse = QStringLiteral("False");

}  // namespace

urbanLandExtraction::urbanLandExtraction(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // Closing deletes the window, which is why runModel watches itself through a QPointer.
  setAttribute(Qt::WA_DeleteOnClose, true);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget_2->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.tableWidget_2->setRowCount(0);
  connect(ui.pushButton_4, &QPushButton::clicked, this, &urbanLandExtraction::openPreviousLandUseData);
  connect(ui.pushButton_6, &QPushButton::clicked, this,
          &urbanLandExtraction::openSubsequentLandUseData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &urbanLandExtraction::setOutputPath);
  connect(ui.pushButton_7, &QPushButton::clicked, this, &urbanLandExtraction::runModel);
  connect(ui.tableWidget_2, &QTableWidget::cellDoubleClicked, this,
          &urbanLandExtraction::changeCurrentCheckState);
}

urbanLandExtraction::~urbanLandExtraction() = default;

// A cancelled dialog returns false silently and keeps the old path; a map that is not a one-band
// Byte raster shows an error and is not stored. Only a valid pick rebuilds the table, which
// discards any urban marks made so far.
bool urbanLandExtraction::chooseLandUse(QLineEdit *edit, QString &member) {
  const QString path = orvo::pickOpenFile(this, QStringLiteral("Open raster file"),
                                          QStringLiteral("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) return false;
  if (singleBandDataType(path) != GDT_Byte) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The land-use data is invalid!"));
    return false;
  }
  edit->setText(path);
  member = path;
  updatePixelValueTable();
  return true;
}

void urbanLandExtraction::openPreviousLandUseData() {
  chooseLandUse(ui.lineEdit_2, previousLandUsePath);
}

void urbanLandExtraction::openSubsequentLandUseData() {
  chooseLandUse(ui.lineEdit_3, subsequentLandUsePath);
}

int urbanLandExtraction::singleBandDataType(QString path) { return orvo::singleBandDataType(path); }

void urbanLandExtraction::updatePixelValueTable() {
  pixelValues.clear();
  collectPixelValues(previousLandUsePath);
  collectPixelValues(subsequentLandUsePath);
  QTableWidget *table = ui.tableWidget_2;
  // Row i shows its 1-based index, pixelValues[i] and "True": values {3, 7} give the rows "1, 3,
  // True" and "2, 7, True".
  table->setRowCount(pixelValues.size());
  for (int i = 0; i < pixelValues.size(); ++i) {
    table->setItem(i, 0, new QTableWidgetItem(QString::number(i + 1)));
    table->setItem(i, 1, new QTableWidgetItem(QString::number(pixelValues[i])));
    table->setItem(i, 2, new QTableWidgetItem(kTrue));
  }
}

void urbanLandExtraction::collectPixelValues(QString path) {
  // An unset map is skipped, so picking only one map builds the table from that map alone.
  if (path.isEmpty()) return;
  orvo::landuse::informScanResult(orvo::landuse::collectPixelValues(path, pixelValues));
}

void urbanLandExtraction::changeCurrentCheckState(int row, int column) {
  // Only the "Urban Land" column toggles; a double-click anywhere else, or on an empty cell, does
  // nothing.
  if (column != 2) return;
  QTableWidgetItem *item = ui.tableWidget_2->item(row, column);
  if (!item) return;
  item->setText(item->text() == kTrue ? kFalse : kTrue);
}

void urbanLandExtraction::setOutputPath() {
  const QString dir = orvo::pickOutputDirectory(this);
  if (dir.isEmpty()) return;
  ui.lineEdit->setText(dir);
  outputDir = dir;
}

void urbanLandExtraction::runModel() {
  if (previousLandUsePath.isEmpty() || subsequentLandUsePath.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The land-use data is empty!"));
    return;
  }
  if (outputDir.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), QStringLiteral("The output path is empty!"));
    return;
  }
  // The clash check runs before anything is written, so a clash leaves the folder untouched.
  const QString clash = orvo::urban::densityStateClash(
      {previousLandUsePath, subsequentLandUsePath}, outputDir);
  if (!clash.isEmpty()) {
    orvo::prompt().critical(this, QStringLiteral("error"), clash);
    return;
  }
  setEnabled(false);
  // The main window may show a box for an announced path, during which this
  // window could be closed and deleted.
  const QPointer<urbanLandExtraction> self(this);
  const QStringList inputs{previousLandUsePath, subsequentLandUsePath};
  for (const QString &input : inputs) {
    const QString output = orvo::urban::densityStatePath(outputDir, input);
    // Only a written raster is announced; a failed one has shown its box.
    const bool written = writeDensityState(input, output);
    // Checked after the write and again after the emit, since each can show a box while the window
    // is deleted; once deleted, no member may be touched, so the loop returns without re-enabling.
    if (!self) return;
    if (written) emit sig_finished(output);
    if (!self) return;
  }
  setEnabled(true);
}

bool urbanLandExtraction::writeDensityState(QString landUsePath, QString outputPath) {
  // Flags start false, and only rows present in both the table and pixelValues are read: with
  // three values and a two-row table, the third value stays non-urban.
  QVector<bool> urban(pixelValues.size(), false);
  for (int i = 0; i < ui.tableWidget_2->rowCount() && i < urban.size(); ++i) {
    const QTableWidgetItem *item = ui.tableWidget_2->item(i, 2);
    urban[i] = item && item->text() == kTrue;
  }
  using orvo::urban::WriteResult;
  const WriteResult r = orvo::urban::writeLandUseState(landUsePath, outputPath, pixelValues, urban);
  if (r == WriteResult::Written) return true;
  orvo::prompt().critical(
      this, QStringLiteral("error"),
      orvo::urban::writeFailureText(r, outputPath, QStringLiteral("The land-use data is invalid!")));
  return false;
}
