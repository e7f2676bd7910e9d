#pragma once
// Small fixtures built by the tests themselves: GeoTIFFs of any GDAL type and
// shapefiles with attribute fields. Non-square by default so that a row/column
// swap shows.

#include <QDir>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <array>
#include <optional>
#include <vector>

#include <gdal.h>
#include <ogr_core.h>

namespace orvo::test {

struct RasterLayout {
  int width = 5;
  int height = 3;
  int bands = 1;
  GDALDataType type = GDT_Byte;
  // One row-major vector per band (width*height values); missing bands or an
  // empty vector are filled with zeros.
  std::vector<std::vector<double>> values;
  bool hasGeoTransform = true;
  std::array<double, 6> geoTransform{{500000.0, 30.0, 0.0, 4000000.0, 0.0, -30.0}};
  // Any text OGRSpatialReference::SetFromUserInput takes ("EPSG:32650"); empty for none.
  QString projection = QStringLiteral("EPSG:32650");
  std::optional<double> noData;  // declared on every band when set
};

// Writes a GeoTIFF; returns path, or an empty string on failure.
QString makeRaster(const QString &path, const RasterLayout &layout);

// A VRT of width x height cells (by default 200000 x 200000, far more than
// memory holds) whose every band shows band 1 of the small raster source in
// its top-left corner, with source's type, geotransform and no-data value.
// Readers that check the size never read its cells. Returns path, or an
// empty string when source does not open.
QString makeHugeVrt(const QString &path, const QString &source, int width = 200000,
                    int height = 200000);

// Reads one band (1-based) row-major as doubles; width/height out.
std::vector<double> readRaster(const QString &path, int band = 1, int *width = nullptr,
                               int *height = nullptr);

struct FieldLayout {
  QString name;
  OGRFieldType type = OFTString;
  int width = 0;
};

struct FeatureLayout {
  QString wkt;           // geometry as WKT
  QVariantList values;   // one per field
};

// Writes an ESRI Shapefile (.shp/.shx/.dbf, .prj when projection is set).
QString makeShapefile(const QString &path, OGRwkbGeometryType geomType,
                      const std::vector<FieldLayout> &fields,
                      const std::vector<FeatureLayout> &features,
                      const QString &projection = QStringLiteral("EPSG:32650"));

// Writes text to a file (UTF-8); returns path.
QString writeText(const QString &path, const QByteArray &content);
QByteArray readAll(const QString &path);

// Makes link a second name (a hard link) of the existing file target;
// returns link, or an empty string on failure.
QString hardLink(const QString &target, const QString &link);

// Makes path (created when missing) the working folder until the end of the
// scope, so that fixed relative paths ("../tmp", "../sample.tif") land inside
// a test folder.
struct ScopedWorkingDir {
  QString previous = QDir::currentPath();
  bool ok = false;  // path is the working folder
  explicit ScopedWorkingDir(const QString &path) {
    QDir().mkpath(path);
    ok = QDir::setCurrent(path);
  }
  ~ScopedWorkingDir() { QDir::setCurrent(previous); }
  ScopedWorkingDir(const ScopedWorkingDir &) = delete;
  ScopedWorkingDir &operator=(const ScopedWorkingDir &) = delete;
};

// The entries of the working folder and, as "../<name>", of its parent,
// hidden ones included: what a save that writes beside the working folder
// ("../<date>_sample.csv") would change.
inline QStringList workingFolderAndParent() {
  const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
  QStringList out = QDir::current().entryList(all, QDir::Name);
  for (const QString &name : QDir(QStringLiteral("..")).entryList(all, QDir::Name))
    out << QStringLiteral("../") + name;
  return out;
}

}  // namespace orvo::test
