// Benchmark of the classification worker: a synthetic multiband image with
// four kinds of cover and a sample shapefile with one rectangle group per
// kind, classified by k-means, the neural network and the random forest.
//
//   classifybench                   2000 x 2000 pixels, 6 bands, all learners
//   options: --size N, --bands B, --learner kmeans|network|forest|all,
//            --data DIR (synthetic files, default /tmp/orvo-classifybench),
//            --phases (also time load, training, prediction and writing
//            separately, with prediction on one thread and on all of them)

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringList>
#include <QThread>
#include <cstdio>
#include <algorithm>
#include <random>

#include <dataanalysis.h>
#include <ogrsf_frmts.h>

#include "classification/classifyengine.h"
#include "classification/classifysamplefile.h"
#include "classification/classifythread.h"
#include "common/gdalutil.h"

using namespace orvo::classify;

namespace {

// Number of cover kinds and of classes. It bounds kindAt's result, sizes the found counters in
// makeSamples, and is the class count given to the worker and to each learner.
constexpr int kKinds = 4;
// Geotransform origin and pixel size, shared by makeImage and makeSamples so that the sample
// rectangles fall on the pixels they were chosen from.
constexpr double kX0 = 400000.0, kY0 = 3500000.0, kPixel = 30.0;

// Returns the word after name, or fallback when name is missing or is the last argument.
QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

// Cover kind of a pixel: blocks of 50 x 50 pixels, kinds spread by a hash.
int kindAt(int row, int col) {
  // Dividing by 50 gives every pixel of a 50 x 50 block the same kind. The unsigned products wrap
  // modulo 2^32. Example: row 120, col 49 is block (2, 0), so h = 1013904226, h >> 7 = 7921126,
  // and the kind is 7921126 % 4 = 2.
  const unsigned h = unsigned(row / 50) * 2654435761u ^ unsigned(col / 50) * 40503u;
  return int((h >> 7) % kKinds);
}

// Even kinds fall with each band and odd kinds rise, so the kinds differ in spectral shape as well
// as in level. Examples: kind 0, band 0 gives 800; kind 1, band 2 gives 2000; kind 2, band 2 gives
// 2420.
double meanOf(int kind, int band) { return 800.0 + kind * 900.0 + band * (kind % 2 ? 150 : -90); }

// Writes each band row by row with noise from a fixed seed, so a rebuilt image holds the same
// values. Returns false on the first failed write.
bool makeImage(const QString &path, int size, int bands) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, bands, GDT_UInt16);
  if (!ds) return false;
  double gt[6] = {kX0, kPixel, 0, kY0, 0, -kPixel};
  ds->SetGeoTransform(gt);
  OGRSpatialReference srs;
  srs.importFromEPSG(32650);
  ds->SetSpatialRef(&srs);
  std::mt19937 random(7);
  std::normal_distribution<double> noise(0.0, 120.0);
  std::vector<std::uint16_t> line(static_cast<size_t>(size));
  for (int b = 0; b < bands; ++b) {
    for (int r = 0; r < size; ++r) {
      for (int c = 0; c < size; ++c)
        line[size_t(c)] = std::uint16_t(std::clamp(meanOf(kindAt(r, c), b) + noise(random), 0.0, 65535.0));
      if (ds->GetRasterBand(b + 1)->RasterIO(GF_Write, 0, r, size, 1, line.data(), size, 1,
                                             GDT_UInt16, 0, 0) != CE_None)
        return false;
    }
  }
  return true;
}

