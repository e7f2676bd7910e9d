/*
 * The widget collects an input and an output path through file dialogs, and calculate checks both
 * paths, the odd window size and the two-class content of the input before handing them to
 * runFilter. runFilter runs loadInput, applyMorphology and writeOutput in that order over one
 * CGDALRead kept in readers, each stage working on the Byte buffer the previous stage left in that
 * reader. The message for the first stage that fails is kept in failure for calculate to show, and
 * the reader is closed whatever the outcome. Only a successful run emits sig_finished with the
 * output path.
 */
#include "tools/morphologicalerosionanddilation.h"

#include <cpl_conv.h>

#include "common/gdalutil.h"
#include "common/prompt.h"
#include "common/rastergrid.h"
#include "tools/morphology.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"

namespace {

// Shows a Yes/No box defaulting to Yes; the answer is not read, so it only informs.
void info(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), text,
                             QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
}

void infoOk(const QString &text) {
  orvo::prompt().information(nullptr, QStringLiteral("information"), text, QMessageBox::Ok);
}

}  // namespace

morphologicalErosionAndDilation::morphologicalErosionAndDilation(QWidget *parent)
    : QWidget(parent) {
  ui.setupUi(this);
  // Closing this window does not quit the application even when it is the last one open, and the
  // widget deletes itself on close, freeing the reader and its buffer with it.
  setAttribute(Qt::WA_QuitOnClose, false);
  setAttribute(Qt::WA_DeleteOnClose, true);
  connect(ui.pushButton, &QPushButton::clicked, this,
          &morphologicalErosionAndDilation::setInputImage);
  connect(ui.pushButton_2, &QPushButton::clicked, this,
          &morphologicalErosionAndDilation::setOutputImage);
  connect(ui.pushButton_3, &QPushButton::clicked, this,
          &morphologicalErosionAndDilation::calculate);
}

morphologicalErosionAndDilation::~morphologicalErosionAndDilation() = default;

void morphologicalErosionAndDilation::setInputImage() {
  const QString path = orvo::prompt().getOpenFileName(
      this, tr("Open raster file"), QString(), QStringLiteral("land-use image(*.tif *.tiff)"));
  // An empty result means the dialog was cancelled; the earlier path and line edit text stay as
  // they were.
  if (path.isEmpty()) {
    info(QStringLiteral("The input image path may be wrong!"));
    return;
  }
  // isBinaryInput reads inputPath, whereas calculate passes the line edit's text on to runFilter.
  inputPath = path;
  ui.lineEdit->setText(path);
}

void morphologicalErosionAndDilation::setOutputImage() {
  const QString path = orvo::prompt().getSaveFileName(
      this, tr("Create raster layer"), QString(), QStringLiteral("Raster File (*.tif)"));
  if (path.isEmpty()) {
    info(QStringLiteral("The output image path may be wrong!"));
    return;
  }
  outputPath = path;
  ui.lineEdit_2->setText(path);
}

void morphologicalErosionAndDilation::calculate() {
  if (ui.lineEdit->text().isEmpty()) {
    info(QStringLiteral("The input image path is null!"));
    return;
  }
  if (ui.lineEdit_2->text().isEmpty()) {
    info(QStringLiteral("The output image path is null!"));
    return;
  }
  // Writing over the input (or a file GDAL reads beside it) while reading it
  // would destroy it.
  if (!orvo::inputAmongOutputs({ui.lineEdit->text()}, {ui.lineEdit_2->text()}).isEmpty()) {
    info(QStringLiteral("The output file must differ from the input file!"));
    return;
  }
  // The window shape is defined for odd sizes only.
  if (ui.spinBox->value() % 2 == 0) {
    info(QStringLiteral("The window size must be an odd number!"));
    return;
  }
  // isBinaryInput already shows its own box with the precise reason; this second box follows it.
  if (!isBinaryInput()) {
    info(QStringLiteral("Input image file is a non-binary file!"));
    return;
  }
  // runFilter has put the message of the stage that failed into failure.
  if (!runFilter(ui.lineEdit->text(), ui.lineEdit_2->text(), ui.spinBox->value())) {
    info(failure);
    return;
  }
  emit sig_finished(ui.lineEdit_2->text());
}

