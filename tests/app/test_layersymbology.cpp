// The main window's symbology slots: which layer a report is stored on, and
// the canvas rebuilt from it.
#include <qgscategorizedsymbolrenderer.h>
#include <qgsrasterlayer.h>
#include <qgsrasterrenderer.h>
#include <qgsvectorlayer.h>

#include "app/layerattribute.h"
#include "layertestutil.h"
#include "support/testmain.h"

using namespace orvo::test;

namespace {

const QColor kA(200, 10, 10), kB(10, 200, 10);

// Stands in for a symbology window: the same report signals.
class FakeSymbologyWindow : public QObject {
  Q_OBJECT
 signals:
  void sigFinished(QVector<QColor>, QVector<QString>, QString);
  void sigAnnoation(bool, QFont, QString, QColor);
  void sig_RGB(QString, int, int, int);
  void sig_color(QString, QVector<double>, QVector<QColor>);
};

void connectWindow(Orvo &w, FakeSymbologyWindow *f) {
  QObject::connect(f, &FakeSymbologyWindow::sigFinished, &w, &Orvo::setLayerSymbol);
  QObject::connect(f, &FakeSymbologyWindow::sigAnnoation, &w, &Orvo::setLayerAnnoation);
  QObject::connect(f, &FakeSymbologyWindow::sig_RGB, &w, &Orvo::setRGBState);
  QObject::connect(f, &FakeSymbologyWindow::sig_color, &w, &Orvo::setSingleBandPseudoColorState);
}

QString rendererOf(const Orvo &w, int index) {
  QgsMapLayer *l = w.mapLayerList().value(index);
  if (auto *r = qobject_cast<QgsRasterLayer *>(l)) return r->renderer()->type();
  if (auto *v = qobject_cast<QgsVectorLayer *>(l)) return v->renderer()->type();
  return {};
}

}  // namespace

class TestLayerSymbology : public QObject {
  Q_OBJECT
 private slots:
  // Without a tracked window a vector report goes to the clicked vector layer.
  void vectorReportForClickedLayer() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.appendVectorLayer(files.points());
    w.appendRasterLayer(files.raster());
    rightClick(w, w.vectorRoot()->child(0));
    w.setLayerSymbol({kA, kB}, {"a", "b"}, "name");
    QVERIFY(w.layerAttributeList()[0]->bSymbolization);
    QVERIFY(!w.layerAttributeList()[1]->bSymbolization);
    QCOMPARE(rendererOf(w, 0), QString("categorizedSymbol"));
    QCOMPARE(rendererOf(w, 1), QString("singleSymbol"));

    w.setLayerAnnoation(true, QFont("Liberation Sans", 10), "name", kB);
    QVERIFY(w.layerAttributeList()[0]->bAnnotation);
    auto *labelled = qobject_cast<QgsVectorLayer *>(w.mapLayerList()[0]);
    QVERIFY(labelled->labelsEnabled());
    w.setLayerAnnoation(false, QFont("Liberation Sans", 10), "name", kB);
    QVERIFY(!qobject_cast<QgsVectorLayer *>(w.mapLayerList()[0])->labelsEnabled());

