// CMoskCAModel::exportTypeStatistics, getCellularData and getAllCellularDada:
// the projected type counts of a series of land-use maps, and the driving
// factors read at the changed cells or at every cell.
#include <QFile>

#include "common/gdalutil.h"
#include "common/markovdemand.h"
#include "common/rastergrid.h"
#include "landuse_ca/moskcamodel.h"

// Fits transition probabilities over the series of maps, then projects the counts of the last map
// forward one step at a time, iterations times. Each step starts from the previous projection and
// becomes one CSV line; iterations of 0 or less writes no count lines.
bool CMoskCAModel::exportTypeStatistics(const QList<QByteArray> &landUseFiles,
                                        const QVector<QPoint> &forbidden, int iterations,
                                        const QByteArray &outputFile) {
  QVector<QString> paths;
  for (const QByteArray &file : landUseFiles) paths << QFile::decodeName(file);
  const orvo::markov::MarkovFit fit = orvo::markov::fitMaps(paths, forbidden);
  if (!fit.ok) return fail(fit.failure);

  QVector<qint64> counts;
  // The fitted counts are doubles; they are truncated to whole cells here.
  for (const double c : fit.counts.counts.back()) counts << qint64(c);
  QVector<QVector<qint64>> lines;
  for (int i = 0; i < iterations; ++i) {
    counts = orvo::markov::projectCounts(counts, fit.p, 1);
    lines << counts;
  }
  QString failure;
  if (!orvo::markov::writeTextFile(QFile::decodeName(outputFile),
                                   orvo::markov::countsCsv(fit.counts.classes, lines), &failure))
    return fail(failure);
  return true;
}

bool CMoskCAModel::readFactorBands(const QList<QByteArray> &files,
                                   std::vector<std::vector<float>> &bands) {
  // Each factor must match the loaded land-use map: a single Float32 band of exactly nWidth x
  // nHeight. bands[f] holds file f in the file's row order.
  if (nWidth <= 0 || nHeight <= 0) return fail(QStringLiteral("No land-use map is loaded"));
  bands.assign(size_t(files.size()), {});
  for (int f = 0; f < files.size(); ++f) {
    const QString name = QFile::decodeName(files[f]);
    orvo::GdalDatasetPtr ds = openRaster(files[f], nullptr, nullptr);
    if (!ds) return false;
    if (ds->GetRasterCount() != 1 || ds->GetRasterBand(1)->GetRasterDataType() != GDT_Float32)
      return fail(QStringLiteral("The driving factor %1 is not a single-band Float32 raster")
                      .arg(name));
    if (ds->GetRasterXSize() != nWidth || ds->GetRasterYSize() != nHeight)
      return fail(QStringLiteral("The driving factor %1 differs in size from the land-use map")
                      .arg(name));
    if (!orvo::readBand(ds->GetRasterBand(1), bands[size_t(f)]))
      return fail(QStringLiteral("Cannot read the raster %1").arg(name));
  }
  return true;
}

float CMoskCAModel::readProbability(const std::vector<float> &band, int x, int y) const {
  // Bands are in row order (y * nWidth + x), unlike the engine's column order (x * nHeight + y)
  // used for data.cells.
  return band[size_t(y) * size_t(nWidth) + size_t(x)];
}

void CMoskCAModel::keepValidCell(const std::vector<std::vector<float>> &bands, int x, int y,
                                 CellularData &data) const {
  // All or nothing: the cell's factor values are appended one by one, and the first one outside
  // [0, 1] rolls values back to start. So values always holds data.factors entries per listed
  // cell; with three factors reading 0.2, 1.5, 0.4, nothing is kept.
  const size_t start = data.values.size();
  for (const std::vector<float> &band : bands) {
    const float v = readProbability(band, x, y);
    if (!(v >= 0.0f && v <= 1.0f)) {  // NaN is invalid too
      data.values.resize(start);
      return;
    }
    data.values.push_back(v);
  }
  data.cells.push_back(std::int64_t(x) * nHeight + y);
}

bool CMoskCAModel::getCellularData(const QList<QByteArray> &drivingFiles, CellularData &data) {
  // data is reset first, so a failure leaves it without cells.
  data = CellularData{};
  data.factors = drivingFiles.size();
  std::vector<std::vector<float>> bands;
  if (!readFactorBands(drivingFiles, bands)) return false;
  // Changed cells outside the raster are skipped without a message.
  for (const ChangedCell &c : vChangedCells)
    if (c.column >= 0 && c.column < nWidth && c.row >= 0 && c.row < nHeight)
      keepValidCell(bands, c.column, c.row, data);
  out << "元胞数： " << static_cast<long long>(vChangedCells.size()) << "\n";
  out << "空间辅助变量像元有效值数量： " << static_cast<long long>(data.cells.size()) << "\n";
  out.flush();
  return true;
}

bool CMoskCAModel::getAllCellularDada(const QList<QByteArray> &drivingFiles, CellularData &data) {
  data = CellularData{};
  data.factors = drivingFiles.size();
  out << "getAllCellularDada..." << "\n";
  out.flush();
  std::vector<std::vector<float>> bands;
  if (!readFactorBands(drivingFiles, bands)) return false;
  // x is the outer loop and y the inner one, so cells are listed in ascending engine index x *
  // nHeight + y.
  for (int x = 0; x < nWidth; ++x)
    for (int y = 0; y < nHeight; ++y) keepValidCell(bands, x, y, data);
  return true;
}
