// The result slots of the step-wise window on step files made by the test:
// the copy to the next start map, the scoring of every iteration, the class
// counts of the step maps, the map and the curves.
#include <qgscolorrampshader.h>
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qwt_legend.h>
#include <qwt_plot_curve.h>

#include <QTemporaryDir>
#include <cmath>

#include "common/gdalutil.h"
#include "common/maplayers.h"
#include "stepwise/landusecopy.h"
#include "stepwise/stepresults.h"
#include "stepwisetestutil.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

Q_DECLARE_METATYPE(RasterLayout)

namespace {

using orvo::test::curvePoints;
using orvo::test::plotCurves;

// 5 x 3 Byte maps with no-data 255: the start map holds codes 1, 2 and 5,
// the reference turns the first four cells into 5.
RasterLayout startLayout() {
  RasterLayout l;
  l.noData = 255;
  l.values = {{1, 1, 1, 1, 2, 2, 2, 2, 5, 5, 5, 5, 1, 2, 255}};
  return l;
}

// A window on start/reference maps in dir, R rounds of N iterations.
struct Steps : orvo::test::StepWiseSession {
  QString dir;
  Steps(const QString &d, int rounds, int iterations) : dir(d) {
    RasterLayout reference = startLayout();
    for (int k = 0; k < 4; ++k) reference.values[0][k] = 5;
    pick(ui.pushButtonLandUse, orvo::test::makeRaster(d + "/start.tif", startLayout()));
    pick(ui.pushButtonReference, orvo::test::makeRaster(d + "/reference.tif", reference));
    p.files << d;
    ui.pushButtonOutput->click();
    ui.spinBoxRounds->setValue(rounds);
    ui.spinBoxInternal->setValue(iterations);
  }
  // Iteration i of step s turns the first min(s * i, 4) cells into 5.
  void writeIterations(int step) {
    for (int i = 1; i <= ui.spinBoxInternal->value(); ++i) {
      RasterLayout l = startLayout();
      for (int k = 0; k < std::min(step * i, 4); ++k) l.values[0][k] = 5;
      QVERIFY(!orvo::test::makeRaster(dir + QStringLiteral("/%1.tif").arg(i), l).isEmpty());
    }
  }
  // What the run does at the end of a step: the two queued result calls.
  void endStep(int step) {
    w.nCurrentStep = step;
    w.showResults();
    const QVector<double> series(ui.spinBoxInternal->value(), 0.0);
    w.getAccuracys(series, series, series);
  }
  void run() {
    for (int s = 1; s <= ui.spinBoxRounds->value(); ++s) {
      writeIterations(s);
      endStep(s);
    }
  }
};

}  // namespace

class TestStepResults : public QObject {
  Q_OBJECT
  QTemporaryDir root;
  int dirs = 0;

  QString newDir() {
    const QString d = root.filePath(QString::number(++dirs));
    QDir().mkpath(d);
    return d;
  }

 private slots:
  void threeStepsOfFiveIterationsTwice() {
    Steps s(newDir(), 3, 5);
    s.run();
    QTableWidget *t = s.ui.tableWidget;
    QCOMPARE(t->rowCount(), 15);
    QCOMPARE(t->item(0, 0)->text(), QString("1"));
    QCOMPARE(t->item(14, 0)->text(), QString("15"));
    // Step 1, iteration 1 changes one of the four cells: FoM 1/4.
    QCOMPARE(t->item(0, 1)->text(), QString("0.25"));
    QCOMPARE(t->item(0, 2)->text(), QString("0.25"));
    QCOMPARE(t->item(0, 3)->text(), QString("1"));
    QCOMPARE(t->item(14, 1)->text(), QString("1"));
    QCOMPARE(s.w.vFoMSeries.size(), 15);
    QCOMPARE(s.w.vFoMSeries[2], 0.75);  // scored against the first map
    QCOMPARE(s.w.vFoMSeries[5], 0.5);   // step 2, iteration 1

    const QList<QwtPlotCurve *> acc = plotCurves(s.ui.plotAccuracy);
    QCOMPARE(acc.size(), 3);
    QCOMPARE(acc[0]->title().text(), QString("FoM"));
    QCOMPARE(acc[1]->pen().color(), QColor(45, 98, 162));
    for (QwtPlotCurve *c : acc) QCOMPARE(c->dataSize(), size_t(15));
    QVERIFY(qobject_cast<QwtLegend *>(s.ui.plotAccuracy->legend()));

    // Step map k is the last iteration of step k: 5 cells gained by 5.
    QCOMPARE(s.w.vStepTypeCounts, (QVector<QVector<int>>{{1, 5, 8}, {1, 5, 8}, {1, 5, 8}}));
    const QList<QwtPlotCurve *> change = plotCurves(s.ui.plotChange);
    QCOMPARE(change.size(), 3);
    QCOMPARE(change[2]->title().text(), QString("Type 5"));
    QCOMPARE(curvePoints(change[0]), (QVector<QPointF>{{1, 1}, {2, 1}, {3, 1}}));
    QVERIFY(qobject_cast<QwtLegend *>(s.ui.plotChange->legend()));
    QCOMPARE(s.w.resultMap().layer()->source(), s.dir + "/Vy_3.tif");
    QCOMPARE(s.w.mapCanvas->layers().size(), 1);

    // The lists are never emptied: a second run appends.
    s.run();
    QCOMPARE(t->rowCount(), 30);
    QCOMPARE(t->item(29, 0)->text(), QString("30"));
    for (QwtPlotCurve *c : plotCurves(s.ui.plotAccuracy)) QCOMPARE(c->dataSize(), size_t(30));
    QCOMPARE(plotCurves(s.ui.plotChange).size(), 3);
    for (QwtPlotCurve *c : plotCurves(s.ui.plotChange)) {
      QCOMPARE(c->dataSize(), size_t(6));
      QCOMPARE(c->sample(5).x(), 6.0);
    }
  }

