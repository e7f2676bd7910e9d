// The density CA window with colour and zone schemes: the scheme dialog it
// opens, the zone-by-zone accuracy and density curves of a run, and the zone
// layer drawn over the result map.
#include <qgscategorizedsymbolrenderer.h>
#include <qgsmapcanvas.h>
#include <qgsrasterlayer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>
#include <qwt_plot_curve.h>

#include <QApplication>
#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>

#include "density_ca/densityca.h"
#include "density_ca/densitycolorscheme.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "densitywindowsession.h"

using orvo::test::RasterLayout;
using Values = std::vector<double>;

namespace {

// 4 x 3 cells of 30 m from (500000, 4000000), as in the fixtures' default.
RasterLayout grid(const Values &values, GDALDataType type, std::optional<double> noData = {}) {
  RasterLayout r;
  r.width = 4;
  r.height = 3;
  r.type = type;
  r.values = {values};
  r.noData = noData;
  return r;
}

// The ring around columns c0..c1 - 1 and rows r0..r1 - 1 of that grid.
QString cellsBox(int c0, int r0, int c1, int r1) {
  const auto x = [](int c) { return 500000.0 + 30.0 * c; };
  const auto y = [](int r) { return 4000000.0 - 30.0 * r; };
  return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
      .arg(x(c0), 0, 'f', 1)
      .arg(y(r0), 0, 'f', 1)
      .arg(x(c1), 0, 'f', 1)
      .arg(y(r1), 0, 'f', 1);
}


}  // namespace

class TestDensityZones : public QObject {
  Q_OBJECT
  QTemporaryDir dir;
  QString density, reference, state, pg, threeZones, wholeMap;

