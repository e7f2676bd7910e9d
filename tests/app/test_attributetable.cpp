// The attribute table of a vector layer, shown from the layer tree.
#include <QHeaderView>
#include <QStatusBar>
#include <QTableWidget>

#include <ogrsf_frmts.h>

#include "app/attributetabledialog.h"
#include "common/gdalutil.h"
#include "layertestutil.h"
#include "support/testmain.h"

using namespace orvo::test;

namespace {

// Appends a feature to a shapefile; an empty WKT gives it no geometry.
void appendFeature(const QString &path, const QString &wkt, const QVariantList &values) {
  // Each call reopens the dataset, so features are written one at a time in call order; the tests
  // depend on that order, for example a first feature without geometry.
  orvo::GdalDatasetPtr ds = orvo::openVector(path, true);
  // A failing QVERIFY or QCOMPARE returns from this helper only; the failure is still recorded for
  // the calling test.
  QVERIFY(ds);
  OGRLayer *layer = ds->GetLayer(0);
  // The unique_ptr deletes the feature at return, because writing it into the layer with
  // CreateFeature does not take ownership of it.
  std::unique_ptr<OGRFeature> f(OGRFeature::CreateFeature(layer->GetLayerDefn()));
  if (!wkt.isEmpty()) {
    OGRGeometry *g = nullptr;
    // No spatial reference is passed; on success `g` points to a newly allocated geometry.
    QCOMPARE(OGRGeometryFactory::createFromWkt(wkt.toUtf8().constData(), nullptr, &g),
             OGRERR_NONE);
    // SetGeometryDirectly gives `g` to the feature, so it must not be deleted here.
    f->SetGeometryDirectly(g);
  }
  // Values map to fields by position: values[k] goes to field k. Doubles use the double setter,
  // and every other type is written as its UTF-8 text.
  for (int k = 0; k < values.size(); ++k) {
    if (values[k].type() == QVariant::Double)
      f->SetField(k, values[k].toDouble());
    else
      f->SetField(k, values[k].toString().toUtf8().constData());
  }
  QCOMPARE(layer->CreateFeature(f.get()), OGRERR_NONE);
}

// Holds what the dialog showed. It is filled while the modal dialog is still open, because the
// dialog is gone once withModalDialog returns.
struct Shown {
  QString title;
  QStringList headers;
  QVector<QStringList> rows;
  QSize size;
  bool rowSelection = false;
  bool parentIsWindow = false;
};

// The right-click must come first, because it picks the item whose table openAttributeTable opens;
// the second lambda runs while the dialog is showing.
Shown showTable(Orvo &w, QTreeWidgetItem *item) {
  Shown shown;
  rightClick(w, item);
  withModalDialog([&] { w.openAttributeTable(); },
                  [&](QDialog *d) {
                    auto *t = qobject_cast<attributeTableDialog *>(d)->table();
                    shown.title = d->windowTitle();
                    for (int c = 0; c < t->columnCount(); ++c)
                      shown.headers << t->horizontalHeaderItem(c)->text();
                    for (int r = 0; r < t->rowCount(); ++r) {
                      QStringList row;
                      for (int c = 0; c < t->columnCount(); ++c) row << t->item(r, c)->text();
                      shown.rows << row;
                    }
                    shown.size = d->size();
                    // True when a click selects whole rows rather than single cells.
                    shown.rowSelection =
                        t->selectionBehavior() == QAbstractItemView::SelectRows;
                    // Records whether the dialog's parent is the main window itself.
                    shown.parentIsWindow = d->parentWidget() == &w;
                  });
  return shown;
}

}  // namespace

