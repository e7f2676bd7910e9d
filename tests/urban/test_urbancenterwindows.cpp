/*
 * Drives the two urban-centre windows through their buttons, table signals and digitising tool:
 * urbanCenterExcavationV2 on a density raster and urbanCenterExcavation on a 1/2 state raster.
 * Each test installs a scripted Prompt with ScopedPrompt and queues the file paths or input
 * answers before the click that asks for them. It then checks the recorded message boxes, the
 * table rows, the centre layer and the canvas layers. initTestCase builds three rasters in the
 * shared temporary folder and moves the working directory to dir/work, so the windows' "../tmp"
 * centre shapefiles land in dir/tmp. expectedWeightedRows recomputes the weighted search on its
 * own, so generated rows can be compared as text.
 */
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QStyle>
#include <QTemporaryDir>
#include <QTimer>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include <qgsadvanceddigitizingdockwidget.h>
#include <qgscategorizedsymbolrenderer.h>
#include <qgsexpressioncontextutils.h>
#include <qgsfeatureiterator.h>
#include <qgsgeometry.h>
#include <qgsmapcanvas.h>
#include <qgsmaptooldigitizefeature.h>
#include <qgsmarkersymbol.h>
#include <qgsrasterlayer.h>
#include <qgsrendercontext.h>
#include <qgsvectorlayer.h>

#include "density_ca/densitycathread.h"
#include "support/fixtures.h"
#include "support/scriptedprompt.h"
#include "support/snapshot.h"
#include "support/testmain.h"
#include "urban/urbancenterexcavation.h"
#include "urban/urbancenterexcavationv2.h"

using orvo::test::ScopedPrompt;
using Message = orvo::test::ScriptedPrompt::Message;

