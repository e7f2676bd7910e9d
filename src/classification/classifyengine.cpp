/*
 * Loads a multiband raster through GDAL, turns class polygons into training samples, and trains an
 * alglib network or random forest or runs pixel k-means. It then predicts one class byte per pixel
 * on several threads and writes the class image with OpenCV, adding the georeference back through
 * GDAL. Image keeps one float vector per band, indexed by image row times width plus column.
 * Results are stored by result line, and geo.imageRow maps each result line to the image row it
 * reads. The usual order is loadImage, samplePixels, a train call, the matching predict call, then
 * writeResult.
 */
#include "classification/classifyengine.h"

#include <QPolygon>
#include <QThread>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <dataanalysis.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "classification/classifyutil.h"
#include "classification/pixelkmeans.h"
#include "common/filepaths.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/parallellines.h"
#include "common/rastergrid.h"

namespace orvo::classify {

// Both names are relative to the parent directory; only the k-means test picks between them.
QString defaultOutput(int mode) {
  return isKMeans(mode) ? QStringLiteral("../unSupervisedClassify.tif")
                        : QStringLiteral("../supervisedClassify.tif");
}

// NetworkIndex leaves byte 255 unused because writeResult marks 255 as the no-data value for that
// mode.
int maxClasses(int mode) { return mode == NetworkIndex ? 254 : 255; }

std::array<double, 6> Georef::resultGeoTransform() const {
  std::array<double, 6> out = gt;
  // Without a projection the Y origin becomes -(height * gt[5]). For example, height 100 and gt[5]
  // = 1 give -100, matching the origin that position() uses when there is no geotransform.
  if (projection.isEmpty()) out[3] = -(height * gt[5]);
  return out;
}

QPoint Georef::position(const QPointF &p) const {
  const double originY = hasGeoTransform ? gt[3] : -(height * gt[5]);
  // Clamped so that absurd coordinates cannot overflow the integer polygon.
  constexpr double kLimit = 1e9;
  // Floor division gives the cell. For example, gt[0] = 500, gt[1] = 10 and x = 523 give column
  // floor(2.3) = 2, and points left of the origin give negative columns.
  const double c = std::clamp(std::floor((p.x() - gt[0]) / gt[1]), -kLimit, kLimit);
  const double l = std::clamp(std::floor((p.y() - originY) / gt[5]), -kLimit, kLimit);
  return QPoint(int(c), int(l));
}

// image is replaced only on success. error is dereferenced without a check, so every caller must
// pass one.
bool loadImage(const QString &path, Image &image, QString *error) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) {
    *error = QStringLiteral("The image cannot be opened: %1").arg(path);
    return false;
  }
  Image out;
  out.geo.width = ds->GetRasterXSize();
  out.geo.height = ds->GetRasterYSize();
  out.bands = ds->GetRasterCount();
  out.geo.projection = QString::fromUtf8(ds->GetProjectionRef());
  double gt[6] = {0, 0, 0, 0, 0, 0};
  // hasGeoTransform records whether the dataset really had one; the array is copied either way.
  out.geo.hasGeoTransform = ds->GetGeoTransform(gt) == CE_None;
  // GDAL fills its default (0, 1, 0, 0, 0, 1) when there is none.
  std::copy(gt, gt + 6, out.geo.gt.begin());
  if (out.bands < 1 || out.geo.width < 1 || out.geo.height < 1) {
    *error = QStringLiteral("The image has no pixels to classify: %1").arg(path);
    return false;
  }
  // A zero pixel size would divide by zero in position().
  if (out.geo.gt[1] == 0.0 || out.geo.gt[5] == 0.0) {
    *error = QStringLiteral("The image has a degenerate pixel size: %1").arg(path);
    return false;
  }
  out.values.resize(size_t(out.bands));
  for (int b = 0; b < out.bands; ++b) {
    if (!orvo::readBand(ds->GetRasterBand(b + 1), out.values[size_t(b)])) {
      *error = QStringLiteral("Band %1 of the image cannot be read: %2").arg(QString::number(b + 1), path);
      return false;
    }
  }
  image = std::move(out);
  return true;
}

// Any NaN or infinity in any band fails; an image with no values passes.
bool allFinite(const Image &image) {
  for (const auto &band : image.values)
    for (float v : band)
      if (!std::isfinite(v)) return false;
  return true;
}

