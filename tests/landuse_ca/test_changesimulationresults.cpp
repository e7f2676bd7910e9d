// The result display of the single-run window, on iteration rasters and
// accuracy series made by the test.
#include <qgscolorrampshader.h>
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTextBlock>
#include <cmath>
#include <limits>

#include "landuse_ca/changesimulationmodel.h"
#include "landuse_ca/landusecolorscheme.h"
#include "landusetestutil.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

// Declared so a RasterLayout can be a QTest data column.
Q_DECLARE_METATYPE(RasterLayout)

namespace {

// Only items reported as plot curves are collected, so the cast matches each item's type; order
// follows the plot's item list.
QList<QwtPlotCurve *> curves(QwtPlot *plot) {
  QList<QwtPlotCurve *> out;
  for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    out << static_cast<QwtPlotCurve *>(item);
  return out;
}

QStringList titles(QwtPlot *plot) {
  QStringList out;
  for (QwtPlotCurve *c : curves(plot)) out << c->title().text();
  return out;
}

// The samples are copied in index order, giving one point per iteration.
QVector<QPointF> points(const QwtPlotCurve *c) {
  QVector<QPointF> out;
  for (size_t i = 0; i < c->dataSize(); ++i) out << c->sample(int(i));
  return out;
}

// Iteration rasters 1..n in dir: 5 x 3 Byte, no-data 255; iteration i holds
// i cells of code 1, then code 3, with one cell each of 200, 255 and 9.
void writeIterations(const QString &dir, int n) {
  // Iteration i puts code 1 in cells 0 to i-1 and code 3 up to cell 11, so code 3 has 12 - i
  // cells: for i = 1, 11 of code 3, one of 1 and one of 200. This needs i of at most 12, and the
  // tests use 10 at most.
  for (int i = 1; i <= n; ++i) {
    RasterLayout layout;
    layout.noData = 255;
    std::vector<double> v(15, 3);
    for (int k = 0; k < i; ++k) v[k] = 1;
    v[12] = 200;
    v[13] = 255;
    v[14] = 9;
    layout.values = {v};
    // An empty return from makeRaster means the write failed.
    QVERIFY(!orvo::test::makeRaster(dir + QStringLiteral("/%1.tif").arg(i), layout).isEmpty());
  }
}

// A window whose output directory is dir and whose iteration count is n.
struct Display : orvo::test::SimulationSession {
  Display(const QString &dir, int n) {
    // The output directory is set through its browse button, by way of the session's pick.
    pick(ui.pushButton_6, dir);
    ui.spinBox_3->setValue(n);
  }
  void show(const QVector<double> &fom, const QVector<double> &pa, const QVector<double> &ua) {
    w.getAccuracys(fom, pa, ua);
  }
  // Three series of n values.
  void show(int n) {
    QVector<double> s(n);
    // Values 0.1, 0.2, … give each iteration a distinct value.
    for (int i = 0; i < n; ++i) s[i] = 0.1 * (i + 1);
    show(s, s, s);
  }
};

}  // namespace

