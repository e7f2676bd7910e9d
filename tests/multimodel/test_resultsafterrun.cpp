// The results display after a real run of rows "DensityCA" then "MOSK" over
// two rounds of two iterations, the density model with a zone scheme: maps,
// zone accuracy, tables, curves and legends, and a result raster removed
// before a later display.
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsvectorlayer.h>
#include <qwt_legend.h>
#include <qwt_legend_label.h>
#include <qwt_plot.h>
#include <qwt_plot_curve.h>

#include "parameters/densityschemefile.h"
#include "multimodel/zoneaccuracy.h"
#include "parameters/multicamodelparas.h"
#include "runfixture.h"
#include "support/snapshot.h"
#include "support/testmain.h"

using namespace orvo::test;

namespace {

QStringList curveTitles(const QwtPlot *plot) {
  QStringList titles;
  for (const QwtPlotItem *item : plot->itemList(QwtPlotItem::Rtti_PlotCurve))
    titles << item->title().text();
  return titles;
}

QStringList layerNames(const QgsMapCanvas *canvas) {
  QStringList names;
  for (const QgsMapLayer *layer : canvas->layers()) names << layer->name();
  return names;
}

// The window with the Result and Accuracy tabs of model m in front, for
// looking at (saved only when ORVO_SCREENSHOT_DIR is set).
void snapshotModel(RunSession &s, int m, const QString &name) {
  s.ui.tabWidget_2->setCurrentIndex(m);
  s.ui.tabWidget_3->setCurrentIndex(m);
  s.w.resize(1280, 860);
  snapshot(&s.w, name, 1200);
}

}  // namespace

class TestResultsAfterRun : public QObject {
  Q_OBJECT

