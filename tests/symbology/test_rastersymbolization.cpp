// The raster symbology window: the description of a raster, band ranges and
// histograms, the RGB report, and the pseudo-colour classes of a single band.
#include <QPointer>
#include <QTemporaryDir>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <numeric>

#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

#include "common/classcolour.h"
#include "common/gdalutil.h"
#include "landuse_ca/landuseinputs.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "symbology/rastersummary.h"
#include "symbology/rastersymbolization.h"

using namespace orvo::test;
using orvo::symbology::kMaxHistogramBins;

namespace {

// Stores the statistics GDAL reports as the band's minimum and maximum.
void storeStatistics(const QString &path, int band, double min, double max) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path, true);
  // A failed check here returns from this helper only; the failure is still recorded, but the
  // calling test carries on.
  QVERIFY(ds);
  // GDAL's SetStatistics takes the minimum, maximum, mean and standard deviation, so the mean is
  // passed as the midpoint and the deviation as 1.
  QCOMPARE(ds->GetRasterBand(band)->SetStatistics(min, max, (min + max) / 2, 1.0), CE_None);
}

// A single-band Byte raster holding every value 0..200 once, with its
// statistics stored.
QString byteRange(const QString &path) {
  RasterLayout layout;
  // A 67 by 3 layout gives 201 cells, one for each value 0..200, so every histogram bin of the
  // band holds exactly one cell.
  layout.width = 67;
  layout.height = 3;
  std::vector<double> v(201);
  std::iota(v.begin(), v.end(), 0.0);
  layout.values = {v};
  makeRaster(path, layout);
  storeStatistics(path, 1, 0, 200);
  return path;
}

// A 3-band Byte raster; band b holds b * 10 + the cell index.
QString threeBands(const QString &path) {
  RasterLayout layout;
  layout.bands = 3;
  layout.values.clear();
  for (int b = 1; b <= 3; ++b) {
    std::vector<double> v;
    // The cell count comes from the layout's default width and height, which this helper leaves
    // unchanged.
    for (int k = 0; k < layout.width * layout.height; ++k) v.push_back(b * 10 + k);
    layout.values.push_back(v);
  }
  makeRaster(path, layout);
  // Band b's stored limits are b*10..b*10+14: band 1 reports 10..24, band 2 20..34 and band 3
  // 30..44. The RGB test reads these limits back from the spin boxes.
  for (int b = 1; b <= 3; ++b) storeStatistics(path, b, b * 10, b * 10 + 14);
  return path;
}

// Loads the layer right after construction. The caller owns the window and deletes it, since this
// window does not delete itself on close (see form()).
rasterSymbolization *openWindow(const QString &path) {
  auto *w = new rasterSymbolization;
  w->openRasterLayer(path);
  return w;
}

// Precondition: every cell of the column has an item, because the item is dereferenced without a
// check.
QStringList column(QTableWidget *table, int c) {
  QStringList out;
  for (int r = 0; r < table->rowCount(); ++r) out << table->item(r, c)->text();
  return out;
}

// Collects the plot's items whose Qwt run-time type is a curve, in the order the plot lists them;
// tests index them by band.
QList<QwtPlotCurve *> curves(rasterSymbolization *w) {
  QList<QwtPlotCurve *> out;
  for (QwtPlotItem *item : w->form().qwtPlot->itemList(QwtPlotItem::Rtti_PlotCurve))
    out << static_cast<QwtPlotCurve *>(item);
  return out;
}

struct RgbReport {
  int count = 0;
  QString path;
  QVector<int> bands;
};

// Counts sig_RGB emissions and keeps the last path and band triple. The lambda writes through r,
// so the report must outlive every emission the window can still make.
void recordRgb(rasterSymbolization *w, RgbReport *r) {
  QObject::connect(w, &rasterSymbolization::sig_RGB, [r](QString path, int red, int green, int blue) {
    ++r->count;
    r->path = path;
    r->bands = {red, green, blue};
  });
}

struct ColorReport {
  int count = 0;
  QVector<double> codes;
  QVector<QColor> colors;
};

