/*
 * Tests of classifyThread and the classify engine helpers it relies on. Each case writes small
 * synthetic rasters and polygon shapefiles into temporary folders, runs the worker on its own
 * thread, and checks the signals it emits and the file it writes. Free helpers build rasters from
 * a value function, sample polygons from pixel boxes, and a Run record of signal counts, reported
 * paths and log lines. Results are compared pixel by pixel, or up to relabelling for k-means.
 * Georeferences and folder contents are checked after success, failure and interruption, while
 * lower-level cases call Georef, samplePixels, bestClass and the forest and network predictors
 * directly.
 */
#include <QDir>
#include <QMap>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <functional>
#include <map>

#include <dataanalysis.h>

#include "classification/classifyengine.h"
#include "classification/classifysamplefile.h"
#include "classification/classifythread.h"
#include "common/gdalutil.h"
#include "support/fixtures.h"
#include "support/patience.h"
#include "support/testmain.h"

using namespace orvo::classify;
using orvo::test::RasterLayout;

namespace {

using Values = std::function<double(int band, int row, int col)>;

// Fills the layout band by band and row-major within each band, so values[b][r * width + c] holds
// value(b, r, c). Without georeference the layout gets no geotransform, and without projection its
// projection text is cleared before makeRaster writes the file.
QString raster(const QString &path, int width, int height, int bands, const Values &value,
               bool georeferenced = true, bool projected = true,
               GDALDataType type = GDT_Float32) {
  RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bands = bands;
  layout.type = type;
  layout.hasGeoTransform = georeferenced;
  if (!projected) layout.projection.clear();
  layout.values.resize(size_t(bands));
  for (int b = 0; b < bands; ++b)
    for (int r = 0; r < height; ++r)
      for (int c = 0; c < width; ++c) layout.values[size_t(b)].push_back(value(b, r, c));
  return orvo::test::makeRaster(path, layout);
}

// A small deterministic jitter so that pixels of one group are not all equal.
double jitter(int b, int r, int c) { return ((r * 7 + c * 13 + b * 5) % 5) * 0.5; }

// Two bands: left part (columns < split) dark, right part bright.
Values halves(int split) {
  // Captures split by value so the returned function outlives this call. Dark pixels lie in 10..12
  // (band 0) and 60..62 (band 1), bright ones in 200..202 and 140..142, because jitter adds 0 to 2
  // in steps of 0.5. With split 12, column 12 is already bright.
  return [split](int b, int r, int c) {
    const double base = c < split ? (b == 0 ? 10.0 : 60.0) : (b == 0 ? 200.0 : 140.0);
    // Jitter example: band 1, row 0, column 1 gives (13 + 5) % 5 = 3, so 1.5 is added.
    return base + jitter(b, r, c);
  };
}

// Map coordinates of the centre of a pixel of an image with the default fixture
// geotransform (origin 500000, 4000000, 30 m pixels).
QString pixelBox(int c0, int r0, int c1, int r1) {
  // Each edge is pulled 1 m inside the outer pixel edges, so the box covers whole pixels c0..c1
  // and r0..r1 without touching their neighbours. Example pixelBox(1, 1, 6, 8): x runs from 500031
  // to 500209 and y from 3999969 down to 3999731.
  const double x0 = 500000.0 + c0 * 30.0 + 1.0, x1 = 500000.0 + (c1 + 1) * 30.0 - 1.0;
  const double y0 = 4000000.0 - r0 * 30.0 - 1.0, y1 = 4000000.0 - (r1 + 1) * 30.0 + 1.0;
  // The ring closes by repeating its first vertex, with coordinates printed to three decimals; %2
  // and %4 are each reused for one y value.
  return QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %4,%1 %2))")
      .arg(x0, 0, 'f', 3)
      .arg(y0, 0, 'f', 3)
      .arg(x1, 0, 'f', 3)
      .arg(y1, 0, 'f', 3);
}

// Writes one polygon feature per pair, in the given order, with the id in a string field named
// sampleId of width 32. An empty list yields a shapefile without features, which the "no samples"
// row relies on.
QString samples(const QString &path, const std::vector<std::pair<QString, QString>> &idAndWkt) {
  std::vector<orvo::test::FeatureLayout> features;
  for (const auto &[id, wkt] : idAndWkt) features.push_back({wkt, {id}});
  return orvo::test::makeShapefile(path, wkbPolygon, {{"sampleId", OFTString, 32}}, features);
}

// Outcome of one worker run. finished counts the argument-less sig_finished, failed counts
// sig_failed, paths holds each QString sig_finished argument and logs holds each sig_log message,
// all in emission order.
struct Run {
  int finished = 0;
  int failed = 0;
  QStringList paths;
  QStringList logs;
};