  void onlyTheLastStepTouchesTheDisplay() {
    Steps s(newDir(), 2, 2);
    s.writeIterations(1);
    s.endStep(1);
    QVERIFY(QFile::exists(s.dir + "/Vy_1.tif"));
    QCOMPARE(s.w.vFoMSeries.size(), 2);
    QCOMPARE(s.ui.tableWidget->rowCount(), 0);
    QVERIFY(plotCurves(s.ui.plotAccuracy).isEmpty());
    QVERIFY(plotCurves(s.ui.plotChange).isEmpty());
    QVERIFY(s.w.vStepTypeCounts.isEmpty());
    QVERIFY(!s.w.resultMap().layer());
  }

  void mapRampAndSchemeColours() {
    Steps s(newDir(), 1, 1);
    // Four colours arrive for the codes 5, 1, 2; the start map then brings
    // the codes back in first-seen order, the colours stay as they were.
    s.w.getScheme({5, 1, 2, 9}, {"five", "one", "two", "nine"},
                  {Qt::red, Qt::green, Qt::blue, Qt::yellow});
    s.w.vCodes = {5, 1, 2};
    s.run();
    QgsRasterLayer *layer = s.w.resultMap().layer();
    QVERIFY(layer && layer->isValid());
    QCOMPARE(layer->name(), QString("Vy_1"));
    auto *renderer = dynamic_cast<QgsSingleBandPseudoColorRenderer *>(layer->renderer());
    QVERIFY(renderer);
    QCOMPARE(renderer->band(), 1);
    QCOMPARE(renderer->nodataColor(), QColor(Qt::white));
    QCOMPARE(renderer->classificationMin(), 1.0);
    QCOMPARE(renderer->classificationMax(), 5.0);
    const auto *ramp =
        dynamic_cast<const QgsColorRampShader *>(renderer->shader()->rasterShaderFunction());
    QVERIFY(ramp);
    QList<double> values;
    QList<QColor> colours;
    for (const auto &item : ramp->colorRampItemList()) {
      values << item.value;
      colours << item.color;
    }
    QCOMPARE(values, (QList<double>{0, 1, 2, 5, 6}));
    QCOMPARE(colours, (QList<QColor>{Qt::white, Qt::green, Qt::blue, Qt::red, Qt::white}));
    QStringList titles;
    for (QwtPlotCurve *c : plotCurves(s.ui.plotChange)) titles << c->title().text();
    QCOMPARE(titles, (QStringList{"five", "one", "two"}));
  }

  void shortSchemeGivesOneColourPerCode() {
    QVector<QString> names{"a"};
    QVector<QColor> colors{Qt::red, Qt::green, Qt::blue, Qt::yellow};
    orvo::stepwise::schemeForCodes({1, 2, 3, 4, 5}, &names, &colors);
    QCOMPARE(names, (QVector<QString>{"a", "Type 2", "Type 3", "Type 4", "Type 5"}));
    QCOMPARE(colors.size(), 5);
    QCOMPARE(colors[3], QColor(Qt::yellow));
    QVERIFY(colors[4].isValid());
    orvo::stepwise::schemeForCodes({1, 2}, &names, &colors);
    QCOMPARE(names.size(), 2);
    QCOMPARE(colors, (QVector<QColor>{Qt::red, Qt::green}));
  }

