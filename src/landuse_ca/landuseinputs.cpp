#include "landuse_ca/landuseinputs.h"

#include <QFile>
#include <new>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/gdalutil.h"
#include "common/prompt.h"
#include "common/rastergrid.h"

namespace orvo::landuse {

QVector<int> bandCodes(GDALRasterBand *band) {
  QVector<int> codes;
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) return codes;
  appendNewValues(cells.data(), std::int64_t(cells.size()), orvo::noDataValue(band), codes);
  return codes;
}

void appendNewValues(const std::uint8_t *cells, std::int64_t count, double noData,
                     QVector<int> &values) {
  // A byte equals noData as a double exactly when noData is that whole byte.
  std::array<bool, 256> skip{};
  for (int v : values)
    if (v >= 0 && v < 256) skip[size_t(v)] = true;
  unsigned char noDataByte = 0;
  if (orvo::toByteChecked(noData, &noDataByte) && double(noDataByte) == noData)
    skip[noDataByte] = true;
  for (std::int64_t i = 0; i < count; ++i) {
    const std::uint8_t v = cells[i];
    if (skip[v]) continue;
    skip[v] = true;
    values.append(v);
  }
}

ScanResult collectPixelValues(const QString &path, QVector<int> &values) {
  GdalDatasetPtr ds = orvo::openRaster(path);
  if (!ds) return ScanResult::NotOpened;
  if (ds->GetRasterCount() != 1) return ScanResult::NotSingleBand;
  GDALRasterBand *band = ds->GetRasterBand(1);
  if (orvo::dataTypeName(band->GetRasterDataType()) != QLatin1String("Byte"))
    return ScanResult::NotByte;
  if (!orvo::bandFitsInMemory(band, sizeof(std::uint8_t))) return ScanResult::TooLarge;
  std::vector<std::uint8_t> cells;
  try {
    if (!orvo::readBand(band, cells)) return ScanResult::ReadFailed;
  } catch (const std::bad_alloc &) {
    return ScanResult::ReadFailed;
  }
  appendNewValues(cells.data(), std::int64_t(cells.size()), orvo::noDataValue(band), values);
  return ScanResult::Scanned;
}

void informScanResult(ScanResult result) {
  if (result == ScanResult::NotSingleBand)
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No single-band data"));
  else if (result == ScanResult::NotByte)
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QStringLiteral("No land use data"));
  else if (result == ScanResult::TooLarge)
    orvo::prompt().information(nullptr, QStringLiteral("information"),
                               QString::fromLatin1(orvo::kRasterTooLarge));
}

QVector<QStringList> readCsvRows(const QString &path) {
  QVector<QStringList> rows;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return rows;
  while (!file.atEnd()) {
    const QByteArray raw = file.readLine();
    if (raw.isEmpty()) break;  // read error: nothing more to take
    // fromUtf8 of a plain char pointer stops at the first NUL byte.
    const QString line = QString::fromUtf8(raw.constData());
    if (line.isEmpty()) continue;
    QStringList fields = line.split(QLatin1Char(','), Qt::KeepEmptyParts);
    fields.removeLast();
    rows.push_back(fields);
  }
  return rows;
}


}  // namespace orvo::landuse
