// The multi-model window's results display, driven on rasters and series laid
// out as a run leaves them: the map ramps, the maps with their zone layers,
// the zone accuracy replacing the worker's series, the tables, the curves with
// their legends, and the rasters that are missing.
#include <qgscategorizedsymbolrenderer.h>
#include <qgscolorrampshader.h>
#include <qgsmapcanvas.h>
#include <qgspallabeling.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include <QDir>
#include <QTemporaryDir>
#include <cmath>

#include "common/maplayers.h"
#include "density_ca/densitymaplayers.h"
#include "landuse_ca/resultdisplay.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "multimodel/zoneaccuracy.h"
#include "parameters/multicamodelparas.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "support/widgetreaders.h"

using orvo::test::RasterLayout;

namespace {

constexpr int kWidth = 6, kHeight = 5;
constexpr std::array<double, 6> kTransform{{100.0, 10.0, 0.0, 200.0, 0.0, -10.0}};
const QColor kA(200, 10, 10), kB(10, 200, 10), kC(10, 10, 200);

QString makeRaster(const QString &path, GDALDataType type,
                   const std::function<double(int, int)> &f) {
  QDir().mkpath(QFileInfo(path).path());
  RasterLayout l;
  l.width = kWidth;
  l.height = kHeight;
  l.type = type;
  l.geoTransform = kTransform;
  std::vector<double> v;
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) v.push_back(f(c, r));
  l.values = {v};
  l.noData = type == GDT_Byte ? 0 : -1;
  return orvo::test::makeRaster(path, l);
}

QString box(double x0, double y0, double x1, double y1) {
  return QStringLiteral("(%1 %2,%3 %2,%3 %4,%1 %4,%1 %2)").arg(x0).arg(y0).arg(x1).arg(y1);
}

const QgsSingleBandPseudoColorRenderer *pseudoColour(const QgsRasterLayer *layer) {
  return layer ? dynamic_cast<const QgsSingleBandPseudoColorRenderer *>(layer->renderer())
               : nullptr;
}