// Counts sig_color emissions and keeps the last codes and colours; the path argument is ignored.
// The report must outlive every emission the window can still make.
void recordColors(rasterSymbolization *w, ColorReport *r) {
  QObject::connect(w, &rasterSymbolization::sig_color,
                   [r](QString, QVector<double> codes, QVector<QColor> colors) {
                     ++r->count;
                     r->codes = codes;
                     r->colors = colors;
                   });
}

}  // namespace

class TestRasterSymbolization : public QObject {
  Q_OBJECT
 private slots:
  // The window before any layer is loaded: five categories by default, a number that loading a
  // layer replaces (singleByteBand expects four).
  void form() {
    rasterSymbolization w;
    QCOMPARE(w.windowTitle(), QString("Symbolization"));
    QCOMPARE(w.size(), QSize(600, 600));
    QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
    QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
    QStringList tabs;
    for (int i = 0; i < w.form().tabWidget->count(); ++i) tabs << w.form().tabWidget->tabText(i);
    QCOMPARE(tabs, (QStringList{"Property", "Symbolization", "Single-band Pseudo Color"}));
    QCOMPARE(w.form().doubleSpinBox_4->maximum(), 999999.0);
    QCOMPARE(w.form().spinBox->value(), 5);
    QCOMPARE(w.form().spinBox->maximum(), 999);
    QCOMPARE(w.form().tableWidget->columnCount(), 3);
    QCOMPARE(w.form().tableWidget->horizontalHeaderItem(1)->text(), QString("Condition"));
  }

  void propertyLines() {
    QTemporaryDir dir;
    RasterLayout layout;
    layout.width = 200;
    layout.height = 100;
    layout.bands = 2;
    // Origin (100, 900), 2-unit pixels and a negative row step. The 200 columns reach x = 100 +
    // 200*2 = 500 and the 100 rows reach y = 900 - 100*2 = 700, giving the corners in the Extent
    // line.
    layout.geoTransform = {{100, 2, 0, 900, 0, -2}};
    const QString path = makeRaster(dir.path() + "/north.tif", layout);
    QPointer<rasterSymbolization> w = openWindow(path);
    QCOMPARE(w->form().textBrowser->toPlainText().split('\n'),
             (QStringList{"Name: north.tif", "Path: " + path, "Row Count: 100", "Col Count: 200",
                          "Data Type: Byte", "Extent: ((100, 900), (500, 700))", "Band Count: 2",
                          "Band 1: ", "Minimum Value: 0", "Maximum Value: 255", "Band 2: ",
                          "Minimum Value: 0", "Maximum Value: 255"}));
    // After loading, the first tab is the one shown.
    QCOMPARE(w->form().tabWidget->currentWidget(), w->form().tab);
    delete w;
  }

  // A single-band Byte raster of reported range 0..200: 201 bins, the bottom
  // axis to 201, four classes at first.
  void singleByteBand() {
    QTemporaryDir dir;
    const QString path = byteRange(dir.path() + "/range.tif");
    QPointer<rasterSymbolization> w = openWindow(path);
    QVERIFY(w->singleBand());
    QVERIFY(w->form().tab_3->isEnabled());
    QCOMPARE(w->histograms().size(), 1);
    // One count for each value 0..200.
    QCOMPARE(w->histograms()[0], std::vector<qint64>(201, 1));
    const QwtScaleDiv &axis = w->form().qwtPlot->axisScaleDiv(QwtPlot::xBottom);
    QCOMPARE(axis.lowerBound(), 0.0);
    // The axis runs to the bin count, 201, not to the maximum value, 200.
    QCOMPARE(axis.upperBound(), 201.0);
    QCOMPARE(w->form().qwtPlot->axisTitle(QwtPlot::yLeft).text(), QString("Frequency"));
    QCOMPARE(curves(w).size(), 1);
    QCOMPARE(curves(w)[0]->dataSize(), size_t(201));
    // Each sample is a bin's share of all counted cells, so bin 200 holds 1 of 201.
    QCOMPARE(curves(w)[0]->sample(200), QPointF(200, 1.0 / 201));
    QCOMPARE(w->form().spinBox->value(), 4);
    // Four categories over 0..200 give a step of 200 / 4 = 50, and each code is the lower bound of
    // its class, as the "> code" conditions show.
    QCOMPARE(w->codes(), (QVector<double>{0, 50, 100, 150}));
    QCOMPARE(column(w->form().tableWidget, 0), (QStringList{"0", "50", "100", "150"}));
    QCOMPARE(column(w->form().tableWidget, 1), (QStringList{"> 0", "> 50", "> 100", "> 150"}));
    // The two spin boxes show the band's reported maximum and minimum.
    QCOMPARE(w->form().doubleSpinBox->value(), 200.0);
    QCOMPARE(w->form().doubleSpinBox_2->value(), 0.0);

    ColorReport r;
    recordColors(w, &r);
    // Applying the pseudo-colour classes reports exactly the codes and colours the window holds.
    w->form().pushButton_3->click();
    QCOMPARE(r.count, 1);
    QCOMPARE(r.codes, w->codes());
    QCOMPARE(r.colors, w->colors());
    delete w;
  }

