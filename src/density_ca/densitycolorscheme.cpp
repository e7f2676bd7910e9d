/*
 * Runs the density colour-scheme dialog. setDensityData reads a raster's value range, and
 * updateTable splits that range into equal-interval classes with random colours; the user can then
 * edit the classes by double-clicking. openPartitionFile reads a shapefile's field names and the
 * text of each feature's fields, and changeLabelIndex turns the selected field's distinct values
 * into the zone table. vCodes and vColors hold the class scheme that the class table mirrors,
 * while zone colours live only in the zone table cells and are read back by zoneTableScheme.
 * accept emits both schemes, and in save mode it first writes them through saveSchemeFile.
 */
#include "density_ca/densitycolorscheme.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>

#include <ogrsf_frmts.h>

#include "accuracy/densityaccuracy.h"
#include "common/filepicker.h"
#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/xml2document.h"
#include "parameters/densityschemefile.h"
#include "density_ca/zoneevaluation.h"

namespace {

// The class table shows each code twice: as a plain number in the code column and as "> code" in
// the value column.
enum ClassColumn { CodeColumn = 0, ValueColumn = 1, ClassColourColumn = 2 };
enum ZoneColumn { IndexColumn = 0, NameColumn = 1, ZoneColourColumn = 2 };

// If the selected field has more distinct values than this, an error is shown and the zone table
// keeps its previous rows.
constexpr int kMaxZones = 100;

// Builds a cell whose only content is its background colour; the table owns it once setItem takes
// it.
QTableWidgetItem *colourItem(const QColor &c) {
  auto *item = new QTableWidgetItem(QString());
  item->setBackground(c);
  return item;
}

// The code shown as the initial value of the code input: truncated toward
// zero and held inside the input's range.
int initialCode(double code) {
  // The negated test also sends NaN to 0. For example, 12.9 gives 12, -3 gives 0, and 1e12 gives
  // the upper bound 999999999.
  if (!(code > 0)) return 0;
  return code >= 999999999.0 ? 999999999 : int(std::trunc(code));
}

// The partition shapefile opened read-only with the zones' attribute rule.
struct PartitionSource {
  orvo::GdalDatasetPtr ds;
  // Opens the vector file read-only with the partition encoding; ds is null when the open fails.
  explicit PartitionSource(const QString &path)
      : ds(orvo::openVector(path, false, orvo::density::kPartitionShapeEncoding)) {}
  // Only the first layer is used; this returns null when the file did not open.
  OGRLayer *layer() const { return ds ? ds->GetLayer(0) : nullptr; }
};

}  // namespace

densityColorScheme::densityColorScheme(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  // Closing the dialog also deletes it, so an owner must not keep using the pointer after close.
  setAttribute(Qt::WA_DeleteOnClose, true);
  ui.classTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  ui.zoneTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Runs once before the checkbox is connected, so the zone widgets start out matching the
  // checkbox.
  updateMainWindow();

  connect(ui.zoneCheckBox, &QCheckBox::stateChanged, this, &densityColorScheme::updateMainWindow);
  connect(ui.classCountSpin, QOverload<int>::of(&QSpinBox::valueChanged), this,
          &densityColorScheme::updateTable);
  connect(ui.classTable, &QTableWidget::cellDoubleClicked, this,
          &densityColorScheme::changeCurrentCheckState);
  connect(ui.zonePathButton, &QPushButton::clicked, this, &densityColorScheme::openPartitionFile);
  connect(ui.okButton, &QPushButton::clicked, this, &densityColorScheme::accept);
  connect(ui.cancelButton, &QPushButton::clicked, this, &QWidget::close);
  connect(ui.densityPathButton, &QPushButton::clicked, this,
          &densityColorScheme::openDensityData);
  // The connection is stored so openPartitionFile can cut it while clear and addItem fire
  // currentIndexChanged.
  connectFieldSelector();
  connect(ui.zoneTable, &QTableWidget::cellDoubleClicked, this,
          &densityColorScheme::changeShpFileCurrentCheckState);

  // The raster picker stays hidden unless setSaveMode shows it.
  ui.densityLabel->hide();
  ui.densityPathEdit->hide();
  ui.densityPathButton->hide();
}

