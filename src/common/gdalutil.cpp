/*
 * Sets GDAL up once for the process and provides the openers, the GeoTIFF creator and small
 * helpers that the raster and vector code shares. Each opener and createGTiff calls setupGdal
 * first, and paths reach GDAL through localPath. createGTiff writes under a reserved temporary
 * sibling and stores both names in the dataset's deleter. Destroying the GdalDatasetPtr later then
 * either publishes or discards the file.
 */
#include "common/gdalutil.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTextCodec>
#include <cmath>
#include <exception>
#include <limits>
#include <mutex>
#include <utility>
#include <vector>

#include <cpl_conv.h>

#include "common/filepaths.h"
#include "common/outputfiles.h"
#include "common/rasteroutput.h"

// Q_INIT_RESOURCE is called from this global function because the macro cannot be used inside a
// namespace.
static void initOrvoResources() { Q_INIT_RESOURCE(orvo); }

namespace orvo {

namespace {

// GDAL_DATA points at "../gdal2.0.2/data" when that folder ships beside the
// program; otherwise GDAL keeps its installed data.
void useBundledGdalData() {
  const QString dir = QStringLiteral("../gdal2.0.2/data");
  // The folder is tested relative to the working directory, so starting the program elsewhere
  // leaves GDAL's installed data in use.
  if (QDir(dir).exists()) CPLSetConfigOption("GDAL_DATA", localPath(dir).constData());
}

}  // namespace

void setupGdal() {
  // Registering a driver or replacing a process-wide option while another
  // thread is inside GDAL corrupts its memory, so both happen here only, once,
  // and a thread that comes here meanwhile waits until they are done.
  static std::once_flag once;
  std::call_once(once, [] {
    GDALAllRegister();
    CPLSetConfigOption("GDAL_FILENAME_IS_UTF8", "NO");
    CPLSetConfigOption("SHAPE_ENCODING", "");
    useBundledGdalData();
  });
}

QByteArray localPath(const QString &path) {
  QTextCodec *codec = QTextCodec::codecForLocale();
  return codec ? codec->fromUnicode(path) : path.toLocal8Bit();
}

double noDataValue(GDALRasterBand *band) {
  if (!band) return kUnsetNoData;
  int ok = 0;
  const double v = band->GetNoDataValue(&ok);
  return ok ? v : kUnsetNoData;
}

double noDataValue(GDALRasterBandH band) {
  return noDataValue(GDALRasterBand::FromHandle(band));
}

bool hasNoData(GDALRasterBand *band) {
  if (!band) return false;
  int ok = 0;
  band->GetNoDataValue(&ok);
  return ok != 0;
}

bool toInt64Checked(double v, long long *out) {
  // The bounds stay inside the long long range of about 9.22e18, so 1e19 or NaN returns false with
  // out untouched.
  if (!std::isfinite(v) || v < -9.2e18 || v > 9.2e18) return false;
  *out = static_cast<long long>(v);
  return true;
}

bool toByteChecked(double v, unsigned char *out) {
  if (!std::isfinite(v) || v < 0.0 || v >= 256.0) return false;
  *out = static_cast<unsigned char>(v);
  return true;
}

void GdalDatasetCloser::operator()(GDALDataset *ds) {
  // Both names are taken out and cleared, so the deleter holds no names after this call.
  const QString written = std::exchange(temporary, QString());
  const QString name = std::exchange(result, QString());
  // The output is published only when no exception has begun unwinding since creation; otherwise
  // the temporary is discarded.
  if (ds) finishOutput(ds, written, name, std::uncaught_exceptions() <= exceptionsAtCreation);
}

static GdalDatasetPtr openWith(const QString &path, unsigned flags) {
  setupGdal();
  if (path.isEmpty()) return nullptr;
  const QByteArray p = localPath(path);
  return GdalDatasetPtr(
      GDALDataset::FromHandle(GDALOpenEx(p.constData(), flags, nullptr, nullptr, nullptr)));
}

GdalDatasetPtr openRaster(const QString &path, bool update) {
  return openWith(path, GDAL_OF_RASTER | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY));
}

GdalDatasetPtr openVector(const QString &path, bool update, const char *shapeEncoding) {
  // The setter sets SHAPE_ENCODING for this thread only and restores it when encoding goes out of
  // scope at return.
  const CPLConfigOptionSetter encoding("SHAPE_ENCODING", shapeEncoding ? shapeEncoding : "", false);
  GdalDatasetPtr ds =
      openWith(path, GDAL_OF_VECTOR | (update ? GDAL_OF_UPDATE : GDAL_OF_READONLY));
  // A folder of shapefiles opens its layers when they are first counted: here,
  // while the encoding is set.
  if (ds) ds->GetLayerCount();
  return ds;
}

GdalDatasetPtr createGTiff(const QString &path, int width, int height, int bands,
                           GDALDataType type, const QStringList &options) {
  setupGdal();
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  if (!drv || width <= 0 || height <= 0 || bands <= 0) return nullptr;
  std::vector<QByteArray> store;
  std::vector<char *> opts;
  for (const QString &o : options) store.push_back(o.toUtf8());
  // store owns the UTF-8 bytes, so the char pointers stay valid through Create; the list ends with
  // a null as GDAL expects.
  for (QByteArray &b : store) opts.push_back(b.data());
  opts.push_back(nullptr);
  const QString temporary = reserveTemporarySibling(path);
  if (temporary.isEmpty()) return nullptr;
  const QByteArray p = localPath(temporary);
  GdalDatasetPtr ds(drv->Create(p.constData(), width, height, bands, type, opts.data()));
  if (!ds) {
    removeOutputFile(temporary);
    return nullptr;
  }
  // The deleter is set only after Create succeeds, and it records the current exception count so
  // that a later close can tell a normal destruction from unwinding.
  ds.get_deleter() = GdalDatasetCloser{temporary, path, std::uncaught_exceptions()};
  return ds;
}

bool copyGeoreference(GDALDataset *src, GDALDataset *dst) {
  if (!src || !dst) return false;
  double gt[6];
  if (src->GetGeoTransform(gt) != CE_None) return false;
  if (dst->SetGeoTransform(gt) != CE_None) return false;
  const char *wkt = src->GetProjectionRef();
  if (wkt && *wkt && dst->SetProjection(wkt) != CE_None) return false;
  return true;
}

QString openFailedMessage(const QString &path) {
  const QString line = QStringLiteral("open failed!");
  return path.isEmpty() ? line : line + QLatin1Char(' ') + path;
}

int singleBandDataType(const QString &path) {
  GdalDatasetPtr ds = openRaster(path);
  // The dataset closes on return; a two-band file gives -1, just as an unopenable one does.
  if (!ds || ds->GetRasterCount() != 1) return -1;
  return int(ds->GetRasterBand(1)->GetRasterDataType());
}

bool applyEmptyProjectionOrigin(double gt[6], const char *wkt, long long rows) {
  const bool hasProjection = wkt && *wkt;
  // With rows 100 and gt[5] -30, gt[3] becomes 3000, so the top edge sits 3000 units above a
  // bottom line at 0.
  if (!hasProjection) gt[3] = -(double(rows) * gt[5]);
  return hasProjection;
}

QString dataTypeName(GDALDataType type) {
  const char *n = GDALGetDataTypeName(type);
  return n ? QString::fromLatin1(n) : QString();
}

void initResources() { initOrvoResources(); }

}  // namespace orvo