bool hasDistinctPixels(const Image &image, int k) {
  // For k of 0 this is always true; for k of 1 it needs at least one pixel.
  if (k <= 1) return image.pixelCount() >= k;
  const size_t bands = size_t(image.bands);
  struct Hash {
    size_t operator()(const std::vector<float> &v) const {
      size_t h = 1469598103934665603ull;
      for (float f : v) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, sizeof bits);
        // Each float's bit pattern is folded in band order, so the same values in another band
        // order hash differently.
        h = (h ^ bits) * 1099511628211ull;
      }
      return h;
    }
  };
  std::unordered_set<std::vector<float>, Hash> seen;
  std::vector<float> pixel(bands);
  for (qint64 i = 0; i < image.pixelCount(); ++i) {
    for (size_t b = 0; b < bands; ++b) pixel[b] = image.values[b][size_t(i)];
    seen.insert(pixel);
    // The scan stops as soon as k distinct band vectors have been seen, so it seldom visits the
    // whole image.
    if (int(seen.size()) >= k) return true;
  }
  return false;
}

// Each ring of class index cls adds every cell it covers under the winding rule, so a pixel inside
// two rings is sampled once per ring. skipped counts the bounding-box cells that lie off the
// image.
std::vector<Sample> samplePixels(const QVector<QVector<QPolygonF>> &polygons, const Georef &geo,
                                 qint64 *skipped) {
  std::vector<Sample> out;
  qint64 outside = 0;
  for (int cls = 0; cls < polygons.size(); ++cls) {
    for (const QPolygonF &ring : polygons[cls]) {
      if (ring.isEmpty()) continue;
      bool finite = true;
      QPolygon cells;
      cells.reserve(ring.size());
      for (const QPointF &p : ring) {
        if (!std::isfinite(p.x()) || !std::isfinite(p.y())) finite = false;
        cells << geo.position(p);
      }
      // A ring with any non-finite vertex is dropped whole and adds nothing to skipped.
      if (!finite) continue;
      const QRect box = cells.boundingRect();
      // Only the part of the rectangle over the image is scanned; the order
      // of the positions kept is that of the whole scan.
      const qint64 left = box.left(), right = box.right(), top = box.top(), bottom = box.bottom();
      const qint64 c0 = std::max<qint64>(left, 0), c1 = std::min<qint64>(right, geo.width - 1);
      const qint64 l0 = std::max<qint64>(top, 0), l1 = std::min<qint64>(bottom, geo.height - 1);
      const qint64 all = (right - left + 1) * (bottom - top + 1);
      qint64 scanned = 0;
      for (qint64 c = c0; c <= c1; ++c) {
        for (qint64 l = l0; l <= l1; ++l) {
          ++scanned;
          if (!cells.containsPoint(QPoint(int(c), int(l)), Qt::WindingFill)) continue;
          // The sample index addresses the band vectors, so the line goes through imageRow, as in
          // predictLines.
          out.push_back({cls, qint64(geo.imageRow(int(l))) * geo.width + c});
        }
      }
      outside += all - scanned;
    }
  }
  if (skipped) *skipped = outside;
  return out;
}

// Scores are expected to be non-negative. Ties keep the earlier index, and when count is 0 or
// every score is -1 or below, the result is 0.
int bestClass(const double *scores, int count) {
  double best = -1.0;
  int index = 0;
  for (int i = 0; i < count; ++i) {
    if (scores[i] > best) {
      best = scores[i];
      index = i;
    }
  }
  return index;
}

namespace {

// Rows: samples in order; columns: the band values, then the class.
alglib::real_2d_array trainingMatrix(const Image &image, const std::vector<Sample> &samples) {
  alglib::real_2d_array xy;
  // The extra last column holds the class, which is the layout alglib classification datasets
  // take.
  xy.setlength(alglib::ae_int_t(samples.size()), image.bands + 1);
  for (size_t i = 0; i < samples.size(); ++i) {
    double *row = xy[alglib::ae_int_t(i)];
    for (int b = 0; b < image.bands; ++b)
      row[b] = double(image.values[size_t(b)][size_t(samples[i].pixel)]);
    row[image.bands] = double(samples[i].cls);
  }
  return xy;
}

// Classifies the lines on several threads; each thread builds its own state
// with makeWorker() and fills the lines it claims, so the result does not
// depend on the thread count. cancelled() is asked before each chunk.
template <typename MakeWorker>
std::vector<std::uint8_t> predictLines(const Image &image, int threads,
                                       const std::function<bool()> &cancelled,
                                       MakeWorker makeWorker) {
  const int w = image.geo.width;
  std::vector<std::uint8_t> classes(size_t(image.pixelCount()));
  orvo::forEachLineChunk(image.geo.height, threads, [&]() {
    // forEachLineChunk calls this factory, and each returned functor owns its own worker and pixel
    // buffer. Because of this, classifyPixel may keep mutable state.
    return [&, classifyPixel = makeWorker(),
            pixel = std::vector<double>(size_t(image.bands))](qint64 first, qint64 last) mutable {
      // Once asked to stop, the chunks left are skipped.
      if (cancelled && cancelled()) return;
      for (qint64 line = first; line < last; ++line) {
        const qint64 rowStart = qint64(image.geo.imageRow(int(line))) * w;
        // Output is written by result line while input is read from imageRow(line), so the two
        // orders can differ.
        std::uint8_t *out = classes.data() + line * w;
        for (int c = 0; c < w; ++c) {
          for (int b = 0; b < image.bands; ++b)
            pixel[size_t(b)] = double(image.values[size_t(b)][size_t(rowStart + c)]);
          // The class index is stored as a byte, which is why maxClasses caps the class count.
          out[c] = std::uint8_t(classifyPixel(pixel.data()));
        }
      }
    };
  });
  return classes;
}

}  // namespace