void densityColorScheme::connectFieldSelector() {
  fieldSelectorConnection =
      connect(ui.fieldCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
              &densityColorScheme::changeLabelIndex);
}

void densityColorScheme::setSaveMode(bool on) {
  bSaveMode = on;
  ui.densityLabel->show();
  ui.densityPathEdit->show();
  ui.densityPathButton->show();
}

void densityColorScheme::setDensityData(QString path) {
  qstrDensityFile = path;
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  // A raster that fails to open or has more than one band marks the dialog invalid; codes, colours
  // and table keep their contents, and updateTable refuses to build.
  if (!ds || ds->GetRasterCount() != 1) {
    bValid = false;
    return;
  }
  // The stored statistics; without them (the rasters the program writes carry
  // none) an approximate pass over the data, so that the default classes span
  // the values rather than the nominal range of the band's type. A band
  // without a valid cell keeps that nominal range.
  GDALRasterBand *band = ds->GetRasterBand(1);
  int hasMaximum = FALSE, hasMinimum = FALSE;
  dMaximum = band->GetMaximum(&hasMaximum);
  dMinimum = band->GetMinimum(&hasMinimum);
  if (!hasMaximum || !hasMinimum) {
    double range[2];
    // TRUE allows GDAL to compute an approximate minimum and maximum. If this call fails, the
    // nominal values read above are kept.
    if (band->ComputeRasterMinMax(TRUE, range) == CE_None) {
      dMinimum = range[0];
      dMaximum = range[1];
    }
  }
  // The file is closed before the table is built, because only the range is needed.
  ds.reset();
  bRangeKnown = true;
  bValid = true;
  // Always builds five classes, whatever value the class-count spin box shows.
  updateTable(5);
}

// Discards all earlier edits. Class i starts at min + i*(max-min)/classes; for example, min 0, max
// 100 and 5 classes give codes 0, 20, 40, 60, 80, shown as "> 0" and so on. Every colour is drawn
// again at random.
void densityColorScheme::updateTable(int classes) {
  if (!bValid || !bRangeKnown || classes < 1) return;
  vCodes.resize(classes);
  vColors.resize(classes);
  for (int i = 0; i < classes; ++i) {
    vCodes[i] = dMinimum + i * (dMaximum - dMinimum) / classes;
    vColors[i] = orvo::randomClassColour();
  }
  QTableWidget *t = ui.classTable;
  t->setRowCount(classes);
  for (int j = 0; j < classes; ++j) {
    t->setItem(j, CodeColumn, new QTableWidgetItem(QStringLiteral("%1").arg(vCodes[j])));
    t->setItem(j, ValueColumn, new QTableWidgetItem(QStringLiteral("> %1").arg(vCodes[j])));
    t->setItem(j, ClassColourColumn, colourItem(vColors[j]));
  }
}

void densityColorScheme::changeCurrentCheckState(int row, int column) {
  QTableWidget *t = ui.classTable;
  // Double-clicks on rows outside the stored classes are ignored.
  if (row < 0 || row >= vCodes.size()) return;
  if (column == ClassColourColumn) {
    QTableWidgetItem *cell = t->item(row, column);
    // Uses the cell's current colour as the dialog's starting colour, or the stored colour if the
    // cell is missing.
    const QColor initial = cell ? cell->background().color() : vColors[row];
    const QColor chosen =
        orvo::prompt().getColor(initial, this, tr("Select the color of this label"));
    // A cancelled dialog keeps the colour the class had.
    if (!chosen.isValid()) return;
    if (cell) cell->setBackground(chosen);
    vColors[row] = chosen;
  } else if (column == CodeColumn) {
    bool ok = false;
    const int v = orvo::prompt().getInt(
        this, tr("Input Code"), tr("Please enter the code of this raster (%1)").arg(qstrDensityFile),
        initialCode(vCodes[row]), 0, 999999999, 10, &ok);
    // Only the next row's code bounds the entry; the last row takes any value.
    const double limit = row + 1 < vCodes.size() ? vCodes[row + 1] : double(v) + 1;
    // If the dialog is cancelled or the value is not strictly below the next code, nothing
    // changes. With codes 0, 20, 40, row 0 accepts 19 but refuses 20.
    if (!ok || !(double(v) < limit)) return;
    vCodes[row] = v;
    // Rewrites both columns so they show the stored integer.
    t->setItem(row, CodeColumn, new QTableWidgetItem(QStringLiteral("%1").arg(v)));
    t->setItem(row, ValueColumn, new QTableWidgetItem(QStringLiteral("> %1").arg(v)));
  }
}

