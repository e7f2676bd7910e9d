// Display state of a layer and the layer objects made from it: categories,
// labels, RGB composite and the pseudo-colour ramp.
#include <qgscategorizedsymbolrenderer.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspallabeling.h>
#include <qgsrasterlayer.h>
#include <qgsrastershader.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include "app/layerattribute.h"
#include "app/layerrendering.h"
#include "layertestutil.h"
#include "support/testmain.h"

using namespace orvo::test;
using Item = QgsColorRampShader::ColorRampItem;

// Registers the ramp item list with Qt's meta-type system, since QTest::addColumn only accepts
// registered types; without it the data-driven ramp tests would not compile.
Q_DECLARE_METATYPE(QList<Item>)

namespace {

// Three clearly different colours, so a wrong pairing of break and colour shows up in the
// comparison; kWhite is the colour the ramp puts on its outer padding items and the renderer's
// no-data colour.
const QColor kA(200, 10, 10), kB(10, 200, 10), kC(10, 10, 200);
const QColor kWhite(255, 255, 255);

// Turns each ramp item into its value and #rrggbb colour name, joined by commas, so two lists
// compare as one string and a failure prints the whole list; for example {9, kWhite} becomes "9
// #ffffff".
QString describe(const QList<Item> &items) {
  QStringList out;
  for (const Item &i : items) out << QString("%1 %2").arg(i.value).arg(i.color.name());
  return out.join(", ");
}

}  // namespace

class TestLayerDisplay : public QObject {
  Q_OBJECT
 private slots:
  // A default-constructed state has no parent, every mode flag off, an invalid label colour, a
  // default font and no category values; the other tests build on these starting values.
  void freshState() {
    layerAttribute s;
    QVERIFY(!s.parent());
    QVERIFY(!s.bSymbolization);
    QVERIFY(!s.bAnnotation);
    QVERIFY(!s.bRGB);
    QVERIFY(!s.bPseudoColor);
    QVERIFY(!s.bAux);
    QVERIFY(!s.annotationColor.isValid());
    QCOMPARE(s.annotationFont, QFont());
    QVERIFY(s.vCategoryValues.isEmpty());
  }

  // The two raster modes share one state: setting RGB bands turns pseudo-colour off and the
  // reverse, but only the flags switch, so the breaks {1, 2} stay stored after the RGB call.
  void rasterModesExcludeEachOther() {
    layerAttribute s;
    s.setPseudoColor({1, 2}, {kA, kB});
    QVERIFY(s.bPseudoColor);
    QVERIFY(!s.bRGB);
    s.setRGBBands(3, 2, 1);
    QVERIFY(s.bRGB);
    QVERIFY(!s.bPseudoColor);
    QCOMPARE(s.vClassBreaks, (QVector<double>{1, 2}));  // kept
    QCOMPARE(s.nRedBand, 3);
    QCOMPARE(s.nBlueBand, 1);
    s.setPseudoColor({5}, {kC});
    QVERIFY(!s.bRGB);
    QCOMPARE(s.vClassColors, QVector<QColor>{kC});
  }

  // Passing false only turns the labels off; font, field and colour are still recorded.
  void annotationOffStillStores() {
    layerAttribute s;
    QFont font("Liberation Serif", 14);
    s.setAnnotation(false, font, "name", kB);
    QVERIFY(!s.bAnnotation);
    QCOMPARE(s.annotationFont, font);
    QCOMPARE(s.qstrAnnotationField, QString("name"));
    QCOMPARE(s.annotationColor, kB);
  }

  // Clearing empties the colour and value lists but leaves the flag set and the field name in
  // place.
  void clearKeepsCategoryFlag() {
    layerAttribute s;
    s.setSymbolization({kA, kB}, {"a", "b"}, "name");
    s.clearSymbolization();
    QVERIFY(s.bSymbolization);
    QVERIFY(s.vCategoryColors.isEmpty());
    QVERIFY(s.vCategoryValues.isEmpty());
    QCOMPARE(s.qstrCategoryField, QString("name"));
  }

