// Writes the sample data set of the land-use simulation into a directory:
// a small synthetic county, 320 x 240 cells of 30 m (UTM zone 50N), with a
// river, a lake, wooded hills in the north-east, farmland, a city with two
// satellite towns and the roads between them, seen in 2010 and in 2020.
//
//   landuse_2010.tif            start land use (Byte, no-data 255)
//   landuse_2020.tif            reference land use (Byte, no-data 255)
//   growth_probability.tif      one Float32 band per class, ascending code
//                               order, values 0..1, no-data -1
//   constraint.tif              Byte: 1 developable, 0 water and the nature
//                               reserve, no-data 255 outside the county
//   distance_to_centre.tif      driving factors for growth-probability
//   distance_to_roads.tif       estimation: Float32, metres, no-data -9999
//   elevation.tif               outside the county
//   land_demand.csv             cells each class gains over the period
//   transition_restriction.csv  allowed ("True") and forbidden ("False")
//                               changes between classes
//   density/                    the density set: Float32 densities of 2010
//                               and 2020, the density state raster, a
//                               two-band growth probability and districts
//
// Classes: 1 cropland, 2 forest, 3 grassland, 4 water, 5 built-up, 6 barren.
// Everything derives from one fixed seed, so the files are the same on every
// run (the noise uses only mt19937's raw output, which C++ fixes).
//
// Build and run: data/sample/generate

#include <gdal_priv.h>
#include <ogr_spatialref.h>
#include <ogrsf_frmts.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int W = 320;
constexpr int H = 240;
constexpr double kCell = 30.0;
constexpr double kOriginX = 452100.0;
constexpr double kOriginY = 3462900.0;
constexpr std::uint8_t kNoData = 255;
enum Class : std::uint8_t {
  Cropland = 1,
  Forest = 2,
  Grassland = 3,
  Water = 4,
  BuiltUp = 5,
  Barren = 6
};
constexpr int kClasses = 6;

// Smooth value noise in [0, 1]: several octaves of a random lattice with
// smoothstep interpolation.
class Noise {
 public:
  explicit Noise(std::uint32_t seed) {
    std::mt19937 gen(seed);
    for (auto &v : lattice) v = double(gen()) / 4294967295.0;
  }
  double at(double x, double y, double scale, int octaves = 4) const {
    double sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
      sum += amp * base(x / scale, y / scale);
      norm += amp;
      amp *= 0.5;
      scale *= 0.5;
    }
    return sum / norm;
  }

 private:
  static constexpr int N = 64;
  std::array<double, N * N> lattice{};
  double node(int i, int j) const {
    return lattice[size_t(((j % N + N) % N) * N + (i % N + N) % N)];
  }
  static double smooth(double t) { return t * t * (3 - 2 * t); }
  double base(double x, double y) const {
    const int i = int(std::floor(x)), j = int(std::floor(y));
    const double fx = smooth(x - i), fy = smooth(y - j);
    const double a = node(i, j) + (node(i + 1, j) - node(i, j)) * fx;
    const double b = node(i, j + 1) + (node(i + 1, j + 1) - node(i, j + 1)) * fx;
    return a + (b - a) * fy;
  }
};

struct Point {
  double x, y;
};

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Distance from p to the segment a-b, in cells.
double segmentDistance(Point p, Point a, Point b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  double t = ((p.x - a.x) * dx + (p.y - a.y) * dy) / (dx * dx + dy * dy);
  t = std::clamp(t, 0.0, 1.0);
  return distance(p, {a.x + t * dx, a.y + t * dy});
}

double logistic(double z) { return 1.0 / (1.0 + std::exp(-z)); }

const Point kCity{150, 112};
const Point kTownEast{246, 172};
const Point kTownWest{58, 66};
const Point kNewZone{205, 58};  // development zone opened after 2010
const Point kReserve{268, 38};  // centre of the nature reserve on the hills
const Point kLake{72, 196};

double riverY(double x) { return 150 + 24 * std::sin(x / 46.0) + 9 * std::sin(x / 17.0 + 1.3); }

