/*
 * Fills the symbology window from a summary of one raster and turns the user's choices into
 * sig_RGB or sig_color. openRasterLayer stores each band's range and histogram and then calls
 * initBandDisplay. That function builds the histogram plot and the band boxes and makes all signal
 * connections, so it depends on the data already being loaded. The class table is kept in step
 * with classCodes and classColors: updateTable rebuilds both from band 1's range, and
 * changeCurrentCheckState edits single entries while keeping each code below the next row's code.
 */
#include "symbology/rastersymbolization.h"

#include <QHeaderView>
#include <QPointF>
#include <QTableWidgetItem>
#include <algorithm>
#include <cmath>

#include <qwt_legend.h>
#include <qwt_plot_curve.h>
#include <qwt_plot_grid.h>

#include "common/classcolour.h"
#include "common/prompt.h"
#include "common/windowhelpers.h"
#include "landuse_ca/landuseinputs.h"
#include "symbology/rastersummary.h"

namespace {

// The band number a band box shows ("Band 3" -> 3); 0 when it shows none.
int bandNumberOf(const QComboBox *box) {
  bool ok = false;
  // Takes the last space-separated word, so "Band 3" gives 3. An empty box yields a word that does
  // not parse, and so 0.
  const int n = box->currentText().section(QLatin1Char(' '), -1).toInt(&ok);
  return ok ? n : 0;
}

QString general(double v) { return QString::number(v, 'g', 6); }

}  // namespace