 private slots:
  void densityThenLandUse() {
    RunFixture f;
    RunSession s;
    s.setModels(f, {"DensityCA", "MOSK"}, 2, 2);
    // The density model's scheme: three classes and the fixture's one zone.
    orvo::parameters::DensityZoneScheme zones;
    zones.file = f.file("zones.shp");
    zones.fieldName = "FID";
    zones.fieldIndex = 0;
    zones.values = {"1"};
    zones.colours = {QColor(30, 144, 255)};
    CXml2Document scheme;
    QVERIFY(orvo::parameters::buildDensityScheme(
        scheme, {10, 100, 250}, {QColor(255, 255, 178), QColor(253, 141, 60), QColor(189, 0, 38)},
        &zones));
    const QString schemeFile = f.file("density_symbol.xml");
    QCOMPARE(scheme.save(schemeFile.toLocal8Bit().constData()), 0);
    s.w.currentRow = 0;
    s.w.getSymbolModelFile(schemeFile);

    s.ui.pushButton_9->click();
    QVERIFY2(s.redTexts().isEmpty(), qPrintable(s.redTexts().join('\n')));
    QVERIFY(s.w.isEnabled());

    // Maps: each canvas its Vy_2_m layer, the zones over the density map.
    QCOMPARE(layerNames(s.w.mapCanvases[0]), (QStringList{"zones", "Vy_2_0"}));
    QCOMPARE(layerNames(s.w.mapCanvases[1]), QStringList{"Vy_2_1"});
    QCOMPARE(s.w.mapCanvases[0]->layers().value(1)->source(), f.output("Vy_2_0.tif"));
    auto *zoneLayer = qobject_cast<QgsVectorLayer *>(s.w.mapCanvases[0]->layers().value(0));
    QVERIFY(zoneLayer && zoneLayer->isValid());
    QCOMPARE(zoneLayer->featureCount(), 1);

    // The zone accuracy replaced the density worker's series.
    const densityModelParas &density = s.w.models[0]->densityParas;
    const orvo::multimodel::ZoneAccuracy expected = orvo::multimodel::zoneAccuracy(
        orvo::multimodel::modelZoneCells(density),
        orvo::multimodel::iterationRasters(f.out, 0, 2, 2), density.referenceFile);
    QVERIFY(expected.failedRaster.isEmpty());
    QCOMPARE(s.w.modelMAPEs[0], expected.mape);
    QCOMPARE(s.w.modelRMSEs[0], expected.rmse);

    // Tables: "Accuracy 1" density, "Accuracy 2" land use, four rows each.
    QCOMPARE(s.ui.tabWidget_3->tabText(0), QStringLiteral("Accuracy 1"));
    QCOMPARE(s.ui.tabWidget_3->tabText(1), QStringLiteral("Accuracy 2"));
    QCOMPARE(headerTexts(s.ui.tableWidget_2), (QStringList{"Iteration", "MAPE", "RMSE"}));
    QCOMPARE(headerTexts(s.ui.tableWidget_3), (QStringList{"Iteration", "FoM", "PA", "UA"}));
    QCOMPARE(s.ui.tableWidget_2->rowCount(), 4);
    QCOMPARE(s.ui.tableWidget_3->rowCount(), 4);
    for (int i = 0; i < 4; ++i) {
      QCOMPARE(rowTexts(s.ui.tableWidget_2, i),
               (QStringList{QString::number(i + 1), QString::number(expected.mape[i], 'g', 6),
                            QString::number(expected.rmse[i], 'g', 6)}));
      QCOMPARE(rowTexts(s.ui.tableWidget_3, i),
               (QStringList{QString::number(i + 1), QString::number(s.w.modelFoMs[1][i], 'g', 6),
                            QString::number(s.w.modelPAs[1][i], 'g', 6),
                            QString::number(s.w.modelUAs[1][i], 'g', 6)}));
    }

    // Curves: "MAPE 1" on the density plot, "FoM 2" on the land-use plot; a
    // legend click hides and shows its curve.
    QCOMPARE(curveTitles(s.ui.qwtPlot_3), QStringList{"MAPE 1"});
    QCOMPARE(curveTitles(s.ui.qwtPlot_2), QStringList{"FoM 2"});
    for (QwtPlot *plot : {s.ui.qwtPlot_2, s.ui.qwtPlot_3}) {
      QwtPlotItem *curve = plot->itemList(QwtPlotItem::Rtti_PlotCurve).first();
      QCOMPARE(int(static_cast<QwtPlotCurve *>(curve)->dataSize()), 4);
      auto *legend = qobject_cast<QwtLegend *>(plot->legend());
      QVERIFY(legend);
      auto *label = qobject_cast<QwtLegendLabel *>(legend->legendWidget(plot->itemToInfo(curve)));
      QVERIFY(label);
      // The entry starts unchecked over a shown curve: a checked entry shows
      // its curve, an unchecked one hides it.
      for (int click = 0; click < 3; ++click) {
        QTest::mouseClick(label, Qt::LeftButton);
        QCOMPARE(curve->isVisible(), label->isChecked());
      }
      QVERIFY(curve->isVisible());
    }
    snapshotModel(s, 0, "multimodel_result1");
    snapshotModel(s, 1, "multimodel_result2");

    // Vy_2_0 gone before the display: a red line names it, the land-use map
    // is shown, both tables are filled and the curves are fresh.
    QVERIFY(QFile::remove(f.output("Vy_2_0.tif")));
    s.w.showResults();
    const QStringList red = s.redTexts();
    QCOMPARE(red.size(), 1);
    QVERIFY2(red[0].contains(f.output("Vy_2_0.tif")), qPrintable(red[0]));
    QVERIFY(s.w.mapCanvases[0]->layers().isEmpty());
    QCOMPARE(layerNames(s.w.mapCanvases[1]), QStringList{"Vy_2_1"});
    QCOMPARE(s.ui.tableWidget_2->rowCount(), 4);
    QCOMPARE(s.ui.tableWidget_3->rowCount(), 4);
    QCOMPARE(s.w.modelMAPEs[0], expected.mape);
    QCOMPARE(curveTitles(s.ui.qwtPlot_3), QStringList{"MAPE 1"});
    QCOMPARE(curveTitles(s.ui.qwtPlot_2), QStringList{"FoM 2"});
    QVERIFY(s.w.isEnabled());
  }
};

ORVO_TEST_MAIN(TestResultsAfterRun)
#include "test_resultsafterrun.moc"
