// Benchmark of densityModelParas::readZonePolygons, the zones of a density
// model as lists of raster cells.
//
//   zonebench [--size N] [--zones Z] [--data DIR]
//
// Writes a size x size raster (default 4000) and a shapefile of about Z
// (default 2000) star-shaped zone polygons of 50 to 400 vertices that overlap
// and cover the raster; every tenth zone has a second, smaller part. It reads
// the zones with readZonePolygons, then lists the same cells by testing every
// cell of each ring's bounding rectangle with QPolygon::containsPoint, checks
// that both give the same lists in the same order, and prints for each the
// cells listed per second and the peak memory of the process.

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPolygon>
#include <QStringList>
#include <climits>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>
#include <sys/resource.h>

#include "accuracy/densityaccuracy.h"
#include "common/gdalutil.h"
#include "parameters/modelparas.h"

namespace {

constexpr double kX0 = 400000.0, kY0 = 3500000.0, kPixel = 30.0;

QString argValue(const QStringList &args, const QString &name, const QString &fallback) {
  const int i = args.indexOf(name);
  return i >= 0 && i + 1 < args.size() ? args[i + 1] : fallback;
}

double peakMegabytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return double(usage.ru_maxrss) / 1024.0;
}

// A star-shaped ring of n vertices around (cx, cy) in cells, radius between
// r0 and r1 cells, in map coordinates.
OGRLinearRing starRing(double cx, double cy, double r0, double r1, int n, std::mt19937 &rng) {
  std::uniform_real_distribution<double> radius(r0, r1), jitter(0.0, 0.9);
  OGRLinearRing ring;
  for (int k = 0; k < n; ++k) {
    const double a = 2.0 * M_PI * (k + jitter(rng)) / n;
    const double r = radius(rng);
    ring.addPoint(kX0 + (cx + r * std::cos(a)) * kPixel, kY0 - (cy + r * std::sin(a)) * kPixel);
  }
  ring.closeRings();
  return ring;
}