// With stopAtStart, the run is asked to stop as soon as its thread starts.
Run runWorker(const QString &image, const QString &sampleFile, int mode, int classCount,
              const QVector<QColor> &colours, const QString &output, bool stopAtStart = false) {
  // The worker lives on this stack, so the wait() below must return before the function can end.
  classifyThread worker;
  // The fourth argument is 0 for k-means modes and 1 otherwise. In the k-means cases classCount is
  // 0 and the palette size sets how many groups are expected.
  worker.setParameters(image, sampleFile, mode, isKMeans(mode) ? 0 : 1, classCount, colours);
  worker.setOutputPath(output);
  // sig_finished is overloaded, so qOverload picks the argument-less signal here and the QString
  // one for the path spy. Every spy exists before start(), so no emission can be missed.
  QSignalSpy finished(&worker, qOverload<>(&classifyThread::sig_finished));
  QSignalSpy failed(&worker, &classifyThread::sig_failed);
  QSignalSpy path(&worker, qOverload<QString>(&classifyThread::sig_finished));
  QSignalSpy log(&worker, &classifyThread::sig_log);
  // The connection is direct, so the lambda runs in the new thread as soon as started is emitted.
  // The interruption request is therefore already set when the worker begins its work.
  if (stopAtStart)
    QObject::connect(
        &worker, &QThread::started, &worker, [&worker] { worker.requestInterruption(); },
        Qt::DirectConnection);
  worker.start(QThread::InheritPriority);
  // A run that does not end within kPatienceMs aborts the whole test program, because a QThread
  // must not be destroyed while it is still running.
  if (!worker.wait(orvo::test::kPatienceMs)) qFatal("classification worker did not end");
  Run run;
  // QSignalSpy records emissions directly from the worker thread without an event loop, so the
  // counts are complete once wait() has returned.
  run.finished = finished.count();
  run.failed = failed.count();
  // Each spy entry is the argument list of one emission; its first argument is the path or the
  // message.
  for (const auto &args : path) run.paths << args.at(0).toString();
  for (const auto &args : log) run.logs << args.at(0).toString();
  return run;
}

QVector<QColor> colours(int n) {
  QVector<QColor> out;
  // Hues step by 47 degrees modulo 360 at fixed saturation and value, so colours(3) gives hues 0,
  // 47 and 94. Most cases depend only on the count of colours.
  for (int i = 0; i < n; ++i) out << QColor::fromHsv((i * 47) % 360, 200, 200);
  return out;
}

// Classes of the result, row-major.
std::vector<int> classesOf(const QString &path, int band = 1) {
  std::vector<int> out;
  // Values are truncated to int; the results checked here are Byte bands, so nothing is lost.
  for (double v : orvo::test::readRaster(path, band)) out.push_back(int(v));
  return out;
}

// True when a and b are the same partition (equal up to relabelling).
bool samePartition(const std::vector<int> &a, const std::vector<int> &b) {
  // Checks that the label mapping is one-to-one in both directions: each label of a must always
  // meet the same label of b, and the reverse. Example: {0,0,1} and {2,2,5} match, but {0,0,1}
  // against {2,3,3} fails at index 1 because 0 already maps to 2.
  if (a.size() != b.size()) return false;
  std::map<int, int> ab, ba;
  for (size_t i = 0; i < a.size(); ++i) {
    // emplace keeps an existing entry, so the returned iterator holds the first partner seen for
    // a[i]; a different b[i] means the partitions differ.
    if (ab.emplace(a[i], b[i]).first->second != b[i]) return false;
    if (ba.emplace(b[i], a[i]).first->second != a[i]) return false;
  }
  return true;
}

}  // namespace

// Private slots are QtTest test functions, and each name_data slot supplies the rows for the slot
// called name. Most cases share dir, so file names carry each row's parameters to stop rows from
// overwriting each other's files.
class TestClassifyThread : public QObject {
  Q_OBJECT

  QTemporaryDir dir;