class TestChangeSimulationResults : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  // A counter that gives each test its own numbered subdirectory, so iteration rasters never carry
  // over between tests.
  int dirs = 0;

  QString newDir() {
    const QString d = root.filePath(QString::number(++dirs));
    QDir().mkpath(d);
    return d;
  }

 private slots:
  void accuracyTableAndCurves() {
    const QString dir = newDir();
    writeIterations(dir, 10);
    Display d(dir, 10);
    QVector<double> fom, pa, ua;
    for (int i = 0; i < 10; ++i) {
      // FoM runs from 0.1234567 to 9.1234567, far past the fixed y range; UA is NaN throughout.
      fom << 0.1234567 + i;
      pa << 0.5;
      ua << std::numeric_limits<double>::quiet_NaN();
    }
    d.show(fom, pa, ua);
    QTableWidget *t = d.ui.tableWidget;
    QCOMPARE(t->rowCount(), 10);
    for (int i = 0; i < 10; ++i) QCOMPARE(t->item(i, 0)->text(), QString::number(i + 1));
    // Numbers show with six significant digits: 0.1234567 as "0.123457" and 9.1234567 as
    // "9.12346".
    QCOMPARE(t->item(0, 1)->text(), QString("0.123457"));
    QCOMPARE(t->item(9, 1)->text(), QString("9.12346"));
    QCOMPARE(t->item(0, 2)->text(), QString("0.5"));
    // A NaN is written as "nan" rather than skipped.
    QCOMPARE(t->item(0, 3)->text(), QString("nan"));

    QCOMPARE(titles(d.ui.qwtPlot_2), (QStringList{"FoM", "PA", "UA"}));
    // The FoM, PA and UA curves take these three colours in that order.
    const QList<QColor> colours{QColor(187, 83, 75), QColor(45, 98, 162), QColor(143, 173, 80)};
    const QList<QwtPlotCurve *> acc = curves(d.ui.qwtPlot_2);
    for (int c = 0; c < 3; ++c) {
      QCOMPARE(acc[c]->pen().color(), colours[c]);
      QCOMPARE(acc[c]->pen().width(), 3);
      QCOMPARE(acc[c]->pen().style(), Qt::SolidLine);
      QVERIFY(acc[c]->testRenderHint(QwtPlotItem::RenderAntialiased));
      QVERIFY(acc[c]->testLegendAttribute(QwtPlotCurve::LegendShowLine));
      QCOMPARE(acc[c]->dataSize(), size_t(10));
      // x runs from 1, the iteration number, not from the index 0.
      QCOMPARE(acc[c]->sample(0).x(), 1.0);
      QCOMPARE(acc[c]->sample(9).x(), 10.0);
    }
    QCOMPARE(acc[0]->sample(3).y(), fom[3]);
    // The y axis stays at 0 to 1 whatever the values.
    d.ui.qwtPlot_2->replot();
    QCOMPARE(d.ui.qwtPlot_2->axisScaleDiv(QwtPlot::yLeft).upperBound(), 1.0);
    QVERIFY(qobject_cast<QwtLegend *>(d.ui.qwtPlot_2->legend()));
  }

  void classCountsAndChangeCurves() {
    const QString dir = newDir();
    writeIterations(dir, 3);
    Display d(dir, 3);
    // The scheme order 3, 1, 200 sets both the order of the counts within each iteration and the
    // order of the curves.
    d.w.getScheme({3, 1, 200}, {"three", "one", "two hundred"}, {Qt::red, Qt::green, Qt::blue});
    d.show(3);
    // 255 is no-data and 9 no code: neither is counted anywhere.
    QCOMPARE(d.w.landUseCounts(), (QVector<QVector<int>>{{11, 1, 1}, {10, 2, 1}, {9, 3, 1}}));
    QCOMPARE(titles(d.ui.qwtPlot), (QStringList{"three", "one", "two hundred"}));
    const QList<QwtPlotCurve *> change = curves(d.ui.qwtPlot);
    QCOMPARE(change[1]->pen().color(), QColor(Qt::green));
    QCOMPARE(change[1]->pen().width(), 3);
    QCOMPARE(points(change[1]), (QVector<QPointF>{{1, 1}, {2, 2}, {3, 3}}));
    QCOMPARE(points(change[0]), (QVector<QPointF>{{1, 11}, {2, 10}, {3, 9}}));
    QVERIFY(qobject_cast<QwtLegend *>(d.ui.qwtPlot->legend()));
  }

  void mapOfTheLastIteration() {
    const QString dir = newDir();
    writeIterations(dir, 2);
    Display d(dir, 2);
    d.w.getScheme({3, 1, 200}, {"a", "b", "c"}, {Qt::red, Qt::green, Qt::blue});
    d.show(2);
    QgsRasterLayer *layer = d.w.resultLayer();
    QVERIFY(layer && layer->isValid());
    // The layer shown is the last reported iteration, named after its file's base name.
    QCOMPARE(layer->name(), QString("2"));
    QCOMPARE(layer->source(), dir + "/2.tif");
    QCOMPARE(d.w.canvas()->layers(), (QList<QgsMapLayer *>{layer}));
    // The canvas shows the whole layer, widened to the canvas's shape.
    const QgsRectangle shown = d.w.canvas()->extent(), full = layer->extent();
    QVERIFY(qAbs(shown.center().x() - full.center().x()) < 1e-6);
    QVERIFY(qAbs(shown.center().y() - full.center().y()) < 1e-6);
    // The shown extent may be wider in one direction to fit the canvas's shape, but it must match
    // the layer in at least one.
    QVERIFY(shown.width() >= full.width() - 1e-6 && shown.height() >= full.height() - 1e-6);
    QVERIFY(qAbs(shown.width() - full.width()) < 1e-6 ||
            qAbs(shown.height() - full.height()) < 1e-6);

    auto *renderer = dynamic_cast<QgsSingleBandPseudoColorRenderer *>(layer->renderer());
    QVERIFY(renderer);
    QCOMPARE(renderer->band(), 1);
    QCOMPARE(renderer->nodataColor(), QColor(Qt::white));
    // The classification runs from the smallest scheme code, 1, to the largest, 200.
    QCOMPARE(renderer->classificationMin(), 1.0);
    QCOMPARE(renderer->classificationMax(), 200.0);
    const auto *ramp =
        dynamic_cast<const QgsColorRampShader *>(renderer->shader()->rasterShaderFunction());
    QVERIFY(ramp);
    QCOMPARE(ramp->colorRampType(), QgsColorRampShader::Interpolated);
    QList<double> values;
    QList<QColor> colours;
    for (const auto &item : ramp->colorRampItemList()) {
      values << item.value;
      colours << item.color;
      QVERIFY(item.label.isEmpty());
    }
    // The ramp lists the codes in ascending order, not in scheme order, with white entries one
    // below the lowest code (0) and one above the highest (201). So code 1 gets green, 3 red and
    // 200 blue.
    QCOMPARE(values, (QList<double>{0, 1, 3, 200, 201}));
    QCOMPARE(colours, (QList<QColor>{Qt::white, Qt::green, Qt::red, Qt::blue, Qt::white}));

    // A second display replaces the layer and every curve; the grids stay.
    d.ui.spinBox_3->setValue(1);
    d.show(1);
    QCOMPARE(d.w.resultLayer()->name(), QString("1"));
    QCOMPARE(d.w.canvas()->layers().size(), 1);
    QCOMPARE(curves(d.ui.qwtPlot_2).size(), 3);
    QCOMPARE(curves(d.ui.qwtPlot).size(), 3);
    QCOMPARE(d.ui.qwtPlot->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);
    QCOMPARE(d.ui.qwtPlot_2->itemList(QwtPlotItem::Rtti_PlotGrid).size(), 1);
  }

  void schemeWithoutColoursIsFilledAndKept() {
    const QString dir = newDir();
    writeIterations(dir, 1);
    Display d(dir, 1);
    d.w.getScheme({3, 1}, {}, {});
    d.show(1);
    // A code without a name becomes "Type <code>" and gets an opaque colour; the next display
    // keeps the same colours instead of drawing new ones.
    QCOMPARE(d.w.schemeNames(), (QVector<QString>{"Type 3", "Type 1"}));
    QCOMPARE(d.w.schemeColors().size(), 2);
    for (const QColor &c : d.w.schemeColors()) QCOMPARE(c.alpha(), 255);
    QCOMPARE(titles(d.ui.qwtPlot), (QStringList{"Type 3", "Type 1"}));
    const QVector<QColor> first = d.w.schemeColors();
    d.show(1);
    QCOMPARE(d.w.schemeColors(), first);
    QCOMPARE(curves(d.ui.qwtPlot)[0]->pen().color(), first[0]);
  }

  void schemeListsOfUnequalLength() {
    const QString dir = newDir();
    writeIterations(dir, 1);
    Display d(dir, 1);
    d.w.getScheme({3, 1, 200}, {"three"}, {Qt::red, Qt::green});
    d.show(1);
    // Missing names are filled from the code; colours given are kept by position, so code 1 keeps
    // green and only code 200 gets a new colour.
    QCOMPARE(d.w.schemeNames(), (QVector<QString>{"three", "Type 1", "Type 200"}));
    QCOMPARE(d.w.schemeColors().size(), 3);
    QCOMPARE(d.w.schemeColors()[1], QColor(Qt::green));
    QCOMPARE(titles(d.ui.qwtPlot), (QStringList{"three", "Type 1", "Type 200"}));
    QVERIFY(d.w.resultLayer());
  }

  void legendEntriesToggleTheirCurves() {
    const QString dir = newDir();
    writeIterations(dir, 1);
    Display d(dir, 1);
    d.w.getScheme({3, 1}, {"a", "b"}, {Qt::red, Qt::green});
    d.show(1);
    for (QwtPlot *plot : {d.ui.qwtPlot_2, d.ui.qwtPlot}) {
      auto *legend = qobject_cast<QwtLegend *>(plot->legend());
      QVERIFY(legend);
      QwtPlotCurve *curve = curves(plot).first();
      const QVariant info = plot->itemToInfo(curve);
      QVERIFY(curve->isVisible());
      // A checked legend entry shows its curve and an unchecked one hides it, in both plots.
      emit legend->checked(info, true, 0);
      QVERIFY(curve->isVisible());
      emit legend->checked(info, false, 0);
      QVERIFY(!curve->isVisible());
      emit legend->checked(info, true, 0);
      QVERIFY(curve->isVisible());
    }
  }

  // The scheme chosen in the colour-scheme dialog colours the map and the
  // change curves of the next display.
  void chosenSchemeColoursTheDisplay() {
    const QString dir = newDir();
    writeIterations(dir, 2);
    Display d(dir, 2);
    // The file queued here answers the file dialog that pushButton_2 opens.
    d.p.files << dir + "/1.tif";  // codes 1, 3, 200 and 9 (255 is no-data)
    d.ui.pushButton_2->click();
    d.ui.checkBox_3->setChecked(false);
    // Unchecking the default box enables pushButton_5, which opens the colour-scheme dialog found
    // below among the top-level widgets.
    d.ui.pushButton_5->click();
    landuseColorScheme *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *c = qobject_cast<landuseColorScheme *>(w)) dialog = c;
    QVERIFY(dialog && dialog->isVisible());
    QCOMPARE(dialog->landUsePath(), dir + "/1.tif");
    QTableWidget *rows = dialog->form().tableWidget;
    // One row for each code found in 1.tif: 1, 3, 200 and 9.
    QCOMPARE(rows->rowCount(), 4);
    const QList<QColor> chosen{QColor(10, 10, 10), QColor(20, 20, 20), QColor(30, 30, 30),
                               QColor(40, 40, 40)};
    for (int r = 0; r < 4; ++r) {
      d.p.colors << chosen[r];
      // Each double click on column 4 takes the next queued colour, so row r gets chosen[r].
      emit rows->cellDoubleClicked(r, 4);
    }
    d.p.inputs << QString("built-up");
    // Row 1 is code 3, which is renamed through the queued input; the others keep their "Type"
    // names.
    emit rows->cellDoubleClicked(1, 3);
    dialog->form().pushButton->click();
    QCOMPARE(d.w.schemeCodes(), (QVector<int>{1, 3, 200, 9}));
    QCOMPARE(d.w.schemeNames(), (QVector<QString>{"Type 1", "built-up", "Type 200", "Type 9"}));

    d.show(2);
    const auto *renderer =
        dynamic_cast<QgsSingleBandPseudoColorRenderer *>(d.w.resultLayer()->renderer());
    const auto *ramp =
        dynamic_cast<const QgsColorRampShader *>(renderer->shader()->rasterShaderFunction());
    QList<double> values;
    QList<QColor> colours;
    for (const auto &item : ramp->colorRampItemList()) {
      values << item.value;
      colours << item.color;
    }
    // In ascending order, 9 comes before 200, so chosen[3] precedes chosen[2] in the ramp.
    QCOMPARE(values, (QList<double>{0, 1, 3, 9, 200, 201}));
    QCOMPARE(colours,
             (QList<QColor>{Qt::white, chosen[0], chosen[1], chosen[3], chosen[2], Qt::white}));
    QCOMPARE(titles(d.ui.qwtPlot), (QStringList{"Type 1", "built-up", "Type 200", "Type 9"}));
    QCOMPARE(curves(d.ui.qwtPlot)[1]->pen().color(), chosen[1]);
  }

  void refusedRasterOpensNoDialog() {
    const QString dir = newDir();
    Display d(dir, 1);
    RasterLayout floats;
    floats.type = GDT_Float32;
    // A Float32 raster is refused as land-use data.
    d.p.files << orvo::test::makeRaster(dir + "/floats.tif", floats);
    d.ui.pushButton_2->click();  // "No land use data" from the window
    d.ui.checkBox_3->setChecked(false);
    d.ui.pushButton_5->click();  // and again from the dialog
    // Each refusal shows its own message, two in all.
    QCOMPARE(d.p.messages.size(), 2);
    // Posted deletions are run first, so a dialog scheduled for deletion does not remain among the
    // top-level widgets when they are checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    for (QWidget *w : QApplication::topLevelWidgets())
      QVERIFY(!qobject_cast<landuseColorScheme *>(w));
  }

  void unfitIterationRaster_data() {
    QTest::addColumn<RasterLayout>("layout");
    QTest::addColumn<QString>("message");
    RasterLayout twoBands;
    twoBands.bands = 2;
    RasterLayout floats;
    floats.type = GDT_Float32;
    QTest::newRow("two bands") << twoBands << "No single-band data";
    QTest::newRow("not Byte") << floats << "No land use data";
  }
  void unfitIterationRaster() {
    QFETCH(RasterLayout, layout);
    QFETCH(QString, message);
    const QString dir = newDir();
    writeIterations(dir, 2);
    Display d(dir, 2);
    d.w.getScheme({3, 1}, {"a", "b"}, {Qt::red, Qt::green});
    d.show(2);
    QgsRasterLayer *before = d.w.resultLayer();
    // The last iteration file is overwritten with the unfit layout, and the check confirms the
    // write succeeded before the second display.
    QVERIFY(orvo::test::makeRaster(dir + "/2.tif", layout) == dir + "/2.tif");
    d.show(2);
    QCOMPARE(d.p.messages.size(), 1);
    QCOMPARE(d.p.messages[0].title, QString("information"));
    QCOMPARE(d.p.messages[0].text, message);
    // The message is shown with no parent widget.
    QVERIFY(!d.p.messages[0].hadParent);
    // The accuracy display stays; the change curves are gone, and so is the
    // map of the earlier display.
    QVERIFY(before);
    // The accuracy table and its three curves survive the refusal; only the change curves and the
    // map are cleared.
    QCOMPARE(d.ui.tableWidget->rowCount(), 2);
    QCOMPARE(curves(d.ui.qwtPlot_2).size(), 3);
    QVERIFY(curves(d.ui.qwtPlot).isEmpty());
    QVERIFY(!d.w.resultLayer());
    QVERIFY(d.w.canvas()->layers().isEmpty());
  }

  // The display covers the iterations the run reported, not the spin box.
  void reportedIterationsOnly() {
    const QString dir = newDir();
    writeIterations(dir, 3);
    // The spin box asks for four iterations and 3.tif exists, but the series report two, so only
    // 1.tif and 2.tif are read.
    Display d(dir, 4);  // a run that stopped after two of four iterations
    d.w.getScheme({3, 1}, {"a", "b"}, {Qt::red, Qt::green});
    d.show(2);
    QVERIFY(d.p.messages.isEmpty());
    QVERIFY(orvo::test::redLines(d.ui.textBrowser).isEmpty());
    QCOMPARE(d.w.landUseCounts().size(), 2);
    for (QwtPlotCurve *c : curves(d.ui.qwtPlot)) QCOMPARE(c->dataSize(), size_t(2));
    QCOMPARE(d.w.resultLayer()->name(), QString("2"));

    // A reported raster that is gone ends the display with a red line.
    QVERIFY(QFile::remove(dir + "/2.tif"));
    // With 2.tif gone, the display logs one red line naming iteration 2 and clears the change
    // curves and the map.
    d.show(2);
    const QStringList red = orvo::test::redLines(d.ui.textBrowser);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains("The result of iteration 2 cannot be opened"), qPrintable(red[0]));
    QVERIFY(curves(d.ui.qwtPlot).isEmpty());
    QVERIFY(!d.w.resultLayer());

    // No iteration reported: no change curve, no map, nothing read.
    d.show(1);
    QVERIFY(d.w.resultLayer());
    // Empty series leave no accuracy rows, counts, curves or map, even though the previous display
    // had a layer.
    d.show(0);
    QCOMPARE(d.ui.tableWidget->rowCount(), 0);
    QVERIFY(curves(d.ui.qwtPlot).isEmpty());
    QVERIFY(d.w.landUseCounts().isEmpty());
    QVERIFY(!d.w.resultLayer());
    QVERIFY(d.w.canvas()->layers().isEmpty());
  }

  void seriesOfDifferentLengths() {
    const QString dir = newDir();
    writeIterations(dir, 2);
    Display d(dir, 2);
    // The shortest series has one value, so the table and all three accuracy curves hold one
    // iteration.
    d.show({0.1, 0.2}, {0.3}, {0.4, 0.5});
    QCOMPARE(d.ui.tableWidget->rowCount(), 1);
    for (QwtPlotCurve *c : curves(d.ui.qwtPlot_2)) QCOMPARE(c->dataSize(), size_t(1));
  }
};

ORVO_TEST_MAIN(TestChangeSimulationResults)
#include "test_changesimulationresults.moc"
