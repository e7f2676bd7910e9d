#include "inputs/pgsampling.h"

#include <QFile>
#include <QRect>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include <ogrsf_frmts.h>

#include "accuracy/densityaccuracy.h"
#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "common/textlines.h"

namespace orvo::pg {

ValidCodes validCodes(double noData) {
  ValidCodes valid{};
  for (int v = 0; v < 256; ++v) valid[size_t(v)] = double(v) != noData;
  return valid;
}

qint64 validCellCount(const std::vector<std::uint8_t> &landUse, const ValidCodes &valid) {
  qint64 count = 0;
  for (const std::uint8_t v : landUse) count += valid[v] ? 1 : 0;
  return count;
}

qint64 uniformStep(double rate, qint64 validCount) {
  const double step = std::floor(1.0 / rate);
  if (!(step >= 1.0) || step > double(validCount)) return 1;
  return qint64(step);
}

qint64 randomCount(double rate, qint64 validCount) {
  const double count = std::floor(double(validCount) * rate);
  if (!(count > 0.0)) return 0;
  return count >= double(validCount) ? validCount : qint64(count);
}

std::vector<qint64> uniformSample(const std::vector<std::uint8_t> &landUse, double noData,
                                  double rate) {
  const ValidCodes valid = validCodes(noData);
  const qint64 step = uniformStep(rate, validCellCount(landUse, valid));
  std::vector<qint64> cells;
  qint64 position = 0;
  for (size_t i = 0; i < landUse.size(); ++i) {
    if (!valid[landUse[i]]) continue;
    if (position % step == 0) cells.push_back(qint64(i));
    ++position;
  }
  return cells;
}

IndexSource randomDeviceIndexSource() {
  auto device = std::make_shared<std::random_device>();
  return [device](qint64 bound) {
    std::uniform_int_distribution<qint64> index(0, bound - 1);
    return index(*device);
  };
}

namespace {

// The valid cells still listed, in row-major order, as one bit per cell; a
// Fenwick tree over the per-word counts finds the cell at a list position and
// removes it in logarithmic time, which is the same as erasing from the list.
class RemainingCells {
 public:
  RemainingCells(const std::vector<std::uint8_t> &landUse, const ValidCodes &valid)
      : bits_((landUse.size() + 63) / 64, 0), tree_(bits_.size() + 1, 0) {
    for (size_t i = 0; i < landUse.size(); ++i)
      if (valid[landUse[i]]) bits_[i / 64] |= std::uint64_t(1) << (i % 64);
    const size_t words = bits_.size();
    for (size_t w = 0; w < words; ++w) {
      tree_[w + 1] += __builtin_popcountll(bits_[w]);
      size_t parent = (w + 1) + ((w + 1) & (~(w + 1) + 1));
      if (parent <= words) tree_[parent] += tree_[w + 1];
      count_ += __builtin_popcountll(bits_[w]);
    }
    top_ = 1;
    while (top_ * 2 <= words) top_ *= 2;
  }

  qint64 size() const { return count_; }

  // Takes the cell at list position 0 <= position < size().
  qint64 take(qint64 position) {
    // Word holding the (position + 1)-th remaining cell.
    size_t word = 0;
    qint64 rank = position + 1;
    for (size_t step = top_; step > 0; step /= 2) {
      if (word + step < tree_.size() && tree_[word + step] < rank) {
        word += step;
        rank -= tree_[word];
      }
    }
    std::uint64_t bits = bits_[word];
    for (qint64 k = 1; k < rank; ++k) bits &= bits - 1;  // drop the lower set bits
    const int bit = __builtin_ctzll(bits);
    bits_[word] &= ~(std::uint64_t(1) << bit);
    for (size_t i = word + 1; i < tree_.size(); i += i & (~i + 1)) --tree_[i];
    --count_;
    return qint64(word) * 64 + bit;
  }

