// Styling a layer from the tree's context menu: the symbology windows open
// for the clicked layer, their reports reach that layer's display state, the
// canvas gets new layer objects drawn that way, and the layer project file
// keeps the vector symbology.
#include <QPointer>
#include <QPushButton>

#include <qgscategorizedsymbolrenderer.h>
#include <qgsfeatureiterator.h>
#include <qgsmultibandcolorrenderer.h>
#include <qgspallabeling.h>
#include <qgsrasterlayer.h>
#include <qgssinglebandpseudocolorrenderer.h>
#include <qgssymbol.h>
#include <qgsvectorlayer.h>
#include <qgsvectorlayerlabeling.h>

#include "app/layerattribute.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"
#include "symbology/rastersymbolization.h"
#include "symbology/symbolization.h"

using namespace orvo::test;

namespace {

const QColor kA(200, 10, 10), kB(10, 200, 10);

template <typename T>
QList<T *> windowsOf() {
  QList<T *> out;
  for (QWidget *widget : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<T *>(widget)) out << t;
  return out;
}

// The window of type T that `act` opened, or null.
template <typename T>
T *openedBy(const std::function<void()> &act) {
  const QList<T *> before = windowsOf<T>();
  act();
  for (T *t : windowsOf<T>())
    if (!before.contains(t)) return t;
  return nullptr;
}

Symbolization *editVectorSymbol(Orvo &w, QTreeWidgetItem *item) {
  return openedBy<Symbolization>([&] { rightClick(w, item, "Edit Vector Symbol"); });
}

rasterSymbolization *editRasterSymbol(Orvo &w, QTreeWidgetItem *item) {
  return openedBy<rasterSymbolization>([&] { rightClick(w, item, "Edit Raster Symbol"); });
}

bool deleted(const QPointer<Symbolization> &window) {
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return window.isNull();
}

QgsVectorLayer *vectorLayer(const Orvo &w, int index) {
  return qobject_cast<QgsVectorLayer *>(w.mapLayerList().value(index));
}

QgsRasterLayer *rasterLayer(const Orvo &w, int index) {
  return qobject_cast<QgsRasterLayer *>(w.mapLayerList().value(index));
}

// Colours of the categories a categorised layer is drawn with, in order.
QVector<QColor> categoryColors(QgsVectorLayer *layer) {
  QVector<QColor> out;
  auto *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>(layer->renderer());
  if (!renderer) return out;
  for (const QgsRendererCategory &c : renderer->categories()) out << c.symbol()->color();
  return out;
}

QString labelField(QgsVectorLayer *layer) {
  auto *labeling = dynamic_cast<QgsVectorLayerSimpleLabeling *>(layer->labeling());
  return labeling ? labeling->settings().fieldName : QString();
}

}  // namespace

class TestSymbologyWindows : public QObject {
  Q_OBJECT
 private slots:
  // Colours by category and labels through the window, stored on the layer
  // the window was opened for although another one was clicked since, drawn
  // by a new layer object and kept by the project file.
  void vectorLayerRoundTrip() {
    LayerFiles files;
    QString project;
    {
      Orvo w;
      w.appendVectorLayer(files.polygons());  // features a, b, a in the field "name"
      w.appendVectorLayer(files.points());
      QTreeWidgetItem *zones = w.vectorRoot()->child(0);
      QPointer<Symbolization> window = editVectorSymbol(w, zones);
      QVERIFY(window);
      QVERIFY(window->isVisible());
      QVERIFY(!window->parentWidget());
      QVERIFY(window->form().textBrowser->toPlainText().startsWith(
          QString("Name%1zones.shp").arg(QChar(0xFF1A))));
      window->form().comboBox_2->setCurrentText("name");
      window->form().pushButton->click();
      QCOMPARE(window->form().tableWidget->rowCount(), 2);
      {
        ScriptedPrompt p;
        ScopedPrompt guard(&p);
        p.colors << kA << kB;
        for (int r = 0; r < 2; ++r)
          qobject_cast<QPushButton *>(window->form().tableWidget->cellWidget(r, 2))->click();
      }
      rightClick(w, w.vectorRoot()->child(1));
      QPointer<QgsMapLayer> before = w.mapLayerList()[0];
      window->form().pushButton_5->click();
      QVERIFY(deleted(window));

      const layerAttribute &state = *w.layerAttributeList()[0];
      QVERIFY(state.bSymbolization);
      QCOMPARE(state.vCategoryValues, (QVector<QString>{"a", "b"}));
      QCOMPARE(state.vCategoryColors, (QVector<QColor>{kA, kB}));
      QCOMPARE(state.qstrCategoryField, QString("name"));
      QVERIFY(!w.layerAttributeList()[1]->bSymbolization);
      QVERIFY(before.isNull());  // the canvas got a new layer object
      QCOMPARE(categoryColors(vectorLayer(w, 0)), (QVector<QColor>{kA, kB, kA}));
      QCOMPARE(w.canvas()->layers().value(0), w.mapLayerList()[0]);

      window = editVectorSymbol(w, zones);
      QVERIFY(window);
      window->form().comboBox_4->setCurrentText("area");
      window->form().pushButton_7->click();
      QVERIFY(deleted(window));
      QVERIFY(vectorLayer(w, 0)->labelsEnabled());
      QCOMPARE(labelField(vectorLayer(w, 0)), QString("area"));
      QCOMPARE(categoryColors(vectorLayer(w, 0)), (QVector<QColor>{kA, kB, kA}));

      ScriptedPrompt p;
      ScopedPrompt guard(&p);
      p.files << files.path("project.xml");
      w.saveLayersFile();
      project = files.path("project.xml");
    }
    Orvo w;
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    p.files << project;
    w.openLayersFile();
    QCOMPARE(w.layerAttributeList()[0]->vCategoryColors, (QVector<QColor>{kA, kB}));
    QCOMPARE(categoryColors(vectorLayer(w, 0)), (QVector<QColor>{kA, kB, kA}));
    QCOMPARE(labelField(vectorLayer(w, 0)), QString("area"));
  }

