#pragma once
// The numbers behind the classification worker: the image in memory, sample
// pixels under polygons, the three learners, prediction and the result file.
// No Qt object and no thread of its own, so tests drive every step directly.
//
// Result order: position n = line * W + column of the result raster. Result
// line L holds image row L, except for an image without any geotransform,
// whose rows are stored bottom-up (line L holds image row H - 1 - L).

#include <QColor>
#include <QPoint>
#include <QPolygonF>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>
#include <functional>
#include <vector>

#include "classification/pixelkmeans.h"

namespace alglib {
class multilayerperceptron;
class decisionforest;
}  // namespace alglib

namespace orvo::classify {

// classifyMode codes.
enum Mode : int {
  KMeansIndex = 0,
  NetworkIndex = 1,
  ForestIndex = 2,
  KMeansColour = 3,
  NetworkColour = 4,
  ForestColour = 5,
};
inline bool validMode(int mode) { return mode >= 0 && mode <= 5; }
inline bool isKMeans(int mode) { return mode == KMeansIndex || mode == KMeansColour; }
inline bool isNetwork(int mode) { return mode == NetworkIndex || mode == NetworkColour; }
inline bool isForest(int mode) { return mode == ForestIndex || mode == ForestColour; }
inline bool isColour(int mode) { return mode >= 3; }
// "../unSupervisedClassify.tif" for k-means, "../supervisedClassify.tif" otherwise.
QString defaultOutput(int mode);
// The most classes a mode can write: 255, or 254 in mode 1 (255 is no-data).
int maxClasses(int mode);

// Where the pixels of an image sit, and how the result is laid out.
struct Georef {
  int width = 0;
  int height = 0;
  std::array<double, 6> gt{{0.0, 1.0, 0.0, 0.0, 0.0, 1.0}};
  bool hasGeoTransform = false;
  QString projection;

  bool bottomUp() const { return !hasGeoTransform; }
  int imageRow(int line) const { return bottomUp() ? height - 1 - line : line; }
  // The image's coefficients; without a projection the origin Y becomes
  // -(H * gt5).
  std::array<double, 6> resultGeoTransform() const;
  // The (column, line) of a map position in result order. Polygons are
  // digitised over the image as the map canvas draws it, so an image with a
  // geotransform uses its own origin; one without any uses the result's.
  QPoint position(const QPointF &p) const;
};

struct Image {
  Georef geo;
  int bands = 0;
  // One row-major buffer of W x H values per band, in image row order.
  std::vector<std::vector<float>> values;
  qint64 pixelCount() const { return qint64(geo.width) * geo.height; }
};

// Reads every band whole (one RasterIO each). False with a reason when the
// image does not open or a band cannot be read.
bool loadImage(const QString &path, Image &image, QString *error);
// True when every band value is finite.
bool allFinite(const Image &image);
// True when the image holds at least k different pixel vectors; stops
// scanning as soon as k are found.
bool hasDistinctPixels(const Image &image, int k);

// One training pixel: its class and its image index (row * W + column).
struct Sample {
  int cls;
  qint64 pixel;
};
// For each class in order, each of its polygons in order: the integer
// positions inside the polygon's bounding rectangle (both ends included),
// column by column, line by line, tested with winding fill. Positions outside
// the image are skipped and counted in skipped.
std::vector<Sample> samplePixels(const QVector<QVector<QPolygonF>> &polygons, const Georef &geo,
                                 qint64 *skipped = nullptr);

// Index of the highest score, starting from -1.0 and replacing only on a
// strictly greater score, so a tie goes to the lower index.
int bestClass(const double *scores, int count);

// The learners. Each throws alglib::ap_error on input ALGLIB refuses.
void trainNetwork(const Image &image, const std::vector<Sample> &samples, int classCount,
                  alglib::multilayerperceptron &network);
void trainForest(const Image &image, const std::vector<Sample> &samples, int classCount,
                 int trees, double subsampleRatio, alglib::decisionforest &forest);
// Cluster of every pixel in result order: ALGLIB's clusterizer with 5
// restarts and no iteration limit, as pixelKMeans computes it. False with a
// reason when the clusterer reports failure, or when cancelled() asked it to
// stop. onPass is told of every pass of the iteration (see pixelKMeans).
bool kmeansClasses(const Image &image, int k, std::vector<std::uint8_t> &classes, QString *error,
                   const std::function<bool()> &cancelled = {},
                   const LloydPassHook &onPass = {});

// Class of every pixel in result order. threads <= 0 uses the machine's
// thread count; each thread has its own model copy or buffer, and the result
// does not depend on the thread count. Once cancelled() says yes (it is
// asked before each block of lines, from every thread) the lines left are
// skipped, and the result is to be dropped.
std::vector<std::uint8_t> predictNetwork(const alglib::multilayerperceptron &network,
                                         const Image &image, int classCount, int threads = 0,
                                         const std::function<bool()> &cancelled = {});
std::vector<std::uint8_t> predictForest(const alglib::decisionforest &forest, const Image &image,
                                        int classCount, int threads = 0,
                                        const std::function<bool()> &cancelled = {});

// Writes the classes (result order) with OpenCV: one band of indices, or in
// colour modes three bands red, green, blue of colours[class]; then adds the
// georeference with GDAL (and no-data 255 in mode 1). The file is written
// under a temporary name beside path and renamed over path once complete; on
// failure only that temporary file is removed (path stays as it was) and a
// reason is returned. A format OpenCV cannot write is refused first.
bool writeResult(const std::vector<std::uint8_t> &classes, int mode,
                 const QVector<QColor> &colours, const Georef &geo, const QString &path,
                 QString *error);

}  // namespace orvo::classify
