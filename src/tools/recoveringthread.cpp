/*
 * Recovers densities from class rasters. calculateClassMeans reads a Float32 or Float64 density
 * raster and a Byte class raster of the same size into grids of doubles, sets their no-data cells
 * to kMissing, and stores one (code, mean density) point per class in vClassMeans.
 * recoverDensityData then writes each single-band Byte input as a Float64 GeoTIFF in which every
 * cell holds its class's mean. recoveringThread runs calculateClassMeans once in prepare and
 * recoverDensityData for each listed file, so one set of means serves the whole batch.
 */
#include "tools/recoveringthread.h"

#include <cmath>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"

namespace {

// Reads band 1 of path into grid when its type is one of accepted.
bool readGrid(const QString &path, std::initializer_list<GDALDataType> accepted,
              CDensityRecovery::Grid &grid) {
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds || ds->GetRasterCount() < 1) return false;
  double gt[6];
  if (ds->GetGeoTransform(gt) != CE_None) return false;
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (std::find(accepted.begin(), accepted.end(), band->GetRasterDataType()) == accepted.end())
    return false;
  const int width = ds->GetRasterXSize(), height = ds->GetRasterYSize();
  CDensityRecovery::Grid cells(height, width);
  // A raster with no cells skips the read and yields an empty grid.
  if (width > 0 && height > 0 &&
      band->RasterIO(GF_Read, 0, 0, width, height, cells.data(), width, height, GDT_Float64, 0,
                     0) != CE_None)
    return false;
  const double noData = orvo::noDataValue(band);
  // A NaN no-data value never compares equal to anything, so NaN cells are matched with isnan
  // instead.
  const bool nanNoData = std::isnan(noData);
  double *v = cells.data();
  for (Eigen::Index i = 0; i < cells.size(); ++i)
    if (v[i] == noData || (nanNoData && std::isnan(v[i]))) v[i] = CDensityRecovery::kMissing;
  grid = std::move(cells);
  return true;
}

}  // namespace

bool CDensityRecovery::readDensityData(const QString &path) {
  return readGrid(path, {GDT_Float32, GDT_Float64}, matDensityData);
}

bool CDensityRecovery::readDiscreteData(const QString &path) {
  return readGrid(path, {GDT_Byte}, matDiscreteData);
}

bool CDensityRecovery::calculateClassMeans(const QString &densityPath,
                                           const QString &discretePath) {
  vClassMeans.clear();
  const int densityType = orvo::singleBandDataType(densityPath);
  // The types are checked before any cells are read, so a raster of the wrong type fails without
  // being loaded.
  if (densityType != GDT_Float32 && densityType != GDT_Float64) return false;
  if (orvo::singleBandDataType(discretePath) != GDT_Byte) return false;
  if (!readDiscreteData(discretePath) || !readDensityData(densityPath)) return false;
  if (matDiscreteData.rows() != matDensityData.rows() ||
      matDiscreteData.cols() != matDensityData.cols())
    return false;

  // The entry of each code, found in one step (codes are bytes).
  std::array<int, 256> entryOf;
  entryOf.fill(-1);
  std::vector<qint64> counts;
  const double *classes = matDiscreteData.data();
  const double *densities = matDensityData.data();
  for (Eigen::Index i = 0; i < matDiscreteData.size(); ++i) {
    const double code = classes[i];
    const double density = densities[i];
    // A cell that is missing in either grid, or whose density is infinite or NaN, counts toward no
    // class.
    if (code == kMissing || density == kMissing || !std::isfinite(density)) continue;
    // The code comes from a Byte band, so it lies in 0..255 and indexes entryOf directly.
    int &entry = entryOf[size_t(code)];
    if (entry < 0) {
      // Classes get their entries in order of first appearance, and y holds the running sum until
      // the division below.
      entry = vClassMeans.size();
      vClassMeans.append(QPointF(code, density));
      counts.push_back(1);
    } else {
      vClassMeans[entry].ry() += density;
      ++counts[size_t(entry)];
    }
  }
  // For example, codes 3, 3, 5 with densities 2, 4, 10 give sums 6 and 10 and counts 2 and 1, so
  // the points become (3, 3) and (5, 10).
  for (int e = 0; e < vClassMeans.size(); ++e)
    vClassMeans[e].ry() = vClassMeans[e].y() / double(counts[size_t(e)]);
  return true;
}

bool CDensityRecovery::recoverDensityData(const QString &input, const QString &output) const {
  orvo::GdalDatasetPtr in = orvo::openRaster(input);
  if (!in || in->GetRasterCount() < 1) return false;
  double gt[6];
  if (in->GetGeoTransform(gt) != CE_None) return false;
  const int width = in->GetRasterXSize(), height = in->GetRasterYSize();
  const int bands = in->GetRasterCount();
  GDALRasterBand *band1 = in->GetRasterBand(1);
  // Only class codes of one band are recovered (further bands would be left at 0).
  if (band1->GetRasterDataType() != GDT_Byte || bands != 1) return false;
  const double noData = orvo::noDataValue(band1);
  std::vector<std::uint8_t> codes;
  if (!orvo::readBand(band1, codes)) return false;

  // meanOf is read only where known is set, so its unset entries are never used.
  std::array<double, 256> meanOf;
  std::array<bool, 256> known{};
  for (const QPointF &entry : vClassMeans) {
    const size_t code = size_t(entry.x());
    meanOf[code] = entry.y();
    known[code] = true;
  }
  std::vector<double> values(codes.size(), kMissing);
  for (size_t i = 0; i < codes.size(); ++i) {
    const std::uint8_t code = codes[i];
    // Cells equal to the input's no-data value, and codes that have no mean, stay kMissing, which
    // is also the output's no-data value.
    if (double(code) == noData || !known[code]) continue;
    values[i] = meanOf[code];
  }

  orvo::GdalDatasetPtr out = orvo::createGTiff(output, width, height, bands, GDT_Float64);
  if (!out) return false;
  const char *projection = in->GetProjectionRef();
  // The projection is set only when the input has one; otherwise only the origin of gt is
  // adjusted.
  const bool hasProjection = orvo::applyEmptyProjectionOrigin(gt, projection, height);
  GDALRasterBand *outBand = out->GetRasterBand(1);
  const bool ok = (!hasProjection || out->SetProjection(projection) == CE_None) &&
                  out->SetGeoTransform(gt) == CE_None &&
                  outBand->SetNoDataValue(kMissing) == CE_None &&
                  orvo::writeBand(outBand, values.data());
  return orvo::closeOutput(out, output, ok);
}

// ---------------------------------------------------------------------------

recoveringThread::recoveringThread(QObject *parent) : CBatchWorker(parent) {}

void recoveringThread::setInputFiles(const QString &densityPath, const QString &discretePath,
                                     const QVector<QString> &files) {
  qstrDensityData = densityPath;
  qstrDiscreteData = discretePath;
  CBatchWorker::setInputFiles(files);
}

bool recoveringThread::prepare() {
  // The class means serve every file of the batch. The result is false when either raster is
  // refused, the two differ in size, or a read fails.
  return recovery.calculateClassMeans(qstrDensityData, qstrDiscreteData);
}

QString recoveringThread::outputPathFor(const QString &input) const {
  // Each output takes the input's name with the recovering prefix.
  return prefixedOutputPath(QStringLiteral("recovering"), input);
}

bool recoveringThread::processFile(const QString &input, const QString &output) {
  return recovery.recoverDensityData(input, output);
}