  // Classify and OK on an Integer, a String and a Real field: every feature
  // is drawn in the colour of its class, also after the project file was
  // saved and opened again (it keeps the class texts as the window gave them).
  // OK reports the field that was classified, whatever the value box shows.
  void everyFeatureInItsClassColour_data() {
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("shownAtOk");  // the value box when OK is pressed
    QTest::newRow("Integer") << "code" << "code";
    QTest::newRow("String") << "name" << "name";
    QTest::newRow("Real") << "area" << "area";
    QTest::newRow("Real, value box changed before OK") << "area" << "name";
  }
  void everyFeatureInItsClassColour() {
    QFETCH(QString, field);
    QFETCH(QString, shownAtOk);
    const QColor kC(10, 10, 200);
    LayerFiles files;
    // Classes by first appearance: features 0 and 2 share class 0.
    const QVector<int> classOf{0, 1, 0, 2};
    const QString path = makeShapefile(
        files.path("kinds.shp"), wkbPoint,
        {{"code", OFTInteger, 0}, {"name", OFTString, 16}, {"area", OFTReal, 0}},
        {{"POINT (500010 3999990)", {1, "a", 1.5}},
         {"POINT (500040 3999970)", {2, "b", 2.25}},
         {"POINT (500070 3999950)", {1, "a", 1.5}},
         {"POINT (500100 3999930)", {3, "c", 0.1}}});
    QVERIFY(!path.isEmpty());
    const QVector<QColor> colours{kA, kB, kC};
    auto verifyDrawn = [&](Orvo &w) {
      QgsVectorLayer *layer = vectorLayer(w, 0);
      QVERIFY(layer);
      auto *renderer = dynamic_cast<QgsCategorizedSymbolRenderer *>(layer->renderer());
      QVERIFY(renderer);
      QCOMPARE(renderer->classAttribute(), field);
      QgsFeatureIterator it = layer->getFeatures();
      QgsFeature feature;
      int k = 0;
      while (it.nextFeature(feature)) {
        const int category = renderer->categoryIndexForValue(feature.attribute(field));
        QVERIFY(category >= 0);
        QCOMPARE(renderer->categories()[category].symbol()->color(), colours[classOf[k]]);
        ++k;
      }
      QCOMPARE(k, 4);
    };

    QString project = files.path("project.xml");
    QVector<QString> classTexts;
    {
      Orvo w;
      w.appendVectorLayer(path);
      QPointer<Symbolization> window = editVectorSymbol(w, w.vectorRoot()->child(0));
      QVERIFY(window);
      window->form().comboBox_2->setCurrentText(field);
      window->form().pushButton->click();
      QCOMPARE(window->form().tableWidget->rowCount(), 3);
      {
        ScriptedPrompt p;
        ScopedPrompt guard(&p);
        p.colors << kA << kB << kC;
        for (int r = 0; r < 3; ++r)
          qobject_cast<QPushButton *>(window->form().tableWidget->cellWidget(r, 2))->click();
      }
      window->form().comboBox_2->setCurrentText(shownAtOk);
      window->form().pushButton_5->click();
      QVERIFY(deleted(window));
      const layerAttribute &state = *w.layerAttributeList()[0];
      QCOMPARE(state.qstrCategoryField, field);
      classTexts = state.vCategoryValues;
      QCOMPARE(classTexts.size(), 3);
      verifyDrawn(w);

      ScriptedPrompt p;
      ScopedPrompt guard(&p);
      p.files << project;
      w.saveLayersFile();
    }
    Orvo w;
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    p.files << project;
    w.openLayersFile();
    QCOMPARE(w.layerAttributeList()[0]->vCategoryValues, classTexts);
    verifyDrawn(w);
  }