void densityColorScheme::openPartitionFile() {
  // Disconnected while the combo is cleared and refilled, so changeLabelIndex never sees a
  // half-built list; every exit path reconnects it.
  disconnect(fieldSelectorConnection);
  const QString path = orvo::pickOpenFile(this, tr("Open vector file"), tr("*.shp"));
  if (path.isEmpty()) {
    connectFieldSelector();
    return;
  }
  // The path is recorded before the open. If the open fails, the edit box and qstrPartitionFile
  // hold the new path while the fields and zone table still describe the old file.
  ui.zonePathEdit->setText(path);
  qstrPartitionFile = path;
  {
    // The inner scope closes the file before readPartitionAttributes opens it again.
    PartitionSource source(path);
    OGRLayer *layer = source.layer();
    if (!layer) {
      connectFieldSelector();
      return;
    }
    // The first feature's definition names the fields.
    vFieldNames.clear();
    layer->ResetReading();
    // A layer without features leaves the field list empty.
    OGRFeatureUniquePtr first(layer->GetNextFeature());
    if (first)
      for (int j = 0; j < first->GetFieldCount(); ++j)
        vFieldNames << QString::fromLocal8Bit(first->GetFieldDefnRef(j)->GetNameRef());
  }
  ui.fieldCombo->clear();
  for (const QString &name : vFieldNames) ui.fieldCombo->addItem(name);
  readPartitionAttributes();
  connectFieldSelector();
  // Builds the zone table for the first field directly, because the refill happened while the
  // signal was disconnected.
  changeLabelIndex(0);
}

// Field j of each feature is read in vFieldNames order, which assumes every feature has the first
// feature's fields. Features without geometry are skipped, so they never reach the zone table.
void densityColorScheme::readPartitionAttributes() {
  PartitionSource source(qstrPartitionFile);
  vAttributeRows.clear();
  OGRLayer *layer = source.layer();
  if (!layer) return;
  layer->ResetReading();
  for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
    if (!f->GetGeometryRef()) continue;
    QVector<QString> row;
    row.reserve(vFieldNames.size());
    for (int j = 0; j < vFieldNames.size(); ++j) row << orvo::featureFieldText(*f, j);
    vAttributeRows << row;
  }
}

void densityColorScheme::changeLabelIndex(int) {
  // indexOf returns -1 when the combo is empty or its text is unknown; the clamp then falls back
  // to field 0.
  const int position = std::max(0, int(vFieldNames.indexOf(ui.fieldCombo->currentText())));
  QVector<QString> values;
  for (const QVector<QString> &row : vAttributeRows) {
    if (position >= row.size()) continue;
    // Collects distinct values in the order they are first seen, so zone numbers follow file
    // order.
    if (!values.contains(row[position])) values << row[position];
  }
  // For example, 101 distinct values show the error and leave the zone table untouched.
  if (values.size() > kMaxZones) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("Excessive number of partitions!"), QMessageBox::Ok);
    return;
  }
  QTableWidget *t = ui.zoneTable;
  t->setRowCount(values.size());
  for (int l = 0; l < values.size(); ++l) {
    const QColor colour = orvo::randomClassColour();
    // Zones are numbered from 1. Colours are drawn again on every field change, which discards
    // earlier colour edits.
    t->setItem(l, IndexColumn, new QTableWidgetItem(QStringLiteral("%1").arg(l + 1)));
    t->setItem(l, NameColumn, new QTableWidgetItem(values[l]));
    t->setItem(l, ZoneColourColumn, colourItem(colour));
  }
}

