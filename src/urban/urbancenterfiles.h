#pragma once
// Files of the urban-centre windows: the scratch point shapefile that holds
// the centres shown on the preview map, and the urban-centre CSV
// ("x,y,density" per line, no header) that "Convert" writes.

#include <QPointF>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orvo::urban {

// A number as the centre table shows it: "%1" of the double, format 'g' with
// six significant digits, C locale ("1.23457e+06", "0.5", "nan").
QString centerNumberText(double value);

// Creates an ESRI shapefile with one layer "samplePoints" (points, no spatial
// reference) and a string field "sampleId" of width 32, holding one feature
// per point in order (ids 0, 1, 2, ...; "sampleId" unset). False when the
// path is empty or the data source, layer, field or a feature cannot be made.
bool writeCenterShapefile(const QString &path, const QVector<QPointF> &points = {});

// Writes one line per row, its texts joined by "," and ended by "\n", as UTF-8
// without a byte-order mark, replacing the file; no rows give an empty file.
// False when the file cannot be opened or a write fails.
bool writeCenterCsv(const QString &path, const QVector<QStringList> &rows);

}  // namespace orvo::urban