    // A raster layer clicked since: the vector report stores nothing.
    rightClick(w, w.rasterRoot()->child(0));
    w.setLayerSymbol({kA}, {"x"}, "name");
    QCOMPARE(w.layerAttributeList()[0]->vCategoryValues, (QVector<QString>{"a", "b"}));
    QVERIFY(!w.layerAttributeList()[1]->bSymbolization);
    QVERIFY(!w.layerAttributeList()[2]->bSymbolization);
  }

  void vectorReportNeedsOneColorPerValue() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    rightClick(w, w.vectorRoot()->child(0));
    w.setLayerSymbol({kA}, {"a", "b"}, "name");
    QVERIFY(!w.layerAttributeList()[0]->bSymbolization);
  }

  // A window's reports go to the layer it was opened for, whatever was
  // clicked since, and to nothing once that layer is gone.
  void reportsFollowTheWindowsLayer() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.appendVectorLayer(files.points());
    QTreeWidgetItem *zones = w.vectorRoot()->child(0);
    QTreeWidgetItem *points = w.vectorRoot()->child(1);
    auto *window = new FakeSymbologyWindow;
    connectWindow(w, window);
    w.trackSymbologyWindow(window, zones);
    rightClick(w, points);
    emit window->sigFinished({kA, kB}, {"a", "b"}, "name");
    emit window->sigAnnoation(true, QFont(), "name", kA);
    QVERIFY(w.layerAttributeList()[0]->bSymbolization);
    QVERIFY(w.layerAttributeList()[0]->bAnnotation);
    QVERIFY(!w.layerAttributeList()[1]->bSymbolization);
    QVERIFY(!w.layerAttributeList()[1]->bAnnotation);

    rightClick(w, zones, "Remove Layer");
    rightClick(w, points);
    emit window->sigFinished({kB}, {"b"}, "name");
    emit window->sigAnnoation(true, QFont(), "name", kB);
    QCOMPARE(w.layerAttributeList().size(), 1);
    QVERIFY(!w.layerAttributeList()[0]->bSymbolization);
    QVERIFY(!w.layerAttributeList()[0]->bAnnotation);

    // A closed window is forgotten; a later direct report uses the click again.
    delete window;
    w.setLayerSymbol({kB}, {"b"}, "name");
    QVERIFY(w.layerAttributeList()[0]->bSymbolization);
  }

  // Raster reports find their layer by path, or by the window when tracked,
  // which tells apart two entries of the same file.
  void rasterReports() {
    LayerFiles files;
    const QString rgb = files.raster("rgb.tif", 3);
    Orvo w;
    w.appendRasterLayer(rgb);
    w.appendRasterLayer(rgb);
    w.setRGBState(rgb, 3, 2, 1);
    QVERIFY(w.layerAttributeList()[0]->bRGB);
    QCOMPARE(w.layerAttributeList()[0]->nRedBand, 3);
    QVERIFY(!w.layerAttributeList()[1]->bRGB);
    QCOMPARE(rendererOf(w, 0), QString("multibandcolor"));

    w.setSingleBandPseudoColorState(rgb, {30, 10, 20}, {kA, kB, kA});
    QVERIFY(!w.layerAttributeList()[0]->bRGB);
    QVERIFY(w.layerAttributeList()[0]->bPseudoColor);
    QCOMPARE(rendererOf(w, 0), QString("singlebandpseudocolor"));

    auto *window = new FakeSymbologyWindow;
    connectWindow(w, window);
    w.trackSymbologyWindow(window, w.rasterRoot()->child(1));
    emit window->sig_RGB(rgb, 2, 2, 2);
    QCOMPARE(w.layerAttributeList()[1]->nGreenBand, 2);
    QVERIFY(w.layerAttributeList()[1]->bRGB);
    QVERIFY(w.layerAttributeList()[0]->bPseudoColor);

    // Pseudo-colour reports without classes or with a colour missing are not stored.
    emit window->sig_color(rgb, {}, {});
    emit window->sig_color(rgb, {1, 2}, {kA});
    QVERIFY(w.layerAttributeList()[1]->bRGB);
    delete window;
  }

  // A report for a removed raster stores nothing and still rebuilds.
  void rasterReportAfterRemoval() {
    LayerFiles files;
    const QString a = files.raster("a.tif");
    const QString b = files.raster("b.tif");
    Orvo w;
    w.appendRasterLayer(a);
    w.appendRasterLayer(b);
    rightClick(w, w.rasterRoot()->child(0), "Remove Layer");
    QSignalSpy replaced(w.mapLayerList()[0], &QObject::destroyed);
    w.setRGBState(a, 1, 1, 1);
    QVERIFY(!w.layerAttributeList()[0]->bRGB);
    QCOMPARE(replaced.count(), 1);
    QCOMPARE(canvasFiles(w), QStringList{"b.tif"});
  }
};

ORVO_TEST_MAIN(TestLayerSymbology)
#include "test_layersymbology.moc"