void densityColorScheme::changeShpFileCurrentCheckState(int row, int column) {
  // Only the colour column reacts; double-clicks on index or name cells do nothing.
  if (column != ZoneColourColumn) return;
  QTableWidgetItem *cell = ui.zoneTable->item(row, column);
  if (!cell) return;
  const QColor chosen = orvo::prompt().getColor(cell->background().color(), this,
                                                tr("Select the color of this label"));
  // A cancelled dialog keeps the zone's colour.
  if (chosen.isValid()) cell->setBackground(chosen);
}

void densityColorScheme::updateMainWindow() {
  const bool on = ui.zoneCheckBox->isChecked();
  // The zone scheme is only saved or emitted when the checkbox is checked, so these widgets are
  // disabled otherwise.
  for (QWidget *w : {static_cast<QWidget *>(ui.zonePathEdit),
                     static_cast<QWidget *>(ui.zonePathButton),
                     static_cast<QWidget *>(ui.fieldCombo),
                     static_cast<QWidget *>(ui.zoneTable)})
    w->setEnabled(on);
}

void densityColorScheme::openDensityData() {
  const QString path =
      orvo::pickOpenFile(this, tr("Open raster file"), tr("land-use image(*.tif *.tiff)"));
  if (path.isEmpty()) return;
  ui.densityPathEdit->setText(path);
  setDensityData(path);
}

// Appends to the given vectors, so callers pass empty ones. A missing cell adds an empty name or
// an invalid colour, which keeps both vectors at the table's row count.
void densityColorScheme::zoneTableScheme(QVector<QString> &values,
                                         QVector<QColor> &colours) const {
  const QTableWidget *t = ui.zoneTable;
  for (int row = 0; row < t->rowCount(); ++row) {
    const QTableWidgetItem *name = t->item(row, NameColumn);
    const QTableWidgetItem *colour = t->item(row, ZoneColourColumn);
    values << (name ? name->text() : QString());
    colours << (colour ? colour->background().color() : QColor());
  }
}

bool densityColorScheme::saveSchemeFile() {
  orvo::parameters::DensityZoneScheme zones;
  const bool withZones = ui.zoneCheckBox->isChecked();
  if (withZones) {
    zones.file = qstrPartitionFile;
    zones.fieldName = ui.fieldCombo->currentText();
    zones.fieldIndex = ui.fieldCombo->currentIndex();
    zoneTableScheme(zones.values, zones.colours);
  }
  CXml2Document doc;
  // If the scheme cannot be built, this returns true without asking for a path, so accept still
  // emits and closes.
  if (!orvo::parameters::buildDensityScheme(doc, vCodes, vColors, withZones ? &zones : nullptr))
    return true;
  const QString path = orvo::pickProjectSaveFile(this);
  const QStringList inputs{qstrDensityFile, qstrPartitionFile};
  // Refused: the dialog stays open for another path.
  if (!path.isEmpty() && orvo::refuseInputAsOutput(this, path, inputs + windowInputs()))
    return false;
  // A cancelled picker or a failed save also returns true, with no message shown.
  if (path.isEmpty() || doc.save(path.toLocal8Bit().constData()) != 0) return true;
  orvo::prompt().information(nullptr, QStringLiteral("information"),
                             QStringLiteral("CA symbol set successfully!"),
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
  // sig_finished fires only after a successful save and carries the written path.
  emit sig_finished(path);
  close();
  return true;
}

void densityColorScheme::accept() {
  // Steps run in order: path check, save, class signal, zone signal, close. A refused save path
  // stops the sequence before any signal is sent.
  if (bSaveMode) {
    // Checks only that the path edit has text, not that setDensityData found a valid raster.
    if (ui.densityPathEdit->text().isEmpty()) {
      orvo::prompt().critical(this, QStringLiteral("error"),
                              QStringLiteral("Please check the Land-use data!"), QMessageBox::Ok);
      return;
    }
    if (!saveSchemeFile()) return;
  }
  // Sent even when no raster was loaded, in which case the vectors may be empty.
  emit sig_Colorscheme(vCodes, vColors);
  if (ui.zoneCheckBox->isChecked()) {
    QVector<QString> values;
    QVector<QColor> colours;
    zoneTableScheme(values, colours);
    emit sig_spatial_scheme(qstrPartitionFile, ui.fieldCombo->currentText(),
                            ui.fieldCombo->currentIndex(), values, colours);
  }
  close();
}