double roadDistance(Point p) {
  return std::min({segmentDistance(p, kCity, kTownEast), segmentDistance(p, kCity, kTownWest),
                   segmentDistance(p, {150, 0}, {150, double(H - 1)}),
                   segmentDistance(p, kCity, kNewZone)});
}

bool insideCounty(int x, int y) {
  // Two corners of the rectangle lie outside the county boundary.
  return x + (H - 1 - y) >= 46 && (W - 1 - x) + y >= 32;
}

struct Drivers {
  std::vector<double> elevation, roughness, cityScore2010, cityScore2020, roadDist, centreDist,
      riverDist;
  std::vector<bool> water;
};

Drivers computeDrivers(const Noise &terrain, const Noise &detail) {
  Drivers d;
  const size_t n = size_t(W) * H;
  for (auto *v : {&d.elevation, &d.roughness, &d.cityScore2010, &d.cityScore2020, &d.roadDist,
                  &d.centreDist, &d.riverDist})
    v->resize(n);
  d.water.resize(n);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      const Point p{double(x), double(y)};
      const double hill = std::exp(-std::pow(distance(p, kReserve) / 70.0, 2));
      d.elevation[i] =
          0.5 * terrain.at(x, y, 70, 5) + 0.5 * hill + 0.12 * (detail.at(x + 200, y, 9, 3) - 0.5);
      d.roughness[i] = detail.at(x, y, 12, 3);
      const double river = std::abs(y - riverY(x));
      const double lake = std::hypot((x - kLake.x) / 13.0, (y - kLake.y) / 8.0);
      d.riverDist[i] = std::min(river, std::max(0.0, (lake - 1.0) * 8.0));
      d.water[i] = river < 2.2 || lake < 1.0;
      d.roadDist[i] = roadDistance(p);
      d.centreDist[i] =
          std::min({distance(p, kCity), distance(p, kTownEast) + 15, distance(p, kTownWest) + 18});
      // Built-up land reaches a radius around each centre that varies with
      // the ground, so the edges are ragged rather than round; villages sit
      // along the roads, and the roads themselves are built-up land.
      const double ragged = detail.at(x + 400, y + 400, 14, 4) - 0.5;
      const double city = distance(p, kCity) + 38 * ragged;
      const double east = distance(p, kTownEast) + 18 * ragged;
      const double west = distance(p, kTownWest) + 16 * ragged;
      const double zone = distance(p, kNewZone) + 14 * ragged;
      const double village = detail.at(x + 700, y + 300, 5, 2) - 0.5;
      const double road = 0.8 - d.roadDist[i];
      d.cityScore2010[i] = std::max(
          {27.0 - city, 11.0 - east, 9.0 - west, road, (village - 0.2) * 20 - d.roadDist[i] / 8});
      d.cityScore2020[i] = std::max({35.0 - city, 16.0 - east, 13.0 - west, 9.0 - zone, road,
                                     std::min(1.6 - d.roadDist[i], 52.0 - city),
                                     (village - 0.17) * 20 - d.roadDist[i] / 8});
    }
  }
  return d;
}

std::uint8_t naturalClass(const Drivers &d, size_t i, double patches, double barren) {
  if (d.water[i]) return Water;
  if (d.elevation[i] > 0.6) return Forest;
  if ((d.elevation[i] > 0.53 && patches > 0.45) || patches > 0.72) return Grassland;
  if (barren > 0.77) return Barren;
  return Cropland;
}

bool inReserve(int x, int y) { return distance({double(x), double(y)}, kReserve) < 36; }

bool writeByte(const std::string &path, const std::vector<std::uint8_t> &cells, const char *wkt,
               const double *gt, std::uint8_t noData = kNoData) {
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  char **opts = nullptr;
  opts = CSLSetNameValue(opts, "COMPRESS", "DEFLATE");
  opts = CSLSetNameValue(opts, "PREDICTOR", "2");
  GDALDataset *ds = drv->Create(path.c_str(), W, H, 1, GDT_Byte, opts);
  CSLDestroy(opts);
  if (!ds) return false;
  ds->SetGeoTransform(const_cast<double *>(gt));
  ds->SetProjection(wkt);
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(noData);
  const bool ok = band->RasterIO(GF_Write, 0, 0, W, H, const_cast<std::uint8_t *>(cells.data()), W,
                                 H, GDT_Byte, 0, 0) == CE_None;
  GDALClose(ds);
  return ok;
}

