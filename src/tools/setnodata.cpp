/*
 * Window that marks one code of a single-band Byte raster as no-data. setLandUseData scans the
 * cells into codeList, one entry per distinct code in the order first met, with its pixel count,
 * and updateTable shows it. Double-clicks flip a code between valid and no-data. accept checks the
 * output path and calls writeCopy, which reopens the input and writes a Byte GeoTIFF copy with the
 * marked code as band 1's no-data value; accept then emits sig_finish and closes. cancel clears
 * the list and closes without a signal.
 */
#include "tools/setnodata.h"

#include <QFileInfo>
#include <QHeaderView>
#include <array>
#include <new>
#include <string>
#include <vector>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "common/savefailure.h"

namespace {

void infoOk(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), text, QMessageBox::Ok);
}

}  // namespace

setNoData::setNoData(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  // Closing this window never quits the application, and the window deletes itself on close.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, true);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  connect(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
          &setNoData::changeCurrentCheckState);
  connect(ui.cancelBtn, &QPushButton::clicked, this, &setNoData::cancel);
  connect(ui.sureBtn, &QPushButton::clicked, this, &setNoData::accept);
  connect(ui.pushButton, &QPushButton::clicked, this, &setNoData::setOutputPath);
}

// Every early return shows a message and leaves bLoaded and codeList as they were; inputPath is
// stored even then.
void setNoData::setLandUseData(QString path) {
  inputPath = path;
  orvo::setupGdal();
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    infoOk(QStringLiteral("The input image path may be wrong!"));
    return;
  }
  if (ds->GetRasterCount() != 1) {
    infoOk(QStringLiteral("No single-band data"));
    return;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
    infoOk(QStringLiteral("No land use data"));
    return;
  }
  std::vector<std::uint8_t> cells;
  try {
    if (!orvo::readBand(band, cells)) {
      infoOk(QStringLiteral("The input image path may be wrong!"));
      return;
    }
  } catch (const std::bad_alloc &) {
    infoOk(QStringLiteral("The raster is too large to be read!"));
    return;
  }
  // Only the cells in memory are needed from here, so the dataset is closed before the scan.
  ds.reset();

  // Position of each code in the list (-1: not met yet), so a pixel costs one
  // lookup; the list keeps the order in which codes are first met.
  std::array<int, 256> position;
  position.fill(-1);
  // Cells 3, 3, 7, 3 give the list [3, 7] with position[3] = 0 and position[7] = 1; the two later
  // 3s each add one to code 3's count.
  for (std::uint8_t v : cells) {
    const int at = position[v];
    if (at >= 0) {
      codeList[at].pixelCount += 1.0;
      continue;
    }
    landUseCodeStat stat;
    stat.code = v;
    codeList.append(stat);
    position[v] = codeList.size() - 1;
    // The question comes once, when the fifteenth code is met.
    if (!bLoaded && codeList.size() > 14) {
      // Cancel clears the list and leaves bLoaded false. Ok sets bLoaded, so the question is not
      // asked again, and the window stays disabled until the scan ends.
      bLoaded = confirmManyCategories();
      if (!bLoaded) {
        codeList.clear();
        return;
      }
      setEnabled(false);
    }
  }
  bLoaded = true;
  setEnabled(true);
  updateTable();
}

bool setNoData::confirmManyCategories() {
  const QString text = QStringLiteral(
      "This data has too many categories and may not be standard land use data, does it need "
      "further reading\uFF1F");
  return orvo::prompt().information(this, QStringLiteral("information"), text,
                                    QMessageBox::Ok | QMessageBox::Cancel) == QMessageBox::Ok;
}

// Rows outside the list are ignored. Every other row is reset to valid before the clicked row
// flips, so after a double-click at most one code is marked no-data, and a second double-click on
// it restores it.
void setNoData::changeCurrentCheckState(int row, int column) {
  Q_UNUSED(column);
  if (row < 0 || row >= codeList.size()) return;
  for (int i = 0; i < codeList.size(); ++i)
    if (i != row) codeList[i].valid = true;
  codeList[row].valid = !codeList[row].valid;
  updateTable();
}