  void missingFilesDoNotStopTheDisplayHard() {
    Steps s(newDir(), 2, 2);
    // Step 1 never handed on its map, and iteration 2 of step 2 is missing.
    s.writeIterations(2);
    QFile::remove(s.dir + "/2.tif");
    s.w.vStepTypeCounts = {{7, 7, 7}};
    s.p.messages.clear();
    s.endStep(2);
    // The scoring box once, NaN for the raster it could not score.
    QCOMPARE(s.messageTexts(), QStringList{"The land-use data is Invalid!"});
    QCOMPARE(s.w.vFoMSeries.size(), 2);
    QVERIFY(!std::isnan(s.w.vFoMSeries[0]));
    QVERIFY(std::isnan(s.w.vFoMSeries[1]) && std::isnan(s.w.vPASeries[1]) &&
            std::isnan(s.w.vUASeries[1]));
    QCOMPARE(s.ui.tableWidget->item(1, 1)->text(), QString("nan"));
    // Copying the missing last iteration and opening step map 1 both fail
    // with red lines; the rows counted before stay, nothing is shown.
    const QStringList red = orvo::test::redLines(s.ui.textBrowser);
    QCOMPARE(red.size(), 2);
    QVERIFY(red[0].contains("/2.tif") && red[0].contains("/Vy_2.tif"));
    QVERIFY(red[1].contains("The map of step 1 cannot be opened"));
    QVERIFY(!QFile::exists(s.dir + "/Vy_2.tif"));
    QCOMPARE(s.w.vStepTypeCounts, (QVector<QVector<int>>{{7, 7, 7}}));
    QVERIFY(!s.w.resultMap().layer());
    QVERIFY(plotCurves(s.ui.plotChange).isEmpty());
  }

  void stepMapWithoutOneByteBand_data() {
    QTest::addColumn<int>("bands");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("box");
    QTest::newRow("two bands") << 2 << int(GDT_Byte) << "No single-band data";
    QTest::newRow("Int16") << 1 << int(GDT_Int16) << "No land use data";
  }
  void stepMapWithoutOneByteBand() {
    QFETCH(int, bands);
    QFETCH(int, type);
    QFETCH(QString, box);
    Steps s(newDir(), 2, 1);
    s.writeIterations(1);
    s.endStep(1);
    RasterLayout bad = startLayout();
    bad.bands = bands;
    bad.type = GDALDataType(type);
    QVERIFY(!orvo::test::makeRaster(s.dir + "/Vy_1.tif", bad).isEmpty());
    s.writeIterations(2);
    s.p.messages.clear();
    s.w.nCurrentStep = 2;
    s.w.showResults();
    QCOMPARE(s.messageTexts(), QStringList{box});
    QVERIFY(!s.p.messages[0].hadParent);
    QVERIFY(s.w.vStepTypeCounts.isEmpty());
    QVERIFY(!s.w.resultMap().layer());
  }

  void copyKeepsCellsSizeGeoreferenceAndNoData_data() {
    QTest::addColumn<RasterLayout>("layout");
    RasterLayout withNoData = startLayout();
    withNoData.width = 3;
    withNoData.height = 5;
    withNoData.geoTransform = {{100.0, 2.0, 0.0, 900.0, 0.0, -3.0}};
    QTest::newRow("no-data 255") << withNoData;
    RasterLayout plain = withNoData;
    plain.noData.reset();
    plain.projection.clear();
    QTest::newRow("no no-data, no projection") << plain;
  }
  void copyKeepsCellsSizeGeoreferenceAndNoData() {
    QFETCH(RasterLayout, layout);
    const QString d = newDir();
    const QString source = orvo::test::makeRaster(d + "/src.tif", layout);
    const QString target = d + "/copy.tif";
    orvo::test::writeText(target, "stale");
    QVERIFY(orvo::copyLandUseData(source, target));
    auto a = orvo::openRaster(source), b = orvo::openRaster(target);
    QVERIFY(a && b);
    QCOMPARE(b->GetRasterXSize(), 3);
    QCOMPARE(b->GetRasterYSize(), 5);
    QCOMPARE(b->GetRasterCount(), 1);
    QCOMPARE(b->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    double ga[6], gb[6];
    QCOMPARE(a->GetGeoTransform(ga), CE_None);
    QCOMPARE(b->GetGeoTransform(gb), CE_None);
    for (int i = 0; i < 6; ++i) QCOMPARE(gb[i], ga[i]);
    QCOMPARE(QString(b->GetProjectionRef()), QString(a->GetProjectionRef()));
    QCOMPARE(orvo::hasNoData(b->GetRasterBand(1)), layout.noData.has_value());
    QCOMPARE(orvo::noDataValue(b->GetRasterBand(1)), orvo::noDataValue(a->GetRasterBand(1)));
    QCOMPARE(orvo::test::readRaster(target), orvo::test::readRaster(source));
  }

  void copyOfAMissingSourceLeavesNothing() {
    const QString d = newDir();
    const QString target = orvo::test::writeText(d + "/copy.tif", "stale");
    QVERIFY(!orvo::copyLandUseData(d + "/missing.tif", target));
    QVERIFY(!QFile::exists(target));
  }
};

ORVO_TEST_MAIN(TestStepResults)
#include "test_stepresults.moc"