// Three 20 x 20 pixel rectangles per kind, inside blocks of that kind.
bool makeSamples(const QString &path, int size) {
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  // A shapefile has no raster part, so the size and the band count are zero.
  orvo::GdalDatasetPtr ds(driver->Create(orvo::localPath(path).constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return false;
  OGRLayer *layer = ds->CreateLayer("sample", nullptr, wkbPolygon, nullptr);
  OGRFieldDefn field("sampleId", OFTString);
  field.SetWidth(32);
  if (!layer || layer->CreateField(&field) != OGRERR_NONE) return false;
  int found[kKinds] = {};
  // Blocks are scanned row by row, and the first three blocks of each kind receive a rectangle. A
  // kind that covers fewer than three blocks gets fewer rectangles, and a size under 50 gives none
  // at all.
  for (int br = 0; br < size / 50; ++br) {
    for (int bc = 0; bc < size / 50; ++bc) {
      const int kind = kindAt(br * 50, bc * 50);
      if (found[kind] >= 3) continue;
      ++found[kind];
      // The rectangle spans pixels 15 to 34 of the block, which leaves a 15-pixel margin to the
      // neighbouring blocks. y moves downward because the pixel height is negative.
      const double x0 = kX0 + (bc * 50 + 15) * kPixel, x1 = x0 + 20 * kPixel;
      const double y0 = kY0 - (br * 50 + 15) * kPixel, y1 = y0 - 20 * kPixel;
      OGRPolygon polygon;
      OGRLinearRing ring;
      ring.addPoint(x0, y0);
      ring.addPoint(x1, y0);
      ring.addPoint(x1, y1);
      ring.addPoint(x0, y1);
      ring.addPoint(x0, y0);
      polygon.addRing(&ring);
      OGRFeature *f = OGRFeature::CreateFeature(layer->GetLayerDefn());
      // sampleId is the kind plus one, stored as text, so the ids run from 1 to kKinds.
      f->SetField(0, QByteArray::number(kind + 1).constData());
      f->SetGeometry(&polygon);
      const bool written = layer->CreateFeature(f) == OGRERR_NONE;
      // The feature is freed before the result is checked, so a failed write does not leak it.
      OGRFeature::DestroyFeature(f);
      if (!written) return false;
    }
  }
  return true;
}

double seconds(const QElapsedTimer &t) { return t.nsecsElapsed() / 1e9; }

// One full worker run; returns the wall time, or -1 when it failed.
double runWorker(const QString &image, const QString &samples, int mode, const QString &out) {
  QVector<QColor> colours;
  for (int i = 0; i < 8; ++i) colours << QColor::fromHsv(i * 45, 200, 200);
  classifyThread worker;
  // The fourth argument is 0 for k-means and 1 for the other learners. Only the first kKinds of
  // the eight colours, which are spaced 45 degrees apart in hue, are passed.
  worker.setParameters(image, samples, mode, isKMeans(mode) ? 0 : 1, kKinds, colours.mid(0, kKinds));
  worker.setOutputPath(out);
  bool ok = false;
  // ok becomes true only when the QString overload of sig_finished arrives. A run that ends
  // without emitting it is reported as failed.
  QObject::connect(&worker, qOverload<QString>(&classifyThread::sig_finished), [&](QString) { ok = true; });
  QObject::connect(&worker, &classifyThread::sig_log, [](QString message, bool) {
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
  });
  QElapsedTimer timer;
  timer.start();
  worker.start();
  // The timer covers the whole run, from start until the thread ends.
  worker.wait();
  const double elapsed = seconds(timer);
  // Delivers the events posted while the worker ran, so the connected lambdas have run before ok
  // is read.
  QCoreApplication::sendPostedEvents();
  return ok ? elapsed : -1.0;
}

// Repeats the pipeline step by step on an image loaded here, apart from the worker, so that each
// step gets its own time.
void phases(const QString &imagePath, const QString &samplePath, const QString &learner) {
  QElapsedTimer t;
  t.start();
  Image image;
  QString error;
  if (!loadImage(imagePath, image, &error)) {
    std::printf("  load failed: %s\n", error.toUtf8().constData());
    return;
  }
  std::printf("  load %.2f s\n", seconds(t));
  std::vector<std::uint8_t> classes;
  // K-means uses no samples, so its time is the whole classification.
  if (learner == "kmeans") {
    t.restart();
    const bool ok = kmeansClasses(image, kKinds, classes, &error);
    std::printf("  k-means %.2f s%s\n", seconds(t), ok ? "" : " (failed)");
    return;
  }
  QVector<QString> ids;
  QVector<QVector<QPolygonF>> polygons;
  classifySampleFile(samplePath).read(ids, polygons);
  t.restart();
  // Turns the sample polygons into pixel samples through the image's geotransform.
  const std::vector<Sample> samples = samplePixels(polygons, image.geo);
  std::printf("  %zu samples %.3f s\n", samples.size(), seconds(t));
  if (learner == "network") {
    alglib::multilayerperceptron network;
    t.restart();
    trainNetwork(image, samples, kKinds, network);
    std::printf("  train %.2f s\n", seconds(t));
    t.restart();
    // Predicts with one thread and then with the default thread count. Comparing the two class
    // vectors shows whether the parallel split changes any result.
    const auto one = predictNetwork(network, image, kKinds, 1);
    std::printf("  predict, 1 thread %.2f s\n", seconds(t));
    t.restart();
    const auto all = predictNetwork(network, image, kKinds);
    std::printf("  predict, %d threads %.2f s (%s)\n", QThread::idealThreadCount(), seconds(t),
                one == all ? "same classes" : "DIFFERENT classes");
  } else {
    alglib::decisionforest forest;
    t.restart();
    trainForest(image, samples, kKinds, 50, 0.05, forest);
    std::printf("  train %.2f s\n", seconds(t));
    t.restart();
    const auto one = predictForest(forest, image, kKinds, 1);
    std::printf("  predict, 1 thread %.2f s\n", seconds(t));
    t.restart();
    const auto all = predictForest(forest, image, kKinds);
    std::printf("  predict, %d threads %.2f s (%s)\n", QThread::idealThreadCount(), seconds(t),
                one == all ? "same classes" : "DIFFERENT classes");
  }
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int size = argValue(args, "--size", "2000").toInt();
  const int bands = argValue(args, "--bands", "6").toInt();
  const QString learner = argValue(args, "--learner", "all");
  const QString dir = argValue(args, "--data", "/tmp/orvo-classifybench");
  QDir().mkpath(dir);
  orvo::setupGdal();

  // Input names are keyed by size and band count so that later runs reuse the files. The samples
  // depend only on size, because the block layout ignores the bands.
  const QString image = QStringLiteral("%1/image_%2_%3.tif").arg(dir).arg(size).arg(bands);
  const QString samples = QStringLiteral("%1/samples_%2.shp").arg(dir).arg(size);
  // An existing file is reused as it is, without any check of its size or content.
  if (!QFile::exists(image) && !makeImage(image, size, bands)) {
    std::fprintf(stderr, "cannot write %s\n", image.toUtf8().constData());
    return 1;
  }
  if (!QFile::exists(samples) && !makeSamples(samples, size)) {
    std::fprintf(stderr, "cannot write %s\n", samples.toUtf8().constData());
    return 1;
  }

  const struct {
    const char *name;
    int mode;
  } learners[] = {{"kmeans", KMeansIndex}, {"network", NetworkIndex}, {"forest", ForestIndex}};
  std::printf("%d x %d pixels, %d bands, %d classes, %d threads\n", size, size, bands, kKinds,
              QThread::idealThreadCount());
  for (const auto &l : learners) {
    if (learner != "all" && learner != l.name) continue;
    const QString out = QStringLiteral("%1/result_%2.tif").arg(dir, l.name);
    const double elapsed = runWorker(image, samples, l.mode, out);
    if (elapsed < 0)
      std::printf("%-8s failed\n", l.name);
    else
      std::printf("%-8s %.2f s (whole run: read, learn, classify, write)\n", l.name, elapsed);
    std::fflush(stdout);
    // The phase timings run after the worker's run of the same learner and reuse its input files.
    if (args.contains("--phases")) phases(image, samples, l.name);
    std::fflush(stdout);
  }
  // Returns 0 even when a learner failed; failures appear only in the printed lines.
  return 0;
}
