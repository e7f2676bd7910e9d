// A process in which nothing has used GDAL yet. Eight threads open the rasters
// and the shapefile of a folder at the same moment, while the zone growth model
// fits its curves (it reads both dates on threads of its own). What each read
// gave is printed, one line each, for test_common_gdalfirstuse to compare with
// what it wrote.
//
//   gdal_first_use <folder holding t1.tif, t2.tif and zones.shp>

#include <QDir>
#include <QFileInfo>
#include <QString>
#include <cstdio>
#include <future>
#include <string>
#include <vector>

#include <ogrsf_frmts.h>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "density_ca/zonegrowthmodel.h"

namespace {

constexpr int kThreads = 8;

std::string describeRaster(const QString &path) {
  std::string out = QFileInfo(path).fileName().toStdString() + ": ";
  orvo::GdalDatasetPtr ds = orvo::openRaster(path);
  std::vector<double> cells;
  if (!ds || ds->GetRasterCount() < 1 || !orvo::readBand(ds->GetRasterBand(1), cells))
    return out + "not read";
  double sum = 0;
  for (double v : cells) sum += v;
  char text[128];
  std::snprintf(text, sizeof text, "%d x %d, sum %.17g", ds->GetRasterXSize(),
                ds->GetRasterYSize(), sum);
  return out + text;
}

// The "name" of every feature, as GDAL hands it over.
std::string describeShapefile(const QString &path) {
  std::string out = QFileInfo(path).fileName().toStdString() + ":";
  orvo::GdalDatasetPtr ds = orvo::openVector(path);
  OGRLayer *layer = ds && ds->GetLayerCount() > 0 ? ds->GetLayer(0) : nullptr;
  if (!layer) return out + " not read";
  layer->ResetReading();
  while (OGRFeatureUniquePtr feature{layer->GetNextFeature()})
    out += std::string(" ") + feature->GetFieldAsString("name");
  return out;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: gdal_first_use <folder>\n");
    return 2;
  }
  const QDir dir(QString::fromLocal8Bit(argv[1]));
  const QString t1 = dir.filePath(QStringLiteral("t1.tif"));
  const QString t2 = dir.filePath(QStringLiteral("t2.tif"));
  const QString zones = dir.filePath(QStringLiteral("zones.shp"));

  std::promise<void> go;
  const std::shared_future<void> start = go.get_future().share();
  std::vector<std::future<std::string>> reads;
  for (int k = 0; k < kThreads; ++k)
    reads.push_back(std::async(std::launch::async, [&, k] {
      start.wait();
      return describeRaster(k % 2 ? t2 : t1) + "; " + describeShapefile(zones);
    }));
  CZoneGrowthModel model(orvo::localPath(zones), orvo::localPath(t1), orvo::localPath(t2));
  go.set_value();
  const bool fitted = model.fit();

  for (int k = 0; k < kThreads; ++k) std::printf("%d %s\n", k, reads[size_t(k)].get().c_str());
  std::printf("fit %s\n", fitted ? "ended" : "stopped");
  for (const ZoneCurve &curve : model.curves()) {
    std::printf("zone %s:", curve.zoneId.constData());
    for (double c : curve.coefficients) std::printf(" %.3g", c);
    std::printf("\n");
  }
  return 0;
}