bool writeProbability(const std::string &path, const std::vector<std::vector<float>> &bands,
                      const char *wkt, const double *gt, double noData = -1.0) {
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("GTiff");
  char **opts = nullptr;
  opts = CSLSetNameValue(opts, "COMPRESS", "DEFLATE");
  opts = CSLSetNameValue(opts, "PREDICTOR", "2");
  GDALDataset *ds = drv->Create(path.c_str(), W, H, int(bands.size()), GDT_Float32, opts);
  CSLDestroy(opts);
  if (!ds) return false;
  ds->SetGeoTransform(const_cast<double *>(gt));
  ds->SetProjection(wkt);
  bool ok = true;
  for (size_t b = 0; b < bands.size(); ++b) {
    GDALRasterBand *band = ds->GetRasterBand(int(b) + 1);
    band->SetNoDataValue(noData);
    ok = ok && band->RasterIO(GF_Write, 0, 0, W, H, const_cast<float *>(bands[b].data()), W, H,
                              GDT_Float32, 0, 0) == CE_None;
  }
  GDALClose(ds);
  return ok;
}

bool writeFloat(const std::string &path, const std::vector<float> &cells, const char *wkt,
                const double *gt) {
  return writeProbability(path, {cells}, wkt, gt, -9999.0);
}

// Growth probability as a trained classifier would give it: a smooth
// function of the drivers, rounded to two decimals.
float probability(double p) { return float(std::round(std::clamp(p, 0.0, 1.0) * 100.0) / 100.0); }

// Four districts meeting at the city centre, as polygons in map units with
// a "NAME" field.
bool writeDistricts(const std::string &path, const OGRSpatialReference &srs) {
  GDALDriver *drv = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  GDALDataset *ds = drv->Create(path.c_str(), 0, 0, 0, GDT_Unknown, nullptr);
  if (!ds) return false;
  OGRLayer *layer = ds->CreateLayer("districts", const_cast<OGRSpatialReference *>(&srs), wkbPolygon,
                                    nullptr);
  OGRFieldDefn field("NAME", OFTString);
  field.SetWidth(16);
  bool ok = layer && layer->CreateField(&field) == OGRERR_NONE;
  const double x0 = kOriginX, x1 = kOriginX + kCell * kCity.x, x2 = kOriginX + kCell * W;
  const double y0 = kOriginY, y1 = kOriginY - kCell * kCity.y, y2 = kOriginY - kCell * H;
  const struct {
    const char *name;
    double left, right, top, bottom;
  } districts[] = {{"North-West", x0, x1, y0, y1},
                   {"North-East", x1, x2, y0, y1},
                   {"South-West", x0, x1, y1, y2},
                   {"South-East", x1, x2, y1, y2}};
  for (const auto &d : districts) {
    if (!ok) break;
    OGRLinearRing ring;
    ring.addPoint(d.left, d.top);
    ring.addPoint(d.right, d.top);
    ring.addPoint(d.right, d.bottom);
    ring.addPoint(d.left, d.bottom);
    ring.addPoint(d.left, d.top);
    OGRPolygon polygon;
    polygon.addRing(&ring);
    OGRFeature feature(layer->GetLayerDefn());
    feature.SetField("NAME", d.name);
    feature.SetGeometry(&polygon);
    ok = layer->CreateFeature(&feature) == OGRERR_NONE;
  }
  GDALClose(ds);
  return ok;
}