void trainNetwork(const Image &image, const std::vector<Sample> &samples, int classCount,
                  alglib::multilayerperceptron &network) {
  alglib::mlptrainer trainer;
  // Class values in samples must lie in 0..classCount-1, since both the trainer and the network
  // are sized by classCount.
  alglib::mlpcreatetrainercls(image.bands, classCount, trainer);
  // The network has a single hidden layer of 5 neurons, with one input per band and one output per
  // class.
  alglib::mlpcreatec1(image.bands, 5, classCount, network);
  const alglib::real_2d_array xy = trainingMatrix(image, samples);
  alglib::mlpsetdataset(trainer, xy, alglib::ae_int_t(samples.size()));
  alglib::mlpreport report;
  // Training restarts 5 times; the report is not used.
  alglib::mlptrainnetwork(trainer, network, 5, report);
}

void trainForest(const Image &image, const std::vector<Sample> &samples, int classCount,
                 int trees, double subsampleRatio, alglib::decisionforest &forest) {
  alglib::decisionforestbuilder builder;
  alglib::dfbuildercreate(builder);
  const alglib::real_2d_array xy = trainingMatrix(image, samples);
  alglib::dfbuildersetdataset(builder, xy, alglib::ae_int_t(samples.size()), image.bands,
                              classCount);
  // Each tree is built on this fraction of the samples.
  alglib::dfbuildersetsubsampleratio(builder, subsampleRatio);
  // Permutation importance is computed during the build, but the report holding it is discarded.
  alglib::dfbuildersetimportancepermutation(builder);
  alglib::dfreport report;
  alglib::dfbuilderbuildrandomforest(builder, trees, forest, report);
}

bool kmeansClasses(const Image &image, int k, std::vector<std::uint8_t> &classes, QString *error,
                   const std::function<bool()> &cancelled, const LloydPassHook &onPass) {
  const int w = image.geo.width, h = image.geo.height, bands = image.bands;
  // The pixel vectors in result order, as the clusterizer takes them.
  std::vector<float> points(size_t(image.pixelCount()) * size_t(bands));
  for (int line = 0; line < h; ++line) {
    const qint64 rowStart = qint64(image.geo.imageRow(line)) * w;
    float *row = points.data() + size_t(line) * size_t(w) * size_t(bands);
    for (int b = 0; b < bands; ++b) {
      const float *band = image.values[size_t(b)].data() + rowStart;
      for (int c = 0; c < w; ++c) row[size_t(c) * size_t(bands) + size_t(b)] = band[c];
    }
  }
  PixelKMeansResult result = pixelKMeans(points, bands, k, 5, cancelled, onPass);
  // Cancellation is reported before the termination type is checked, so a stopped run never reads
  // as a failure.
  if (result.cancelled) {
    *error = QStringLiteral("k-means clustering was stopped");
    return false;
  }
  if (result.terminationType <= 0) {
    *error = QStringLiteral("k-means clustering failed (termination type %1)")
                 .arg(result.terminationType);
    return false;
  }
  // classes is left untouched on either failure path.
  classes = std::move(result.clusters);
  return true;
}

std::vector<std::uint8_t> predictNetwork(const alglib::multilayerperceptron &network,
                                         const Image &image, int classCount, int threads,
                                         const std::function<bool()> &cancelled) {
  return predictLines(image, threads, cancelled, [&]() {
    // mlpprocess uses buffers inside the network, so each thread has a copy.
    struct Worker {
      alglib::multilayerperceptron net;
      alglib::real_1d_array x, y;
      int bands, classes;
      int operator()(const double *pixel) {
        std::copy(pixel, pixel + bands, x.getcontent());
        alglib::mlpprocess(net, x, y);
        // y holds one network output per class, and the largest output wins.
        return bestClass(y.getcontent(), classes);
      }
    };
    // The network is copied into the worker here, once per worker.
    Worker worker{network, {}, {}, image.bands, classCount};
    worker.x.setlength(image.bands);
    worker.y.setlength(classCount);
    return worker;
  });
}