  // Inputs picked, n iterations run into a fresh folder; returns the folder.
  QString run(Session &s, int n) {
    static int runs = 0;
    const QString out = dir.filePath(QStringLiteral("run%1").arg(++runs));
    QDir().mkpath(out);
    s.pick(s.ui.buttonDensity, density);
    s.pick(s.ui.buttonReference, reference);
    s.pick(s.ui.buttonState, state);
    s.pick(s.ui.buttonPg, pg);
    s.pick(s.ui.buttonOutput, out);
    s.ui.spinIterations->setValue(n);
    s.ui.buttonRun->click();
    return out;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir.isValid());
    const Values d{0.5, 1, 2, 3, 0, 4, 5, 6, 7, 8, -1, 9};  // -1 is no-data
    density = orvo::test::makeRaster(dir.filePath("density.tif"), grid(d, GDT_Float32, -1.0));
    const Values ref{1, 2, 3, 4, 1, 5, 6, 7, 8, 9, -1, 10};
    reference = orvo::test::makeRaster(dir.filePath("reference.tif"), grid(ref, GDT_Float32, -1.0));
    state = orvo::test::makeRaster(dir.filePath("state.tif"),
                                   grid({1, 2, 2, 1, 0, 1, 1, 2, 2, 2, 1, 0}, GDT_Byte, 0.0));
    RasterLayout g = grid(Values(12, 0.5), GDT_Float32, -1.0);
    g.bands = 2;
    g.values = {Values(12, 0.5), Values(12, 0.5)};
    pg = orvo::test::makeRaster(dir.filePath("pg.tif"), g);
    // Zones in feature order west, centre, east; names in field 1.
    threeZones = orvo::test::makeShapefile(
        dir.filePath("districts.shp"), wkbPolygon, {{"ID", OFTInteger, 0}, {"NAME", OFTString, 20}},
        {{cellsBox(0, 0, 1, 3), {1, "west"}},
         {cellsBox(1, 0, 3, 3), {2, "centre"}},
         {cellsBox(3, 0, 4, 3), {3, "east"}}});
    wholeMap = orvo::test::makeShapefile(dir.filePath("whole.shp"), wkbPolygon,
                                         {{"NAME", OFTString, 20}}, {{cellsBox(0, 0, 4, 3), {"all"}}});
    QVERIFY(!threeZones.isEmpty() && !wholeMap.isEmpty());
  }

  // The button opens the dialog on the window's density raster; OK hands the
  // class and zone schemes to the window.
  void schemeDialog() {
    Session s;
    s.ui.checkDefaultScheme->setChecked(false);
    s.p.messages.clear();
    s.ui.buttonScheme->click();  // no density raster yet
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].title, QString("error"));
    QCOMPARE(s.p.messages[0].text, QString("The Density Data is Invalid!"));
    QVERIFY(s.p.messages[0].hadParent);

    s.pick(s.ui.buttonDensity, density);
    s.ui.buttonScheme->click();
    densityColorScheme *dialog = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (auto *d = qobject_cast<densityColorScheme *>(w)) dialog = d;
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible());
    QVERIFY(!dialog->parent());
    QCOMPARE(dialog->densityPath(), density);
    QCOMPARE(dialog->classCodes().size(), 5);
    dialog->form().zoneCheckBox->setChecked(true);
    s.p.files << threeZones;
    dialog->openPartitionFile();
    dialog->form().fieldCombo->setCurrentIndex(1);
    const QVector<double> codes = dialog->classCodes();
    dialog->form().okButton->click();
    QCOMPARE(s.w.classCodes(), codes);
    QCOMPARE(s.w.partitionFile(), threeZones);
    QCOMPARE(s.w.zoneFieldName(), QString("NAME"));
    QCOMPARE(s.w.zoneFieldIndex(), 1);
    QCOMPARE(s.w.zoneValues(), (QVector<QString>{"west", "centre", "east"}));
    QCOMPARE(s.w.zoneColours().size(), 3);

    // A density raster the dialog cannot use (it changed after it was
    // picked): the message, and no dialog is left.
    RasterLayout two = grid(Values(12, 1), GDT_Float32);
    two.bands = 2;
    const QString changing = orvo::test::makeRaster(dir.filePath("changing.tif"), grid(Values(12, 1), GDT_Float32));
    s.pick(s.ui.buttonDensity, changing);
    QCOMPARE(s.w.densityFile(), changing);
    QVERIFY(!orvo::test::makeRaster(changing, two).isEmpty());
    s.p.messages.clear();
    s.ui.buttonScheme->click();
    QCOMPARE(s.p.messages.size(), 1);
    QCOMPARE(s.p.messages[0].text, QString("The Density Data is Invalid!"));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    int dialogs = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
      if (qobject_cast<densityColorScheme *>(w)) ++dialogs;
    QCOMPARE(dialogs, 0);  // the first one closed on OK
  }

  // One zone covering the whole map: per iteration MAPE = 100 |S - R| / R and
  // RMSE = |S - R| (single precision), S and R the map totals.
  void oneZone() {
    Session s;
    s.w.getSpatialScheme(wholeMap, "NAME", 0, {"all"}, {QColor(0, 128, 0)});
    const QString out = run(s, 3);
    QCOMPARE(s.ui.tableAccuracy->rowCount(), 3);
    const double r = densityCA::calculateRasterTotal(reference);
    const auto *mapeCurve = static_cast<QwtPlotCurve *>(
        s.ui.plotAccuracy->itemList(QwtPlotItem::Rtti_PlotCurve).value(0));
    const auto *rmseCurve = static_cast<QwtPlotCurve *>(
        s.ui.plotAccuracy->itemList(QwtPlotItem::Rtti_PlotCurve).value(1));
    QVERIFY(mapeCurve && rmseCurve);
    QCOMPARE(mapeCurve->title().text(), QString("MAPE"));
    for (int i = 1; i <= 3; ++i) {
      const double total = densityCA::calculateRasterTotal(out + QStringLiteral("/%1.tif").arg(i));
      const double mape = 100 * std::fabs(total - r) / r;
      QCOMPARE(mapeCurve->sample(size_t(i - 1)).y(), mape);
      QCOMPARE(float(rmseCurve->sample(size_t(i - 1)).y()), float(std::fabs(total - r)));
      QCOMPARE(s.ui.tableAccuracy->item(i - 1, 1)->text().toDouble(),
               QString::number(mape, 'g', 6).toDouble());
      QCOMPARE(s.w.curveTotals()[i - 1],
               (QVector<qint64>{qint64(std::trunc(total)), qint64(std::trunc(total))}));
    }
    QCOMPARE(s.w.curveNames(), (QVector<QString>{"Density", "Density_all"}));
    QCOMPARE(s.w.curveColours(), (QVector<QColor>{QColor(255, 0, 0), QColor(0, 128, 0)}));
  }

  // Three zones and ten iterations: ten rows, the curves "Density" then one
  // per zone in feature order, each in its zone's colour; the zones over the
  // coloured map.
  void threeZonesOverTheMap() {
    Session s;
    const QVector<QColor> colours{QColor(200, 0, 0), QColor(0, 150, 0), QColor(0, 0, 220)};
    s.w.getColorScheme({0, 2, 4, 6, 8}, {Qt::white, Qt::yellow, Qt::green, Qt::blue, Qt::black});
    // The dialog lists values in its own order; the zone reader follows the file.
    s.w.getSpatialScheme(threeZones, "NAME", 1, {"east", "west", "centre"},
                         {colours[2], colours[0], colours[1]});
    const QString out = run(s, 10);
    QCOMPARE(s.ui.tableAccuracy->rowCount(), 10);
    const double mapeFirst = s.ui.tableAccuracy->item(0, 1)->text().toDouble();
    QCOMPARE(s.ui.plotAccuracy->itemList(QwtPlotItem::Rtti_PlotCurve).size(), 2);
    const QList<QwtPlotCurve *> curves = s.densityCurves();
    QStringList titles;
    for (QwtPlotCurve *c : curves) titles << c->title().text();
    QCOMPARE(titles, (QStringList{"Density", "Density_west", "Density_centre", "Density_east"}));
    QCOMPARE(curves[0]->pen().color(), QColor(255, 0, 0));
    for (int z = 0; z < 3; ++z) QCOMPARE(curves[z + 1]->pen().color(), colours[z]);
    for (QwtPlotCurve *c : curves) QCOMPARE(int(c->dataSize()), 10);
    // The zones split the map: their curve values add up to the map's.
    for (const QVector<qint64> &row : s.w.curveTotals()) {
      QCOMPARE(row.size(), 4);
      QVERIFY(std::llabs(row[1] + row[2] + row[3] - row[0]) <= 3);
    }

    const QList<QgsMapLayer *> layers = s.w.canvas()->layers();
    QCOMPARE(layers.size(), 2);
    auto *zones = qobject_cast<QgsVectorLayer *>(layers[0]);
    QVERIFY(zones);
    QCOMPARE(zones->name(), QString("districts"));
    QCOMPARE(layers[1]->source(), out + "/10.tif");
    auto *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>(zones->renderer());
    QVERIFY(renderer);
    QCOMPARE(renderer->classAttribute(), QString("NAME"));
    QCOMPARE(renderer->categories().size(), 3);
    for (int z = 0; z < 3; ++z) {
      const QgsRendererCategory &c = renderer->categories()[z];
      QCOMPARE(c.value().toString(), (QStringList{"west", "centre", "east"})[z]);
      QCOMPARE(c.symbol()->color().rgb(), colours[z].rgb());
      QCOMPARE(c.symbol()->opacity(), 0.2);
    }
    QVERIFY(zones->labelsEnabled());
    orvo::test::snapshot(&s.w, "densityca-zones", 800);

    // A second display replaces the zone layer and the zone values.
    s.w.setAccs(QVector<double>(10, 1.0), QVector<double>(10, 1.0));
    QCOMPARE(s.w.canvas()->layers().size(), 2);
    QCOMPARE(s.densityCurves().size(), 4);
    QCOMPARE(s.column(1).first(), QString::number(mapeFirst, 'g', 6));
  }

  // A partition file that cannot be read: the red line; the worker's
  // whole-map table and curves stay.
  void unreadablePartitionFile() {
    Session s;
    const QString out = run(s, 2);
    s.w.getSpatialScheme(dir.filePath("missing.shp"), "NAME", 1, {"a"}, {Qt::red});
    s.ui.textLog->clear();
    s.w.setAccs({1.5, 2.5}, {3.5, 4.5});
    QCOMPARE(s.column(1), (QStringList{"1.5", "2.5"}));
    QCOMPARE(s.column(2), (QStringList{"3.5", "4.5"}));
    QCOMPARE(s.w.curveNames(), QVector<QString>{"Density"});
    QCOMPARE(s.densityCurves().size(), 1);
    const QString html = s.ui.textLog->toHtml();
    QVERIFY(html.contains("Spatial heterogeneity analysis display error!."));
    QVERIFY(html.contains("color:#ff0000"));
    QCOMPARE(s.w.canvas()->layers().size(), 1);
    QCOMPARE(s.w.canvas()->layers()[0]->source(), out + "/2.tif");
  }
};

ORVO_TEST_MAIN(TestDensityZones)
#include "test_densityzones.moc"