 private:
  std::vector<std::uint64_t> bits_;
  std::vector<qint64> tree_;  // 1-based
  qint64 count_ = 0;
  size_t top_ = 1;
};

}  // namespace

std::vector<qint64> randomSample(const std::vector<std::uint8_t> &landUse, double noData,
                                 double rate, const IndexSource &draw) {
  RemainingCells remaining(landUse, validCodes(noData));
  const qint64 count = randomCount(rate, remaining.size());
  std::vector<qint64> cells;
  cells.reserve(size_t(count));
  for (qint64 i = 0; i < count; ++i) {
    const qint64 left = remaining.size();
    qint64 index = draw(left);
    if (index < 0 || index >= left) index = std::clamp<qint64>(index, 0, left - 1);
    cells.push_back(remaining.take(index));
  }
  return cells;
}

namespace {

bool isAsciiBlank(char c) {
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r' || c == '\n';
}

// A field of the form [blanks][sign]digits[blanks], read as a base-10
// integer; false for anything else (which the slow reading then decides).
bool plainInteger(const char *p, const char *end, qint64 &value) {
  while (p < end && isAsciiBlank(*p)) ++p;
  while (end > p && isAsciiBlank(end[-1])) --end;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  if (p == end || end - p > 18) return false;
  qint64 v = 0;
  for (; p < end; ++p) {
    if (*p < '0' || *p > '9') return false;
    v = v * 10 + (*p - '0');
  }
  value = negative ? -v : v;
  return true;
}

// The row and column of a sample line: its first two comma-separated fields
// as base-10 integers, blanks around them tolerated. False when the line has
// fewer than two fields or a field does not read.
bool sampleFields(const char *line, qint64 length, qint64 &row, qint64 &column) {
  const char *end = line + length;
  const char *comma = std::find(line, end, ',');
  if (comma != end) {
    const char *next = std::find(comma + 1, end, ',');
    if (plainInteger(line, comma, row) && plainInteger(comma + 1, next, column)) return true;
  }
  // Anything else (text beyond ASCII, other blanks, long numbers) goes
  // through Qt's own reading of the fields.
  const QStringList fields = QString::fromUtf8(line, int(length)).split(QLatin1Char(','));
  if (fields.size() < 2) return false;
  bool rowOk = false, columnOk = false;
  row = fields[0].trimmed().toLongLong(&rowOk, 10);
  column = fields[1].trimmed().toLongLong(&columnOk, 10);
  return rowOk && columnOk;
}

}  // namespace

std::vector<SampleCell> readSampleCsv(const QString &path, int width, int height,
                                      qint64 *skipped) {
  std::vector<SampleCell> cells;
  qint64 bad = 0;
  QFile file(path);
  if (file.open(QIODevice::ReadOnly)) {
    // Mapped when it can be, read whole otherwise; lines as every text
    // reader of the program takes them (CRLF, LF or a lone CR).
    const qint64 size = file.size();
    const uchar *mapped = size > 0 ? file.map(0, size) : nullptr;
    QByteArray content;
    if (!mapped && size > 0) content = file.readAll();
    const char *data = mapped ? reinterpret_cast<const char *>(mapped) : content.constData();
    const qint64 length = mapped ? size : content.size();
    orvo::forEachTextLine(data, length, [&](const char *line, qint64 n) {
      qint64 row = 0, column = 0;
      if (!sampleFields(line, n, row, column) || row < 0 || row >= height || column < 0 ||
          column >= width) {
        ++bad;
        return;
      }
      cells.push_back({int(row), int(column)});
    });
  }
  if (skipped) *skipped = bad;
  return cells;
}

int sampleGeometryKind(const QString &path) {
  orvo::setupGdal();
  GdalDatasetPtr ds = orvo::openVector(path);
  if (!ds || ds->GetLayerCount() < 1) return -1;
  OGRLayer *layer = ds->GetLayer(0);
  if (!layer) return -1;
  layer->ResetReading();
  OGRFeatureUniquePtr feature(layer->GetNextFeature());
  if (!feature || !feature->GetGeometryRef()) return -1;
  switch (wkbFlatten(feature->GetGeometryRef()->getGeometryType())) {
    case wkbPoint:
      return 1;
    case wkbLineString:
    case wkbMultiLineString:
      return 2;
    case wkbPolygon:
    case wkbMultiPolygon:
      return 3;
    default:
      return -1;
  }
}

bool samplePolygons(const QString &shapefile, const QString &landUse, const QString &maskPath,
                    std::vector<SampleCell> &cells) {
  cells.clear();
  orvo::setupGdal();
  std::array<double, 6> gt{};
  int width = 0, height = 0;
  {
    GdalDatasetPtr raster = orvo::openRaster(landUse);
    if (!raster || raster->GetGeoTransform(gt.data()) != CE_None) return false;
    width = raster->GetRasterXSize();
    height = raster->GetRasterYSize();
  }
  const QRect grid(0, 0, width, height);
  // Each vertex is taken one cell left of and one cell above the cell that
  // holds it (for a north-up raster).
  const orvo::VertexCell toCell = [&gt](double X, double Y, QPoint &cell) {
    return orvo::cellOfPoint(X - gt[1], Y - gt[5], gt, cell);
  };
  std::vector<QPoint> points;
  {
    GdalDatasetPtr vector = orvo::openVector(shapefile, false, "GB2312");
    OGRLayer *layer = vector && vector->GetLayerCount() > 0 ? vector->GetLayer(0) : nullptr;
    if (!layer) return false;
    layer->ResetReading();
    for (OGRFeatureUniquePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
      const OGRGeometry *g = f->GetGeometryRef();
      if (g && !g->IsEmpty()) orvo::appendZoneCells(*g, toCell, grid, points);
    }
  }

  cells.reserve(points.size());
  std::vector<std::uint8_t> mask(size_t(qint64(width) * height), 0);
  for (const QPoint &p : points) {
    cells.push_back({p.y(), p.x()});
    mask[size_t(qint64(p.y()) * width + p.x())] = 1;
  }

  // The mask is a by-product: a failure to write it leaves no file of its own.
  GdalDatasetPtr out = orvo::createGTiff(maskPath, width, height, 1, GDT_Byte);
  if (out) {
    double maskGt[6];
    std::copy(gt.begin(), gt.end(), maskGt);
    orvo::applyEmptyProjectionOrigin(maskGt, nullptr, height);
    GDALRasterBand *band = out->GetRasterBand(1);
    const bool written = out->SetGeoTransform(maskGt) == CE_None &&
                         band->SetNoDataValue(15) == CE_None &&
                         orvo::writeBand(band, mask.data());
    orvo::closeOutput(out, maskPath, written);
  }
  return true;
}

}  // namespace orvo::pg