// Every row is rebuilt with new items for code, state and pixel count, shown in gray when the code
// is marked no-data.
void setNoData::updateTable() {
  ui.tableWidget->setRowCount(codeList.size());
  for (int i = 0; i < codeList.size(); ++i) {
    const landUseCodeStat &s = codeList[i];
    auto *code = new QTableWidgetItem(QString::number(s.code));
    auto *option = new QTableWidgetItem(s.valid ? QStringLiteral("valid Data")
                                                : QStringLiteral("NoData Value"));
    auto *count = new QTableWidgetItem(QString::number(qint64(s.pixelCount)));
    for (QTableWidgetItem *item : {code, option, count})
      item->setBackground(s.valid ? QColor(Qt::white) : QColor(Qt::gray));
    ui.tableWidget->setItem(i, 0, code);
    ui.tableWidget->setItem(i, 1, option);
    ui.tableWidget->setItem(i, 2, count);
  }
}

void setNoData::setOutputPath() {
  const QString path = orvo::prompt().getSaveFileName(
      this, QStringLiteral("Create raster layer"), QString(), QStringLiteral("Raster File (*.tif)"));
  if (!path.isEmpty()) ui.lineEdit->setText(path);
}

void setNoData::cancel() {
  codeList.clear();
  close();
}

// An empty path does nothing. After a failed write the window stays open with its list, so another
// path can be tried; only success clears the list and emits the path.
void setNoData::accept() {
  const QString output = ui.lineEdit->text();
  if (output.isEmpty()) return;
  // Writing over the input (or a file GDAL reads beside it) while reading it
  // would destroy it.
  if (!orvo::inputAmongOutputs({inputPath}, {output}).isEmpty()) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("The output file must differ from the input file!"),
                               QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    return;
  }
  QString why;
  if (!writeCopy(output, &why)) {
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("Fail to write %1: %2").arg(output, why),
                               QMessageBox::Ok);
    return;
  }
  codeList.clear();
  emit sig_finish(output);
  close();
}

// The input is reopened and band 1 is copied cell for cell into a one-band Byte GeoTIFF of the
// same size, BigTIFF when needed. Once the output exists, ok collects every step, so each failure
// still passes through closeOutput.
bool setNoData::writeCopy(const QString &output, QString *why) {
  auto fail = [&](const char *text) {
    if (why) *why = QString::fromLatin1(text);
    return false;
  };
  orvo::setupGdal();
  orvo::GdalDatasetPtr in = orvo::openRaster(inputPath);
  if (!in || in->GetRasterCount() < 1) return fail("the input image cannot be read");
  GDALRasterBand *band = in->GetRasterBand(1);
  const int cols = in->GetRasterXSize(), rows = in->GetRasterYSize();
  double gt[6];
  if (in->GetGeoTransform(gt) != CE_None) return fail("the input image has no geotransform");
  orvo::GdalDatasetPtr out =
      orvo::createGTiff(output, cols, rows, 1, GDT_Byte, {QStringLiteral("BIGTIFF=IF_NEEDED")});
  if (!out) {
    if (why) *why = QStringLiteral("the output file cannot be created: ") + orvo::whyNotWritten(output);
    return false;
  }
  const char *wkt = in->GetProjectionRef();
  // A null projection reference counts as none, and the output then gets only the geotransform.
  const std::string projection = wkt ? wkt : "";
  orvo::applyEmptyProjectionOrigin(gt, projection.c_str(), rows);
  bool ok = out->SetGeoTransform(gt) == CE_None;
  if (!projection.empty()) ok = ok && out->SetProjection(projection.c_str()) == CE_None;
  GDALRasterBand *dst = out->GetRasterBand(1);
  for (const landUseCodeStat &s : codeList)
    if (!s.valid) ok = ok && dst->SetNoDataValue(double(s.code)) == CE_None;
  try {
    std::vector<std::uint8_t> cells;
    ok = ok && orvo::readBand(band, cells) && orvo::writeBand(dst, cells.data());
  } catch (const std::bad_alloc &) {
    ok = false;
  }
  in.reset();
  if (!orvo::closeOutput(out, output, ok)) return fail("the cells cannot be copied");
  return true;
}