 private slots:
  void kmeansRecoversSeparatedGroups() {
    // three groups of pixels in three bands: stripes of columns
    const int w = 24, h = 10;
    // Columns 0..7, 8..15 and 16..23 form groups whose values differ by 100. That gap is far
    // larger than the band offset of 3 plus a jitter of at most 2, so the only sensible three-way
    // split is by column.
    auto group = [](int c) { return c < 8 ? 0 : (c < 16 ? 1 : 2); };
    const QString image = raster(dir.filePath("groups.tif"), w, h, 3, [&](int b, int r, int c) {
      return group(c) * 100.0 + b * 3.0 + jitter(b, r, c);
    });
    const QString out = dir.filePath("groups_out.tif");
    // K-means takes no sample file: "../temp.txt" and classCount 0 are what every k-means case
    // passes, and colours(3) matches the three groups.
    const Run run = runWorker(image, "../temp.txt", KMeansIndex, 0, colours(3), out);
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.failed, 0);
    QCOMPARE(run.paths, QStringList{out});
    std::vector<int> truth;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) truth.push_back(group(c));
    // Cluster labels are arbitrary, so only the partition is compared.
    QVERIFY(samePartition(classesOf(out), truth));
  }

  // Runs each of the four supervised modes once on a projected image, plus one forest run on an
  // image that has a geotransform but no projection.
  void supervisedLearnersSeparateRectangles_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("projected");
    QTest::newRow("neural network, index") << int(NetworkIndex) << true;
    QTest::newRow("random forest, index") << int(ForestIndex) << true;
    QTest::newRow("neural network, colour") << int(NetworkColour) << true;
    QTest::newRow("random forest, colour") << int(ForestColour) << true;
    // samples are found where the image lies, not at the result's new origin
    QTest::newRow("random forest, georeferenced without projection") << int(ForestIndex) << false;
  }
  void supervisedLearnersSeparateRectangles() {
    QFETCH(int, mode);
    QFETCH(bool, projected);
    const int w = 30, h = 20;
    // File names include projected here, and mode as well for the samples and the result, so the
    // rows share no files in dir.
    const QString image = raster(dir.filePath(QStringLiteral("halves%1.tif").arg(projected)), w, h,
                                 2, halves(12), true, projected);
    // ids "2", "1", "2" in reading order: "2" is class 0, "1" is class 1
    const QString sampleFile =
        samples(dir.filePath(QStringLiteral("halves%1%2.shp").arg(mode).arg(projected)),
                {{"2", pixelBox(1, 1, 6, 8)}, {"1", pixelBox(18, 4, 27, 15)},
                 {"2", pixelBox(2, 12, 8, 18)}});
    // Three colours for two classes: a palette longer than the class count is accepted, and only
    // its first two entries may appear.
    const QVector<QColor> palette{QColor(255, 0, 0), QColor(0, 255, 0), QColor(0, 0, 255)};
    const QString out = dir.filePath(QStringLiteral("halves_out%1%2.tif").arg(mode).arg(projected));
    const Run run = runWorker(image, sampleFile, mode, 2, palette, out);
    QCOMPARE(run.failed, 0);
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.paths, QStringList{out});
    // Every pixel must follow the column split at 12, not only the sampled ones.
    auto expectedClass = [](int c) { return c < 12 ? 0 : 1; };
    // Colour results hold red, green and blue in bands 1 to 3; index results hold the class in
    // band 1.
    if (isColour(mode)) {
      const std::vector<int> red = classesOf(out, 1), green = classesOf(out, 2),
                             blue = classesOf(out, 3);
      for (int i = 0; i < w * h; ++i) {
        const QColor want = palette[expectedClass(i % w)];
        QCOMPARE(QColor(red[size_t(i)], green[size_t(i)], blue[size_t(i)]), want);
      }
    } else {
      const std::vector<int> got = classesOf(out);
      for (int i = 0; i < w * h; ++i) QCOMPARE(got[size_t(i)], expectedClass(i % w));
    }
    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    // The result is one Byte band for index modes and three Byte bands for colour modes.
    QCOMPARE(ds->GetRasterCount(), isColour(mode) ? 3 : 1);
    QCOMPARE(ds->GetRasterBand(1)->GetRasterDataType(), GDT_Byte);
    // only the network's index result declares no-data 255
    QCOMPARE(orvo::hasNoData(ds->GetRasterBand(1)), mode == NetworkIndex);
    if (mode == NetworkIndex) QCOMPARE(orvo::noDataValue(ds->GetRasterBand(1)), 255.0);
  }

  // bottomUp is true only for the plain image, whose result lines are written in reverse row
  // order.
  void georeference_data() {
    QTest::addColumn<bool>("georeferenced");
    QTest::addColumn<bool>("projected");
    QTest::addColumn<bool>("bottomUp");
    QTest::newRow("projected image") << true << true << false;
    QTest::newRow("georeferenced, no projection") << true << false << false;
    QTest::newRow("plain image") << false << false << true;
  }
  void georeference() {
    QFETCH(bool, georeferenced);
    QFETCH(bool, projected);
    QFETCH(bool, bottomUp);
    // Five by four pixels in one band: k-means with two colours must put the bright row, and only
    // that row, in a class of its own.
    const int w = 5, h = 4;
    // row 0 is the only bright row
    const QString image =
        raster(dir.filePath(QStringLiteral("geo%1%2.tif").arg(georeferenced).arg(projected)), w,
               h, 1, [](int, int r, int c) { return r == 0 ? 100.0 + c : c * 0.1; },
               georeferenced, projected);
    const QString out = dir.filePath(QStringLiteral("geo_out%1%2.tif").arg(georeferenced).arg(projected));
    const Run run = runWorker(image, "../temp.txt", KMeansIndex, 0, colours(2), out);
    QCOMPARE(run.paths, QStringList{out});
    const std::vector<int> got = classesOf(out);
    // For a plain image the bright image row 0 becomes the last result line, h - 1 = 3.
    const int brightLine = bottomUp ? h - 1 : 0;
    // Each line must share the bright line's class exactly when it is the bright line.
    for (int line = 0; line < h; ++line)
      for (int c = 0; c < w; ++c)
        QCOMPARE(got[size_t(line * w + c)] == got[size_t(brightLine * w)], line == brightLine);

    orvo::GdalDatasetPtr ds = orvo::openRaster(out);
    double gt[6];
    // GDAL reports a failure when a dataset has no geotransform, so every result, even one from a
    // plain image, must carry one.
    QCOMPARE(ds->GetGeoTransform(gt), CE_None);
    const std::array<double, 6> fixture{{500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0}};
    // A plain result gets an identity transform with a positive pixel height, which matches its
    // bottom-up storage.
    std::array<double, 6> expected = georeferenced ? fixture
                                                   : std::array<double, 6>{{0, 1, 0, 0, 0, 1}};
    // Without projection the y origin becomes -(h × pixel height). For the georeferenced row that
    // is -(4 × -30) = 120. For the plain row it is -(4 × 1) = -4, so the plain result covers y
    // from -4 to 0.
    if (!projected) expected[3] = -(h * expected[5]);
    for (int i = 0; i < 6; ++i) QCOMPARE(gt[i], expected[size_t(i)]);
    // Projection text must be present exactly when the image had one.
    QCOMPARE(QString(ds->GetProjectionRef()).isEmpty(), !projected);
  }

  // A plain image is digitised in its pixel coordinates (image row r between
  // y = -(r + 1) and y = -r) and its result is stored bottom-up.
  void supervisedOnPlainImage() {
    // Twelve by ten pixels in two bands; bright rows 0..3 and dark rows 4..9 differ by about 180
    // in each band.
    const int w = 12, h = 10;
    // image rows 0 to 3 bright, the others dark
    const QString image = raster(dir.filePath("plain_sv.tif"), w, h, 2, [](int b, int r, int c) {
      return (r < 4 ? 200.0 : 20.0) + b * 5 + jitter(b, r, c);
    }, false, false);
    // rows(r0, r1) spans x 0.5..11.5 and y from -r0 - 0.2 down to -r1 - 0.8, which keeps it inside
    // image rows r0..r1 under the convention above. Example: rows(6, 9) runs from -6.2 to -9.8,
    // covering rows 6 to 9.
    auto rows = [](int r0, int r1) {
      return QStringLiteral("POLYGON ((0.5 %1,11.5 %1,11.5 %2,0.5 %2,0.5 %1))")
          .arg(-r0 - 0.2)
          .arg(-r1 - 0.8);
    };
    // Id "1" comes first in reading order, so the bright sample becomes class 0 and the dark one
    // class 1. Rows 3 to 5 carry no samples and must still be classed.
    const QString sampleFile =
        samples(dir.filePath("plain_sv.shp"), {{"1", rows(0, 2)}, {"2", rows(6, 9)}});
    const QString out = dir.filePath("plain_sv_out.tif");
    const Run run = runWorker(image, sampleFile, ForestIndex, 2, colours(2), out);
    QCOMPARE(run.paths, QStringList{out});
    const std::vector<int> got = classesOf(out);
    for (int line = 0; line < h; ++line) {
      const int imageRow = h - 1 - line;
      for (int c = 0; c < w; ++c) QCOMPARE(got[size_t(line * w + c)], imageRow < 4 ? 0 : 1);
    }
  }

  // The order of addColumn calls fixes the order of values in newRow, so projected, added last, is
  // the fifth value of every row.
  void samplePositions_data() {
    QTest::addColumn<bool>("georeferenced");
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<int>("imageRow");
    QTest::addColumn<int>("column");
    const double x0 = 500000.0, y0 = 4000000.0, size = 30.0;
    QTest::addColumn<bool>("projected");
    // The points are pixel centres: x0 + 2.5 × 30 lies in column 2, y0 - 0.5 × 30 in row 0, and y0
    // - 5.5 × 30 in row 5, the last of the six.
    QTest::newRow("projected, first row") << true << QPointF(x0 + 2.5 * size, y0 - 0.5 * size) << 0 << 2 << true;
    QTest::newRow("projected, last row") << true << QPointF(x0 + 0.5 * size, y0 - 5.5 * size) << 5 << 0 << true;
    // the canvas draws such an image at its own origin, where it is digitised
    QTest::newRow("georeferenced, no projection") << true << QPointF(x0 + 2.5 * size, y0 - 0.5 * size) << 0 << 2 << false;
    // Plain images use pixel coordinates with negative y: (2.5, -0.5) is column 2, row 0, and y =
    // -5.5 is row 5.
    QTest::newRow("plain, first row") << false << QPointF(2.5, -0.5) << 0 << 2 << false;
    QTest::newRow("plain, last row") << false << QPointF(2.5, -6 + 0.5) << 5 << 2 << false;
  }
  // position() gives the column in x and a line in y, and imageRow() turns that line into the
  // image row. The expected values are image rows whatever line order the result uses.
  void samplePositions() {
    QFETCH(bool, georeferenced);
    QFETCH(QPointF, point);
    QFETCH(int, imageRow);
    QFETCH(int, column);
    QFETCH(bool, projected);
    Georef geo;
    geo.width = 4;
    geo.height = 6;
    geo.hasGeoTransform = georeferenced;
    // Only whether projection text is present matters here.
    if (projected) geo.projection = QStringLiteral("PROJCS[\"WGS 84 / UTM zone 50N\"]");
    if (georeferenced) geo.gt = {{500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0}};
    const QPoint p = geo.position(point);
    QCOMPARE(p.x(), column);
    QCOMPARE(geo.imageRow(p.y()), imageRow);
  }

  void rectangleGivesSixSamples() {
    Georef geo;
    geo.width = 40;
    geo.height = 40;
    geo.hasGeoTransform = true;
    // With this transform, map x is the column and map y the line, both growing by one per pixel.
    geo.gt = {{0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
    const QPolygonF box(QVector<QPointF>{{10, 20}, {13, 20}, {13, 22}, {10, 22}});
    // There is a single group, so every sample is expected to carry class 0.
    const std::vector<Sample> got = samplePixels({{box}}, geo);
    const std::vector<std::pair<int, int>> expected{{10, 20}, {10, 21}, {11, 20},
                                                    {11, 21}, {12, 20}, {12, 21}};
    QCOMPARE(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i) {
      QCOMPARE(got[i].cls, 0);
      QCOMPARE(got[i].pixel, qint64(expected[i].second) * 40 + expected[i].first);
    }
  }

  void samplesOutsideTheImageAreSkipped() {
    Georef geo;
    geo.width = 4;
    geo.height = 3;
    geo.hasGeoTransform = true;
    // covers columns -2..5 and lines -1..4; only the 4 x 3 image part counts
    const QPolygonF wide(QVector<QPointF>{{-2, -1}, {6, -1}, {6, 5}, {-2, 5}});
    // The second group lies far outside the image, so no returned sample may carry its class.
    const QPolygonF far(QVector<QPointF>{{1e12, 1e12}, {1e12 + 5, 1e12}, {1e12 + 5, 1e12 + 5}});
    qint64 skipped = 0;
    // skipped is filled through the pointer; only a positive count is required.
    const std::vector<Sample> got = samplePixels({{wide}, {far}}, geo, &skipped);
    QCOMPARE(got.size(), size_t(12));
    QVERIFY(skipped > 0);
    for (const Sample &s : got) QVERIFY(s.pixel >= 0 && s.pixel < 12 && s.cls == 0);
  }

  // bestClass returns the index of the largest score, keeping the first on ties, so {0.2, 0.4,
  // 0.4} gives 1 and not 2. It still finds the largest when every score is negative: {-2, -3}
  // gives 0.
  void tieGoesToTheLowerClass() {
    const double tie[] = {0.2, 0.4, 0.4};
    QCOMPARE(bestClass(tie, 3), 1);
    const double negative[] = {-2.0, -3.0};
    QCOMPARE(bestClass(negative, 2), 0);
  }

  void predictionDoesNotDependOnThreads() {
    Image image;
    QString error;
    // 37 × 23 = 851 pixels in three bands with a smooth sine pattern, so neighbouring pixels
    // differ slightly.
    const QString path = raster(dir.filePath("threads.tif"), 37, 23, 3, [](int b, int r, int c) {
      return std::sin(r * 0.3 + b) * 50 + c * 2.0 + b;
    });
    QVERIFY(loadImage(path, image, &error));
    std::vector<Sample> samples;
    // Every fifth pixel becomes a sample whose class is its row modulo 3. Example: pixel 80 lies
    // in row 80 / 37 = 2 and gets class 2.
    for (qint64 i = 0; i < image.pixelCount(); i += 5)
      samples.push_back({int((i / 37) % 3), i});
    alglib::decisionforest forest;
    // Each learner is trained once; its one-thread prediction is the reference for the checks
    // below.
    trainForest(image, samples, 3, 20, 0.5, forest);
    alglib::multilayerperceptron network;
    trainNetwork(image, samples, 3, network);
    const auto forestOne = predictForest(forest, image, 3, 1);
    const auto networkOne = predictNetwork(network, image, 3, 1);
    // Thread counts 2, 5 and 64 must reproduce the one-thread vector exactly, so dividing the
    // pixels among workers must change no pixel's class.
    for (int threads : {2, 5, 64}) {
      QVERIFY(predictForest(forest, image, 3, threads) == forestOne);
      QVERIFY(predictNetwork(network, image, 3, threads) == networkOne);
    }
    // and the per-pixel calls of the library give the same classes
    alglib::real_1d_array x, y;
    // x holds one pixel's band values; dfprocess fills y with per-class scores, and bestClass must
    // pick the class predictForest stored for that pixel.
    x.setlength(3);
    for (qint64 i = 0; i < image.pixelCount(); ++i) {
      for (int b = 0; b < 3; ++b) x[b] = image.values[size_t(b)][size_t(i)];
      alglib::dfprocess(forest, x, y);
      QCOMPARE(int(forestOne[size_t(i)]), bestClass(y.getcontent(), 3));
    }
  }

  // k-means and supervised modes have different default names, both relative to "../".
  void defaultOutputNames_data() {
    QTest::addColumn<int>("mode");
    QTest::addColumn<QString>("expected");
    QTest::newRow("k-means") << int(KMeansColour) << "../unSupervisedClassify.tif";
    QTest::newRow("forest") << int(ForestIndex) << "../supervisedClassify.tif";
  }
  void defaultOutputNames() {
    QFETCH(int, mode);
    QFETCH(QString, expected);
    // The default names lie in "../": inside a folder of this row's own.
    QTemporaryDir place;
    // ScopedWorkingDir sets the working directory for this scope, so "../" resolves to place and
    // the result lands beside the work folder.
    const orvo::test::ScopedWorkingDir work(place.filePath("work"));
    const QString image = raster(dir.filePath("default.tif"), 20, 6, 2, halves(10));
    const QString sampleFile = samples(dir.filePath("default.shp"),
                                       {{"1", pixelBox(0, 0, 4, 5)}, {"2", pixelBox(14, 0, 19, 5)}});
    // An empty output path selects the default name, which is reported as the relative path
    // itself.
    const Run run = runWorker(image, sampleFile, mode, 2, colours(2), QString());
    QCOMPARE(run.paths, QStringList{expected});
    QVERIFY(QFileInfo::exists(place.filePath(QFileInfo(expected).fileName())));
  }

  // Every refused input ends with sig_failed() then sig_finished(), no
  // result path and no file.
  void failuresEndTheRun_data() {
    // All rows share one output path. colourCount sets the palette size, and in k-means rows it is
    // the k under test.
    QTest::addColumn<QString>("image");
    QTest::addColumn<QString>("sampleFile");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("classCount");
    QTest::addColumn<int>("colourCount");
    QTest::addColumn<QString>("output");

    const QString good = raster(dir.filePath("f_good.tif"), 20, 6, 2, halves(10));
    // Only band 1, row 2, column 3 is NaN; every other value is the column number.
    auto nanAt = [](int b, int r, int c) { return b == 1 && r == 2 && c == 3 ? NAN : c * 1.0; };
    const QString withNaN = raster(dir.filePath("f_nan.tif"), 20, 6, 2, nanAt);
    // Every pixel equals 7, so there is one distinct pixel, fewer than k = 2.
    const QString flat = raster(dir.filePath("f_flat.tif"), 20, 6, 2, [](int, int, int) { return 7.0; });
    const QString twoClasses = samples(dir.filePath("f_two.shp"),
                                       {{"1", pixelBox(0, 0, 4, 5)}, {"2", pixelBox(14, 0, 19, 5)}});
    const QString threeClasses =
        samples(dir.filePath("f_three.shp"), {{"1", pixelBox(0, 0, 4, 5)},
                                              {"2", pixelBox(14, 0, 19, 5)},
                                              {"3", pixelBox(6, 0, 8, 5)}});
    const QString oneClass = samples(dir.filePath("f_one.shp"), {{"1", pixelBox(0, 0, 4, 5)}});
    const QString none = samples(dir.filePath("f_none.shp"), {});
    // Boxes at columns 100 and 200 lie far beyond the 20 × 6 image.
    const QString offImage = samples(dir.filePath("f_off.shp"),
                                     {{"1", pixelBox(100, 100, 104, 105)}, {"2", pixelBox(200, 0, 210, 5)}});
    // The geometry is valid, but the id field is named label, so the file has no sampleId field.
    const QString noField = orvo::test::makeShapefile(
        dir.filePath("f_nofield.shp"), wkbPolygon, {{"label", OFTString, 32}},
        {{pixelBox(0, 0, 4, 5), {"1"}}});
    const QString out = dir.filePath("f_out.tif");

    QTest::newRow("no samples") << good << none << int(ForestIndex) << 2 << 2 << out;
    QTest::newRow("missing sample file") << good << dir.filePath("absent.shp") << int(NetworkIndex) << 2 << 2 << out;
    QTest::newRow("no sampleId field") << good << noField << int(ForestColour) << 2 << 2 << out;
    QTest::newRow("one category, network") << good << oneClass << int(NetworkIndex) << 1 << 1 << out;
    // Ids 1, 2 and 3 form three categories while classCount is 2.
    QTest::newRow("ids beyond class count") << good << threeClasses << int(ForestIndex) << 2 << 3 << out;
    QTest::newRow("samples off the image") << good << offImage << int(ForestIndex) << 2 << 2 << out;
    QTest::newRow("NaN, forest") << withNaN << twoClasses << int(ForestIndex) << 2 << 2 << out;
    QTest::newRow("NaN, k-means") << withNaN << "../temp.txt" << int(KMeansIndex) << 0 << 3 << out;
    QTest::newRow("fewer distinct pixels than k") << flat << "../temp.txt" << int(KMeansIndex) << 0 << 2 << out;
    // The image has 20 × 6 = 120 pixels, so k = 121 exceeds it.
    QTest::newRow("k above the image size") << good << "../temp.txt" << int(KMeansIndex) << 0 << 121 << out;
    QTest::newRow("256 clusters") << good << "../temp.txt" << int(KMeansColour) << 0 << 256 << out;
    QTest::newRow("255 classes, network index") << good << twoClasses << int(NetworkIndex) << 255 << 2 << out;
    QTest::newRow("fewer colours than classes") << good << twoClasses << int(NetworkColour) << 2 << 1 << out;
    QTest::newRow("no colours, k-means") << good << "../temp.txt" << int(KMeansIndex) << 0 << 0 << out;
    QTest::newRow("image does not open") << dir.filePath("absent.tif") << "../temp.txt" << int(KMeansIndex) << 0 << 2 << out;
    QTest::newRow("output folder missing") << good << twoClasses << int(ForestIndex) << 2 << 2
                                           << dir.filePath("no/such/folder/out.tif");
    QTest::newRow("output GDAL cannot update") << good << "../temp.txt" << int(KMeansIndex) << 0 << 2
                                               << dir.filePath("f_out.png");
    // the image writer throws for an extension it has no writer for
    QTest::newRow("output extension without a writer") << good << twoClasses << int(ForestColour) << 2 << 2
                                                       << dir.filePath("f_out.xyz");
  }
  // A run asked to stop (the program quits) ends at its next check: a red
  // line says so, no result is written or reported, and it is no failure.
  void stopRequestEndsTheRun_data() {
    // One row per method: k-means runs without samples, and the others use two sample ids, "a" and
    // "b".
    QTest::addColumn<int>("mode");
    QTest::newRow("k-means") << int(KMeansIndex);
    QTest::newRow("random forest") << int(ForestColour);
    QTest::newRow("neural network") << int(NetworkIndex);
  }
  void stopRequestEndsTheRun() {
    QFETCH(int, mode);
    // 60 × 40 pixels split at column 30.
    const QString image = raster(dir.filePath("stop.tif"), 60, 40, 2, halves(30));
    const QString sampleFile =
        isKMeans(mode) ? QStringLiteral("../temp.txt")
                       : samples(dir.filePath("stop_samples.shp"),
                                 {{"a", pixelBox(2, 2, 8, 8)}, {"b", pixelBox(40, 20, 50, 30)}});
    const QString out = dir.filePath("stop_out.tif");
    // Removing the file first stops a result left by an earlier row from hiding one written by
    // this row.
    QFile::remove(out);
    // Interruption is requested as soon as the thread starts, before any result can exist.
    const Run run = runWorker(image, sampleFile, mode, 2, colours(2), out, true);
    QCOMPARE(run.finished, 1);
    QCOMPARE(run.failed, 0);
    QVERIFY(run.paths.isEmpty());
    // Exactly one log line is expected, with exactly this text.
    QCOMPARE(run.logs, QStringList{"The classification was interrupted!"});
    QVERIFY(!QFileInfo::exists(out));
    // The wildcard also catches temporary or side files whose names start with the output's name.
    QCOMPARE(QDir(dir.path()).entryList({"stop_out*"}), QStringList());
  }

  void failuresEndTheRun() {
    QFETCH(QString, image);
    QFETCH(QString, sampleFile);
    QFETCH(int, mode);
    QFETCH(int, classCount);
    QFETCH(int, colourCount);
    QFETCH(QString, output);
    // Every row uses f_out.tif, so a file left by an earlier row would make the final existence
    // check meaningless.
    QFile::remove(output);
    const Run run = runWorker(image, sampleFile, mode, classCount, colours(colourCount), output);
    QCOMPARE(run.failed, 1);
    QCOMPARE(run.finished, 1);
    QVERIFY(run.paths.isEmpty());
    // Each refused run logs exactly one line.
    QCOMPARE(run.logs.size(), 1);
    QVERIFY(!QFileInfo::exists(output));
  }

  // Outputs that would replace a file the run reads (or one GDAL reads
  // beside it, or one of the output's own side files that is read), or that
  // OpenCV cannot write, are refused before classifying; a failed write
  // leaves any file already at the output path as it was. Only a file this
  // run created is ever removed.
  void outputsNeverDestroyFiles_data() {
    QTest::addColumn<QString>("imageName");
    QTest::addColumn<QString>("outputName");  // relative to the case folder
    QTest::addColumn<QString>("link");        // "hard" or "symbolic": the output links the image
    QTest::addColumn<int>("mode");
    QTest::newRow("output is the image") << "img.tif" << "img.tif" << "" << int(KMeansIndex);
    QTest::newRow("output is the image, other spelling")
        << "img.tif" << "sub/../img.tif" << "" << int(KMeansColour);
    QTest::newRow("output is an .img image") << "img.img" << "img.img" << "" << int(KMeansIndex);
    QTest::newRow("output is a hard link of the image")
        << "img.tif" << "hard.tif" << "hard" << int(KMeansIndex);
    QTest::newRow("output is a symbolic link to the image")
        << "img.tif" << "link.tif" << "symbolic" << int(ForestIndex);
    QTest::newRow("the image is the output's mask")
        << "res.tif.msk" << "res.tif" << "" << int(KMeansIndex);
    QTest::newRow("the image is the output's statistics")
        << "res.tif.aux.xml" << "res.tif" << "" << int(KMeansColour);
    QTest::newRow("output is the sample file") << "img.tif" << "samples.shp" << ""
                                               << int(ForestIndex);
    QTest::newRow("output is the sample table") << "img.tif" << "samples.dbf" << ""
                                                << int(ForestIndex);
    QTest::newRow("existing .dat file") << "img.tif" << "keep.dat" << "" << int(KMeansIndex);
    QTest::newRow("existing file without extension") << "img.tif" << "keep" << ""
                                                     << int(KMeansIndex);
    QTest::newRow("existing .png GDAL cannot update")
        << "img.tif" << "keep.png" << "" << int(KMeansIndex);
  }
  void outputsNeverDestroyFiles() {
    QFETCH(QString, imageName);
    QFETCH(QString, outputName);
    QFETCH(QString, link);
    QFETCH(int, mode);
    // Each row gets its own folder, so the before-and-after listing sees only this row's files.
    // The sub folder exists so that sub/../img.tif names the image through another path.
    QTemporaryDir caseDir;
    QDir(caseDir.path()).mkdir("sub");
    // The image is written under the row's name; in two rows that name is a mask or statistics
    // side file of the output.
    const QString image = raster(caseDir.filePath(imageName), 20, 6, 2, halves(10), true, true,
                                 GDT_Float32);
    QVERIFY(!image.isEmpty());
    const QString sampleFile = samples(caseDir.filePath("samples.shp"),
                                       {{"1", pixelBox(0, 0, 4, 5)}, {"2", pixelBox(14, 0, 19, 5)}});
    const QString output = caseDir.filePath(outputName);
    // A non-empty return from hardLink means the link exists, so the output path names the image's
    // own data.
    if (link == "hard") QVERIFY(!orvo::test::hardLink(image, output).isEmpty());
    if (link == "symbolic") QVERIFY(QFile::link(image, output));
    // When no image, link or sample file already stands at the output path, a small text file is
    // put there so its bytes can be checked afterwards.
    if (!QFileInfo::exists(output)) orvo::test::writeText(output, "keep me");
    // Snapshots every file's bytes. Any changed, removed or added file fails the row.
    QMap<QString, QByteArray> before;
    for (const QString &f : QDir(caseDir.path()).entryList(QDir::Files))
      before[f] = orvo::test::readAll(caseDir.filePath(f));
    // Supervised rows use the two-class sample file; k-means rows pass classCount 0.
    const Run run = runWorker(image, isKMeans(mode) ? QString("../temp.txt") : sampleFile, mode,
                              isKMeans(mode) ? 0 : 2, colours(2), output);
    // Every row must be refused, with no path reported.
    QCOMPARE(run.failed, 1);
    QVERIFY(run.paths.isEmpty());
    QCOMPARE(QDir(caseDir.path()).entryList(QDir::Files), before.keys());
    for (const QString &f : before.keys())
      QVERIFY2(orvo::test::readAll(caseDir.filePath(f)) == before[f], qPrintable(f));
  }

  // A successful run replaces an earlier result and leaves no temporary file.
  void resultReplacesEarlierFile() {
    QTemporaryDir caseDir;
    const QString image = raster(caseDir.filePath("img.tif"), 20, 6, 2, halves(10));
    // writeText returns the path it wrote, so the output exists with unrelated content before the
    // run.
    const QString output = orvo::test::writeText(caseDir.filePath("out.tif"), "old result");
    const Run run = runWorker(image, "../temp.txt", int(KMeansIndex), 0, colours(2), output);
    QCOMPARE(run.paths, QStringList{output});
    // 20 × 6 = 120 pixels, so the old text has been replaced by a full result.
    QCOMPARE(classesOf(output).size(), size_t(120));
    // Hidden files are listed too, so any temporary file left behind would show up, even one whose
    // name starts with a dot.
    QCOMPARE(QDir(caseDir.path(), QString(), QDir::Name, QDir::Files | QDir::Hidden).entryList(),
             (QStringList{"img.tif", "out.tif"}));
  }

  void unknownModeEmitsNothing() {
    // Mode 7 is none of the modes used elsewhere; the worker must then emit no finished signal, no
    // failure and no path, even with an absent image and an empty sample file.
    const Run run = runWorker(dir.filePath("x.tif"), "", 7, 2, colours(2), dir.filePath("m7.tif"));
    QCOMPARE(run.finished + run.failed + run.paths.size(), 0);
  }

  void readSamplesFillsTheLists() {
    const QString file = samples(dir.filePath("lists.shp"), {{"2", pixelBox(0, 0, 1, 1)},
                                                             {"1", pixelBox(2, 2, 3, 3)},
                                                             {"2", pixelBox(4, 4, 5, 5)}});
    // readSamples() is called directly, without starting the thread.
    classifyThread worker;
    worker.setParameters("", file, ForestIndex, 1, 2, {});
    worker.readSamples();
    // Each id is listed once, in first-seen order, so "2" is index 0 although it appears twice.
    QCOMPARE(worker.sampleIds(), (QVector<QString>{"2", "1"}));
    // samplePolygons()[0] collects both polygons of id "2".
    QCOMPARE(worker.samplePolygons()[0].size(), 2);
    // These checks pin the values the worker holds after setParameters and readSamples for a
    // forest run: 50 trees, a subsample ratio of 0.05 and the supervised default output path.
    QCOMPARE(worker.treeCount(), 50);
    QCOMPARE(worker.subsampleRatio(), 0.05);
    QCOMPARE(worker.outputPath(), QString("../supervisedClassify.tif"));
  }
};

// The moc include is needed because a Q_OBJECT class is declared in this source file.
ORVO_TEST_MAIN(TestClassifyThread)
#include "test_classifythread.moc"