namespace {

const double kNaN = std::numeric_limits<double>::quiet_NaN();
// GDAL geotransform order: origin (1000, 2000), 10 units per column, -10 per row, no rotation.
// Cell (r 1, c 1) therefore has its corner at (1010, 1990).
const std::array<double, 6> kGeo{{1000.0, 10.0, 0.0, 2000.0, 0.0, -10.0}};
const int kWidth = 12, kHeight = 8;

// Records the arguments of the integer dialog as well.
struct Prompt : orvo::test::ScriptedPrompt {
  // One record per getInt call, so tests can check the dialog's title, label, start value, range
  // and step.
  struct IntAsk {
    QString title, label;
    int value, min, max, step;
  };
  QVector<IntAsk> intAsks;
  int getInt(QWidget *parent, const QString &title, const QString &label, int value, int min,
             int max, int step, bool *ok) override {
    intAsks.push_back({title, label, value, min, max, step});
    // Passes the call on to the base class, so the queued scripted answer is still the one
    // returned.
    return ScriptedPrompt::getInt(parent, title, label, value, min, max, step, ok);
  }
};

// Every band gets the same values. A no-data value is declared only when noData is given.
QString raster(const QString &path, const std::vector<double> &values, GDALDataType type,
               int bands = 1, std::optional<double> noData = {}) {
  orvo::test::RasterLayout layout;
  layout.width = kWidth;
  layout.height = kHeight;
  layout.type = type;
  layout.bands = bands;
  layout.values.assign(size_t(bands), values);
  layout.geoTransform = kGeo;
  layout.noData = noData;
  return orvo::test::makeRaster(path, layout);
}

// Two dense blobs: one at the upper left, one at the lower right, with cells
// below the threshold, a negative and a NaN cell among them.
std::vector<double> blobs() {
  // Every cell not set below is 0, which stays below any positive threshold and adds no points.
  std::vector<double> v(size_t(kWidth * kHeight), 0.0);
  // Row-major index, r * kWidth + c.
  auto at = [&](int r, int c) -> double & { return v[size_t(r * kWidth + c)]; };
  at(1, 1) = 150;
  at(1, 2) = 300;
  at(2, 1) = 250;
  at(2, 2) = 100;  // exactly the threshold: weight 2
  at(0, 3) = -5;
  at(5, 8) = 500;
  at(5, 9) = 120;
  at(6, 8) = 99.5;  // just below: no point, but part of the mean
  at(6, 9) = 1000;
  at(6, 10) = 220;
  at(7, 9) = kNaN;
  return v;
}

// What the weighted search and the window means give for blobs(), T and
// radius, the centres ordered by x.
QVector<QStringList> expectedWeightedRows(double threshold, int radius) {
  const std::vector<double> v = blobs();
  // sqrt(2) is taken in float and then widened, so s carries float rounding in its low bits, and
  // the expected texts depend on that value.
  const double s = double(std::sqrt(2.0f));
  const double *gt = kGeo.data();
  struct Sum {
    double x = 0, y = 0;
    long n = 0;
  };
  std::map<int, Sum> sums;  // 0 left blob, 1 right blob
  for (int r = 0; r < kHeight; ++r)
    for (int c = 0; c < kWidth; ++c) {
      const double value = v[size_t(r * kWidth + c)];
      // The negated comparison also skips NaN. With T = 100 this drops the -5, the 99.5, the NaN
      // and all zero cells.
      if (!(value >= threshold)) continue;
      // The loop n < w adds ceil(w) copies. For 150 and T 100, w = 2.5 gives 3 copies; for 100, w
      // = 2 gives 2 copies.
      const double w = value / threshold + 1;
      // Cell corner from the geotransform, moved s cells along both axes. For c 1, r 1 this gives
      // x = 1010 + 14.142 and y = 1990 - 14.142.
      const double x = gt[0] + c * gt[1] + r * gt[2] + s * gt[1];
      const double y = gt[3] + c * gt[4] + r * gt[5] + s * gt[5];
      // Columns below 6 belong to the left blob (columns 1 to 2) and the rest to the right blob
      // (columns 8 to 10). The map keeps left before right, which is the x order.
      Sum &sum = sums[c < kWidth / 2 ? 0 : 1];
      for (int n = 0; n < w; ++n) {
        sum.x += x;
        sum.y += y;
        ++sum.n;
      }
    }
  QVector<QStringList> rows;
  for (const auto &entry : sums) {
    // The mean over all copies is the weight-weighted mean of the cell points.
    const double x = entry.second.x / entry.second.n, y = entry.second.y / entry.second.n;
    // Removes the s offset and finds the cell holding the centre, rounding down with floor.
    const int c = int(std::floor((x - s * gt[1] - gt[0]) / gt[1]));
    const int r = int(std::floor((y - s * gt[5] - gt[3]) / gt[5]));
    double total = 0;
    int count = 0;
    // A square of (2 * radius + 1) cells per side, clipped at the raster edges.
    for (int dc = -radius; dc <= radius; ++dc)
      for (int dr = -radius; dr <= radius; ++dr) {
        const int cc = c + dc, rr = r + dr;
        if (cc < 0 || cc >= kWidth || rr < 0 || rr >= kHeight) continue;
        const double value = v[size_t(rr * kWidth + cc)];
        // Only NaN and negative cells are left out. Zeros and values below the threshold, such as
        // 99.5, still count toward the mean.
        if (std::isnan(value) || value < 0) continue;
        total += value;
        ++count;
      }
    // Texts come from QString::arg, the same conversion the point checks below use on the window's
    // rows.
    rows << QStringList{QString("%1").arg(x), QString("%1").arg(y), QString("%1").arg(total / count)};
  }
  return rows;
}

// A geometry-only feature: no attributes and no id set.
QgsFeature pointFeature(double x, double y) {
  QgsFeature f;
  f.setGeometry(QgsGeometry::fromPointXY(QgsPointXY(x, y)));
  return f;
}

// Collected through a map keyed by feature id, so the points come back in id order whatever order
// the iterator gives.
QVector<QPointF> layerPoints(QgsVectorLayer *layer) {
  std::map<QgsFeatureId, QPointF> byId;
  QgsFeatureIterator it = layer->getFeatures();
  QgsFeature f;
  while (it.nextFeature(f)) {
    const QgsPointXY p = f.geometry().asPoint();
    byId[f.id()] = QPointF(p.x(), p.y());
  }
  QVector<QPointF> points;
  for (const auto &entry : byId) points << entry.second;
  return points;
}

// Sorts by the numeric x column, so the checks do not depend on the order in which generation
// emits its centres.
QVector<QStringList> sortedByX(QVector<QStringList> rows) {
  std::sort(rows.begin(), rows.end(),
            [](const QStringList &a, const QStringList &b) { return a[0].toDouble() < b[0].toDouble(); });
  return rows;
}

// Clears the selection first, then selects every cell of each given row, as a row selection would.
void selectRows(QTableWidget *table, const QList<int> &rows) {
  table->clearSelection();
  for (int row : rows)
    for (int column = 0; column < table->columnCount(); ++column) table->item(row, column)->setSelected(true);
}

// The symbol the layer's renderer draws for each feature, by id.
std::map<QgsFeatureId, std::pair<QColor, double>> drawnSymbols(QgsVectorLayer *layer) {
  std::map<QgsFeatureId, std::pair<QColor, double>> out;
  // Works on a clone, so startRender and stopRender never touch the layer's own renderer; the
  // clone is deleted at the end.
  QgsFeatureRenderer *renderer = layer->renderer()->clone();
  QgsRenderContext context;
  // Adds the global, project and layer scopes, so a renderer driven by expressions can evaluate
  // for each feature.
  context.expressionContext().appendScopes(QgsExpressionContextUtils::globalProjectLayerScopes(layer));
  renderer->startRender(context, layer->fields());
  QgsFeatureIterator it = layer->getFeatures();
  QgsFeature f;
  while (it.nextFeature(f)) {
    context.expressionContext().setFeature(f);
    QgsSymbol *symbol = renderer->symbolForFeature(f, context);
    // Features with no symbol are left out of the map. The size is read through the marker symbol.
    if (symbol)
      out[f.id()] = {symbol->color(), static_cast<QgsMarkerSymbol *>(symbol)->size()};
  }
  renderer->stopRender(context);
  delete renderer;
  return out;
}

}  // namespace

class TestUrbanCenterWindows : public QObject {
  Q_OBJECT

  QTemporaryDir dir;
  // Held for the whole case and reset in cleanupTestCase, before dir itself goes away.
  std::unique_ptr<orvo::test::ScopedWorkingDir> cwd;
  // A Float32 and a Float64 copy of blobs(), and a Byte raster of 1s and 2s.
  QString density, densityDouble, stateRaster;

  QString file(const QString &name) const { return dir.filePath(name); }

  // A V2 window with the blob raster accepted.
  std::unique_ptr<urbanCenterExcavationV2> densityWindow(Prompt &p, const QString &path) {
    auto w = std::make_unique<urbanCenterExcavationV2>();
    // The path is queued before the open button asks for a file. A refused raster still returns
    // the window.
    p.files << path;
    w->formUi().pushButton->click();
    return w;
  }

  // n digitised centres at (1000 + 10 i, 1900 - 5 i).
  static void digitise(urbanCenterExcavationBase &w, int n) {
    // Each point needs its own startAdd. Point i = 1 is (1010, 1895), the centre named in
    // densityDialog.
    for (int i = 0; i < n; ++i) {
      w.startAdd();
      w.AddFeature(pointFeature(1000 + 10 * i, 1900 - 5 * i));
    }
  }

