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

// The longest field a parameter table file may hold: a class label, a
// pixel count or "True"/"False" is far shorter.
constexpr int kMaxCsvFieldBytes = 1024;

// How a parameter table file compared with the shape it must have.
enum class CsvRead { Fits, NotOpened, Unfit };

// The rows of a CSV file as the parameter tables read it, checked against
// shape (shape[r] fields in row r, shape.size() rows). A line is the text up
// to a line feed (a CR before it goes with the part of the line that is
// dropped); a NUL byte ends it, and a line that starts with one is skipped;
// every other line is split at each ",", and its last field (the text after
// the last comma, the line end included) is dropped; fields are decoded as
// UTF-8. The file is read in blocks and only as far as it fits: a row past
// the last, a row of another field count or a field longer than
// kMaxCsvFieldBytes ends the read at once (Unfit), so a file of any size
// costs no more than the table it should hold. rows gets the rows read.
CsvRead readCsvRows(const QString &path, const QVector<int> &shape, QVector<QStringList> *rows);


}  // namespace orvo::landuse