  // Curve colours are drawn in band order before the first class colour.
  void colorDrawOrder() {
    QTemporaryDir dir;
    const QString path = byteRange(dir.path() + "/range.tif");
    // Replays the seeded draws. The first of five goes to the single curve's pen and the next four
    // go to the classes in row order, so one extra draw in between would shift every class colour.
    std::srand(21);
    QVector<QColor> drawn;
    for (int i = 0; i < 5; ++i) drawn << orvo::randomClassColour();
    std::srand(21);
    QPointer<rasterSymbolization> w = openWindow(path);
    QCOMPARE(curves(w)[0]->pen().color(), drawn[0]);
    QCOMPARE(curves(w)[0]->pen().width(), 3);
    QCOMPARE(w->colors(), drawn.mid(1));
    for (int r = 0; r < 4; ++r)
      QCOMPARE(w->form().tableWidget->item(r, 2)->background().color(), drawn[r + 1]);
    delete w;
  }

  void threeBandRaster() {
    QTemporaryDir dir;
    const QString path = threeBands(dir.path() + "/rgb.tif");
    QPointer<rasterSymbolization> w = openWindow(path);
    RgbReport r;
    recordRgb(w, &r);
    QVERIFY(!w->singleBand());
    QVERIFY(!w->form().tab_3->isEnabled());
    // A three-band raster gets no pseudo-colour rows or codes, and its single-band tab is
    // disabled.
    QCOMPARE(w->form().tableWidget->rowCount(), 0);
    QVERIFY(w->codes().isEmpty());
    for (QComboBox *box : {w->form().comboBox, w->form().comboBox_2, w->form().comboBox_3}) {
      QCOMPARE(box->count(), 3);
      QCOMPARE(box->itemText(2), QString("Band 3"));
      QCOMPARE(box->currentText(), QString("Band 1"));
    }
    QCOMPARE(curves(w).size(), 3);
    w->form().pushButton->click();
    QCOMPARE(r.count, 1);
    QCOMPARE(r.path, path);
    // All three boxes start at Band 1, so the first report names band 1 three times.
    QCOMPARE(r.bands, (QVector<int>{1, 1, 1}));

    // Red now takes band 3 and green takes band 2. The spin boxes follow the stored limits: 44 and
    // 30 are band 3's, 34 is band 2's maximum and 10 is band 1's minimum.
    w->form().comboBox->setCurrentIndex(2);
    w->form().comboBox_2->setCurrentIndex(1);
    QCOMPARE(w->form().doubleSpinBox->value(), 44.0);
    QCOMPARE(w->form().doubleSpinBox_2->value(), 30.0);
    QCOMPARE(w->form().doubleSpinBox_3->value(), 34.0);
    QCOMPARE(w->form().doubleSpinBox_6->value(), 10.0);
    w->form().pushButton->click();
    QCOMPARE(r.bands, (QVector<int>{3, 2, 1}));
    QCOMPARE(r.count, 2);
    // Cancel only hides the window, so the QPointer still holds it and the test must delete it.
    w->form().pushButton_2->click();  // Cancel hides the window, keeps it
    QVERIFY(w);
    QVERIFY(w->isHidden());
    delete w;
  }

