#pragma once
// Plain readers shared by the land-use simulation windows: the codes of a
// land-use band, the rows of the land-demand and transition-restriction CSV
// files, and the random class colours of a scheme that has none.

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

class GDALRasterBand;

namespace orvo::landuse {

// The distinct values of the band, read as unsigned bytes, other than the
// band's no-data value (compared in double precision, so a NaN or unset
// no-data value skips nothing), in the order they first appear row by row.
// Empty when the band cannot be read.
QVector<int> bandCodes(GDALRasterBand *band);

// The rows of a CSV file as the parameter tables read it: the file is read in
// text mode line by line, each line decoded as UTF-8 up to a NUL byte; a line
// that decodes to nothing is skipped; every other line is split at each ","
// and its last field (the text after the last comma, the line end included)
// is dropped. A file that does not open gives no rows.
QVector<QStringList> readCsvRows(const QString &path);


}  // namespace orvo::landuse