std::vector<std::uint8_t> predictForest(const alglib::decisionforest &forest, const Image &image,
                                        int classCount, int threads,
                                        const std::function<bool()> &cancelled) {
  return predictLines(image, threads, cancelled, [&]() {
    struct Worker {
      // The forest is shared by pointer; only the buffer is per worker, so the forest must outlive
      // the prediction.
      const alglib::decisionforest *forest;
      alglib::decisionforestbuffer buffer;
      alglib::real_1d_array x, y;
      int bands, classes;
      int operator()(const double *pixel) {
        std::copy(pixel, pixel + bands, x.getcontent());
        alglib::dftsprocess(*forest, buffer, x, y);
        return bestClass(y.getcontent(), classes);
      }
    };
    Worker worker{&forest, {}, {}, {}, image.bands, classCount};
    // dftsprocess writes its scratch data into this buffer instead of the forest.
    alglib::dfcreatebuffer(forest, worker.buffer);
    worker.x.setlength(image.bands);
    worker.y.setlength(classCount);
    return worker;
  });
}

bool writeResult(const std::vector<std::uint8_t> &classes, int mode,
                 const QVector<QColor> &colours, const Georef &geo, const QString &path,
                 QString *error) {
  const int w = geo.width, h = geo.height;
  // The sizes are compared as 64-bit values so that width times height cannot overflow int.
  if (qint64(classes.size()) != qint64(w) * h) {
    *error = QStringLiteral("The result does not match the image size");
    return false;
  }
  if (isColour(mode)) {
    const std::uint8_t top = classes.empty() ? 0 : *std::max_element(classes.begin(), classes.end());
    // Every class present needs a colour; for example, a largest class of 4 needs at least 5
    // colours.
    if (!classes.empty() && int(top) >= colours.size()) {
      *error = QStringLiteral("There are fewer colours than classes");
      return false;
    }
  }
  // Written under a new name beside the output and renamed over it at the
  // end, so a failure removes only the file this run created.
  if (!cv::haveImageWriter(orvo::localPath(path).toStdString())) {
    *error = QStringLiteral("The result cannot be written as %1 (unknown image format)").arg(path);
    return false;
  }
  const QString temporary = orvo::reserveTemporarySibling(path);
  if (temporary.isEmpty()) {
    *error = QStringLiteral("The result cannot be written to %1").arg(path);
    return false;
  }
  auto discard = [&]() { orvo::removeOutputFile(temporary); };
  const QByteArray local = orvo::localPath(temporary);
  bool written = false;
  try {
    cv::Mat result;
    if (isColour(mode)) {
      result.create(h, w, CV_8UC3);
      for (int line = 0; line < h; ++line) {
        auto *row = result.ptr<cv::Vec3b>(line);
        const std::uint8_t *cls = classes.data() + qint64(line) * w;
        for (int c = 0; c < w; ++c) {
          const QColor &colour = colours[cls[c]];
          // OpenCV stores colour pixels in blue, green, red order.
          row[c] = cv::Vec3b(uchar(colour.blue()), uchar(colour.green()), uchar(colour.red()));
        }
      }
    } else {
      result.create(h, w, CV_8UC1);
      for (int line = 0; line < h; ++line)
        std::memcpy(result.ptr<uchar>(line), classes.data() + qint64(line) * w, size_t(w));
    }
    written = cv::imwrite(local.toStdString(), result);
  } catch (const cv::Exception &e) {
    discard();
    *error = QStringLiteral("The result cannot be written to %1: %2").arg(path, e.what());
    return false;
  }
  if (!written) {
    discard();
    *error = QStringLiteral("The result cannot be written to %1").arg(path);
    return false;
  }

  bool ok = false;
  {
    // The written file is reopened through GDAL so the georeference can be set on it.
    orvo::GdalDatasetPtr ds = orvo::openRaster(temporary, true);
    if (ds) {
      std::array<double, 6> gt = geo.resultGeoTransform();
      const QByteArray wkt = geo.projection.toUtf8();
      ok = ds->SetGeoTransform(gt.data()) == CE_None &&
           ds->SetProjection(wkt.constData()) == CE_None;
      // The no-data value 255 is the one maxClasses leaves free for NetworkIndex.
      if (ok && mode == NetworkIndex) ok = ds->GetRasterBand(1)->SetNoDataValue(255) == CE_None;
    }
    // The error state is cleared while the dataset is still open. That way, the check below sees
    // only errors raised when the dataset closes and flushes at the end of this block.
    CPLErrorReset();
  }
  if (!ok || CPLGetLastErrorType() == CE_Failure) {
    discard();
    *error = QStringLiteral("The georeference cannot be added to %1").arg(path);
    return false;
  }
  // Formats without room for a georeference keep it in "<file>.aux.xml",
  // which goes with the file.
  if (!orvo::publishOutput(temporary, path)) {
    *error = QStringLiteral("The result cannot be written to %1").arg(path);
    return false;
  }
  return true;
}

}  // namespace orvo::classify