 private slots:
  void initTestCase() {
    cwd = std::make_unique<orvo::test::ScopedWorkingDir>(file("work"));
    density = raster(file("density.tif"), blobs(), GDT_Float32);
    densityDouble = raster(file("density64.tif"), blobs(), GDT_Float64);
    std::vector<double> state(size_t(kWidth * kHeight), 1.0);
    // Six urban cells: both corners of row 0, two neighbours in row 3, and two cells in the last
    // row. That is enough for the default four centres.
    for (int k : {0, 11, 40, 41, 84, 95}) state[size_t(k)] = 2;
    stateRaster = raster(file("state.tif"), state, GDT_Byte);
  }
  void cleanupTestCase() { cwd.reset(); }

  void forms() {
    urbanCenterExcavationV2 v2;
    urbanCenterExcavation v1;
    QCOMPARE(v2.objectName(), QString("urbanCenterExcavationV2"));
    QCOMPARE(v1.objectName(), QString("urbanCenterExcavation"));
    QCOMPARE(v2.size(), QSize(897, 596));
    QCOMPARE(v1.size(), QSize(1000, 600));
    QCOMPARE(v2.formUi().label->text(), QString("Density Data"));
    QCOMPARE(v1.formUi().label->text(), QString("Density State Data (1: non-urban, 2: urban)"));
    QCOMPARE(v2.formUi().doubleSpinBox->value(), 100.0);
    QCOMPARE(v2.formUi().doubleSpinBox->maximum(), 1e15);
    QCOMPARE(v2.formUi().spinBox_2->value(), 3);
    QVERIFY(!v1.findChild<QDoubleSpinBox *>());
    // Shared checks for both windows: the default of 4 centres, the read-only row table, the
    // canvas in the grid, and the buttons that stay off until a raster is accepted.
    auto check = [](urbanCenterExcavationBase &w, QSpinBox *count, QTableWidget *table,
                    QGridLayout *grid, std::initializer_list<QPushButton *> needInput) {
      QCOMPARE(w.windowTitle(), QString("Urban Centre Excavation"));
      QVERIFY(!w.testAttribute(Qt::WA_QuitOnClose));
      QVERIFY(!w.testAttribute(Qt::WA_DeleteOnClose));
      QCOMPARE(count->value(), 4);
      QCOMPARE(count->minimum(), 1);
      QCOMPARE(count->maximum(), 99);
      QStringList headers;
      for (int i = 0; i < table->columnCount(); ++i) headers << table->horizontalHeaderItem(i)->text();
      QCOMPARE(headers, (QStringList{"Longitude", "Latitude", "Density"}));
      QCOMPARE(table->editTriggers(), QAbstractItemView::NoEditTriggers);
      QCOMPARE(table->selectionBehavior(), QAbstractItemView::SelectRows);
      QCOMPARE(table->horizontalHeader()->sectionResizeMode(0), QHeaderView::Stretch);
      QCOMPARE(grid->itemAtPosition(0, 0)->widget(), static_cast<QWidget *>(w.canvas()));
      QCOMPARE(w.canvas()->canvasColor(), QColor(255, 255, 255));
      QVERIFY(!w.dock()->isVisible());
      QCOMPARE(w.tool()->mode(), QgsMapToolCapture::CapturePoint);
      for (QPushButton *b : needInput) QVERIFY(!b->isEnabled());
      QVERIFY(!w.centers());
      QCOMPARE(w.markedCenterRow(), -1);
    };
    auto &a = v2.formUi();
    check(v2, a.spinBox, a.tableWidget, a.gridLayout,
          {a.pushButton_2, a.pushButton_3, a.pushButton_4, a.pushButton_5});
    auto &b = v1.formUi();
    check(v1, b.spinBox, b.tableWidget, b.gridLayout,
          {b.pushButton_2, b.pushButton_3, b.pushButton_4, b.pushButton_5});

    // before any input: the Delete key, a click and Add change nothing
    v2.startAdd();
    QTest::keyRelease(&v2, Qt::Key_Delete);
    // With no rows, marking row 0 changes nothing.
    v2.setMarkCenter(0, 0);
    QVERIFY(!v2.centers());
    QCOMPARE(a.tableWidget->rowCount(), 0);
  }