  // The file name is everything after the last slash; the base name ends at its first dot and the
  // complete base name at its last dot. So "/d.x/a.b.shp" gives "a" and "a.b", and the dot in the
  // folder "d.x" is ignored. A name without a dot is expected back whole as its own extension.
  void fileNames_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("extension");
    QTest::addColumn<QString>("base");
    QTest::addColumn<QString>("completeBase");
    QTest::newRow("plain") << "/d/land.tif" << "land.tif" << "tif" << "land" << "land";
    QTest::newRow("two dots") << "/d.x/a.b.shp" << "a.b.shp" << "shp" << "a" << "a.b";
    QTest::newRow("no dot") << "/d.x/name" << "name" << "name" << "name" << "name";
    QTest::newRow("no folder") << "x.SHP" << "x.SHP" << "SHP" << "x" << "x";
  }
  // The extension helper is fed the file name from the first call, while the base-name helpers
  // take the whole path.
  void fileNames() {
    QFETCH(QString, path);
    QFETCH(QString, name);
    QFETCH(QString, extension);
    QFETCH(QString, base);
    QFETCH(QString, completeBase);
    QCOMPARE(orvo::layerFileName(path), name);
    QCOMPARE(orvo::layerExtension(name), extension);
    QCOMPARE(orvo::layerBaseName(path), base);
    QCOMPARE(orvo::layerCompleteBaseName(path), completeBase);
  }

  // Three unreadable inputs each give -1: a file with garbage content, a path with no file, and a
  // polygon shapefile with no features.
  void geometryKindOfUnreadable() {
    LayerFiles files;
    QCOMPARE(orvo::vectorGeometryKind(files.garbage("x.shp")), -1);
    QCOMPARE(orvo::vectorGeometryKind(files.path("missing.shp")), -1);
    QCOMPARE(orvo::vectorGeometryKind(files.shapefile("empty.shp", wkbPolygon, {})), -1);
  }

  // The expected ramp has one item per break, sorted ascending and keeping the colour at the
  // break's original index, plus white items one unit below the lowest break and one above the
  // highest. Unsorted {30, 10, 20} with {kA, kB, kC} gives 9 white, 10 kB, 20 kC, 30 kA, 31 white.
  void pseudoColorItems_data() {
    QTest::addColumn<QVector<double>>("breaks");
    QTest::addColumn<QVector<QColor>>("colors");
    QTest::addColumn<QList<Item>>("expected");
    QTest::newRow("unsorted breaks")
        << QVector<double>{30, 10, 20} << QVector<QColor>{kA, kB, kC}
        << QList<Item>{{9, kWhite}, {10, kB}, {20, kC}, {30, kA}, {31, kWhite}};
    // Two equal breaks of 10 give four items at 10, alternating kA and kB, that is n*n items for n
    // equal breaks, still padded by white at 9 and 11.
    QTest::newRow("duplicate break: n*n items")
        << QVector<double>{10, 10} << QVector<QColor>{kA, kB}
        << QList<Item>{{9, kWhite}, {10, kA}, {10, kB}, {10, kA}, {10, kB}, {11, kWhite}};
    // Padding is a whole unit even for a fractional break: 0.5 gets white items at -0.5 and 1.5.
    QTest::newRow("one class") << QVector<double>{0.5} << QVector<QColor>{kC}
                               << QList<Item>{{-0.5, kWhite}, {0.5, kC}, {1.5, kWhite}};
    // With no classes the list is empty, with no padding items either.
    QTest::newRow("no classes") << QVector<double>{} << QVector<QColor>{} << QList<Item>{};
  }
  void pseudoColorItems() {
    QFETCH(QVector<double>, breaks);
    QFETCH(QVector<QColor>, colors);
    QFETCH(QList<Item>, expected);
    QCOMPARE(describe(orvo::pseudoColorRampItems(breaks, colors)), describe(expected));
  }

  // The renderer draws band 1 with the ramp, classified between the extreme breaks.
  void pseudoColorRenderer() {
    // LayerOptions(false) opens the three-band test raster without loading a default style.
    LayerFiles files;
    QgsRasterLayer layer(files.raster("rgb.tif", 3), "rgb", "gdal",
                         QgsRasterLayer::LayerOptions(false));
    QVERIFY(layer.isValid());
    // The test holds the returned renderer in a unique_ptr, which deletes it when the test ends.
    std::unique_ptr<QgsSingleBandPseudoColorRenderer> r(
        orvo::makePseudoColorRenderer(&layer, {30, 10, 20}, {kA, kB, kC}));
    QVERIFY(r);
    QCOMPARE(r->band(), 1);
    // Minimum and maximum come from the extreme breaks, 10 and 30, not from the padding items at 9
    // and 31.
    QCOMPARE(r->classificationMin(), 10.0);
    QCOMPARE(r->classificationMax(), 30.0);
    QCOMPARE(r->nodataColor(), kWhite);
    QCOMPARE(r->shader()->minimumValue(), 10.0);
    QCOMPARE(r->shader()->maximumValue(), 30.0);
    auto *ramp = dynamic_cast<const QgsColorRampShader *>(r->shader()->rasterShaderFunction());
    QVERIFY(ramp);
    QCOMPARE(ramp->colorRampType(), QgsColorRampShader::Interpolated);
    QCOMPARE(ramp->classificationMode(), QgsColorRampShader::Continuous);
    QCOMPARE(describe(ramp->colorRampItemList()),
             describe({{9, kWhite}, {10, kB}, {20, kC}, {30, kA}, {31, kWhite}}));
    // Empty breaks and colours give a null renderer instead of a ramp with no items.
    QVERIFY(!orvo::makePseudoColorRenderer(&layer, {}, {}));
  }

  // Under the default state the layer is opened through gdal and named after the file's base name,
  // "rgb", and its renderer is not pseudo-colour.
  void rasterLayerFromState() {
    LayerFiles files;
    const QString path = files.raster("rgb.tif", 3);
    layerAttribute s;
    std::unique_ptr<QgsMapLayer> plain(orvo::makeCanvasLayer(path, s));
    auto *raster = qobject_cast<QgsRasterLayer *>(plain.get());
    QVERIFY(raster);
    QCOMPARE(raster->name(), QString("rgb"));
    QCOMPARE(raster->providerType(), QString("gdal"));
    QVERIFY(raster->renderer()->type() != "singlebandpseudocolor");

    // With RGB bands set, the layer gets a multiband renderer with the bands in the given order
    // and no contrast enhancement on red.
    s.setRGBBands(3, 2, 1);
    std::unique_ptr<QgsMapLayer> rgb(orvo::makeCanvasLayer(path, s));
    auto *mb = dynamic_cast<QgsMultiBandColorRenderer *>(
        qobject_cast<QgsRasterLayer *>(rgb.get())->renderer());
    QVERIFY(mb);
    QCOMPARE(mb->redBand(), 3);
    QCOMPARE(mb->greenBand(), 2);
    QCOMPARE(mb->blueBand(), 1);
    QVERIFY(!mb->redContrastEnhancement());

    // A layer built from the state uses the same ramp rule: two breaks of 10 give 2*2 items at 10,
    // counted below.
    s.setPseudoColor({10, 10}, {kA, kB});
    std::unique_ptr<QgsMapLayer> pc(orvo::makeCanvasLayer(path, s));
    auto *sb = dynamic_cast<QgsSingleBandPseudoColorRenderer *>(
        qobject_cast<QgsRasterLayer *>(pc.get())->renderer());
    QVERIFY(sb);
    auto *ramp = dynamic_cast<const QgsColorRampShader *>(sb->shader()->rasterShaderFunction());
    int atTen = 0;
    for (const Item &i : ramp->colorRampItemList()) atTen += i.value == 10;
    QCOMPARE(atTen, 4);
  }

  // A shapefile whose name ends in "SHP" counts as a raster layer.
  void capitalShpIsRaster() {
    // The polygon shapefile is written under an upper-case extension, which sends it down the
    // raster path.
    LayerFiles files;
    const QString path = files.polygons("upper.SHP");
    layerAttribute s;
    std::unique_ptr<QgsMapLayer> layer(orvo::makeCanvasLayer(path, s));
    QVERIFY(qobject_cast<QgsRasterLayer *>(layer.get()));
  }

  // One category per feature, in feature order, coloured by value.
  void categories_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QVector<QString>>("values");
    QTest::addColumn<QStringList>("expectedLabels");
    QTest::addColumn<QVector<int>>("colorIndex");  // into {kA, kB}, -1 default colour
    // Each feature gets its own category in feature order, so the two features named "a" give two
    // categories; a category takes the stored colour whose value matches its label.
    QTest::newRow("text field") << "name" << QVector<QString>{"a", "b"}
                                << QStringList{"a", "b", "a"} << QVector<int>{0, 1, 0};
    // Features whose value is not among the stored values keep a default colour, which only has to
    // differ from kA and kB.
    QTest::newRow("value not stored") << "name" << QVector<QString>{"b"}
                                      << QStringList{"a", "b", "a"} << QVector<int>{-1, 0, -1};
    // For a real field the labels are the numbers' text; "20" matches stored index 0 (kA), "10.5"
    // index 1 (kB), and 30 has no stored value.
    QTest::newRow("real field") << "area" << QVector<QString>{"20", "10.5"}
                                << QStringList{"10.5", "20", "30"} << QVector<int>{1, 0, -1};
  }
  void categories() {
    QFETCH(QString, field);
    QFETCH(QVector<QString>, values);
    QFETCH(QStringList, expectedLabels);
    QFETCH(QVector<int>, colorIndex);
    LayerFiles files;
    const QString path = files.polygons();
    layerAttribute s;
    s.setSymbolization({kA, kB}, values, field);
    std::unique_ptr<QgsMapLayer> layer(orvo::makeCanvasLayer(path, s));
    auto *vector = qobject_cast<QgsVectorLayer *>(layer.get());
    QVERIFY(vector);
    QCOMPARE(vector->name(), QString("zones"));
    auto *r = dynamic_cast<QgsCategorizedSymbolRenderer *>(vector->renderer());
    QVERIFY(r);
    QCOMPARE(r->classAttribute(), field);
    QStringList labels;
    // Every category must be switched on for drawing, as renderState checks.
    for (const QgsRendererCategory &c : r->categories()) {
      labels << c.label();
      QVERIFY(c.renderState());
    }
    QCOMPARE(labels, expectedLabels);
    const QVector<QColor> stored{kA, kB};
    for (int k = 0; k < colorIndex.size(); ++k) {
      const QColor got = r->categories()[k].symbol()->color();
      // A -1 entry only checks that the colour is neither stored colour.
      if (colorIndex[k] >= 0)
        QCOMPARE(got, stored[colorIndex[k]]);
      else
        QVERIFY(got != kA && got != kB);
    }
  }

  // With labels off the layer shows none; with labels on it gets simple labeling on the plain
  // field (not an expression), with the stored colour, family and boldness, and the 12-point font
  // size carried into the text format.
  void labels() {
    LayerFiles files;
    const QString path = files.points();
    layerAttribute s;
    QFont font("Liberation Sans", 12);
    font.setBold(true);
    s.setAnnotation(false, font, "name", kC);
    std::unique_ptr<QgsMapLayer> off(orvo::makeCanvasLayer(path, s));
    QVERIFY(!qobject_cast<QgsVectorLayer *>(off.get())->labelsEnabled());

    s.setAnnotation(true, font, "name", kC);
    std::unique_ptr<QgsMapLayer> on(orvo::makeCanvasLayer(path, s));
    auto *vector = qobject_cast<QgsVectorLayer *>(on.get());
    QVERIFY(vector->labelsEnabled());
    auto *labeling = dynamic_cast<const QgsVectorLayerSimpleLabeling *>(vector->labeling());
    QVERIFY(labeling);
    const QgsPalLayerSettings settings = labeling->settings();
    QCOMPARE(settings.fieldName, QString("name"));
    QVERIFY(!settings.isExpression);
    QCOMPARE(settings.format().color(), kC);
    QCOMPARE(settings.format().font().family(), QString("Liberation Sans"));
    QVERIFY(settings.format().font().bold());
    QCOMPARE(settings.format().size(), 12.0);
    // Labels do not turn categories on.
    QVERIFY(!dynamic_cast<QgsCategorizedSymbolRenderer *>(vector->renderer()));
  }
};

ORVO_TEST_MAIN(TestLayerDisplay)
#include "test_layerdisplay.moc"
