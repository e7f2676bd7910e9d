// The main window's layer tree and lists: open commands, drops, icons, check
// marks, the current layer, the context menu, zoom and removal.
#include <QStatusBar>

#include <qgsrasterlayer.h>
#include <qgsrasterrenderer.h>
#include <qgsvectorlayer.h>

#include "app/layerattribute.h"
#include "layertestutil.h"
#include "support/scriptedprompt.h"
#include "support/testmain.h"

using namespace orvo::test;

namespace {

// Renders an icon at a fixed 16x16 size so that two icons can be compared as images. This checks
// which picture an item shows, not whether two icon objects are the same.
QImage iconImage(const QIcon &icon) { return icon.pixmap(16, 16).toImage(); }

// The background expected on the current layer's item. kWhite is what an item falls back to once
// another item becomes current.
const QColor kCurrent(247, 238, 214);
const QColor kWhite(255, 255, 255);

}  // namespace

// Each slot builds its own Orvo window, and its own LayerFiles fixture when it needs files, so no
// tree or list state carries over from one test function to the next.
class TestLayerTree : public QObject {
  Q_OBJECT
 private slots:
  // Later tests rely on this fixed root order of vector, raster and CSV;
  // zoomToLayerMovesCanvasOnly reaches the raster root as topLevelItem(1).
  void startsEmpty() {
    Orvo w;
    QTreeWidget *tree = w.form().treeWidget;
    QVERIFY(tree->isHeaderHidden());
    QCOMPARE(tree->headerItem()->text(0), QString("Layer"));
    QCOMPARE(tree->topLevelItemCount(), 3);
    QCOMPARE(tree->topLevelItem(0), w.vectorRoot());
    QCOMPARE(tree->topLevelItem(1), w.rasterRoot());
    QCOMPARE(tree->topLevelItem(2), w.csvRoot());
    const QStringList texts{"Vector Layer", "Raster Layer", "CSV File"};
    // The texts list is indexed in step with the top-level items, so its order must match the
    // tree's.
    for (int k = 0; k < 3; ++k) {
      QTreeWidgetItem *root = tree->topLevelItem(k);
      QCOMPARE(root->text(0), texts[k]);
      QCOMPARE(root->checkState(0), Qt::Unchecked);
      QVERIFY(root->flags() & Qt::ItemIsUserCheckable);
      QCOMPARE(root->childCount(), 0);
    }
    QVERIFY(!w.currentLayerItem());
    QVERIFY(w.layerPathList().isEmpty());
    QVERIFY(w.canvas()->layers().isEmpty());
  }

  // Each shapefile kind gets its icon by the first feature's geometry.
  void vectorIcons_data() {
    // kind selects a fixture in the chained conditional of vectorIcons: 0 points, 1 lines, 2
    // polygons, 3 multipolygons, anything else multipoints. An empty icon column means the item is
    // expected to have a null icon.
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("icon");
    QTest::newRow("point") << 0 << "../icons/point.png";
    QTest::newRow("line") << 1 << "../icons/line.png";
    QTest::newRow("polygon") << 2 << "../icons/polyg.png";
    QTest::newRow("multipolygon") << 3 << "../icons/polyg.png";
    QTest::newRow("multipoint: no icon") << 4 << "";
  }
  void vectorIcons() {
    QFETCH(int, kind);
    QFETCH(QString, icon);
    LayerFiles files;
    // Any kind above 3 falls through to the multipoint file.
    const QString path = kind == 0   ? files.points()
                         : kind == 1 ? files.lines()
                         : kind == 2 ? files.polygons()
                         : kind == 3 ? files.multipolygons()
                                     : files.multipoints();
    // Stops here if the fixture was not produced, instead of failing later on a child count.
    QVERIFY(!path.isEmpty());
    Orvo w;
    w.appendVectorLayer(path);
    QCOMPARE(w.vectorRoot()->childCount(), 1);
    QTreeWidgetItem *item = w.vectorRoot()->child(0);
    // The item shows only the last path segment; for example "/tmp/x/zones.shp" is shown as
    // "zones.shp".
    QCOMPARE(item->text(0), path.section('/', -1));
    if (icon.isEmpty())
      QVERIFY(item->icon(0).isNull());
    else
      QCOMPARE(iconImage(item->icon(0)), iconImage(QIcon(icon)));
    QCOMPARE(item->checkState(0), Qt::Checked);
    // The root was unchecked while empty; its first child makes it checked.
    QCOMPARE(w.vectorRoot()->checkState(0), Qt::Checked);
    // The path, item, attribute and map-layer lists each gain one entry per layer, so index i
    // refers to the same layer in all of them. removeKeepsListsAligned depends on this.
    QCOMPARE(w.layerPathList(), QVector<QString>{path});
    QCOMPARE(w.layerItemList(), QVector<QTreeWidgetItem *>{item});
    QCOMPARE(w.layerAttributeList().size(), 1);
    QCOMPARE(w.layerAttributeList()[0]->qstrFilePath, path);
    QCOMPARE(w.mapLayerList().size(), 1);
    QCOMPARE(canvasFiles(w), QStringList{path.section('/', -1)});
  }

