#pragma once
// Zone-by-zone evaluation of a density CA run: the cells of each zone of a
// partition shapefile on the density raster's grid, the zones' density totals
// of a raster, and MAPE and RMSE across zones. Plain functions; the density CA
// window draws their results.

#include <QColor>
#include <QString>
#include <QVector>
#include <vector>

#include "accuracy/densityaccuracy.h"

namespace orvo::density {

// SHAPE_ENCODING under which partition shapefiles are read, by the scheme
// dialog (zone values) and the zone reader (zone names) alike, so that the two
// texts of one value compare equal.
inline constexpr const char *kPartitionShapeEncoding = "";

// Zones of a partition shapefile on the grid of the density raster: one zone
// per Polygon or MultiPolygon feature, named by its field fieldIndex, holding
// the (column, row) cells of its exterior rings (holes included, parts
// appended, cells outside the raster dropped). False, with no zone, when the
// shapefile or the raster does not open or the raster has no geotransform.
bool readZonePixels(const QString &partitionPath, int fieldIndex, const QString &densityPath,
                    Zones &zones);

// Per zone, the sum in double of band 1 over the zone's cells that lie in the
// raster and differ from its no-data value; the band is read whole, in its own
// type. False when the raster does not open, has
// another band count than 1, or band 1 is neither Float32 nor Float64.
bool zoneTotals(const QString &rasterPath, const std::vector<std::vector<QPoint>> &zones,
                std::vector<double> &totals);

// Zone totals of the iteration rasters outputDir + "/1.tif" .. "/<rounds>.tif",
// one row per iteration. False (rows cleared) as soon as one raster fails.
bool iterationZoneTotals(const QString &outputDir, int rounds,
                         const std::vector<std::vector<QPoint>> &zones,
                         std::vector<std::vector<double>> &totals);

// For each row of simulated totals against the reference totals R (Z zones):
// MAPE = 100 * sum(|S - R| / R) / Z and RMSE = sqrt(sum((S - R)^2) / Z), the
// quotient and its root taken in single precision. A zone whose reference
// total is 0 makes the MAPE infinite (NaN when S is 0 too).
void evaluateZoneAccuracy(const std::vector<std::vector<double>> &simulated,
                          const std::vector<double> &reference, QVector<double> &mape,
                          QVector<double> &rmse);

// A total as a curve value: truncated toward zero; NaN gives 0 and totals
// beyond the 64-bit range stop at its ends.
qint64 curveValue(double total);

// Pen colours of the zone curves: the colour of the zone value equal to each
// zone name; a name that equals no value gets the fallback colour, so the list
// stays parallel to the names.
QVector<QColor> zoneCurveColours(const std::vector<QString> &names,
                                 const QVector<QString> &zoneValues,
                                 const QVector<QColor> &zoneColours);
inline const QColor kUnmatchedZoneColour{128, 128, 128};

}  // namespace orvo::density