// People per built-up cell: highest in the city centre, lower in the towns.
double urbanDensity(int x, int y) {
  const Point p{double(x), double(y)};
  return 80 + std::max({6000 * std::exp(-distance(p, kCity) / 38.0),
                        2500 * std::exp(-distance(p, kTownEast) / 22.0),
                        2200 * std::exp(-distance(p, kTownWest) / 20.0),
                        900 * std::exp(-distance(p, kNewZone) / 15.0)});
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output directory>\n", argv[0]);
    return 2;
  }
  const std::string dir = argv[1];
  GDALAllRegister();

  const Noise terrain(20100101u), detail(20200101u), patchNoise(31u), barrenNoise(47u),
      changeNoise(59u);
  const Drivers d = computeDrivers(terrain, detail);
  const size_t n = size_t(W) * H;

  std::vector<std::uint8_t> start(n, kNoData), reference(n, kNoData), constraint(n, kNoData);
  std::vector<std::vector<float>> pg(kClasses, std::vector<float>(n, -1.0f));
  std::vector<float> centreMetres(n, -9999.0f), roadMetres(n, -9999.0f), elevationMetres(n, -9999.0f);
  for (int y = 0; y < H; ++y) {
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      if (!insideCounty(x, y)) continue;
      const double patches = patchNoise.at(x, y, 14, 3);
      const double barren = barrenNoise.at(x, y, 10, 3);
      const std::uint8_t natural = naturalClass(d, i, patches, barren);
      const bool reserve = inReserve(x, y);

      std::uint8_t s = natural;
      if (!d.water[i] && d.cityScore2010[i] > 0) s = BuiltUp;

      // 2020: the city, the towns and the new zone grow over farmland and
      // grass, rarely into forest and never into water or the reserve; a few
      // fields next to the woods are left to grow over.
      std::uint8_t r = s;
      const double c = changeNoise.at(x, y, 6, 2);
      if (s != BuiltUp && s != Water && !reserve && d.cityScore2020[i] > 0 &&
          (s != Forest || c > 0.6))
        r = BuiltUp;
      else if (s == Cropland && d.elevation[i] > 0.5 && c > 0.68)
        r = Forest;
      else if (s == Barren && c < 0.4)
        r = Grassland;
      start[i] = s;
      reference[i] = r;
      constraint[i] = (d.water[i] || reserve) ? 0 : 1;
      centreMetres[i] = float(std::round(d.centreDist[i] * kCell));
      roadMetres[i] = float(std::round(d.roadDist[i] * kCell));
      elevationMetres[i] = float(std::round((20.0 + 380.0 * d.elevation[i]) * 10.0) / 10.0);

      const double slope = d.roughness[i];
      const double builtUp = logistic(3.2 - 0.055 * d.centreDist[i] - 0.12 * d.roadDist[i] -
                                      2.0 * (d.elevation[i] - 0.4) + 1.5 * (slope - 0.5));
      const double flat = 1.0 - std::clamp((d.elevation[i] - 0.3) * 2.2, 0.0, 1.0);
      pg[Cropland - 1][i] = probability(0.15 + 0.6 * flat + 0.2 * (patches - 0.5));
      pg[Forest - 1][i] = probability(logistic(12 * (d.elevation[i] - 0.56)));
      pg[Grassland - 1][i] = probability(0.2 + 0.5 * patches * (1 - flat * 0.5));
      pg[Water - 1][i] = probability(d.water[i] ? 0.95 : 0.6 * std::exp(-d.riverDist[i] / 3.0));
      pg[BuiltUp - 1][i] = probability(d.water[i] ? 0.0 : builtUp);
      pg[Barren - 1][i] = probability(0.05 + 0.25 * barren);
    }
  }

  double gt[6] = {kOriginX, kCell, 0, kOriginY, 0, -kCell};
  OGRSpatialReference srs;
  srs.importFromEPSG(32650);
  char *wkt = nullptr;
  srs.exportToWkt(&wkt);
  const bool ok = writeByte(dir + "/landuse_2010.tif", start, wkt, gt) &&
                  writeByte(dir + "/landuse_2020.tif", reference, wkt, gt) &&
                  writeByte(dir + "/constraint.tif", constraint, wkt, gt) &&
                  writeProbability(dir + "/growth_probability.tif", pg, wkt, gt) &&
                  writeFloat(dir + "/distance_to_centre.tif", centreMetres, wkt, gt) &&
                  writeFloat(dir + "/distance_to_roads.tif", roadMetres, wkt, gt) &&
                  writeFloat(dir + "/elevation.tif", elevationMetres, wkt, gt);
  CPLFree(wkt);
  if (!ok) {
    std::fprintf(stderr, "writing the rasters into %s failed\n", dir.c_str());
    return 1;
  }

  // Cells each class gains between the two maps; the demand file asks for
  // about as many (a forecast rounded to tens).
  std::array<long, kClasses + 1> count2010{}, count2020{}, gain{};
  for (size_t i = 0; i < n; ++i) {
    if (start[i] == kNoData) continue;
    ++count2010[start[i]];
    ++count2020[reference[i]];
    if (start[i] != reference[i]) ++gain[reference[i]];
  }
  std::ofstream demand(dir + "/land_demand.csv", std::ios::binary);
  for (int k = 1; k <= kClasses; ++k) demand << "Type" << k << ",";
  demand << "\n";
  for (int k = 1; k <= kClasses; ++k) demand << (gain[k] + 5) / 10 * 10 << ",";
  demand << "\n";

  // Built-up land stays built-up; nothing turns into water, and water stays.
  std::ofstream rules(dir + "/transition_restriction.csv", std::ios::binary);
  rules << ",";
  for (int k = 1; k <= kClasses; ++k) rules << "Type " << k << ",";
  rules << "\n";
  for (int from = 1; from <= kClasses; ++from) {
    rules << "Type " << from << ",";
    for (int to = 1; to <= kClasses; ++to) {
      const bool allowed = from == to || (from != BuiltUp && from != Water && to != Water);
      rules << (allowed ? "True" : "False") << ",";
    }
    rules << "\n";
  }
  if (!demand || !rules) {
    std::fprintf(stderr, "writing the CSV files into %s failed\n", dir.c_str());
    return 1;
  }

  // The density set: people per cell in 2010 and 2020 (no-data -1 outside
  // the county), the density state (2 built-up in 2010, 1 other land, no-data
  // 0 outside), the growth probability of non-urban (band 1) and urban (band
  // 2) land, and four districts.
  const std::string densityDir = dir + "/density";
  std::filesystem::create_directories(densityDir);
  std::vector<std::vector<float>> density2010(1, std::vector<float>(n, -1.0f));
  std::vector<std::vector<float>> density2020(1, std::vector<float>(n, -1.0f));
  std::vector<std::vector<float>> urbanPg(2, std::vector<float>(n, -1.0f));
  std::vector<std::uint8_t> state(n, 0);
  const Noise densityNoise(73u);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      const size_t i = size_t(y) * W + x;
      if (!insideCounty(x, y)) continue;
      const double noise = densityNoise.at(x, y, 8, 3);
      const double rural = d.water[i] ? 0.0 : 2 + 10 * noise;
      const double urban = urbanDensity(x, y) * (0.85 + 0.3 * noise);
      const bool urban2010 = start[i] == BuiltUp, urban2020 = reference[i] == BuiltUp;
      const double before = urban2010 ? urban : rural;
      const double after = urban2010 ? before * 1.12 : urban2020 ? 0.55 * urban : rural * 1.03;
      density2010[0][i] = float(std::round(before * 10) / 10);
      density2020[0][i] = float(std::round(after * 10) / 10);
      state[i] = urban2010 ? 2 : 1;
      urbanPg[1][i] = pg[BuiltUp - 1][i];
      urbanPg[0][i] = probability(1.0 - pg[BuiltUp - 1][i]);
    }
  srs.exportToWkt(&wkt);
  const bool densityOk =
      writeProbability(densityDir + "/density_2010.tif", density2010, wkt, gt) &&
      writeProbability(densityDir + "/density_2020.tif", density2020, wkt, gt) &&
      writeByte(densityDir + "/density_state.tif", state, wkt, gt, 0) &&
      writeProbability(densityDir + "/density_pg.tif", urbanPg, wkt, gt) &&
      writeDistricts(densityDir + "/districts.shp", srs);
  CPLFree(wkt);
  if (!densityOk) {
    std::fprintf(stderr, "writing the density set into %s failed\n", densityDir.c_str());
    return 1;
  }

  std::printf("class  cells2010  cells2020  gain\n");
  for (int k = 1; k <= kClasses; ++k)
    std::printf("%5d  %9ld  %9ld  %4ld\n", k, count2010[k], count2020[k], gain[k]);
  return 0;
}