bool writeInputs(const QString &raster, const QString &shapefile, int size, int zones) {
  orvo::setupGdal();
  OGRSpatialReference srs;
  srs.importFromEPSG(32650);
  char *wkt = nullptr;
  srs.exportToWkt(&wkt);
  {
    orvo::GdalDatasetPtr ds = orvo::createGTiff(raster, size, size, 1, GDT_Byte, {"SPARSE_OK=TRUE"});
    if (!ds) return false;
    double gt[6] = {kX0, kPixel, 0.0, kY0, 0.0, -kPixel};
    ds->SetGeoTransform(gt);
    ds->SetProjection(wkt);
  }
  CPLFree(wkt);

  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (QFile::exists(shapefile)) driver->Delete(orvo::localPath(shapefile).constData());
  orvo::GdalDatasetPtr shp(
      driver->Create(orvo::localPath(shapefile).constData(), 0, 0, 0, GDT_Unknown, nullptr));
  if (!shp) return false;
  OGRLayer *layer = shp->CreateLayer("zones", &srs, wkbPolygon, nullptr);
  OGRFieldDefn field("ZONE", OFTString);
  if (!layer || layer->CreateField(&field) != OGRERR_NONE) return false;

  const int perSide = int(std::ceil(std::sqrt(double(zones))));
  const double tile = double(size) / perSide;
  std::mt19937 rng(4000);
  std::uniform_int_distribution<int> vertices(50, 400);
  for (int z = 0; z < zones; ++z) {
    const int tx = z % perSide, ty = z / perSide;
    OGRPolygon first;
    OGRLinearRing ring = starRing((tx + 0.5) * tile, (ty + 0.5) * tile, 0.55 * tile, 0.85 * tile,
                                  vertices(rng), rng);
    first.addRing(&ring);
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField(0, QByteArray::number(z).constData());
    if (z % 10 == 9) {
      // A second part in the mirrored tile.
      OGRMultiPolygon multi;
      multi.addGeometry(&first);
      OGRPolygon second;
      OGRLinearRing small =
          starRing((perSide - tx - 0.5) * tile, (perSide - ty - 0.5) * tile, 0.15 * tile,
                   0.3 * tile, vertices(rng), rng);
      second.addRing(&small);
      multi.addGeometry(&second);
      feature.SetGeometry(&multi);
    } else {
      feature.SetGeometry(&first);
    }
    if (layer->CreateFeature(&feature) != OGRERR_NONE) return false;
  }
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QStringList args = app.arguments();
  const int size = argValue(args, "--size", "4000").toInt();
  const int zones = argValue(args, "--zones", "2000").toInt();
  const QString dataDir = argValue(args, "--data", "/tmp/orvo-zonebench");
  QDir().mkpath(dataDir);
  const QString raster = dataDir + QStringLiteral("/grid_%1.tif").arg(size);
  const QString shapefile = dataDir + QStringLiteral("/zones_%1_%2.shp").arg(size).arg(zones);
  if (size < 1 || zones < 1 || !writeInputs(raster, shapefile, size, zones)) {
    std::printf("cannot write the inputs\n");
    return 1;
  }

  densityModelParas model;
  model.initialFile = raster;
  model.zoneFile = shapefile;
  model.zoneFieldIndex = 0;
  QVector<QVector<QPoint>> cells;
  QVector<QString> values;
  QElapsedTimer timer;
  timer.start();
  model.readZonePolygons(cells, values);
  const double fastSeconds = timer.nsecsElapsed() * 1e-9;
  const double fastPeak = peakMegabytes();
  qint64 fastCells = 0;
  for (const auto &zone : cells) fastCells += zone.size();

  // The same rings, vertices mapped one cell left and up, then every cell of
  // each bounding rectangle tested alone.
  const std::array<double, 6> gt{{kX0, kPixel, 0.0, kY0, 0.0, -kPixel}};
  std::vector<std::vector<QPolygon>> rings;
  timer.restart();
  orvo::forEachZoneFeature(shapefile, 0, [&](const QString &, const OGRGeometry &g) {
    std::vector<const OGRPolygon *> parts;
    const OGRwkbGeometryType type = wkbFlatten(g.getGeometryType());
    if (type == wkbPolygon) parts.push_back(g.toPolygon());
    else if (type == wkbMultiPolygon)
      for (const OGRPolygon *p : *g.toMultiPolygon()) parts.push_back(p);
    else
      return;
    rings.emplace_back();
    for (const OGRPolygon *p : parts) {
      const OGRLinearRing *r = p->getExteriorRing();
      QPolygon poly;
      for (int i = 0; r && i < r->getNumPoints(); ++i)
        poly << QPoint(int(std::floor((r->getX(i) - gt[0] - gt[1]) / gt[1])),
                       int(std::floor((r->getY(i) - gt[3] - gt[5]) / gt[5])));
      rings.back().push_back(poly);
    }
  });
  const double readSeconds = timer.nsecsElapsed() * 1e-9;
  timer.restart();
  std::vector<QPoint> scratch;
  qint64 scanCells = 0;
  const QRect everywhere(QPoint(INT_MIN, INT_MIN), QPoint(INT_MAX, INT_MAX));
  for (const std::vector<QPolygon> &zone : rings) {
    scratch.clear();
    for (const QPolygon &poly : zone) orvo::appendRingCells(poly, everywhere, scratch);
    scanCells += qint64(scratch.size());
  }
  const double scanSeconds = timer.nsecsElapsed() * 1e-9;
  timer.restart();
  QVector<QVector<QPoint>> perCell;
  for (const std::vector<QPolygon> &zone : rings) {
    perCell.push_back({});
    for (const QPolygon &poly : zone) {
      const QRect box = poly.boundingRect();
      for (int x = box.left(); x <= box.right(); ++x)
        for (int y = box.top(); y <= box.bottom(); ++y)
          if (poly.containsPoint(QPoint(x, y), Qt::WindingFill)) perCell.back() << QPoint(x, y);
    }
  }
  const double slowSeconds = timer.nsecsElapsed() * 1e-9;
  const bool same = perCell == cells;

  std::printf("grid %dx%d, %d zones (%d read), %lld cells listed\n", size, size, zones,
              int(cells.size()), fastCells);
  std::printf("readZonePolygons (file reading included): %.3f s, %.1f M cells/s, peak %.0f MB\n",
              fastSeconds, fastCells / fastSeconds * 1e-6, fastPeak);
  std::printf("per-cell containsPoint (rings in memory): %.3f s, %.1f M cells/s, peak %.0f MB\n",
              slowSeconds, fastCells / slowSeconds * 1e-6, peakMegabytes());
  std::printf("reading the rings alone: %.3f s; appendRingCells on them: %.3f s (%lld cells)\n",
              readSeconds, scanSeconds, scanCells);
  std::printf("speed-up %.1fx; lists %s\n", slowSeconds / fastSeconds,
              same ? "identical, same order" : "DIFFER");
  return same ? 0 : 2;
}