QStringList curveTitles(const QwtPlot *plot) {
  QStringList titles;
  for (const QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    titles << item->title().text();
  return titles;
}

const QwtPlotCurve *curve(const QwtPlot *plot, const QString &title) {
  for (QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    if (item->title().text() == title) return static_cast<const QwtPlotCurve *>(item);
  return nullptr;
}

using Series = QVector<double>;

}  // namespace

Q_DECLARE_METATYPE(QVector<QColor>)

class TestResultsDisplay : public QObject {
  Q_OBJECT
  QTemporaryDir dir;

  // A run of rows "DensityCA" then "MOSK" with two rounds of two iterations
  // each, as the run leaves it in out: the round results Vy_2_0 (density)
  // and Vy_2_1 (land use), the density model's iteration rasters, and the
  // series the workers delivered.
  struct Run {
    orvo::test::ScriptedPrompt prompt;
    orvo::test::ScopedPrompt guard{&prompt};
    multiMoskByStepWiseModel w;
    Ui::multiMoskByStepWiseModel &ui = w.form();
    multiCAModelParas *density = nullptr, *landUse = nullptr;
    QVector<bool> enabledStates;
  };

  void prepare(Run &run, const QString &out, bool zones = true) {
    QDir().mkpath(out);
    auto *density = new multiCAModelParas(&run.w);
    density->isMosk = false;
    densityModelParas &d = density->densityParas;
    d.initialFile = makeRaster(dir.filePath("start.tif"), GDT_Float64,
                               [](int c, int r) { return 1.0 + c + r; });
    d.referenceFile = makeRaster(dir.filePath("reference.tif"), GDT_Float64,
                                 [](int c, int r) { return 2.0 + c * r; });
    d.schemeValues = {5, 1, 3};
    d.schemeColors = {kA, kB, kC};
    if (zones) {
      d.zoneFile = dir.filePath("zones.shp");
      if (!QFileInfo::exists(d.zoneFile))
        orvo::test::makeShapefile(
            d.zoneFile, wkbPolygon, {{"NAME", OFTString, 10}},
            {{QStringLiteral("POLYGON (%1)").arg(box(120, 190, 150, 160)), {"A"}},
             {QStringLiteral("MULTIPOLYGON ((%1), (%2))")
                  .arg(box(100, 200, 120, 180), box(150, 170, 170, 150)),
              {"B"}},
             {QStringLiteral("POLYGON (%1)").arg(box(110, 160, 130, 150)), {"C"}}});
      d.zoneFieldName = "NAME";
      d.zoneFieldIndex = 0;
      // "B" twice: the last one gives the colour; "C" matches no value.
      d.zoneValues = {"A", "B", "B"};
      d.zoneColors = {kA, kB, kC};
    }
    auto *landUse = new multiCAModelParas(&run.w);
    landUse->moskParas.typeCodes = {3, 1, 2};
    landUse->moskParas.typeColors = {kA, kB, kC};
    run.density = density;
    run.landUse = landUse;
    run.w.models = {density, landUse};

    makeRaster(out + "/Vy_2_0.tif", GDT_Float64, [](int c, int r) { return 1.5 * c + r; });
    makeRaster(out + "/Vy_2_1.tif", GDT_Byte, [](int c, int r) { return 1 + (c + r) % 3; });
    for (const QString &path : orvo::multimodel::iterationRasters(out, 0, 2, 2))
      makeRaster(path, GDT_Float64, [&](int c, int r) { return path.size() % 7 + c + 2.0 * r; });

    run.w.outputDir = out;
    run.w.currentRound = 2;
    run.ui.spinBox_3->setValue(2);
    run.ui.spinBox_2->setValue(2);
    run.w.modelFoMs = {{}, {0.1, 0.2, 0.3, 0.4}};
    run.w.modelPAs = {{}, {0.5, 0.6, 0.7, 0.8}};
    run.w.modelUAs = {{}, {0.25, 0.35, 0.45, std::nan("")}};
    run.w.modelMAPEs = {{11, 12, 13, 14}, {}};
    run.w.modelRMSEs = {{1, 2, 3, 4}, {}};
  }

  void show(Run &run) {
    struct Watch : QObject {
      QVector<bool> *states;
      bool eventFilter(QObject *o, QEvent *e) override {
        if (e->type() == QEvent::EnabledChange) *states << static_cast<QWidget *>(o)->isEnabled();
        return false;
      }
    } watch;
    watch.states = &run.enabledStates;
    run.enabledStates.clear();
    run.w.installEventFilter(&watch);
    run.w.showResults();
    run.w.removeEventFilter(&watch);
  }

 private slots:
  // The ramps of both kinds of map, their shader and classification limits.
  void rampItems_data() {
    QTest::addColumn<bool>("landUse");
    QTest::addColumn<QVector<double>>("codes");
    QTest::addColumn<QVector<QColor>>("colours");
    QTest::addColumn<QVector<double>>("values");
    QTest::addColumn<QVector<QColor>>("itemColours");
    QTest::addColumn<double>("lowest");
    QTest::addColumn<double>("highest");
    const QColor w(Qt::white);
    QTest::newRow("land use, first-seen order")
        << true << QVector<double>{3, 1, 2} << QVector<QColor>{kA, kB, kC}
        << QVector<double>{0, 1, 2, 3, 4} << QVector<QColor>{w, kB, kC, kA, w} << 1.0 << 3.0;
    QTest::newRow("land use, one code")
        << true << QVector<double>{7} << QVector<QColor>{kA} << QVector<double>{6, 7, 8}
        << QVector<QColor>{w, kA, w} << 7.0 << 7.0;
    QTest::newRow("density from 1") << false << QVector<double>{5, 1, 3}
                                    << QVector<QColor>{kA, kB, kC}
                                    << QVector<double>{0, 0, 1, 3, 5, 6}
                                    << QVector<QColor>{w, w, kB, kC, kA, w} << 1.0 << 5.0;
  }
  void rampItems() {
    QFETCH(bool, landUse);
    QFETCH(QVector<double>, codes);
    QFETCH(QVector<QColor>, colours);
    QFETCH(QVector<double>, values);
    QFETCH(QVector<QColor>, itemColours);
    QFETCH(double, lowest);
    QFETCH(double, highest);
    const QString path = makeRaster(dir.filePath("ramp.tif"), GDT_Byte, [](int, int) { return 1; });
    std::unique_ptr<QgsRasterLayer> layer;
    if (landUse) {
      QVector<int> ints;
      for (double c : codes) ints << int(c);
      layer = orvo::landuse::makeLandUseLayer(path, ints, colours);
    } else {
      layer = orvo::density::makeDensityLayer(path, codes, colours);
    }
    const QgsSingleBandPseudoColorRenderer *renderer = pseudoColour(layer.get());
    QVERIFY(renderer);
    QCOMPARE(renderer->band(), 1);
    QCOMPARE(renderer->nodataColor(), QColor(Qt::white));
    QCOMPARE(renderer->classificationMin(), lowest);
    QCOMPARE(renderer->classificationMax(), highest);
    QCOMPARE(renderer->shader()->minimumValue(), lowest);
    QCOMPARE(renderer->shader()->maximumValue(), highest);
    const auto *ramp =
        dynamic_cast<const QgsColorRampShader *>(renderer->shader()->rasterShaderFunction());
    QVERIFY(ramp);
    QCOMPARE(ramp->colorRampType(), QgsColorRampShader::Interpolated);
    const QList<QgsColorRampShader::ColorRampItem> items = ramp->colorRampItemList();
    QVector<double> gotValues;
    QVector<QColor> gotColours;
    for (const auto &item : items) {
      gotValues << item.value;
      gotColours << item.color;
      QVERIFY(item.label.isEmpty());
    }
    QCOMPARE(gotValues, values);
    QCOMPARE(gotColours, itemColours);
  }

  // Rows "DensityCA" then "MOSK", two rounds of two iterations: maps with the
  // zones on top, zone accuracy in place of the worker's series, tables,
  // curves on the plot of their kind, legends that hide and show them.
  void displayAfterRun() {
    Run run;
    const QString out = dir.filePath("run");
    prepare(run, out);
    show(run);
    QCOMPARE(run.enabledStates, (QVector<bool>{false, true}));
    QVERIFY(orvo::test::redLines(run.ui.textBrowser).isEmpty());

    // Maps: the zones over Vy_2_0, Vy_2_1 alone.
    const QList<QgsMapLayer *> densityLayers = run.w.mapCanvases[0]->layers();
    QCOMPARE(densityLayers.size(), 2);
    auto *zones = qobject_cast<QgsVectorLayer *>(densityLayers[0]);
    auto *densityMap = qobject_cast<QgsRasterLayer *>(densityLayers[1]);
    QVERIFY(zones && densityMap);
    QCOMPARE(densityMap->name(), QStringLiteral("Vy_2_0"));
    QCOMPARE(densityMap->source(), out + "/Vy_2_0.tif");
    QVERIFY(pseudoColour(densityMap));
    QCOMPARE(zones->name(), QStringLiteral("zones"));
    const QList<QgsMapLayer *> landUseLayers = run.w.mapCanvases[1]->layers();
    QCOMPARE(landUseLayers.size(), 1);
    QCOMPARE(landUseLayers[0]->name(), QStringLiteral("Vy_2_1"));
    QVERIFY(pseudoColour(qobject_cast<QgsRasterLayer *>(landUseLayers[0])));
    QVERIFY(run.w.mapCanvases[1]->extent().contains(landUseLayers[0]->extent()));
    for (int m = 2; m < 5; ++m) QVERIFY(run.w.mapCanvases[m]->layers().isEmpty());

    // Zone layer: one category per feature, the last matching colour, 0.2
    // opacity also where nothing matches, red labels of the field.
    auto *categorized = dynamic_cast<QgsCategorizedSymbolRenderer *>(zones->renderer());
    QVERIFY(categorized);
    QCOMPARE(categorized->classAttribute(), QStringLiteral("NAME"));
    const QgsCategoryList categories = categorized->categories();
    QCOMPARE(categories.size(), 3);
    const QStringList expectedValues{"A", "B", "C"};
    for (int k = 0; k < 3; ++k) {
      QCOMPARE(categories[k].value().toString(), expectedValues[k]);
      QCOMPARE(categories[k].label(), expectedValues[k]);
      QVERIFY(categories[k].renderState());
      QCOMPARE(categories[k].symbol()->opacity(), 0.2);
    }
    QCOMPARE(categories[0].symbol()->color(), kA);
    QCOMPARE(categories[1].symbol()->color(), kC);
    QVERIFY(zones->labelsEnabled());
    auto *labeling = dynamic_cast<QgsVectorLayerSimpleLabeling *>(zones->labeling());
    QVERIFY(labeling);
    QCOMPARE(labeling->settings().fieldName, QStringLiteral("NAME"));
    QCOMPARE(labeling->settings().format().color(), QColor(Qt::red));

    // Zone accuracy replaced the worker's series.
    const orvo::multimodel::ZoneAccuracy expected = orvo::multimodel::zoneAccuracy(
        orvo::multimodel::modelZoneCells(run.density->densityParas),
        orvo::multimodel::iterationRasters(out, 0, 2, 2), run.density->densityParas.referenceFile);
    QCOMPARE(expected.mape.size(), 4);
    QCOMPARE(run.w.modelMAPEs[0], expected.mape);
    QCOMPARE(run.w.modelRMSEs[0], expected.rmse);

    // Tables: "Accuracy 1" density, "Accuracy 2" land use, Iteration 1 to 4.
    QCOMPARE(orvo::test::headerTexts(run.ui.tableWidget_2),
             (QStringList{"Iteration", "MAPE", "RMSE"}));
    QCOMPARE(run.ui.tableWidget_2->rowCount(), 4);
    QCOMPARE(orvo::test::headerTexts(run.ui.tableWidget_3),
             (QStringList{"Iteration", "FoM", "PA", "UA"}));
    QCOMPARE(run.ui.tableWidget_3->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(orvo::test::rowTexts(run.ui.tableWidget_2, i),
               (QStringList{QString::number(i + 1), QString::number(expected.mape[i], 'g', 6),
                            QString::number(expected.rmse[i], 'g', 6)}));
    }
    QCOMPARE(orvo::test::rowTexts(run.ui.tableWidget_3, 3),
             (QStringList{"4", "0.4", "0.8", "nan"}));
    QCOMPARE(run.ui.tableWidget_4->columnCount(), 0);

    // Curves: "MAPE 1" on the density plot, "FoM 2" on the land-use plot.
    QCOMPARE(curveTitles(run.ui.qwtPlot_3), QStringList{"MAPE 1"});
    QCOMPARE(curveTitles(run.ui.qwtPlot_2), QStringList{"FoM 2"});
    const QwtPlotCurve *fom = curve(run.ui.qwtPlot_2, "FoM 2");
    QCOMPARE(int(fom->dataSize()), 4);
    QCOMPARE(fom->sample(3), QPointF(4, 0.4));
    QCOMPARE(fom->pen().widthF(), 3.0);
    QVERIFY(fom->testRenderHint(QwtPlotItem::RenderAntialiased));
    QVERIFY(fom->testLegendAttribute(QwtPlotCurve::LegendShowLine));
    QCOMPARE(curve(run.ui.qwtPlot_3, "MAPE 1")->sample(0).y(), expected.mape[0]);

    // A click on a legend entry hides or shows its curve, on either plot.
    for (QwtPlot *plot : {run.ui.qwtPlot_2, run.ui.qwtPlot_3}) {
      auto *legend = qobject_cast<QwtLegend *>(plot->legend());
      QVERIFY(legend);
      QwtPlotItem *item = plot->itemList(QwtPlotItem::Rtti_PlotCurve).first();
      auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(plot->itemToInfo(item)));
      QVERIFY(label);
      QCOMPARE(label->itemMode(), QwtLegendData::Checkable);
      // The entry starts unchecked over a shown curve: a checked entry shows
      // its curve, an unchecked one hides it.
      for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(item->isVisible(), label->isChecked());
      }
    }
  }

  // A second display replaces maps, curves and legends; without zones the
  // worker's density series stay and the zone layer, which has no source,
  // draws nothing (the map library leaves it out of the canvas's list); a
  // land-use model without type codes keeps the default rendering.
  void redisplay() {
    Run run;
    const QString out = dir.filePath("again");
    prepare(run, out, false);
    run.landUse->moskParas.typeCodes.clear();
    show(run);
    QwtLegend *firstLegend = qobject_cast<QwtLegend *>(run.ui.qwtPlot_2->legend());
    show(run);
    QCOMPARE(curveTitles(run.ui.qwtPlot_2), QStringList{"FoM 2"});
    QCOMPARE(curveTitles(run.ui.qwtPlot_3), QStringList{"MAPE 1"});
    QVERIFY(run.ui.qwtPlot_2->legend() != firstLegend);
    QCOMPARE(run.w.modelMAPEs[0], (Series{11, 12, 13, 14}));
    QCOMPARE(run.w.modelRMSEs[0], (Series{1, 2, 3, 4}));
    const QList<QgsMapLayer *> layers = run.w.mapCanvases[0]->layers();
    QCOMPARE(layers.size(), 1);
    QCOMPARE(layers[0]->name(), QStringLiteral("Vy_2_0"));
    auto *landUse = qobject_cast<QgsRasterLayer *>(run.w.mapCanvases[1]->layers().value(0));
    QVERIFY(landUse);
    QVERIFY(!pseudoColour(landUse));
    QVERIFY(orvo::test::redLines(run.ui.textBrowser).isEmpty());
  }

  // A missing or unusable raster: a red line names it, that map (or zone
  // accuracy) is skipped, every table and fresh curves are filled.
  void missingRasters_data() {
    QTest::addColumn<QString>("removed");
    QTest::addColumn<bool>("densityMap");
    QTest::addColumn<bool>("landUseMap");
    QTest::addColumn<bool>("zoneAccuracy");
    QTest::newRow("land-use result") << "Vy_2_1.tif" << true << false << true;
    QTest::newRow("density result") << "Vy_2_0.tif" << false << true << true;
    QTest::newRow("iteration raster") << "Iteration2_Model1/1.tif" << true << true << false;
  }
  void missingRasters() {
    QFETCH(QString, removed);
    QFETCH(bool, densityMap);
    QFETCH(bool, landUseMap);
    QFETCH(bool, zoneAccuracy);
    Run run;
    const QString out = dir.filePath("missing_" + QString::number(QTest::currentDataTag()[0]));
    prepare(run, out);
    show(run);  // the curves a later display must replace
    QVERIFY(QFile::remove(out + "/" + removed));
    run.w.modelMAPEs = {{11, 12, 13, 14}, {}};
    run.w.modelRMSEs = {{1, 2, 3, 4}, {}};
    show(run);
    QCOMPARE(run.enabledStates, (QVector<bool>{false, true}));
    const QStringList red = orvo::test::redLines(run.ui.textBrowser);
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains(out + "/" + removed), qPrintable(red[0]));
    QCOMPARE(run.w.mapCanvases[0]->layers().size(), densityMap ? 2 : 0);
    QCOMPARE(run.w.mapCanvases[1]->layers().size(), landUseMap ? 1 : 0);
    QCOMPARE(run.w.modelMAPEs[0] == (Series{11, 12, 13, 14}), !zoneAccuracy);
    QCOMPARE(run.ui.tableWidget_2->rowCount(), 4);
    QCOMPARE(run.ui.tableWidget_3->rowCount(), 4);
    QCOMPARE(run.ui.tableWidget_2->item(0, 1)->text(),
             QString::number(run.w.modelMAPEs[0][0], 'g', 6));
    QCOMPARE(curveTitles(run.ui.qwtPlot_3), QStringList{"MAPE 1"});
    QCOMPARE(curveTitles(run.ui.qwtPlot_2), QStringList{"FoM 2"});
  }
};

ORVO_TEST_MAIN(TestResultsDisplay)
#include "test_resultsdisplay.moc"
