#pragma once
// Helpers of the main-window layer tests: fixture files, drops, the tree's
// context menu and modal dialogs driven without blocking.

#include <QApplication>
#include <QtTest>
#include <QDialog>
#include <QDir>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <functional>

#include <qgsmapcanvas.h>
#include <qgsmaplayer.h>

#include "app/orvo.h"
#include "support/fixtures.h"
#include "support/patience.h"

namespace orvo::test {

// Small fixture files in a temporary folder: a 1-band and a 3-band raster,
// point, line, polygon, multipolygon and multi-point shapefiles with a text
// field "name" and a Real field "area", and a CSV file.
struct LayerFiles {
  QTemporaryDir dir;
  QString path(const QString &name) const { return dir.path() + QLatin1Char('/') + name; }

  QString raster(const QString &name = QStringLiteral("land.tif"), int bands = 1) {
    RasterLayout layout;
    layout.bands = bands;
    layout.values.clear();
    for (int b = 0; b < bands; ++b) {
      std::vector<double> v;
      for (int k = 0; k < layout.width * layout.height; ++k) v.push_back((k * (b + 3)) % 40);
      layout.values.push_back(v);
    }
    return makeRaster(path(name), layout);
  }

  // A raster placed elsewhere, to tell extents apart.
  QString farRaster(const QString &name) {
    RasterLayout layout;
    layout.geoTransform = {{900000.0, 30.0, 0.0, 3000000.0, 0.0, -30.0}};
    return makeRaster(path(name), layout);
  }

  QString shapefile(const QString &name, OGRwkbGeometryType type,
                    const std::vector<FeatureLayout> &features) {
    return makeShapefile(path(name), type, {{"name", OFTString, 16}, {"area", OFTReal, 0}},
                         features);
  }
  QString points(const QString &name = QStringLiteral("points.shp")) {
    return shapefile(name, wkbPoint,
                     {{"POINT (500010 3999990)", {"a", 1.5}}, {"POINT (500100 3999950)", {"b", 2.25}}});
  }
  QString lines(const QString &name = QStringLiteral("roads.shp")) {
    return shapefile(name, wkbLineString,
                     {{"LINESTRING (500000 4000000,500150 3999910)", {"a", 3.0}}});
  }
  QString polygons(const QString &name = QStringLiteral("zones.shp")) {
    return shapefile(name, wkbPolygon,
                     {{"POLYGON ((500000 4000000,500060 4000000,500060 3999940,500000 4000000))",
                       {"a", 10.5}},
                      {"POLYGON ((500060 4000000,500150 4000000,500150 3999910,500060 4000000))",
                       {"b", 20.0}},
                      {"POLYGON ((500000 3999940,500060 3999940,500060 3999910,500000 3999940))",
                       {"a", 30.0}}});
  }
  QString multipolygons(const QString &name = QStringLiteral("parcels.shp")) {
    return shapefile(name, wkbMultiPolygon,
                     {{"MULTIPOLYGON (((500000 4000000,500030 4000000,500030 3999970,500000 4000000)),"
                       "((500090 3999960,500120 3999960,500120 3999930,500090 3999960)))",
                       {"m", 7.0}}});
  }
  QString multipoints(const QString &name = QStringLiteral("wells.shp")) {
    return shapefile(name, wkbMultiPoint,
                     {{"MULTIPOINT ((500010 3999990),(500020 3999980))", {"w", 1.0}}});
  }
  QString csv(const QString &name = QStringLiteral("demand.csv")) {
    return writeText(path(name), "a,b\n1,2\n");
  }
  // A file the map library does not open.
  QString garbage(const QString &name) { return writeText(path(name), "not a map file"); }
};

inline void dropFiles(Orvo &w, const QList<QUrl> &urls) {
  QMimeData data;
  data.setUrls(urls);
  QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  w.dropEvent(&event);
}

inline void dropFiles(Orvo &w, const QStringList &paths) {
  QList<QUrl> urls;
  for (const QString &p : paths) urls << QUrl::fromLocalFile(p);
  dropFiles(w, urls);
}

// Sources of the layers on the canvas, top first, as file names.
inline QStringList canvasFiles(const Orvo &w) {
  QStringList out;
  for (QgsMapLayer *l : w.canvas()->layers())
    out << l->source().section(QLatin1Char('|'), 0, 0).section(QLatin1Char('/'), -1);
  return out;
}

// The top-level windows of one class, in the order Qt lists them.
template <typename W>
QList<W *> topLevelWindows() {
  QList<W *> out;
  for (QWidget *w : QApplication::topLevelWidgets())
    if (auto *t = qobject_cast<W *>(w)) out << t;
  return out;
}

// Texts of a list of items (column 0).
inline QStringList childTexts(const QTreeWidgetItem *root) {
  QStringList out;
  for (int k = 0; k < root->childCount(); ++k) out << root->child(k)->text(0);
  return out;
}

inline QStringList fileNames(const QVector<QString> &paths) {
  QStringList out;
  for (const QString &p : paths) out << p.section(QLatin1Char('/'), -1);
  return out;
}

// Right-clicks the item (null: empty space below the items), lets the menu
// open, reads its entries and closes it. When `choose` names an entry, that
// entry is triggered after the menu closed, as a user's choice would be.
// Returns the texts of the entries shown ("<none>" when no menu opened).
inline QStringList rightClick(Orvo &w, QTreeWidgetItem *item, const QString &choose = {}) {
  QTreeWidget *tree = w.form().treeWidget;
  if (!w.isVisible()) {
    w.show();
    QTest::qWaitForWindowExposed(&w);
  }
  QPoint pos;
  if (item) {
    tree->scrollToItem(item);
    pos = tree->visualItemRect(item).center();
  } else {
    pos = QPoint(5, tree->viewport()->height() - 3);
  }
  QStringList shown{QStringLiteral("<none>")};
  QAction *chosen = nullptr;
  bool fired = false;
  QTimer::singleShot(0, [&] {
    fired = true;
    auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
    if (!menu) return;
    shown.clear();
    for (QAction *a : menu->actions()) {
      shown << a->text();
      if (a->text() == choose) chosen = a;
    }
    menu->close();
  });
  w.onTreeMenuPopup(pos);
  if (!fired) QTest::qWaitFor([&] { return fired; }, orvo::test::kPatienceMs);
  if (chosen) chosen->trigger();
  return shown;
}

// Runs `open` (which shows a modal dialog), hands the dialog to `examine`
// once it is shown, then closes it.
inline void withModalDialog(const std::function<void()> &open,
                            const std::function<void(QDialog *)> &examine) {
  QTimer timer;
  timer.setInterval(10);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    if (!dialog) return;
    timer.stop();
    examine(dialog);
    dialog->reject();
  });
  timer.start();
  open();
  timer.stop();
}

}  // namespace orvo::test