  // Cancel on either page stores nothing; annotation Cancel switches labels off.
  void vectorCancels() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    QPointer<Symbolization> window = editVectorSymbol(w, w.vectorRoot()->child(0));
    window->form().pushButton->click();
    window->form().pushButton_6->click();
    QVERIFY(deleted(window));
    QVERIFY(!w.layerAttributeList()[0]->bSymbolization);

    w.layerAttributeList()[0]->setAnnotation(true, QFont(), "name", kA);
    window = editVectorSymbol(w, w.vectorRoot()->child(0));
    window->form().pushButton_8->click();
    QVERIFY(deleted(window));
    QVERIFY(!w.layerAttributeList()[0]->bAnnotation);
    QVERIFY(!vectorLayer(w, 0)->labelsEnabled());
  }

  // The command opens a window only from the menu action.
  void vectorWindowNeedsTheMenu() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    rightClick(w, w.vectorRoot()->child(0));
    QVERIFY(!openedBy<Symbolization>([&] { w.openSymbolization(); }));
  }

  // RGB bands and pseudo-colour classes through the window; the window stays
  // open and reports again.
  void rasterLayerRoundTrip() {
    LayerFiles files;
    Orvo w;
    w.appendRasterLayer(files.raster("rgb.tif", 3));
    w.appendRasterLayer(files.raster("land.tif"));
    QScopedPointer<rasterSymbolization> window(editRasterSymbol(w, w.rasterRoot()->child(0)));
    QVERIFY(window);
    QVERIFY(window->isVisible());
    QVERIFY(!window->form().tab_3->isEnabled());
    window->form().comboBox->setCurrentText("Band 3");
    window->form().comboBox_2->setCurrentText("Band 2");
    window->form().pushButton->click();
    QVERIFY(w.layerAttributeList()[0]->bRGB);
    auto *rgb = dynamic_cast<QgsMultiBandColorRenderer *>(rasterLayer(w, 0)->renderer());
    QVERIFY(rgb);
    QCOMPARE(rgb->redBand(), 3);
    QCOMPARE(rgb->greenBand(), 2);
    QCOMPARE(rgb->blueBand(), 1);
    QVERIFY(window->isVisible());
    window->form().comboBox_3->setCurrentText("Band 3");
    window->form().pushButton->click();
    QCOMPARE(dynamic_cast<QgsMultiBandColorRenderer *>(rasterLayer(w, 0)->renderer())->blueBand(), 3);
    QVERIFY(!w.layerAttributeList()[1]->bRGB);

    QScopedPointer<rasterSymbolization> single(editRasterSymbol(w, w.rasterRoot()->child(1)));
    QVERIFY(single);
    QCOMPARE(single->form().tableWidget->rowCount(), 4);
    single->form().pushButton_3->click();
    const layerAttribute &land = *w.layerAttributeList()[1];
    QVERIFY(land.bPseudoColor);
    QCOMPARE(land.vClassBreaks, single->codes());
    QCOMPARE(land.vClassColors, single->colors());
    QVERIFY(dynamic_cast<QgsSingleBandPseudoColorRenderer *>(rasterLayer(w, 1)->renderer()));
    QVERIFY(w.layerAttributeList()[0]->bRGB);

    // Once its layer is removed the window's reports store nothing.
    rightClick(w, w.rasterRoot()->child(0), "Remove Layer");
    window->form().pushButton->click();
    QCOMPARE(w.layerAttributeList().size(), 1);
    QVERIFY(!w.layerAttributeList()[0]->bRGB);
  }
};

ORVO_TEST_MAIN(TestSymbologyWindows)
#include "test_symbologywindows.moc"