  // Which rasters each window takes; a refused one changes nothing.
  void choosingTheInput_data() {
    QTest::addColumn<bool>("stateWindow");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("message");
    std::vector<double> ones(size_t(kWidth * kHeight), 1.0);
    std::vector<double> withZero = ones;
    // Holds a 2 and a 0 among the 1s, so it is valid only when 0 is declared as no-data.
    withZero[5] = 2;
    withZero[7] = 0;
    std::vector<double> withThree = ones;
    withThree[3] = 3;
    const QString invalid = "The land-use data is invalid!";
    QTest::newRow("density: Float32") << false << density << "";
    QTest::newRow("density: Float64") << false << densityDouble << "";
    QTest::newRow("density: Byte") << false << stateRaster << invalid;
    QTest::newRow("density: two bands")
        << false << raster(file("two.tif"), blobs(), GDT_Float32, 2) << invalid;
    QTest::newRow("density: unreadable")
        << false << orvo::test::writeText(file("text.tif"), "not a raster") << invalid;
    // An empty path means the file dialog returned nothing.
    QTest::newRow("density: cancelled") << false << "" << "";
    QTest::newRow("state: 1 and 2") << true << stateRaster << "";
    QTest::newRow("state: 0 declared as no-data")
        << true << raster(file("nodata0.tif"), withZero, GDT_Byte, 1, 0.0) << "";
    QTest::newRow("state: undeclared 0")
        << true << raster(file("zero.tif"), withZero, GDT_Byte) << invalid;
    QTest::newRow("state: a 3") << true << raster(file("three.tif"), withThree, GDT_Byte, 1, 0.0)
                                << invalid;
    QTest::newRow("state: Float32") << true << density << invalid;
    QTest::newRow("state: two bands") << true << raster(file("two8.tif"), ones, GDT_Byte, 2) << invalid;
    QTest::newRow("state: cancelled") << true << "" << "";
  }
  void choosingTheInput() {
    QFETCH(bool, stateWindow);
    QFETCH(QString, path);
    QFETCH(QString, message);
    Prompt p;
    ScopedPrompt guard(&p);
    std::unique_ptr<urbanCenterExcavationBase> w;
    QLineEdit *edit;
    QList<QPushButton *> buttons;
    // Both branches do the same steps; they are split only because each window has its own form
    // type.
    if (stateWindow) {
      auto *v1 = new urbanCenterExcavation;
      w.reset(v1);
      edit = v1->formUi().lineEdit;
      buttons = {v1->formUi().pushButton_2, v1->formUi().pushButton_3, v1->formUi().pushButton_4,
                 v1->formUi().pushButton_5};
      p.files << path;
      v1->formUi().pushButton->click();
    } else {
      auto *v2 = new urbanCenterExcavationV2;
      w.reset(v2);
      edit = v2->formUi().lineEdit;
      buttons = {v2->formUi().pushButton_2, v2->formUi().pushButton_3, v2->formUi().pushButton_4,
                 v2->formUi().pushButton_5};
      p.files << path;
      v2->formUi().pushButton->click();
    }
    if (path.isEmpty()) {  // cancelled: no box, nothing chosen
      QVERIFY(p.messages.isEmpty());
      QVERIFY(edit->text().isEmpty());
      for (QPushButton *b : buttons) QVERIFY(!b->isEnabled());
      return;
    }
    // A refused raster leaves the line edit empty, the buttons disabled and no centre layer.
    if (!message.isEmpty()) {
      QCOMPARE(p.messages.size(), 1);
      QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Critical);
      QCOMPARE(p.messages[0].title, QString("error"));
      QCOMPARE(p.messages[0].text, message);
      QVERIFY(edit->text().isEmpty());
      for (QPushButton *b : buttons) QVERIFY(!b->isEnabled());
      QVERIFY(!w->centers());
      return;
    }
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QCOMPARE(p.fileCaptions, QStringList{"Open raster file"});
    QCOMPARE(edit->text(), path);
    for (QPushButton *b : buttons) QVERIFY(b->isEnabled());
    // the raster below a new, empty centre layer under "../tmp"
    QVERIFY(w->centers() && w->centers()->isValid());
    QCOMPARE(w->centers()->featureCount(), 0L);
    // Relative to dir/work, "../tmp/" is dir/tmp, which the next line checks on disk.
    QVERIFY(w->centerFilePath().startsWith("../tmp/") && w->centerFilePath().endsWith("_sample.shp"));
    QVERIFY(QFile::exists(file("tmp/" + w->centerFilePath().section('/', -1))));
    QCOMPARE(w->centers()->name(), w->centerFilePath().section('/', -1));
    const QList<QgsMapLayer *> layers = w->canvas()->layers();
    QCOMPARE(layers.size(), 2);
    // The centre layer comes first, so it is drawn above the raster. The raster layer is named
    // after the file's base name.
    QCOMPARE(layers[0], static_cast<QgsMapLayer *>(w->centers()));
    QCOMPARE(layers[1]->name(), QFileInfo(path).baseName());
    QCOMPARE(w->canvas()->mapTool(), static_cast<QgsMapTool *>(w->tool()));
    QCOMPARE(w->tool()->layer(), static_cast<QgsMapLayer *>(w->centers()));
  }

  // Two dense blobs, k = 2, T = 100, radius 1: the centres are the weighted
  // means of the cell points, the densities the window means around them.
  void weightedGeneration() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    auto &ui = w->formUi();
    // A digitised row made before generation must be gone afterwards.
    digitise(*w, 1);  // replaced by the generated centres
    ui.spinBox->setValue(2);
    ui.doubleSpinBox->setValue(100);
    ui.spinBox_2->setValue(1);
    // Generation must write to a new file rather than reuse this one.
    const QString emptyFile = w->centerFilePath();
    ui.pushButton_2->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QVERIFY(w->isEnabled());
    QCOMPARE(sortedByX(w->tableRows()), expectedWeightedRows(100, 1));
    QVERIFY(w->findChildren<densityCAThread *>().isEmpty());

    // a new file holds the centres, in table order, drawn above the raster alone
    QVERIFY(w->centerFilePath() != emptyFile);
    // Generated centres become features 0 and 1, in the same order as the table rows.
    QCOMPARE(w->rowFeatureIds(), (QVector<QgsFeatureId>{0, 1}));
    const QVector<QPointF> points = layerPoints(w->centers());
    QCOMPARE(points.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(QString("%1").arg(points[i].x()), w->tableRows()[i][0]);
      QCOMPARE(QString("%1").arg(points[i].y()), w->tableRows()[i][1]);
    }
    const QList<QgsMapLayer *> layers = w->canvas()->layers();
    QCOMPARE(layers.size(), 2);
    QCOMPARE(layers[0], static_cast<QgsMapLayer *>(w->centers()));
    QCOMPARE(layers[1]->name(), QString("density"));

    // the marked centre alone is the large yellow star
    ui.tableWidget->setCurrentCell(1, 0);
    emit ui.tableWidget->cellClicked(1, 0);
    QCOMPARE(w->markedCenterRow(), 1);
    auto symbols = drawnSymbols(w->centers());
    QCOMPARE(symbols.size(), size_t(2));
    // Keyed by feature id: the unmarked centre is red at size 4, and the marked one is yellow at
    // size 6.
    QCOMPARE(symbols[0], std::make_pair(QColor("red"), 4.0));
    QCOMPARE(symbols[1], std::make_pair(QColor("yellow"), 6.0));
    // At the window's own size every text shows whole.
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    QTableWidget *table = ui.tableWidget;
    // The focus frame margin on both sides, plus one pixel each, that a cell needs around its
    // text.
    const int margin =
        2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    for (int r = 0; r < table->rowCount(); ++r)
      for (int c = 0; c < 3; ++c) {
        const QString text = table->item(r, c)->text();
        QVERIFY2(table->columnWidth(c) >= table->fontMetrics().horizontalAdvance(text) + margin,
                 qPrintable(text));
      }
    orvo::test::snapshot(w.get(), "urban_centre_excavation");
  }

  // The state window fills the density column with 100000 for each centre; six urban cells give
  // four rows.
  void stateGenerationGivesFourRowsOf100000() {
    Prompt p;
    ScopedPrompt guard(&p);
    urbanCenterExcavation w;
    p.files << stateRaster;
    w.formUi().pushButton->click();
    QCOMPARE(w.formUi().spinBox->value(), 4);
    w.formUi().pushButton_2->click();
    QVERIFY2(p.messages.isEmpty(), qPrintable(p.messages.value(0).text));
    QVERIFY(w.isEnabled());
    const QVector<QStringList> rows = w.tableRows();
    QCOMPARE(rows.size(), 4);
    for (const QStringList &row : rows) QCOMPARE(row[2], QString("100000"));
    QCOMPARE(w.centers()->featureCount(), 4L);
    QCOMPARE(w.rowFeatureIds(), (QVector<QgsFeatureId>{0, 1, 2, 3}));
  }

  // No centres from the worker: a box, an enabled window, rows and layer kept.
  void tooFewCellsForTheCentres_data() {
    QTest::addColumn<bool>("stateWindow");
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("k");
    std::vector<double> two(size_t(kWidth * kHeight), 1.0);
    // Two urban cells for k 4, none for k 1, and one cell (400) above the default threshold of 100
    // for k 2.
    two[3] = two[50] = 2;
    std::vector<double> one(size_t(kWidth * kHeight), 10.0);
    one[20] = 400;
    QTest::newRow("state raster with two urban cells")
        << true << raster(file("twocells.tif"), two, GDT_Byte) << 4;
    QTest::newRow("state raster without urban cells")
        << true << raster(file("nocells.tif"), std::vector<double>(size_t(kWidth * kHeight), 1.0), GDT_Byte)
        << 1;
    QTest::newRow("density raster with one cell over the threshold")
        << false << raster(file("onecell.tif"), one, GDT_Float32) << 2;
  }
  void tooFewCellsForTheCentres() {
    QFETCH(bool, stateWindow);
    QFETCH(QString, path);
    QFETCH(int, k);
    Prompt p;
    ScopedPrompt guard(&p);
    std::unique_ptr<urbanCenterExcavationBase> w;
    std::function<void()> generate;
    p.files << path;
    if (stateWindow) {
      auto *v1 = new urbanCenterExcavation;
      w.reset(v1);
      v1->formUi().pushButton->click();
      v1->formUi().spinBox->setValue(k);
      generate = [v1] { v1->formUi().pushButton_2->click(); };
    } else {
      auto *v2 = new urbanCenterExcavationV2;
      w.reset(v2);
      v2->formUi().pushButton->click();
      v2->formUi().spinBox->setValue(k);
      generate = [v2] { v2->formUi().pushButton_2->click(); };
    }
    // Digitised after the raster loads, so there is a row and a feature that must survive the
    // failed search.
    digitise(*w, 1);
    const QVector<QStringList> rows = w->tableRows();
    QgsVectorLayer *layer = w->centers();
    generate();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Information);
    QCOMPARE(p.messages[0].title, QString("information"));
    QCOMPARE(p.messages[0].text, QString("Not enough urban cells for %1 urban centres!").arg(k));
    QVERIFY(w->isEnabled());
    QCOMPARE(w->tableRows(), rows);
    QCOMPARE(w->centers(), layer);
    QCOMPARE(layer->featureCount(), 1L);
  }

  // A density raster that gives more weighted points than the search takes:
  // the box says so, not that urban cells are missing.
  void tooManyWeightedPointsSaysWhy() {
    Prompt p;
    ScopedPrompt guard(&p);
    std::vector<double> huge(size_t(kWidth * kHeight), 0.0);
    // Each cell gives 1.5e9 / 100 + 1 weighted points, about 1.5e7, so two cells give about 3e7,
    // above the 20000000 named in the box.
    huge[5] = huge[30] = 1.5e9;
    auto w = densityWindow(p, raster(file("huge.tif"), huge, GDT_Float32));
    w->formUi().spinBox->setValue(2);
    w->formUi().doubleSpinBox->setValue(100);
    w->formUi().pushButton_2->click();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Information);
    QCOMPARE(p.messages[0].text,
             QString("The urban-centre search stopped: the density raster gives more than "
                     "20000000 weighted points; raise the density threshold."));
    QVERIFY(w->isEnabled());
  }

  // Closing the window while its search runs is ignored; afterwards it closes.
  void closingDuringTheSearchIsIgnored() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    w->formUi().spinBox->setValue(2);
    w->formUi().doubleSpinBox->setValue(100);
    w->show();
    // closedDuringSearch is only checked if the probe saw a search. If the search ends before any
    // timeout fires, only the checks after it apply.
    bool closedDuringSearch = true, sawSearch = false;
    QTimer probe;
    // A zero-interval timer fires whenever events are handled while the click runs, and tries to
    // close only while searching() is true.
    QObject::connect(&probe, &QTimer::timeout, w.get(), [&] {
      if (!w->searching()) return;
      sawSearch = true;
      closedDuringSearch = w->close();
    });
    probe.start(0);
    w->formUi().pushButton_2->click();
    probe.stop();
    if (sawSearch) {
      QVERIFY(!closedDuringSearch);
      QVERIFY(w->isVisible());
    }
    QVERIFY(p.messages.isEmpty());
    QCOMPARE(w->tableRows().size(), 2);
    // Once the search is over, close is accepted.
    QVERIFY(w->close());
  }

  void thresholdZeroIsRefused() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    digitise(*w, 1);
    const QString centreFile = w->centerFilePath();
    w->formUi().doubleSpinBox->setValue(0);
    w->formUi().pushButton_2->click();
    // only the refusal: a worker run would end with centres or another box
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Critical);
    QCOMPARE(p.messages[0].text, QString("The density threshold must be greater than 0!"));
    QCOMPARE(w->tableRows().size(), 1);
    QCOMPARE(w->centerFilePath(), centreFile);
    // The spin box still accepts 0; the refusal comes only when generation is asked for.
    QCOMPARE(w->formUi().doubleSpinBox->minimum(), 0.0);
  }

  // One point per Add; the point is in the layer and in a row of "100000".
  void digitisingOnePointPerAdd() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    QgsMapToolDigitizeFeature *tool = w->tool();
    // the tool without Add: the layer is not editable, nothing is taken
    QVERIFY(!w->centers()->isEditable());
    w->startAdd();
    QVERIFY(w->centers()->isEditable());
    // Emits the tool's signal directly in place of a click on the canvas.
    emit tool->digitizingCompleted(pointFeature(1012.5, 1987.25));
    QCOMPARE(w->tableRows(), (QVector<QStringList>{{"1012.5", "1987.25", "100000"}}));
    // Editing ends after the one point is taken.
    QVERIFY(!w->centers()->isEditable());
    QCOMPARE(layerPoints(w->centers()), (QVector<QPointF>{{1012.5, 1987.25}}));
    // a second point needs a second Add
    emit tool->digitizingCompleted(pointFeature(1050, 1950));
    QCOMPARE(w->tableRows().size(), 1);
    w->startAdd();
    emit tool->digitizingCompleted(pointFeature(1050, 1950));
    QCOMPARE(w->tableRows().size(), 2);
    QCOMPARE(w->centers()->featureCount(), 2L);
    QCOMPARE(w->rowFeatureIds(), (QVector<QgsFeatureId>{0, 1}));
    QVERIFY(p.messages.isEmpty());
  }

  // The check after the commit fails: the box, no row, and the feature taken
  // out again so layer and table agree; the next Add works.
  void digitisingIntoAFileThatDoesNotOpen() {
    // Overrides centerFileOpens, so the check after the commit can be made to fail on demand.
    struct Window : urbanCenterExcavationV2 {
      bool opens = true;
      bool centerFileOpens() override { return opens && urbanCenterExcavationV2::centerFileOpens(); }
    };
    Prompt p;
    ScopedPrompt guard(&p);
    Window w;
    p.files << density;
    w.formUi().pushButton->click();
    digitise(w, 1);
    w.opens = false;
    w.startAdd();
    w.AddFeature(pointFeature(1100, 1900));
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("information"));
    QCOMPARE(p.messages[0].text, QString("Sample addition error"));
    // The box is shown without a parent widget.
    QVERIFY(!p.messages[0].hadParent);
    QCOMPARE(w.tableRows().size(), 1);
    QCOMPARE(layerPoints(w.centers()), (QVector<QPointF>{{1000, 1900}}));
    // the tool stays connected: the next point is taken
    w.opens = true;
    // Taken without another startAdd after the failed one.
    emit w.tool()->digitizingCompleted(pointFeature(1100, 1900));
    QCOMPARE(w.tableRows().size(), 2);
    QCOMPARE(layerPoints(w.centers()), (QVector<QPointF>{{1000, 1900}, {1100, 1900}}));
    QCOMPARE(w.rowFeatureIds(), (QVector<QgsFeatureId>{0, 1}));
  }

  void densityDialog_data() {
    QTest::addColumn<int>("column");
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<QString>("density");
    QTest::newRow("entered") << 2 << QVariant(2500) << "2500";
    QTest::newRow("largest") << 2 << QVariant(999999999) << "999999999";
    // No queued answer: the dialog is cancelled and the default density stays.
    QTest::newRow("cancelled") << 2 << QVariant() << "100000";
    QTest::newRow("longitude column") << 0 << QVariant(7) << "100000";
    QTest::newRow("latitude column") << 1 << QVariant(7) << "100000";
  }
  void densityDialog() {
    QFETCH(int, column);
    QFETCH(QVariant, answer);
    QFETCH(QString, density);
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, this->density);
    digitise(*w, 2);
    if (answer.isValid()) p.inputs << answer;
    // Row 1 is the second digitised point, (1010, 1895), which the dialog label names.
    emit w->formUi().tableWidget->cellDoubleClicked(1, column);
    QCOMPARE(w->tableRows()[1][2], density);
    QCOMPARE(w->tableRows()[0][2], QString("100000"));
    if (column != 2) {
      QVERIFY(p.intAsks.isEmpty());
      return;
    }
    QCOMPARE(p.intAsks.size(), 1);
    const Prompt::IntAsk &ask = p.intAsks[0];
    QCOMPARE(ask.title, QString("Input Density"));
    QCOMPARE(ask.label, QString("Please enter the density for the center (1010, 1895)"));
    // The dialog opens at 10000, with a range of 0 to 999999999 in steps of 100.
    QCOMPARE(ask.value, 10000);
    QCOMPARE(ask.min, 0);
    QCOMPARE(ask.max, 999999999);
    QCOMPARE(ask.step, 100);
  }

  // Rows 1 and 3 of 4 go, with their features, by button or Delete key.
  void deletingRows_data() {
    QTest::addColumn<bool>("key");
    QTest::addColumn<bool>("generated");
    QTest::newRow("button, digitised") << false << false;
    QTest::newRow("Delete key, digitised") << true << false;
    QTest::newRow("button, generated") << false << true;
  }
  void deletingRows() {
    QFETCH(bool, key);
    QFETCH(bool, generated);
    Prompt p;
    ScopedPrompt guard(&p);
    std::unique_ptr<urbanCenterExcavationBase> w;
    QTableWidget *table;
    QPushButton *deleteButton;
    if (generated) {
      auto *v1 = new urbanCenterExcavation;
      w.reset(v1);
      p.files << stateRaster;
      v1->formUi().pushButton->click();
      // The state raster gives four generated rows.
      v1->formUi().pushButton_2->click();
      table = v1->formUi().tableWidget;
      deleteButton = v1->formUi().pushButton_5;
    } else {
      auto *v2 = new urbanCenterExcavationV2;
      w.reset(v2);
      p.files << density;
      v2->formUi().pushButton->click();
      digitise(*w, 4);
      table = v2->formUi().tableWidget;
      deleteButton = v2->formUi().pushButton_5;
    }
    const QVector<QStringList> before = w->tableRows();
    QCOMPARE(before.size(), 4);
    w->setMarkCenter(3, 1);
    selectRows(table, {1, 3});
    if (key)
      QTest::keyRelease(w.get(), Qt::Key_Delete);
    else
      deleteButton->click();
    QCOMPARE(w->tableRows(), (QVector<QStringList>{before[0], before[2]}));
    QCOMPARE(w->markedCenterRow(), 3);
    const QVector<QPointF> points = layerPoints(w->centers());
    QCOMPARE(points.size(), 2);
    for (int i = 0; i < 2; ++i) {
      QCOMPARE(QString("%1").arg(points[i].x()), w->tableRows()[i][0]);
      QCOMPARE(QString("%1").arg(points[i].y()), w->tableRows()[i][1]);
    }
    // After the deletion, each row's feature id matches the ids left in the layer, in sorted
    // order.
    QList<QgsFeatureId> ids = w->centers()->allFeatureIds().values();
    std::sort(ids.begin(), ids.end());
    QCOMPARE(w->rowFeatureIds().toList(), ids);
    // a later mark still picks the right feature
    w->setMarkCenter(1, 0);
    auto symbols = drawnSymbols(w->centers());
    QCOMPARE(symbols[w->rowFeatureIds()[1]].first, QColor("yellow"));
    QCOMPARE(symbols[w->rowFeatureIds()[0]].first, QColor("red"));
    // other keys do nothing
    selectRows(table, {0});
    // Backspace is not a delete key here; the selected row stays.
    QTest::keyRelease(w.get(), Qt::Key_Backspace);
    QCOMPARE(w->tableRows().size(), 2);
    QVERIFY(p.messages.isEmpty());
  }

  // Another raster: a new empty centre layer, the rows stay (without
  // features); a generation then replaces them all.
  void anotherRasterKeepsTheRows() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    digitise(*w, 2);
    const QString first = w->centerFilePath();
    p.files << densityDouble;
    w->formUi().pushButton->click();
    // two files within one second differ
    QVERIFY(w->centerFilePath() != first);
    QVERIFY(QFile::exists(first));
    QCOMPARE(w->tableRows().size(), 2);
    QCOMPARE(w->centers()->featureCount(), 0L);
    // The kept rows have no feature in the new empty layer, so their id is -1.
    QCOMPARE(w->rowFeatureIds(), (QVector<QgsFeatureId>{-1, -1}));
    QCOMPARE(w->canvas()->layers().size(), 4);  // the old raster above the new one
    // The new raster is the last layer in the list.
    QCOMPARE(w->canvas()->layers().last()->name(), QString("density64"));
    selectRows(w->formUi().tableWidget, {0});
    // Deleting a row that has no feature still removes the row.
    w->deleteSample();
    QCOMPARE(w->tableRows().size(), 1);
    digitise(*w, 1);
    // The first point in the new layer gets id 0; the remaining old row keeps -1.
    QCOMPARE(w->rowFeatureIds(), (QVector<QgsFeatureId>{-1, 0}));

    w->formUi().spinBox->setValue(2);
    w->formUi().spinBox_2->setValue(1);
    w->formUi().pushButton_2->click();
    QCOMPARE(sortedByX(w->tableRows()), expectedWeightedRows(100, 1));
    // Generation leaves only the newest centre layer and raster.
    QCOMPARE(w->canvas()->layers().size(), 2);
  }

  // The temporary file cannot be made: a box, and the previous layer, file
  // and tool stay.
  void centreFileCannotBeMade() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    digitise(*w, 1);
    QgsVectorLayer *layer = w->centers();
    const QString path = w->centerFilePath();
    {
      // "../tmp" is a plain file seen from this folder
      QDir().mkpath(file("blocked"));
      // A plain file named tmp, so "../tmp" seen from blocked/work cannot be used as a folder.
      QVERIFY(!orvo::test::writeText(file("blocked/tmp"), "").isEmpty());
      // The working directory change lasts only for this block.
      orvo::test::ScopedWorkingDir elsewhere(file("blocked/work"));
      p.files << densityDouble;
      w->formUi().pushButton->click();
      w->formUi().spinBox->setValue(2);
      w->formUi().pushButton_2->click();
    }
    // Two boxes: one from opening the second raster and one from the generation click.
    QCOMPARE(p.messages.size(), 2);
    for (const Message &m : p.messages) {
      QCOMPARE(m.icon, orvo::Prompt::Icon::Critical);
      QCOMPARE(m.text, QString("The temporary centre file could not be created!"));
    }
    QCOMPARE(w->centers(), layer);
    QCOMPARE(w->centerFilePath(), path);
    QCOMPARE(w->tableRows().size(), 1);
    QCOMPARE(w->tool()->layer(), static_cast<QgsMapLayer *>(layer));
    // The kept tool and layer still take a new point, and its feature gets id 1.
    w->startAdd();
    w->AddFeature(pointFeature(1100, 1950));
    QCOMPARE(layer->featureCount(), 2L);
    QCOMPARE(w->rowFeatureIds(), (QVector<QgsFeatureId>{0, 1}));
  }

  void convert_data() {
    QTest::addColumn<int>("points");
    QTest::newRow("empty table") << 0;
    QTest::newRow("three rows") << 3;
  }
  void convert() {
    QFETCH(int, points);
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    digitise(*w, points);
    if (points > 0) {
      p.inputs << 12345;
      // Sets row 2's density through the density dialog, answered with 12345.
      w->changeCurrentCheckState(2, 2);
    }
    const QString csv = file(QStringLiteral("centres%1.csv").arg(points));
    p.files << csv;
    w->formUi().pushButton_3->click();
    QByteArray expected;
    // Digitised points i = 0..2, one line each with the changed density last.
    if (points > 0) expected = "1000,1900,100000\n1010,1895,100000\n1020,1890,12345\n";
    QCOMPARE(orvo::test::readAll(csv), expected);
    QVERIFY(p.messages.isEmpty());
    // Earlier captions came from the raster dialog; the CSV dialog asks last.
    QCOMPARE(p.fileCaptions.last(), QString("Select Urban Center Save Path"));
  }

  // A CSV path that is the window's raster (under any name), the statistics
  // GDAL keeps beside it or a file of its centre shapefile is refused after
  // the dialog; the file stays whole.
  void convertOverAnInput_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("the density raster") << "raster";
    QTest::newRow("a hard link of the density raster") << "hard link";
    QTest::newRow("the density raster's statistics") << "statistics";
    QTest::newRow("the centre shapefile") << ".shp";
    QTest::newRow("the centre shapefile's table") << ".dbf";
  }
  void convertOverAnInput() {
    QFETCH(QString, target);
    Prompt p;
    ScopedPrompt guard(&p);
    const QString copy = file("convert_over_input.tif");
    const QString link = file("convert_over_input_link.tif");
    // Removes leftovers from earlier rows, because these names are shared in one folder.
    for (const QString &old : {copy, copy + ".aux.xml", link}) QFile::remove(old);
    QVERIFY(QFile::copy(density, copy));
    if (target == "hard link") QVERIFY(!orvo::test::hardLink(copy, link).isEmpty());
    if (target == "statistics")
      orvo::test::writeText(copy + ".aux.xml", "<PAMDataset></PAMDataset>\n");
    auto w = densityWindow(p, copy);
    digitise(*w, 1);
    const QString shapefile = w->centerFilePath();
    QVERIFY(!shapefile.isEmpty());
    // The shapefile's siblings are built from its folder and complete base name plus the row's
    // suffix.
    const QString path = target == "raster"       ? copy
                         : target == "hard link"  ? link
                         : target == "statistics" ? copy + ".aux.xml"
                                                  : QFileInfo(shapefile).path() + "/" +
                                                        QFileInfo(shapefile).completeBaseName() +
                                                        target;
    const QByteArray before = orvo::test::readAll(path);
    // The file must have content, so that an unchanged comparison means something.
    QVERIFY(!before.isEmpty());
    p.files << path;
    w->formUi().pushButton_3->click();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].title, QString("error"));
    QVERIFY2(p.messages[0].text.contains("would replace the input"), qPrintable(p.messages[0].text));
    QCOMPARE(orvo::test::readAll(path), before);
  }

  void convertFailures() {
    Prompt p;
    ScopedPrompt guard(&p);
    auto w = densityWindow(p, density);
    digitise(*w, 1);
    // No path is queued, so the dialog counts as cancelled.
    w->formUi().pushButton_3->click();  // cancelled: nothing
    QVERIFY(p.messages.isEmpty());
    // A folder given as the CSV path cannot be written as a file.
    p.files << dir.path();
    w->formUi().pushButton_3->click();
    QCOMPARE(p.messages.size(), 1);
    QCOMPARE(p.messages[0].icon, orvo::Prompt::Icon::Critical);
    QCOMPARE(p.messages[0].title, QString("error"));
    QCOMPARE(p.messages[0].text, QString("The urban-centre file could not be written!"));
  }
};

ORVO_TEST_MAIN(TestUrbanCenterWindows)
#include "test_urbancenterwindows.moc"