class TestAttributeTable : public QObject {
  Q_OBJECT
 private slots:
  void twoPolygons() {
    LayerFiles files;
    const QString path = makeShapefile(
        files.path("zones.shp"), wkbPolygon, {{"code", OFTInteger, 0}, {"name", OFTString, 12}},
        {{"POLYGON ((0 0,1 0,1 1,0 0))", {7, "north"}},
         {"POLYGON ((1 1,2 1,2 2,1 1))", {9, "south"}}});
    Orvo w;
    w.appendVectorLayer(path);
    const Shown shown = showTable(w, w.vectorRoot()->child(0));
    QCOMPARE(shown.title, QString("Attribute Table of \"zones.shp\""));
    QCOMPARE(shown.headers, (QStringList{"code", "name"}));
    // Rows follow feature order, and the integer code 7 is shown as the text "7".
    QCOMPARE(shown.rows, (QVector<QStringList>{{"7", "north"}, {"9", "south"}}));
    // The dialog opens at the main window's size.
    QCOMPARE(shown.size, w.size());
    QVERIFY(shown.rowSelection);
    QVERIFY(shown.parentIsWindow);
    // The window keeps the field and row lists after the dialog has closed.
    QCOMPARE(w.attributeFieldList(), (QVector<QString>{"code", "name"}));
    QCOMPARE(w.attributeRowList().size(), 2);
    // On success the status bar is empty, unlike the "Refreshing..." left behind when the file is
    // missing.
    QVERIFY(w.statusBar()->currentMessage().isEmpty());
  }

  // Field names come from the first feature even without geometry; features
  // without geometry are left out; Real values as GDAL formats them.
  void featuresWithoutGeometry() {
    LayerFiles files;
    const QString path = files.shapefile("mixed.shp", wkbPolygon, {});
    // This first feature has no geometry, yet it still supplies the field names checked below.
    appendFeature(path, "", {"none", 1.0});
    appendFeature(path, "POLYGON ((0 0,1 0,1 1,0 0))", {"kept", 2.5});
    appendFeature(path, "", {"gone", 3.0});
    QVector<QString> fields;
    QVector<QVector<QString>> rows;
    QVERIFY(orvo::readAttributeTable(path, &fields, &rows));
    QCOMPARE(fields, (QVector<QString>{"name", "area"}));
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0][0], QString("kept"));
    QCOMPARE(rows[0][1].toDouble(), 2.5);
    // Accepts any Real formatting that begins with "2.5", such as "2.5" or "2.50000".
    QVERIFY(rows[0][1].startsWith("2.5"));
  }

  void emptyLayerGivesEmptyTable() {
    LayerFiles files;
    Orvo w;
    w.appendVectorLayer(files.points());  // a valid layer first, then empty it
    const QString empty = files.shapefile("empty.shp", wkbPoint, {});
    // Pre-filled outputs show that a successful read clears them instead of appending.
    QVector<QString> fields{"old"};
    QVector<QVector<QString>> rows{{"old"}};
    QVERIFY(orvo::readAttributeTable(empty, &fields, &rows));
    QVERIFY(fields.isEmpty());
    QVERIFY(rows.isEmpty());
    // An unreadable file leaves the previous content.
    fields = {"old"};
    // Only `fields` is checked, because `rows` was already emptied by the previous read.
    QVERIFY(!orvo::readAttributeTable(files.garbage("bad.shp"), &fields, &rows));
    QCOMPARE(fields, QVector<QString>{"old"});
  }

  // Only vector layers have a table; a file gone since loading leaves the
  // status message and shows nothing.
  void onlyForReadableVectorLayers() {
    LayerFiles files;
    const QString zones = files.polygons();
    Orvo w;
    w.appendVectorLayer(zones);
    w.appendRasterLayer(files.raster());
    w.appendCSVLayer(files.csv());
    for (QTreeWidgetItem *item : {w.rasterRoot()->child(0), w.csvRoot()->child(0),
                                  w.vectorRoot()}) {
      bool opened = false;
      rightClick(w, item);
      // `opened` becomes true only if a dialog appears.
      withModalDialog([&] { w.openAttributeTable(); }, [&](QDialog *) { opened = true; });
      QVERIFY(!opened);
    }
    for (const char *ext : {".shp", ".shx", ".dbf"})
      QVERIFY(QFile::remove(files.path(QString("zones") + ext)));
    bool opened = false;
    rightClick(w, w.vectorRoot()->child(0));
    withModalDialog([&] { w.openAttributeTable(); }, [&](QDialog *) { opened = true; });
    QVERIFY(!opened);
    QCOMPARE(w.statusBar()->currentMessage(), QString("Refreshing..."));
  }
};

ORVO_TEST_MAIN(TestAttributeTable)
#include "test_attributetable.moc"
