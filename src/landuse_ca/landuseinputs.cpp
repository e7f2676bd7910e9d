#include "landuse_ca/landuseinputs.h"

#include <QFile>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"

namespace orvo::landuse {

QVector<int> bandCodes(GDALRasterBand *band) {
  QVector<int> codes;
  std::vector<std::uint8_t> cells;
  if (!orvo::readBand(band, cells)) return codes;
  const double noData = orvo::noDataValue(band);
  std::array<bool, 256> seen{};
  for (const std::uint8_t v : cells) {
    if (seen[v]) continue;
    seen[v] = true;
    if (double(v) == noData) continue;
    codes.push_back(v);
  }
  return codes;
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