rasterSymbolization::rasterSymbolization(QWidget *parent) : QWidget(parent) {
  ui.setupUi(this);
  setAttribute(Qt::WA_QuitOnClose, false);
  ui.tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void rasterSymbolization::openRasterLayer(QString qstrFileName) {
  rasterPath = qstrFileName;
  const orvo::symbology::RasterSummary summary = orvo::symbology::summarizeRaster(rasterPath);
  // Computed in double so that large rasters cannot overflow an int product. The value divides the
  // counts into frequencies.
  totalPixels = double(summary.rows) * double(summary.columns);

  ui.textBrowser->clear();
  for (const QString &line : summary.lines) ui.textBrowser->append(line);

  bandHistograms.clear();
  bandRanges.clear();
  // A raster with zero bands, because it did not open, also disables the classification tab.
  if (summary.bands.size() != 1) {
    ui.tab_3->setEnabled(false);
    isSingleBand = false;
  }
  for (int b = 0; b < summary.bands.size(); ++b) {
    const orvo::symbology::BandSummary &band = summary.bands[b];
    if (b == 0) {
      // Band 1's untruncated range drives the class widths in updateTable.
      firstBandMax = band.maximum;
      firstBandMin = band.minimum;
    }
    // The truncated ranges fill the minimum and maximum spin boxes in updateCombox.
    bandRanges.append({orvo::symbology::truncatedInt(band.minimum),
                       orvo::symbology::truncatedInt(band.maximum)});
    bandHistograms.append(band.counts);
  }
  initBandDisplay();
}

void rasterSymbolization::initBandDisplay() {
  using orvo::connectChecked;
  ui.tabWidget->setCurrentWidget(ui.tab);
  QwtPlot *plot = ui.qwtPlot;
  plot->setAxisTitle(QwtPlot::yLeft, QStringLiteral("Frequency"));
  // Frequencies are fractions of all pixels, so the y range is 0 to 1.
  plot->setAxisScale(QwtPlot::yLeft, 0, 1);
  plot->setAxisTitle(QwtPlot::xBottom, QStringLiteral("Pixel Value"));

  for (QComboBox *box : {ui.comboBox, ui.comboBox_2, ui.comboBox_3}) {
    box->clear();
    for (int b = 1; b <= bandHistograms.size(); ++b) box->addItem(QStringLiteral("Band %1").arg(b));
  }

  std::size_t bins = 0;
  // The x axis spans the widest histogram so that every band's curve fits.
  for (const std::vector<qint64> &counts : bandHistograms) bins = std::max(bins, counts.size());
  plot->setAxisScale(QwtPlot::xBottom, 0, double(bins));

  auto *grid = new QwtPlotGrid;
  grid->enableX(true);
  grid->enableY(true);
  grid->setMajorPen(Qt::black, 0, Qt::DotLine);
  grid->attach(plot);

  for (int b = 0; b < bandHistograms.size(); ++b) {
    auto *curve = new QwtPlotCurve(QStringLiteral("Band %1").arg(b + 1));
    curve->setPen(orvo::randomClassColour(), 3, Qt::SolidLine);
    curve->setRenderHint(QwtPlotItem::RenderAntialiased, true);
    const std::vector<qint64> &counts = bandHistograms[b];
    QVector<QPointF> points;
    points.reserve(int(counts.size()));
    for (std::size_t k = 0; k < counts.size(); ++k)
      points.append(QPointF(double(k), totalPixels > 0 ? double(counts[k]) / totalPixels : 0.0));
    curve->setSamples(points);
    curve->setLegendAttribute(QwtPlotCurve::LegendShowLine, true);
    curve->attach(plot);
  }

  auto *legend = new QwtLegend;
  legend->setDefaultItemMode(QwtLegendData::Checkable);
  plot->insertLegend(legend, QwtPlot::RightLegend);
  connectChecked(legend, &QwtLegend::checked, this, &rasterSymbolization::showItem);
  plot->setAutoReplot(true);
  plot->replot();

  // The boxes were filled before they were connected, so their ranges are written here explicitly.
  updateCombox(0);

  for (QComboBox *box : {ui.comboBox, ui.comboBox_2, ui.comboBox_3})
    connectChecked(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                   &rasterSymbolization::updateCombox);
  connectChecked(ui.pushButton, &QPushButton::clicked, this, &rasterSymbolization::setRGB);
  connectChecked(ui.tableWidget, &QTableWidget::cellDoubleClicked, this,
                 &rasterSymbolization::changeCurrentCheckState);
  // Connected before the value is set at the end of this function, so that change builds the first
  // class table.
  connectChecked(ui.spinBox, QOverload<int>::of(&QSpinBox::valueChanged), this,
                 &rasterSymbolization::updateTable);
  connectChecked(ui.pushButton_3, &QPushButton::clicked, this, &rasterSymbolization::setClassify);
  connectChecked(ui.pushButton_2, &QPushButton::clicked, this, &QWidget::close);
  connectChecked(ui.pushButton_4, &QPushButton::clicked, this, &QWidget::close);

  // The form starts at 5: a single-band raster starts with 4 classes.
  ui.spinBox->setValue(4);
}

void rasterSymbolization::showItem(QVariant itemInfo, bool on) {
  // infoToItem gives null for an entry without an item, and then nothing changes.
  if (QwtPlotItem *item = ui.qwtPlot->infoToItem(itemInfo)) {
    item->setVisible(on);
    ui.qwtPlot->replot();
  }
}

void rasterSymbolization::updateCombox(int nIndex) {
  // Each band box is paired with its maximum and minimum spin box.
  const struct {
    QComboBox *box;
    QDoubleSpinBox *maximum;
    QDoubleSpinBox *minimum;
  } rows[] = {{ui.comboBox, ui.doubleSpinBox, ui.doubleSpinBox_2},
              {ui.comboBox_2, ui.doubleSpinBox_3, ui.doubleSpinBox_4},
              {ui.comboBox_3, ui.doubleSpinBox_5, ui.doubleSpinBox_6}};
  for (const auto &row : rows) {
    const int n = bandNumberOf(row.box);
    // Skips boxes that show no band or a band past the stored ranges. nIndex is unused, and every
    // row is refreshed.
    if (n < 1 || n > bandRanges.size()) continue;
    row.maximum->setValue(bandRanges[n - 1].second);
    row.minimum->setValue(bandRanges[n - 1].first);
  }
}

void rasterSymbolization::setRGB() {
  const int red = bandNumberOf(ui.comboBox);
  const int green = bandNumberOf(ui.comboBox_2);
  const int blue = bandNumberOf(ui.comboBox_3);
  // A window without bands (its raster did not open) has nothing to report.
  if (red < 1 || green < 1 || blue < 1) return;
  emit sig_RGB(rasterPath, red, green, blue);
}

void rasterSymbolization::updateTable(int nValue) {
  // Classes exist only for single-band rasters. A value below 1 would divide by zero in the class
  // width.
  if (!isSingleBand || nValue < 1) return;
  const int n = nValue;
  classCodes.resize(n);
  classColors.resize(n);
  for (int i = 0; i < n; ++i) {
    // These are the lower bounds of n equal classes. For example, a minimum of 0, a maximum of 100
    // and n = 4 give 0, 25, 50 and 75.
    classCodes[i] = firstBandMin + i * (firstBandMax - firstBandMin) / n;
    // A range as wide as a double's limits (a Float64 band without stored
    // statistics) overflows the difference: take the width of a class first.
    if (!std::isfinite(classCodes[i]))
      classCodes[i] = firstBandMin + i * (firstBandMax / n - firstBandMin / n);
    // Each rebuild draws new colours for every class, replacing any colours that were edited.
    classColors[i] = orvo::randomClassColour();
  }
  QTableWidget *table = ui.tableWidget;
  table->setRowCount(n);
  for (int i = 0; i < n; ++i) {
    table->setItem(i, 0, new QTableWidgetItem(general(classCodes[i])));
    table->setItem(i, 1, new QTableWidgetItem(QStringLiteral("> %1").arg(general(classCodes[i]))));
    auto *color = new QTableWidgetItem(QString());
    color->setBackground(classColors[i]);
    table->setItem(i, 2, color);
  }
}

void rasterSymbolization::changeCurrentCheckState(int _nrow, int _ncol) {
  // A double-click outside the current class rows does nothing.
  if (_nrow < 0 || _nrow >= classCodes.size()) return;
  QTableWidget *table = ui.tableWidget;
  if (_ncol == 2) {
    QTableWidgetItem *cell = table->item(_nrow, 2);
    // The dialog starts from the cell's colour when the cell exists, otherwise from the stored
    // class colour.
    const QColor initial = cell ? cell->background().color() : classColors[_nrow];
    const QColor color = orvo::prompt().getColor(initial, this,
                                                 QStringLiteral("Select the color of this label"));
    if (!color.isValid()) return;  // cancelled: the class keeps its colour
    if (cell) cell->setBackground(color);
    classColors[_nrow] = color;
  } else if (_ncol == 0) {
    constexpr int kMaxCode = 999999999;
    // Codes are ints from 0 to kMaxCode, so a negative or very large class code starts the dialog
    // clamped.
    const int initial = std::clamp(orvo::symbology::truncatedInt(classCodes[_nrow]), 0, kMaxCode);
    bool ok = false;
    const int code = orvo::prompt().getInt(
        this, QStringLiteral("Input Code"),
        QStringLiteral("Please enter the code of this raster (%1)").arg(rasterPath), initial, 0,
        kMaxCode, 10, &ok);
    // The new code must stay below the next row's code, and for the last row next is code + 1, so
    // any code passes there. For example, with rows 0, 25 and 50, changing row 1 to 30 is kept,
    // and changing it to 60 is refused.
    const double next = _nrow + 1 < classCodes.size() ? classCodes[_nrow + 1] : double(code) + 1;
    if (!ok || !(next > code)) return;
    classCodes[_nrow] = code;
    table->setItem(_nrow, 0, new QTableWidgetItem(QString::number(code)));
    table->setItem(_nrow, 1, new QTableWidgetItem(QStringLiteral("> %1").arg(code)));
  }
}

// Emits whatever lists exist, which are empty if no table was ever built.
void rasterSymbolization::setClassify() { emit sig_color(rasterPath, classCodes, classColors); }
