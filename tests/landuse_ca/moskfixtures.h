#pragma once
// Shared fixtures of the land-use CA tests: small land-use, growth-probability
// and constraint rasters, random maps and a scripted random source.

#include <QDir>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <vector>

#include "landuse_ca/moskcamodel.h"
#include "landuse_ca/moskrandom.h"
#include "support/fixtures.h"

namespace mosktest {

// A Byte land-use raster from row-major codes.
inline QString writeCodes(const QString &path, int width, int height,
                          const std::vector<int> &rowMajor,
                          std::optional<double> noData = std::nullopt) {
  orvo::test::RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.type = GDT_Byte;
  layout.values = {std::vector<double>(rowMajor.begin(), rowMajor.end())};
  layout.noData = noData;
  return orvo::test::makeRaster(path, layout);
}

// A Float32 growth-probability raster, one row-major vector per band, -1 as
// no-data on every band.
inline QString writePg(const QString &path, int width, int height,
                       const std::vector<std::vector<double>> &bands, bool geoTransform = true) {
  orvo::test::RasterLayout layout;
  layout.width = width;
  layout.height = height;
  layout.bands = int(bands.size());
  layout.type = GDT_Float32;
  layout.values = bands;
  layout.noData = -1.0;
  layout.hasGeoTransform = geoTransform;
  return orvo::test::makeRaster(path, layout);
}

// Row-major codes of a raster file, as ints.
inline std::vector<int> readCodes(const QString &path) {
  const auto v = orvo::test::readRaster(path);
  return std::vector<int>(v.begin(), v.end());
}

// Row-major position (x + y * width) of column-major cell c.
inline size_t rowMajorIndex(std::int64_t c, int width, int height) {
  return size_t((c % height) * width + c / height);
}

// Random codes drawn from the given list, row-major.
inline std::vector<int> randomCodes(std::mt19937 &gen, int cells, const std::vector<int> &codes) {
  std::uniform_int_distribution<int> pick(0, int(codes.size()) - 1);
  std::vector<int> out(static_cast<size_t>(cells));
  for (int &v : out) v = codes[size_t(pick(gen))];
  return out;
}

// Random growth probabilities in [0, 1), with some -1 (no-data) cells.
inline std::vector<std::vector<double>> randomPg(std::mt19937 &gen, int cells, int bands,
                                                 double noDataShare = 0.05) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<std::vector<double>> out(static_cast<size_t>(bands), std::vector<double>(static_cast<size_t>(cells)));
  for (auto &band : out)
    for (double &v : band) v = u(gen) < noDataShare ? -1.0 : double(float(u(gen)));
  return out;
}

// A source whose every draw the test decides: queued values first, then the
// fallbacks. rouletteDraw returns fraction * sum.
class ScriptedRandom : public CMoskRandom {
 public:
  std::deque<double> units;
  std::deque<std::uint32_t> shuffles;
  std::deque<double> rouletteFractions;
  std::deque<double> deviates;
  double unitFallback = 0.5;
  std::uint32_t shuffleFallback = 0;  // 0 keeps the visiting order 0, 1, 2, ...
  double fractionFallback = 0.5;
  double deviateFallback = 1.0;
  int unitCalls = 0, shuffleCalls = 0, rouletteCalls = 0, deviateCalls = 0;

  double unitDraw() override { return ++unitCalls, next(units, unitFallback); }
  std::uint32_t shuffleDraw() override { return ++shuffleCalls, next(shuffles, shuffleFallback); }
  double rouletteDraw(double sum) override {
    return ++rouletteCalls, next(rouletteFractions, fractionFallback) * sum;
  }
  double thresholdDeviate() override { return ++deviateCalls, next(deviates, deviateFallback); }

 private:
  template <typename T> static T next(std::deque<T> &q, T fallback) {
    if (q.empty()) return fallback;
    const T v = q.front();
    q.pop_front();
    return v;
  }
};

// Captures what the engine prints, in memory.
class ConsoleCapture {
 public:
  explicit ConsoleCapture(CMoskCAModel &engine)
      : model(engine), file(open_memstream(&buffer, &size)) {
    model.console().setOutput(file);
  }
  ~ConsoleCapture() {
    model.console().setOutput(nullptr);
    std::fclose(file);
    std::free(buffer);
  }
  ConsoleCapture(const ConsoleCapture &) = delete;
  ConsoleCapture &operator=(const ConsoleCapture &) = delete;
  QString text() {
    model.console().flush();
    std::fflush(file);  // buffer and size now hold everything written
    return QString::fromUtf8(buffer, int(size));
  }

 private:
  CMoskCAModel &model;
  char *buffer = nullptr;
  size_t size = 0;
  std::FILE *file;
};

}  // namespace mosktest
