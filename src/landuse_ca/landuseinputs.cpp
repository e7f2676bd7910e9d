#include "landuse_ca/landuseinputs.h"

#include <QFile>
#include <new>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include <cpl_conv.h>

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
  orvo::setupGdal();
  CPLSetConfigOption("SHAPE_ENCODING", "");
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

CsvRead readCsvRows(const QString &path, const QVector<int> &shape, QVector<QStringList> *rows) {
  rows->clear();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return CsvRead::NotOpened;

  QStringList fields;  // of the line being read
  QByteArray field;
  bool lineStarted = false;  // a byte of the line has been seen
  bool lineSkipped = false;  // the line started with a NUL byte
  bool cut = false;          // a NUL byte ended the line's text
  // Ends the line read so far, at its line feed or at the end of the file
  // (where only a line that holds a byte is one); false when the rows no
  // longer fit shape.
  auto endLine = [&](bool atLineFeed) {
    const bool wasRow = (atLineFeed || lineStarted) && !lineSkipped;
    lineStarted = lineSkipped = cut = false;
    field.clear();
    if (!wasRow) return true;
    const int r = rows->size();
    if (r >= shape.size() || fields.size() != shape[r]) return false;
    rows->push_back(fields);
    fields.clear();
    return true;
  };

  constexpr qint64 kBlock = 1 << 16;
  QByteArray block(kBlock, Qt::Uninitialized);
  for (;;) {
    const qint64 got = file.read(block.data(), kBlock);
    if (got <= 0) break;  // the end, or a read error: nothing more to take
    const char *bytes = block.constData();
    for (qint64 i = 0; i < got; ++i) {
      const char c = bytes[i];
      if (c == '\n') {
        if (!endLine(true)) return CsvRead::Unfit;
        continue;
      }
      if (!lineStarted) {
        lineStarted = true;
        lineSkipped = c == '\0';
      }
      if (lineSkipped || cut) continue;
      if (c == '\0') {
        cut = true;
      } else if (c == ',') {
        const int r = rows->size();
        if (r >= shape.size() || fields.size() >= shape[r]) return CsvRead::Unfit;
        fields << QString::fromUtf8(field);
        field.clear();
      } else {
        if (field.size() >= kMaxCsvFieldBytes) return CsvRead::Unfit;
        field += c;
      }
    }
  }
  if (!endLine(false) || rows->size() != shape.size()) return CsvRead::Unfit;
  return CsvRead::Fits;
}


}  // namespace orvo::landuse