  // A new layer is checked, current and highlighted; the canvas shows its extent.
  void appendMakesCurrent() {
    LayerFiles files;
    // Two rasters in different places, so the extent checks can tell which one the canvas moved
    // to.
    const QString far = files.farRaster("far.tif");
    const QString near = files.raster("near.tif");
    Orvo w;
    w.appendRasterLayer(far);
    QTreeWidgetItem *first = w.rasterRoot()->child(0);
    QCOMPARE(w.currentLayerItem(), first);
    QCOMPARE(first->background(0).color(), kCurrent);
    QCOMPARE(iconImage(first->icon(0)), iconImage(QIcon("../icons/raster.png")));
    // After the first append, the canvas extent contains this point.
    QVERIFY(w.canvas()->extent().contains(QgsPointXY(900075, 2999955)));
    w.appendRasterLayer(near);
    QTreeWidgetItem *second = w.rasterRoot()->child(1);
    QCOMPARE(w.currentLayerItem(), second);
    QCOMPARE(second->background(0).color(), kCurrent);
    // Only one item carries the highlight at a time; making the second item current resets the
    // first to white.
    QCOMPARE(first->background(0).color(), kWhite);
    QCOMPARE(w.currentLayerPath(), near);
    QVERIFY(w.canvas()->extent().contains(QgsPointXY(500075, 3999955)));
    // The canvas moves to the newest layer alone, not to the union of both, so the first check
    // point is now outside the extent.
    QVERIFY(!w.canvas()->extent().contains(QgsPointXY(900075, 2999955)));
    // The layer added first is drawn on top.
    QCOMPARE(canvasFiles(w), (QStringList{"far.tif", "near.tif"}));
    // A CSV file never becomes current.
    w.appendCSVLayer(files.csv());
    QCOMPARE(w.currentLayerItem(), second);
  }

