#pragma once
// Plain readers shared by the land-use simulation windows: the codes of a
// land-use band or raster, the rows of the land-demand and transition-restriction CSV
// files, and the random class colours of a scheme that has none.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>
#include <cstdint>

class GDALRasterBand;

namespace orvo::landuse {

// The distinct values of the band, read as unsigned bytes, other than the
// band's no-data value (compared in double precision, so a NaN or unset
// no-data value skips nothing), in the order they first appear row by row.
// Empty when the band cannot be read.
QVector<int> bandCodes(GDALRasterBand *band);

// Appends to values, in row-major order of first appearance, every cell value
// that is not listed yet and differs from noData (compared as doubles, so a
// no-data value that is not a byte value matches no cell).
void appendNewValues(const std::uint8_t *cells, std::int64_t count, double noData,
                     QVector<int> &values);

// The land-use code scan of the windows.
enum class ScanResult { Scanned, NotOpened, NotSingleBand, NotByte, TooLarge, ReadFailed };
// Opens a land-use raster and appends its codes (see appendNewValues) with
// its no-data value as orvo::noDataValue reports it. Only Scanned adds values.
ScanResult collectPixelValues(const QString &path, QVector<int> &values);
// The information box (no parent) of a raster the scan refused: "No
// single-band data" for one without exactly one band, "No land use data" for
// a band that is not Byte, the too-large message for a band that does not fit
// in memory; nothing for any other result.
void informScanResult(ScanResult result);

// The rows of a CSV file as the parameter tables read it: the file is read in
// text mode line by line, each line decoded as UTF-8 up to a NUL byte; a line
// that decodes to nothing is skipped; every other line is split at each ","
// and its last field (the text after the last comma, the line end included)
// is dropped. A file that does not open gives no rows.
QVector<QStringList> readCsvRows(const QString &path);


}  // namespace orvo::landuse