  void binCount_data() {
    QTest::addColumn<double>("maximum");
    QTest::addColumn<qint64>("bins");
    // The bin count is the truncated maximum plus one: 200 gives 201, 10.9 gives 10 + 1 = 11, and
    // -0.5 truncates to 0 and so gives 1. The values -1.0 and NaN give no bins.
    QTest::newRow("200") << 200.0 << qint64(201);
    QTest::newRow("10.9") << 10.9 << qint64(11);
    QTest::newRow("-0.5") << -0.5 << qint64(1);
    QTest::newRow("negative") << -1.0 << qint64(0);
    QTest::newRow("NaN") << std::nan("") << qint64(0);
    // 65535 still fits with 65536 bins. Maxima from the Int32 limit upward, infinity included,
    // stop at kMaxHistogramBins.
    QTest::newRow("UInt16 limit") << 65535.0 << qint64(65536);
    QTest::newRow("Int32 limit") << 2147483647.0 << kMaxHistogramBins;
    QTest::newRow("UInt32 limit") << 4294967295.0 << kMaxHistogramBins;
    QTest::newRow("Float32 limit") << double(FLT_MAX) << kMaxHistogramBins;
    QTest::newRow("Float64 limit") << DBL_MAX << kMaxHistogramBins;
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << kMaxHistogramBins;
  }
  void binCount() {
    QFETCH(double, maximum);
    QFETCH(qint64, bins);
    QCOMPARE(orvo::symbology::histogramBinCount(maximum), bins);
  }

  // Values count in the bin of their truncated value: -0.5 in bin 0, -1.5
  // and values past the last bin nowhere.
  void binning() {
    // Traced with 11 bins: -0.5 and 0.0 truncate to 0, 3.99 to 3, and 10.0 and 10.9 to 10. -1.5
    // gives -1, 11.0 gives 11 and 1e300 gives INT_MAX, all outside 0..10. NaN lands in no bin,
    // even though truncatedInt maps it to 0.
    const std::vector<double> values{-0.5, -1.5, 0.0, 3.99, 10.0, 10.9, 11.0, NAN, 1e300};
    std::vector<qint64> counts(11, 0);
    orvo::symbology::countBins(values.data(), values.size(), &counts);
    std::vector<qint64> expected(11, 0);
    expected[0] = 2;
    expected[3] = 1;
    expected[10] = 2;
    QCOMPARE(counts, expected);

    // truncatedInt rounds toward zero and clamps values beyond int to INT_MIN or INT_MAX; NaN
    // becomes 0.
    QCOMPARE(orvo::symbology::truncatedInt(-3.7), -3);
    QCOMPARE(orvo::symbology::truncatedInt(1e300), INT_MAX);
    QCOMPARE(orvo::symbology::truncatedInt(-DBL_MAX), INT_MIN);
    QCOMPARE(orvo::symbology::truncatedInt(NAN), 0);
  }

  // A band reported up to 10.9 has 11 bins and shows its range truncated;
  // values above the reported maximum are not counted.
  void reportedRangeLimitsTheHistogram() {
    QTemporaryDir dir;
    RasterLayout layout;
    layout.type = GDT_Float32;
    layout.width = 4;
    layout.height = 1;
    // Eleven bins come from the reported maximum 10.9, so bins run 0..10: -0.5 goes to bin 0, 2.5
    // to bin 2, 10.9 to bin 10, and 12.0 lies past the last bin.
    layout.values = {{-0.5, 2.5, 10.9, 12.0}};
    const QString path = makeRaster(dir.path() + "/f.tif", layout);
    storeStatistics(path, 1, -0.5, 10.9);
    QPointer<rasterSymbolization> w = openWindow(path);
    std::vector<qint64> expected(11, 0);
    expected[0] = 1;
    expected[2] = 1;
    expected[10] = 1;
    QCOMPARE(w->histograms()[0], expected);
    // The shown range is the reported -0.5..10.9 truncated to 0..10.
    QCOMPARE(w->ranges()[0], qMakePair(0, 10));
    QCOMPARE(w->form().doubleSpinBox->value(), 10.0);
    double shares = 0;
    for (size_t k = 0; k < curves(w)[0]->dataSize(); ++k) shares += curves(w)[0]->sample(k).y();
    // Shares are divided by all four cells, so the three counted cells add up to 3/4 rather than
    // 1.
    QCOMPARE(shares, 0.75);
    delete w;
  }

