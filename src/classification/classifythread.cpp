#include "classification/classifythread.h"

#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include <dataanalysis.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "classification/classifyengine.h"
#include "classification/classifysamplefile.h"
#include "common/gdalutil.h"
#include "common/outputfiles.h"

using namespace orvo::classify;

classifyThread::classifyThread(QObject *parent) : QThread(parent) {}

void classifyThread::setParameters(QString qstrImage_, QString qstrSample_, int nMode_,
                                   int nSupervised_, int nClassCount_, QVector<QColor> vColors_) {
  qstrImage = qstrImage_;
  qstrSample = qstrSample_;
  nMode = nMode_;
  nSupervised = nSupervised_;
  nClassCount = nClassCount_;
  vColors = vColors_;
}

void classifyThread::setOutputPath(QString path) { qstrOutput = path; }

QString classifyThread::outputPath() const {
  return qstrOutput.isEmpty() ? defaultOutput(nMode) : qstrOutput;
}

void classifyThread::readSamples() {
  QVector<QString> ids;
  QVector<QVector<QPolygonF>> polygons;
  const auto result = classifySampleFile(qstrSample).read(ids, polygons, "GB2312");
  if (result == classifySampleFile::ReadResult::NoField) {
    bFailedSent = true;
    emit sig_failed();
    return;
  }
  vSampleIds += ids;
  vSamplePolygons += polygons;
}

void classifyThread::run() {
  if (!validMode(nMode)) return;
  QString error;
  bool ok = false;
  try {
    ok = classify(&error);
  } catch (const alglib::ap_error &e) {
    error = QStringLiteral("The learner refused its input: %1").arg(QString::fromStdString(e.msg));
  } catch (const cv::Exception &e) {
    error = QStringLiteral("Image writing failed: %1").arg(QString::fromUtf8(e.what()));
  } catch (const std::bad_alloc &) {
    error = QStringLiteral("Not enough memory to classify the image");
  } catch (const std::exception &e) {
    error = QString::fromUtf8(e.what());
  } catch (...) {
    error = QStringLiteral("Classification failed");
  }
  if (!ok && isInterruptionRequested()) {
    // Stopped at a check (the program quits): no result was written.
    emit sig_log(QStringLiteral("The classification was interrupted!"), false);
    emit sig_finished();
    return;
  }
  if (!ok) {
    emit sig_log(QStringLiteral("Classification failed: %1").arg(error), false);
    if (!bFailedSent) emit sig_failed();
    bFailedSent = true;
    emit sig_finished();
    return;
  }
  emit sig_finished();
  emit sig_finished(outputPath());
}

bool classifyThread::classify(QString *error) {
  const bool supervised = !isKMeans(nMode);
  if (supervised) {
    readSamples();
    if (bFailedSent) {
      *error = QStringLiteral("the sample file has no field \"sampleId\"");
      return false;
    }
    if (vSampleIds.isEmpty()) {
      *error = QStringLiteral("no sample polygon was found in %1").arg(qstrSample);
      return false;
    }
  }

  // The output must not replace a file the run reads, and OpenCV must know
  // its format; both are checked before any work.
  QStringList inputs{qstrImage};
  if (supervised) inputs << qstrSample;
  if (!orvo::inputAmongOutputs(inputs, {outputPath()}).isEmpty()) {
    *error = QStringLiteral("the output %1 would replace an input").arg(outputPath());
    return false;
  }
  if (!cv::haveImageWriter(orvo::localPath(outputPath()).toStdString())) {
    *error = QStringLiteral("%1 is not an image format that can be written").arg(outputPath());
    return false;
  }

  // The number of classes the result will hold, checked before any work.
  const int classes = supervised ? nClassCount : vColors.size();
  if (isNetwork(nMode) && classes < 2) {
    *error = QStringLiteral("the neural network needs at least two categories");
    return false;
  }
  if (classes < 1) {
    *error = QStringLiteral("at least one class is needed");
    return false;
  }
  if (classes > maxClasses(nMode)) {
    *error = QStringLiteral("%1 classes do not fit the result (at most %2)")
                 .arg(QString::number(classes), QString::number(maxClasses(nMode)));
    return false;
  }
  if (supervised && vSampleIds.size() > classes) {
    *error = QStringLiteral("the sample file holds %1 categories but only %2 classes were given")
                 .arg(QString::number(vSampleIds.size()), QString::number(classes));
    return false;
  }
  if (isColour(nMode) && vColors.size() < classes) {
    *error = QStringLiteral("%1 colours were given for %2 classes").arg(QString::number(vColors.size()), QString::number(classes));
    return false;
  }

  // A stop request (the program quitting) ends the run at the next check:
  // between the steps, inside the clustering and between blocks of lines of
  // the prediction. Only the training of a learner runs to its end.
  const std::function<bool()> stopRequested = [this] { return isInterruptionRequested(); };
  Image image;
  if (!loadImage(qstrImage, image, error)) return false;
  if (stopRequested()) return false;
  if (!allFinite(image)) {
    *error = QStringLiteral("the image holds values that are not finite (NaN or infinity)");
    return false;
  }

  std::vector<std::uint8_t> result;
  if (isKMeans(nMode)) {
    if (qint64(classes) > image.pixelCount() || !hasDistinctPixels(image, classes)) {
      *error = QStringLiteral("the image has fewer distinct pixels than the %1 clusters asked for")
                   .arg(classes);
      return false;
    }
    if (!kmeansClasses(image, classes, result, error, stopRequested, onLloydPass)) return false;
  } else {
    const std::vector<Sample> samples = samplePixels(vSamplePolygons, image.geo);
    if (samples.empty()) {
      *error = QStringLiteral("no sample polygon covers a pixel of the image");
      return false;
    }
    if (isNetwork(nMode)) {
      alglib::multilayerperceptron network;
      trainNetwork(image, samples, classes, network);
      if (stopRequested()) return false;
      result = predictNetwork(network, image, classes, 0, stopRequested);
    } else {
      alglib::decisionforest forest;
      trainForest(image, samples, classes, nTreeCount, dSubsampleRatio, forest);
      if (stopRequested()) return false;
      result = predictForest(forest, image, classes, 0, stopRequested);
    }
  }
  // Nothing is written once a stop was asked for: the result is written
  // under another name and renamed at its end, so no part of it is left.
  if (stopRequested()) return false;

  const Georef geo = image.geo;
  image = Image();  // the band buffers are freed before writing
  return writeResult(result, nMode, vColors, geo, outputPath(), error);
}
