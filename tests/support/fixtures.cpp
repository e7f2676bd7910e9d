/*
 * Builds test inputs through GDAL and OGR: GeoTIFFs from a RasterLayout, a VRT that places a small
 * raster inside a much larger grid, and ESRI Shapefiles from field and feature layouts, plus small
 * file helpers. makeRaster and makeShapefile call orvo::setupGdal first, while makeHugeVrt and
 * readRaster do not call it themselves. Every builder returns the path on success and an empty
 * QString on any failure, so a test can check isEmpty(). wktOf turns makeRaster's projection text
 * into WKT, and makeHugeVrt writes its XML through writeText.
 */
#include "support/fixtures.h"

#include <QFile>
#include <memory>

#include <unistd.h>

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include "common/gdalutil.h"

namespace orvo::test {

// An empty projection, or text OGR cannot parse, gives an empty array, which makeRaster takes to
// mean "set no projection".
static QByteArray wktOf(const QString &projection) {
  if (projection.isEmpty()) return {};
  OGRSpatialReference srs;
  if (srs.SetFromUserInput(projection.toUtf8().constData()) != OGRERR_NONE) return {};
  char *wkt = nullptr;
  // exportToWkt allocates with CPL, so the text is copied into out before CPLFree; a null result
  // becomes an empty array.
  srs.exportToWkt(&wkt);
  QByteArray out(wkt ? wkt : "");
  CPLFree(wkt);
  return out;
}

// Each band's SimpleSource reads SourceBand 1 of source, and the data type and no-data value also
// come from band 1.
QString makeHugeVrt(const QString &path, const QString &source, int width, int height) {
  orvo::GdalDatasetPtr src = orvo::openRaster(source);
  if (!src || src->GetRasterCount() < 1) return {};
  GDALRasterBand *first = src->GetRasterBand(1);
  const QString type = orvo::dataTypeName(first->GetRasterDataType());
  // The dataset takes the requested size, while each source and destination rectangle keeps the
  // source's own size, so data exists only in the top-left corner.
  QString xml = QStringLiteral("<VRTDataset rasterXSize=\"%1\" rasterYSize=\"%2\">\n")
                    .arg(width)
                    .arg(height);
  double gt[6];
  // Written only when source has a geotransform; 17 significant digits let each double round-trip,
  // and QString::arg without %L always uses "." as the decimal point.
  if (src->GetGeoTransform(gt) == CE_None)
    xml += QStringLiteral("  <GeoTransform>%1, %2, %3, %4, %5, %6</GeoTransform>\n")
               .arg(gt[0], 0, 'g', 17)
               .arg(gt[1], 0, 'g', 17)
               .arg(gt[2], 0, 'g', 17)
               .arg(gt[3], 0, 'g', 17)
               .arg(gt[4], 0, 'g', 17)
               .arg(gt[5], 0, 'g', 17);
  for (int b = 1; b <= src->GetRasterCount(); ++b) {
    xml += QStringLiteral("  <VRTRasterBand dataType=\"%1\" band=\"%2\">\n").arg(type).arg(b);
    if (orvo::hasNoData(first))
      xml += QStringLiteral("    <NoDataValue>%1</NoDataValue>\n")
                 .arg(first->GetNoDataValue(), 0, 'g', 17);
    // The source path is HTML-escaped so that characters such as & or < keep the XML valid.
    xml += QStringLiteral(
               "    <SimpleSource>\n"
               "      <SourceFilename relativeToVRT=\"0\">%1</SourceFilename>\n"
               "      <SourceBand>1</SourceBand>\n"
               "      <SrcRect xOff=\"0\" yOff=\"0\" xSize=\"%2\" ySize=\"%3\"/>\n"
               "      <DstRect xOff=\"0\" yOff=\"0\" xSize=\"%2\" ySize=\"%3\"/>\n"
               "    </SimpleSource>\n"
               "  </VRTRasterBand>\n")
               .arg(source.toHtmlEscaped())
               .arg(src->GetRasterXSize())
               .arg(src->GetRasterYSize());
  }
  xml += QStringLiteral("</VRTDataset>\n");
  return writeText(path, xml.toUtf8());
}

QString makeRaster(const QString &path, const RasterLayout &layout) {
  orvo::setupGdal();
  auto ds = orvo::createGTiff(path, layout.width, layout.height, layout.bands, layout.type);
  if (!ds) return {};
  if (layout.hasGeoTransform) {
    double gt[6];
    std::copy(layout.geoTransform.begin(), layout.geoTransform.end(), gt);
    ds->SetGeoTransform(gt);
  }
  const QByteArray wkt = wktOf(layout.projection);
  if (!wkt.isEmpty()) ds->SetProjection(wkt.constData());
  // Computed in size_t so that width*height cannot overflow int; the default 5x3 layout gives 15
  // cells per band.
  const size_t n = size_t(layout.width) * size_t(layout.height);
  for (int b = 0; b < layout.bands; ++b) {
    std::vector<double> v(n, 0.0);
    // A band with no vector, or an empty one, stays all zeros; a longer vector is cut at n, and a
    // shorter one leaves the rest zero (4 values over 15 cells leaves cells 4 to 14 at 0).
    if (size_t(b) < layout.values.size() && !layout.values[b].empty()) {
      const auto &src = layout.values[b];
      std::copy(src.begin(), src.begin() + std::min(src.size(), n), v.begin());
    }
    GDALRasterBand *band = ds->GetRasterBand(b + 1);
    if (layout.noData) band->SetNoDataValue(*layout.noData);
    // The buffer is always double; GDAL converts each value to layout.type as it writes.
    if (band->RasterIO(GF_Write, 0, 0, layout.width, layout.height, v.data(), layout.width, layout.height,
                       GDT_Float64, 0, 0) != CE_None)
      return {};
  }
  return path;
}

// An unopenable file or a band outside 1..count gives an empty vector; width and height are set
// before the read, so they can be filled even when the read then fails.
std::vector<double> readRaster(const QString &path, int band, int *width, int *height) {
  auto ds = orvo::openRaster(path);
  if (!ds || band < 1 || band > ds->GetRasterCount()) return {};
  const int w = ds->GetRasterXSize(), h = ds->GetRasterYSize();
  if (width) *width = w;
  if (height) *height = h;
  std::vector<double> v(size_t(w) * size_t(h));
  if (ds->GetRasterBand(band)->RasterIO(GF_Read, 0, 0, w, h, v.data(), w, h, GDT_Float64, 0, 0) !=
      CE_None)
    return {};
  return v;
}

QString makeShapefile(const QString &path, OGRwkbGeometryType geomType,
                      const std::vector<FieldLayout> &fields,
                      const std::vector<FeatureLayout> &features, const QString &projection) {
  orvo::setupGdal();
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (!drv) return {};
  const QByteArray p = orvo::localPath(path);
  // Zero sizes and GDT_Unknown create a vector-only dataset.
  orvo::GdalDatasetPtr ds(drv->Create(p.constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!ds) return {};
  std::unique_ptr<OGRSpatialReference> srs;
  if (!projection.isEmpty()) {
    srs = std::make_unique<OGRSpatialReference>();
    // Traditional GIS order keeps WKT coordinates as x then y, even for a CRS whose authority
    // order puts latitude first.
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    // Text that does not parse drops the CRS, so the layer is created without one.
    if (srs->SetFromUserInput(projection.toUtf8().constData()) != OGRERR_NONE) srs.reset();
  }
  // The layer is named after the file, without its folder and without everything from the first
  // dot: "/d/roads.v2.shp" gives "roads".
  const QString base = path.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), 0, 0);
  OGRLayer *layer = ds->CreateLayer(base.toUtf8().constData(), srs.get(), geomType, nullptr);
  if (!layer) return {};
  for (const FieldLayout &f : fields) {
    OGRFieldDefn def(f.name.toUtf8().constData(), f.type);
    if (f.width > 0) def.SetWidth(f.width);
    if (layer->CreateField(&def) != OGRERR_NONE) return {};
  }
  for (const FeatureLayout &fs : features) {
    OGRFeature *feat = OGRFeature::CreateFeature(layer->GetLayerDefn());
    OGRGeometry *geom = nullptr;
    const QByteArray wkt = fs.wkt.toUtf8();
    // The feature is destroyed on this early return as well as after CreateFeature, so none is
    // leaked.
    if (OGRGeometryFactory::createFromWkt(wkt.constData(), srs.get(), &geom) != OGRERR_NONE) {
      OGRFeature::DestroyFeature(feat);
      return {};
    }
    // The feature takes ownership of geom.
    feat->SetGeometryDirectly(geom);
    // Values beyond the field count are ignored, and fields without a value stay unset.
    for (int i = 0; i < fs.values.size() && i < int(fields.size()); ++i) {
      const QVariant &v = fs.values[i];
      switch (fields[size_t(i)].type) {
        case OFTInteger: feat->SetField(i, v.toInt()); break;
        case OFTInteger64: feat->SetField(i, GIntBig(v.toLongLong())); break;
        case OFTReal: feat->SetField(i, v.toDouble()); break;
        // Any other field type, such as a date, is set from the value's text.
        default: feat->SetField(i, v.toString().toUtf8().constData()); break;
      }
    }
    const OGRErr err = layer->CreateFeature(feat);
    OGRFeature::DestroyFeature(feat);
    // feat is destroyed before this check, so both outcomes free it.
    if (err != OGRERR_NONE) return {};
  }
  return path;
}

QString writeText(const QString &path, const QByteArray &content) {
  QFile f(path);
  // An existing file is truncated; the path is returned once the file has opened.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return {};
  f.write(content);
  return path;
}

QByteArray readAll(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  return f.readAll();
}

QString hardLink(const QString &target, const QString &link) {
  // POSIX link fails when link already exists or lies on another file system than target.
  const bool made = ::link(QFile::encodeName(target).constData(),
                           QFile::encodeName(link).constData()) == 0;
  return made ? link : QString();
}

}  // namespace orvo::test