  // What the open commands do with a cancelled dialog (nothing at all), a
  // loaded path and a file that does not open.
  void openCommandFailures_data() {
    QTest::addColumn<int>("command");  // 0 vector, 1 raster, 2 CSV
    QTest::addColumn<QString>("answer");  // "@raster", "@vector": the loaded files
    QTest::addColumn<QString>("message");
    // An empty answer stands for a cancelled dialog, and then no message is expected at all.
    QTest::newRow("vector cancelled") << 0 << "" << "";
    QTest::newRow("raster cancelled") << 1 << "" << "";
    QTest::newRow("csv cancelled") << 2 << "" << "";
    QTest::newRow("vector loaded") << 0 << "@vector" << "The Layer is existed!";
    QTest::newRow("raster loaded") << 1 << "@raster" << "The Layer is existed!";
    // A path that is already loaded is refused whichever command opens it: the raster path given
    // to the vector command still counts as existing.
    QTest::newRow("vector path in raster list") << 0 << "@raster" << "The Layer is existed!";
    // "@bad.tif" resolves to a file in the fixture directory that holds garbage bytes.
    QTest::newRow("raster unreadable") << 1 << "@bad.tif"
                                       << QString("The Layer is Invalid") + QChar(0xFF01);
    // The vector failure text ends with the resolved path after a newline, so resolve is applied
    // to the expected message too.
    QTest::newRow("vector unreadable") << 0 << "@bad.shp" << "layer is invalid \n@bad.shp";
  }
  void openCommandFailures() {
    QFETCH(int, command);
    QFETCH(QString, answer);
    QFETCH(QString, message);
    LayerFiles files;
    const QString raster = files.raster();
    const QString vector = files.polygons();
    files.garbage("bad.tif");
    files.garbage("bad.shp");
    // "@raster" and "@vector" must be replaced before the bare "@"; otherwise "@raster" would turn
    // into the fixture directory prefix followed by "raster".
    auto resolve = [&](QString s) {
      return s.replace("@raster", raster).replace("@vector", vector).replace("@", files.path(""));
    };
    Orvo w;
    // Two layers are loaded first, so the "loaded" rows have something to clash with and the final
    // checks can show that nothing changed.
    w.appendRasterLayer(raster);
    w.appendVectorLayer(vector);
    const QVector<QString> before = w.layerPathList();
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Each open command takes the next entry of p.files as the file chosen in its dialog.
    p.files << resolve(answer);
    if (command == 0) w.addVectorLayer();
    if (command == 1) w.addRasterlayer();
    if (command == 2) w.addCSVLayer();
    if (message.isEmpty()) {
      QVERIFY(p.messages.isEmpty());
    } else {
      // A failure shows exactly one critical message titled "error" that has a parent window.
      QCOMPARE(p.messages.size(), 1);
      QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Critical);
      QCOMPARE(p.messages[0].title, QString("error"));
      QCOMPARE(p.messages[0].text, resolve(message));
      QVERIFY(p.messages[0].hadParent);
    }
    // In every row the window ends up with the same two layers and still no CSV entry.
    QCOMPARE(w.layerPathList(), before);
    QCOMPARE(w.layerItemList().size(), 2);
    QCOMPARE(w.mapLayerList().size(), 2);
    QVERIFY(w.csvPathList().isEmpty());
  }

  void openCommandsAdd() {
    LayerFiles files;
    const QString raster = files.raster();
    const QString vector = files.points();
    const QString csv = files.csv();
    Orvo w;
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    // Four answers, used in call order: vector, raster, then the CSV file twice.
    p.files << vector << raster << csv << csv;
    w.addVectorLayer();
    w.addRasterlayer();
    w.addCSVLayer();
    w.addCSVLayer();  // no duplicate check for CSV files
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(p.fileCaptions, (QStringList{"Open vector file", "Open raster file", "Open CSV file",
                                          "Open CSV file"}));
    // CSV files stay out of layerPathList and go to csvPathList instead; that is also why only two
    // attributes are created.
    QCOMPARE(w.layerPathList(), (QVector<QString>{vector, raster}));
    QCOMPARE(w.csvPathList(), (QVector<QString>{csv, csv}));
    QCOMPARE(childTexts(w.csvRoot()), (QStringList{"demand.csv", "demand.csv"}));
    QCOMPARE(iconImage(w.csvRoot()->child(0)->icon(0)), iconImage(QIcon("../icons/text.png")));
    QCOMPARE(w.csvRoot()->checkState(0), Qt::Checked);
    QCOMPARE(w.layerAttributeList().size(), 2);
  }

  // A vector file whose path lacks ".shp" moves the canvas and adds nothing.
  void vectorWithoutShpSuffix() {
    LayerFiles files;
    const QString path = files.path("far.geojson");
    writeText(path,
              R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
              R"("geometry":{"type":"LineString","coordinates":[[7000000,1000000],[7000100,1000100]]}}]})");
    Orvo w;
    // The file opens, so the canvas still moves to it, but without the ".shp" suffix no tree item
    // or list entry is created.
    w.appendVectorLayer(path);
    QCOMPARE(w.vectorRoot()->childCount(), 0);
    QVERIFY(w.layerPathList().isEmpty());
    QVERIFY(w.mapLayerList().isEmpty());
    // 7000050, 1000050 is the midpoint of the two vertices written above, so it lies in any extent
    // that covers the feature.
    QVERIFY(w.canvas()->extent().contains(QgsPointXY(7000050, 1000050)));
  }

  // A null path returns silently, with no message and no tree entry.
  void appendRasterIgnoresNullPath() {
    Orvo w;
    ScriptedPrompt p;
    ScopedPrompt guard(&p);
    w.appendRasterLayer(QString());
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(w.rasterRoot()->childCount(), 0);
  }

  // Drops add in URL order by suffix, without a duplicate check.
  void dropsAddByKind() {
    LayerFiles files;
    const QString raster = files.raster();
    const QString vector = files.polygons();
    const QString csv = files.csv();
    const QString upper = files.raster("upper.TIF");
    Orvo w;
    // Traced by URL: land.tif is added as a raster; the http URL is not a local file and is
    // dropped; upper.TIF is skipped because suffix matching is case sensitive (see dropDispatch in
    // test_mainwindow); zones.shp is added as a vector; demand.csv goes to the CSV list; land.tif
    // is added again.
    dropFiles(w, QList<QUrl>{QUrl::fromLocalFile(raster), QUrl("http://example.com/a.tif"),
                             QUrl::fromLocalFile(upper), QUrl::fromLocalFile(vector),
                             QUrl::fromLocalFile(csv), QUrl::fromLocalFile(raster)});
    QCOMPARE(w.layerPathList(), (QVector<QString>{raster, vector, raster}));
    QCOMPARE(childTexts(w.rasterRoot()), (QStringList{"land.tif", "land.tif"}));
    QCOMPARE(childTexts(w.vectorRoot()), QStringList{"zones.shp"});
    QCOMPARE(w.csvPathList(), QVector<QString>{csv});
    // The canvas lists its layers in the order they were added.
    QCOMPARE(canvasFiles(w), (QStringList{"land.tif", "zones.shp", "land.tif"}));
  }

  // Check marks between roots and layers, and what the canvas draws.
  void checkMarks() {
    LayerFiles files;
    const QString a = files.raster("a.tif");
    const QString b = files.raster("b.tif");
    const QString v = files.polygons();
    Orvo w;
    w.appendRasterLayer(a);
    QCOMPARE(w.rasterRoot()->checkState(0), Qt::Checked);
    w.appendRasterLayer(b);
    w.appendVectorLayer(v);
    QTreeWidgetItem *itemA = w.rasterRoot()->child(0);
    QTreeWidgetItem *itemB = w.rasterRoot()->child(1);
    QCOMPARE(canvasFiles(w), (QStringList{"a.tif", "b.tif", "zones.shp"}));

    // Unchecking one child makes the root partially checked and takes only that layer off the
    // canvas.
    itemA->setCheckState(0, Qt::Unchecked);
    QCOMPARE(w.rasterRoot()->checkState(0), Qt::PartiallyChecked);
    QCOMPARE(itemB->checkState(0), Qt::Checked);
    QCOMPARE(canvasFiles(w), (QStringList{"b.tif", "zones.shp"}));
    QCOMPARE(w.mapLayerList().size(), 3);  // the unchecked layer keeps its object

    // Setting the root's state is passed down to every child.
    w.rasterRoot()->setCheckState(0, Qt::Unchecked);
    QCOMPARE(itemA->checkState(0), Qt::Unchecked);
    QCOMPARE(itemB->checkState(0), Qt::Unchecked);
    QCOMPARE(canvasFiles(w), QStringList{"zones.shp"});

    w.rasterRoot()->setCheckState(0, Qt::Checked);
    QCOMPARE(itemA->checkState(0), Qt::Checked);
    QCOMPARE(itemB->checkState(0), Qt::Checked);
    QCOMPARE(canvasFiles(w), (QStringList{"a.tif", "b.tif", "zones.shp"}));

    // Checking a layer back brings it with its stored display state.
    w.setRGBState(a, 1, 1, 1);
    itemA->setCheckState(0, Qt::Unchecked);
    // Turning the layer off and on again rebuilds it from the stored state. a is first on the
    // canvas, so value(0) is its layer, and value() returns null if the canvas has no layers,
    // which the QVERIFY catches.
    itemA->setCheckState(0, Qt::Checked);
    auto *layer = qobject_cast<QgsRasterLayer *>(w.canvas()->layers().value(0));
    QVERIFY(layer);
    QCOMPARE(layer->renderer()->type(), QString("multibandcolor"));
  }

  void contextMenuEntries() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.appendRasterLayer(files.raster());
    w.appendCSVLayer(files.csv());
    // The menu depends on the item's kind: only vectors get the attribute table, rasters get their
    // own symbol entry, and CSV items get just a preview and removal.
    QCOMPARE(rightClick(w, w.vectorRoot()->child(0)),
             (QStringList{"Zoom to Layer", "Show Attribute Table",
                          "Select the Current Layer to Operate", "Edit Vector Symbol",
                          "Remove Layer"}));
    // A right-click records the clicked item, roots included; a click on empty space clears it.
    QCOMPARE(w.clickedLayerItem(), w.vectorRoot()->child(0));
    QCOMPARE(rightClick(w, w.rasterRoot()->child(0)),
             (QStringList{"Zoom to Layer", "Select the Current Layer to Operate",
                          "Edit Raster Symbol", "Remove Layer"}));
    QCOMPARE(rightClick(w, w.csvRoot()->child(0)), (QStringList{"Text Preview", "Remove Layer"}));
    QCOMPARE(rightClick(w, w.rasterRoot()), QStringList{"<none>"});
    QCOMPARE(w.clickedLayerItem(), w.rasterRoot());
    QCOMPARE(rightClick(w, nullptr), QStringList{"<none>"});
    QVERIFY(!w.clickedLayerItem());
    // The eight actions carry their icons from disk.
    for (QAction *a : w.findChildren<QAction *>()) {
      if (a->text() == "Zoom to Layer")
        QCOMPARE(iconImage(a->icon()), iconImage(QIcon("../icons/zoom.png")));
      // Only checks that this action has some icon; the zoom action above is matched against its
      // file.
      if (a->text() == "Export Layer") QVERIFY(!a->icon().isNull());
    }
  }

  void selectCurrentLayer() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.polygons());
    w.appendRasterLayer(files.raster());
    w.appendCSVLayer(files.csv());
    QTreeWidgetItem *vector = w.vectorRoot()->child(0);
    QTreeWidgetItem *raster = w.rasterRoot()->child(0);
    // Passing an action text makes rightClick trigger that menu entry.
    rightClick(w, vector, "Select the Current Layer to Operate");
    QCOMPARE(w.currentLayerItem(), vector);
    QCOMPARE(vector->background(0).color(), kCurrent);
    QCOMPARE(raster->background(0).color(), kWhite);
    QCOMPARE(w.currentLayerPath(), w.layerPathList()[0]);
    // A CSV item is never made current.
    rightClick(w, w.csvRoot()->child(0));
    w.selectTheCurrentLayerToOperate();
    QCOMPARE(w.currentLayerItem(), vector);
    // A highlight change redraws nothing new but leaves the canvas as it was.
    QCOMPARE(canvasFiles(w), (QStringList{"zones.shp", "land.tif"}));
  }

  void zoomToLayerMovesCanvasOnly() {
    LayerFiles files;
    const QString far = files.farRaster("far.tif");
    const QString near = files.raster("near.tif");
    Orvo w;
    w.appendRasterLayer(far);
    w.appendRasterLayer(near);
    // Unchecks the near raster through the tree; topLevelItem(1) is the raster root.
    w.form().treeWidget->topLevelItem(1)->child(1)->setCheckState(0, Qt::Unchecked);
    QVERIFY(!w.canvas()->extent().contains(QgsPointXY(900075, 2999955)));
    // Zooming moves the view back to the far raster without checking the near one again or drawing
    // it.
    rightClick(w, w.rasterRoot()->child(0), "Zoom to Layer");
    QVERIFY(w.canvas()->extent().contains(QgsPointXY(900075, 2999955)));
    QCOMPARE(canvasFiles(w), QStringList{"far.tif"});
    QCOMPARE(w.rasterRoot()->child(1)->checkState(0), Qt::Unchecked);

    const QString zones = files.polygons();
    w.appendVectorLayer(zones);
    // Appending far again moves the view away first, so the check that follows shows that zooming
    // to the vector item moved the view.
    w.appendRasterLayer(far);
    QVERIFY(!w.canvas()->extent().contains(QgsPointXY(500075, 3999955)));
    rightClick(w, w.vectorRoot()->child(0), "Zoom to Layer");
    QVERIFY(w.canvas()->extent().contains(QgsPointXY(500075, 3999955)));
  }

  // Removing takes exactly the clicked entry out of every list, even when
  // files share a name, and leaves the root's mark as it was.
  void removeKeepsListsAligned() {
    LayerFiles files;
    // A subfolder lets two rasters share the file name land.tif, so removal cannot pick an entry
    // by its name.
    QDir(files.dir.path()).mkdir("other");
    const QString a = files.raster("land.tif");
    const QString twin = files.raster("other/land.tif", 3);
    const QString v = files.polygons();
    Orvo w;
    // Dropped in this order, the lists read a, twin, v, a, and the raster root holds three
    // land.tif items.
    dropFiles(w, QStringList{a, twin, v, a});
    QCOMPARE(childTexts(w.rasterRoot()), (QStringList{"land.tif", "land.tif", "land.tif"}));
    // Tell the entries apart by their display states.
    w.layerAttributeList()[0]->setRGBBands(1, 1, 1);
    w.layerAttributeList()[1]->setRGBBands(3, 2, 1);
    w.layerAttributeList()[3]->setRGBBands(1, 2, 3);
    QTreeWidgetItem *second = w.rasterRoot()->child(1);
    QTreeWidgetItem *third = w.rasterRoot()->child(2);
    // third is the second copy of a; unchecking it makes the root partially checked.
    third->setCheckState(0, Qt::Unchecked);
    QCOMPARE(w.rasterRoot()->checkState(0), Qt::PartiallyChecked);

    // second is the twin, at index 1 in every list; removing it turns a, twin, v, a into a, v, a.
    rightClick(w, second, "Remove Layer");
    QCOMPARE(w.layerPathList(), (QVector<QString>{a, v, a}));
    QCOMPARE(w.layerItemList(), (QVector<QTreeWidgetItem *>{w.rasterRoot()->child(0),
                                                            w.vectorRoot()->child(0), third}));
    QCOMPARE(w.layerAttributeList().size(), 3);
    QCOMPARE(w.layerAttributeList()[0]->nRedBand, 1);
    // Index 2 now holds the entry set to (1, 2, 3), whose blue band is 3; index 0 keeps red band 1
    // from (1, 1, 1).
    QCOMPARE(w.layerAttributeList()[2]->nBlueBand, 3);
    QCOMPARE(w.mapLayerList().size(), 3);
    for (int i = 0; i < 3; ++i)
      QCOMPARE(w.mapLayerList()[i]->source().section('|', 0, 0), w.layerPathList()[i]);
    QVERIFY(!w.clickedLayerItem());
    // third stays unchecked, so only the first land.tif and the vector are drawn.
    QCOMPARE(canvasFiles(w), (QStringList{"land.tif", "zones.shp"}));
    // The root keeps its mark.
    QCOMPARE(w.rasterRoot()->checkState(0), Qt::PartiallyChecked);

    // Removing the current layer leaves no layer current.
    QCOMPARE(w.currentLayerItem(), third);
    rightClick(w, third, "Remove Layer");
    QVERIFY(!w.currentLayerItem());
    QVERIFY(w.currentLayerPath().isEmpty());
    QCOMPARE(w.layerPathList(), (QVector<QString>{a, v}));
    for (QTreeWidgetItem *item : w.layerItemList())
      QVERIFY(item->background(0).color() != kCurrent);
    // The next added layer becomes current as usual.
    w.appendRasterLayer(twin);
    // The twin becomes the second raster child, after the first copy of a, and is made current.
    QCOMPARE(w.currentLayerItem(), w.rasterRoot()->child(1));
  }

  void removeCsvByItem() {
    LayerFiles files;
    QDir(files.dir.path()).mkdir("other");
    const QString a = files.csv();
    const QString b = files.csv("other/demand.csv");
    Orvo w;
    w.appendCSVLayer(a);
    w.appendCSVLayer(b);
    w.appendCSVLayer(a);
    // child(1) is b; removing it keeps both entries for a, so CSV removal goes by the item's
    // position, not by its path.
    rightClick(w, w.csvRoot()->child(1), "Remove Layer");
    QCOMPARE(w.csvPathList(), (QVector<QString>{a, a}));
    QCOMPARE(w.csvRoot()->childCount(), 2);
    // Removing one of two identical paths takes out only that single entry.
    rightClick(w, w.csvRoot()->child(0), "Remove Layer");
    QCOMPARE(w.csvPathList(), QVector<QString>{a});
    QCOMPARE(w.csvRoot()->childCount(), 1);
  }
};

ORVO_TEST_MAIN(TestLayerTree)
#include "test_layertree.moc"