bool morphologicalErosionAndDilation::isBinaryInput() {
  orvo::setupGdal();
  CPLSetConfigOption("SHAPE_ENCODING", "");
  orvo::GdalDatasetPtr ds = orvo::openRaster(inputPath);
  if (!ds) {
    infoOk(QStringLiteral("The input image path may be wrong!"));
    return false;
  }
  if (ds->GetRasterCount() != 1) {
    infoOk(QStringLiteral("No single-band data"));
    return false;
  }
  GDALRasterBand *band = ds->GetRasterBand(1);
  // Only a Byte band passes, since the filter works on values 1 and 2 held in single bytes.
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte")) {
    infoOk(QStringLiteral("No land use data"));
    return false;
  }
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) {
    infoOk(QStringLiteral("The input image path may be wrong!"));
    return false;
  }
  // Each cell must be 1, 2 or the no-data value; with no-data 255, cells {1, 2, 255} pass, while a
  // 0 or a 3 fails.
  const double noData = orvo::noDataValue(band);
  for (std::uint8_t v : cells) {
    if (v != 1 && v != 2 && double(v) != noData) {
      infoOk(QStringLiteral("No binary data"));
      return false;
    }
  }
  return true;
}

bool morphologicalErosionAndDilation::runFilter(const QString &input, const QString &output,
                                                int windowSize) {
  // The else-if chain stops at the first failing stage, so a failed load never reaches the filter
  // or the writer.
  bool ok = false;
  if (!loadInput(input))
    failure = QStringLiteral("The input image could not be read!");
  else if (!applyMorphology(windowSize))
    failure = QStringLiteral("The window size must be an odd number!");
  else if (!writeOutput(output))
    failure = QStringLiteral("Fail to write the output image!");
  else
    ok = true;
  // loadInput pushes its reader before anything can fail, so after any run there is a reader to
  // close.
  if (!readers.empty()) readers.back()->close();
  return ok;
}

bool morphologicalErosionAndDilation::loadInput(const QString &path) {
  orvo::setupGdal();
  // Clearing first leaves exactly one reader and frees the previous run's buffer.
  readers.clear();
  readers.push_back(std::make_unique<CGDALRead>());
  CGDALRead &reader = *readers.back();
  const QByteArray local = orvo::localPath(path);
  // The no-data value is saved before convertToByte, because afterwards those cells hold 0 and
  // writeOutput needs the original value to put back.
  if (!reader.loadFrom(local.constData()) || reader.bandCount() != 1) return false;
  inputNoData = reader.noDataValue();
  return reader.convertToByte();
}

std::vector<std::pair<int, int>> morphologicalErosionAndDilation::windowOffsets(int windowSize) {
  return orvo::tools::morphologyOffsets(windowSize);
}

bool morphologicalErosionAndDilation::applyMorphology(int windowSize) {
  if (readers.empty() || !readers.back()->isValid()) return false;
  CGDALRead &reader = *readers.back();
  // The filter works on a copy and writes it back only on success, so a failing filter leaves the
  // reader's buffer unchanged.
  const std::int64_t rows = std::int64_t(reader.rows()), cols = std::int64_t(reader.cols());
  std::vector<std::uint8_t> grid(reader.data(), reader.data() + rows * cols);
  // After the conversion to Byte the input's no-data cells hold 0; an input
  // without a no-data value has no no-data cells.
  const std::optional<std::uint8_t> noData =
      reader.hasNoData() ? std::optional<std::uint8_t>(0) : std::nullopt;
  if (!orvo::tools::applyMorphology(grid, rows, cols, windowSize, noData)) return false;
  std::copy(grid.begin(), grid.end(), reader.data());
  return true;
}

bool morphologicalErosionAndDilation::writeOutput(const QString &path) {
  if (readers.empty() || !readers.back()->isValid()) return false;
  CGDALRead &reader = *readers.back();
  const int rows = int(reader.rows()), cols = int(reader.cols());
  orvo::GdalDatasetPtr out = orvo::createGTiff(path, cols, rows, 1, GDT_Byte);
  if (!out) return false;
  bool ok = out->SetGeoTransform(const_cast<double *>(reader.geoTransform())) == CE_None;
  // An empty projection string is not set on the output.
  if (*reader.projection()) ok = ok && out->SetProjection(reader.projection()) == CE_None;
  // No-data cells (0 after the conversion) go back to the input's own no-data
  // value, which the output declares when the input declares one that a Byte
  // cell can hold.
  std::uint8_t noData = 0;
  // Valid cells leave the filter as 1 or 2, so only no-data cells are 0 here. With input no-data
  // 255 they become 255 and 255 is declared; with -9999, which no byte holds, they stay 0 and
  // nothing is declared.
  const bool declare = reader.hasNoData() && orvo::toByteChecked(inputNoData, &noData);
  std::vector<std::uint8_t> cells(reader.data(), reader.data() + std::int64_t(rows) * cols);
  if (declare) {
    for (std::uint8_t &v : cells)
      if (v == 0) v = noData;
    ok = ok && out->GetRasterBand(1)->SetNoDataValue(noData) == CE_None;
  }
  // Each step joins ok through &&, so after a failed step the later ones are skipped and
  // closeOutput is given false.
  ok = ok && orvo::writeBand(out->GetRasterBand(1), cells.data());
  return orvo::closeOutput(out, path, ok);
}