  void withoutStatistics_data() {
    QTest::addColumn<int>("type");
    QTest::newRow("Float32") << int(GDT_Float32);
    QTest::newRow("Float64") << int(GDT_Float64);
    QTest::newRow("UInt32") << int(GDT_UInt32);
    QTest::newRow("Int32") << int(GDT_Int32);
  }
  // Bands reporting the limits of their type get a bounded histogram and
  // finite class codes.
  void withoutStatistics() {
    QFETCH(int, type);
    QTemporaryDir dir;
    RasterLayout layout;
    layout.type = GDALDataType(type);
    // No statistics are stored, so the band reports whatever limits its data type yields, which
    // the bin cap and the finite codes must absorb.
    layout.values = {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 70000}};
    const QString path = makeRaster(dir.path() + "/nostats.tif", layout);
    QPointer<rasterSymbolization> w = openWindow(path);
    const std::vector<qint64> &counts = w->histograms()[0];
    QVERIFY(counts.size() <= size_t(kMaxHistogramBins));
    // There are fifteen cells and fourteen are counted: exactly one cell falls outside every bin.
    QCOMPARE(std::accumulate(counts.begin(), counts.end(), qint64(0)), qint64(14));
    QCOMPARE(w->codes().size(), 4);
    for (double code : w->codes()) QVERIFY(std::isfinite(code));
    QVERIFY(w->codes()[0] < w->codes()[1] && w->codes()[1] < w->codes()[3]);
    // As in singleByteBand, the bottom axis ends at the bin count.
    QCOMPARE(w->form().qwtPlot->axisScaleDiv(QwtPlot::xBottom).upperBound(), double(counts.size()));
    delete w;
  }

  // A raster that does not open gives an empty window that reports nothing.
  void unopenableRaster_data() {
    QTest::addColumn<bool>("exists");
    QTest::newRow("not a raster") << true;
    QTest::newRow("missing") << false;
  }
  void unopenableRaster() {
    QFETCH(bool, exists);
    QTemporaryDir dir;
    const QString path = dir.path() + "/broken.tif";
    // One case writes text that is not a raster; the other leaves no file at all.
    if (exists) writeText(path, "not a raster");
    QPointer<rasterSymbolization> w = openWindow(path);
    RgbReport r;
    recordRgb(w, &r);
    QVERIFY(w->form().textBrowser->toPlainText().isEmpty());
    QCOMPARE(w->form().comboBox->count(), 0);
    QVERIFY(w->histograms().isEmpty());
    QVERIFY(!w->form().tab_3->isEnabled());
    QVERIFY(curves(w).isEmpty());
    // With nothing loaded, the RGB button reports nothing and a new category count builds no rows.
    w->form().pushButton->click();
    QCOMPARE(r.count, 0);
    w->form().spinBox->setValue(3);
    QCOMPARE(w->form().tableWidget->rowCount(), 0);
    delete w;
  }

  void codeEdits_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<int>("entered");  // -1: dialog cancelled
    QTest::addColumn<QVector<double>>("codes");
    // A code is accepted only if it is below the next row's code. Row 0 takes 12 < 50 but refuses
    // 60 and 50. The last row has no next row and takes anything. Row 2 takes 40 although the row
    // above holds 50, because only the next row is compared.
    QTest::newRow("below the next code") << 0 << 12 << QVector<double>{12, 50, 100, 150};
    QTest::newRow("above the next code") << 0 << 60 << QVector<double>{0, 50, 100, 150};
    QTest::newRow("equal to the next code") << 0 << 50 << QVector<double>{0, 50, 100, 150};
    QTest::newRow("last row takes any") << 3 << 999999999 << QVector<double>{0, 50, 100, 999999999};
    QTest::newRow("only the next row compared") << 2 << 40 << QVector<double>{0, 50, 40, 150};
    QTest::newRow("cancelled") << 1 << -1 << QVector<double>{0, 50, 100, 150};
  }
  void codeEdits() {
    QFETCH(int, row);
    QFETCH(int, entered);
    QFETCH(QVector<double>, codes);
    QTemporaryDir dir;
    QPointer<rasterSymbolization> w = openWindow(byteRange(dir.path() + "/range.tif"));
    ColorReport r;
    recordColors(w, &r);
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Nothing is queued for -1, so the prompt behaves as a cancelled dialog.
    if (entered >= 0) p.inputs << entered;
    emit w->form().tableWidget->cellDoubleClicked(row, 0);
    QCOMPARE(w->codes(), codes);
    // The code and its condition show up to ten significant digits, so 999999999 prints in full.
    QCOMPARE(w->form().tableWidget->item(row, 0)->text(), QString::number(codes[row], 'g', 10));
    QCOMPARE(w->form().tableWidget->item(row, 1)->text(),
             "> " + QString::number(codes[row], 'g', 10));
    // setClassify reports the codes in table order, so an accepted 40 below 50 is reported
    // unsorted.
    w->setClassify();
    QCOMPARE(r.codes, codes);  // in table order, unsorted
    delete w;
  }

  void colorEdits_data() {
    QTest::addColumn<QColor>("answer");
    QTest::newRow("chosen") << QColor(1, 2, 3, 100);
    QTest::newRow("cancelled") << QColor();
  }
  void colorEdits() {
    QFETCH(QColor, answer);
    QTemporaryDir dir;
    QPointer<rasterSymbolization> w = openWindow(byteRange(dir.path() + "/range.tif"));
    const QVector<QColor> before = w->colors();
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Two answers are queued. The colour column uses one and the condition column none, so exactly
    // one remains.
    p.colors << answer << QColor(9, 9, 9);
    emit w->form().tableWidget->cellDoubleClicked(2, 2);
    emit w->form().tableWidget->cellDoubleClicked(2, 1);  // the condition column asks nothing
    QCOMPARE(p.colors.size(), 1);
    QVector<QColor> expected = before;
    // An invalid colour means the dialog was cancelled, so the class keeps its colour.
    if (answer.isValid()) expected[2] = answer;
    QCOMPARE(w->colors(), expected);
    QCOMPARE(w->form().tableWidget->item(2, 2)->background().color(), expected[2]);
    delete w;
  }

  // A new number of categories rebuilds every class: edits are lost and new
  // colours drawn.
  void categoriesRebuild() {
    QTemporaryDir dir;
    QPointer<rasterSymbolization> w = openWindow(byteRange(dir.path() + "/range.tif"));
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    p.inputs << 12;
    // Row 0's code is edited to 12 first, so the rebuild can be seen to drop it.
    emit w->form().tableWidget->cellDoubleClicked(0, 0);
    // After reseeding, the single class built by setValue(1) takes the first colour drawn after
    // srand(8).
    std::srand(8);
    const QColor next = orvo::randomClassColour();
    std::srand(8);
    w->form().spinBox->setValue(1);
    QCOMPARE(w->codes(), QVector<double>{0});
    QCOMPARE(w->colors(), QVector<QColor>{next});
    QCOMPARE(w->form().tableWidget->rowCount(), 1);
    // Going back to four categories rebuilds from the band's range, 0..200 in steps of 50, not
    // from the earlier edit.
    w->form().spinBox->setValue(4);
    QCOMPARE(w->codes(), (QVector<double>{0, 50, 100, 150}));
    delete w;
  }

  void legendShowsAndHidesCurves() {
    QTemporaryDir dir;
    QPointer<rasterSymbolization> w = openWindow(threeBands(dir.path() + "/rgb.tif"));
    QwtPlotCurve *second = curves(w)[1];
    QVERIFY(second->isVisible());
    // showItem acts only on the curve whose legend info is passed; the other curves keep their
    // visibility.
    w->showItem(w->form().qwtPlot->itemToInfo(second), false);
    QVERIFY(!second->isVisible());
    QVERIFY(curves(w)[0]->isVisible());
    w->showItem(w->form().qwtPlot->itemToInfo(second), true);
    QVERIFY(second->isVisible());
    delete w;
  }
};

ORVO_TEST_MAIN(TestRasterSymbolization)
#include "test_rastersymbolization.moc"
