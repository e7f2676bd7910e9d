// Times the engines a multi-model run calls between its workers on synthetic
// 4000 x 4000 rasters: coupling rasters of a Byte and a Float64 result, the
// land-expansion raster, both round result copies, and the checks of one
// land-use and one density model with three driving rasters each, and the
// GUI-thread work of one land-use stage in round 2 of a run of three models
// ("stage overhead": three coupling rasters, the land expansion, the accuracy
// of one iteration raster and the round copy; the workers are left out), and
// the zone accuracy of a density model (50 zones, 20 iteration rasters).
//
// Each case runs in its own process, so the peak resident memory printed is
// that case's alone. --run R instead runs the multi-model window over R
// rounds of two internal iterations (one land-use and one density model on
// --run-size cells a side, 400 by default, workers included) and prints the
// run's time and peak memory, to compare runs of 1 and 5 rounds. Rasters go to /tmp/orvo-multimodelbench (--data DIR);
// --size N changes the side length.
#include <QApplication>
#include <QTableWidgetItem>
#include <qgsapplication.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QElapsedTimer>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ogrsf_frmts.h>
#include <random>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "multimodel/coupling.h"
#include "multimodel/modelvalidation.h"
#include "multimodel/roundfiles.h"
#include "multimodel/zoneaccuracy.h"
#include "multimodel/multimoskbystepwisemodel.h"
#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "parameters/densityparameterfile.h"
#include "accuracy/landuseaccuracy.h"
#include "parameters/modelparas.h"
#include "stepwise/landexpansion.h"
#include "stepwise/landusecopy.h"

namespace {

long peakKb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return u.ru_maxrss;
}

// Writes a one-band raster row by row, so the generator holds one row only.
template <typename T>
void writeRaster(const QString &path, int size, GDALDataType type, double noData,
                 const std::function<T(int, int)> &value) {
  orvo::GdalDatasetPtr ds = orvo::createGTiff(path, size, size, 1, type);
  const double gt[6] = {500000, 30, 0, 4000000, 0, -30};
  ds->SetGeoTransform(const_cast<double *>(gt));
  GDALRasterBand *band = ds->GetRasterBand(1);
  band->SetNoDataValue(noData);
  std::vector<T> row(static_cast<size_t>(size));
  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) row[size_t(x)] = value(x, y);
    band->RasterIO(GF_Write, 0, y, size, 1, row.data(), size, 1, orvo::gdalTypeOf<T>(), 0, 0);
  }
}

std::uint32_t hashCell(int x, int y, std::uint32_t salt) {
  std::uint32_t h = std::uint32_t(x) * 73856093u ^ std::uint32_t(y) * 19349663u ^ salt * 83492791u;
  h ^= h >> 13;
  h *= 0x5bd1e995u;
  return h ^ (h >> 15);
}

struct Data {
  QString landUse, reference, constraint, density, densityRef, state;
  QStringList driving;
};

Data makeData(const QString &dir, int size) {
  Data d;
  d.landUse = dir + "/landuse.tif";
  d.reference = dir + "/reference.tif";
  d.constraint = dir + "/constraint.tif";
  d.density = dir + "/density.tif";
  d.densityRef = dir + "/density_ref.tif";
  d.state = dir + "/state.tif";
  const auto code = [](int x, int y) { return std::uint8_t(hashCell(x, y, 1) % 7); };
  writeRaster<std::uint8_t>(d.landUse, size, GDT_Byte, 0, code);
  writeRaster<std::uint8_t>(d.reference, size, GDT_Byte, 0, [&](int x, int y) {
    const std::uint8_t c = code(x, y);
    return (c != 0 && hashCell(x, y, 2) % 10 == 0) ? std::uint8_t(c % 6 + 1) : c;
  });
  writeRaster<std::uint8_t>(d.constraint, size, GDT_Byte, 255,
                            [](int x, int y) { return std::uint8_t(hashCell(x, y, 3) % 2); });
  const auto density = [](int x, int y) {
    const std::uint32_t h = hashCell(x, y, 4);
    return h % 9 == 0 ? -1.0 : double(h % 100000) / 1000.0;
  };
  writeRaster<double>(d.density, size, GDT_Float64, -1, density);
  writeRaster<double>(d.densityRef, size, GDT_Float64, -1, density);
  writeRaster<std::uint8_t>(d.state, size, GDT_Byte, 0,
                            [](int x, int y) { return std::uint8_t(hashCell(x, y, 5) % 3); });
  for (int i = 0; i < 3; ++i) {
    d.driving << dir + QStringLiteral("/driving%1.tif").arg(i);
    writeRaster<float>(d.driving.back(), size, GDT_Float32, -1, [i](int x, int y) {
      return float(hashCell(x, y, 10 + std::uint32_t(i)) % 1000) / 999.0f;
    });
  }
  return d;
}

// Runs one case in a child process and prints its time, cell rate and peak.
void runCase(const char *name, double cells, const std::function<bool()> &body) {
  std::fflush(stdout);
  const pid_t pid = fork();
  if (pid == 0) {
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    const bool ok = body();
    const double seconds = t.nsecsElapsed() / 1e9;
    std::printf("%-28s %7.2f s  %8.1f Mcells/s  peak %5ld MB (%ld MB at start)%s\n", name,
                seconds, cells / seconds / 1e6, peakKb() / 1024, before / 1024,
                ok ? "" : "  FAILED");
    std::fflush(stdout);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
}

// 50 rectangular zones, 10 across and 5 down, covering a size x size grid
// of the bench's geotransform.
QString writeZones(const QString &dir, int size) {
  const QString path = dir + "/zones.shp";
  GDALDriver *driver = GetGDALDriverManager()->GetDriverByName("ESRI Shapefile");
  if (QFileInfo::exists(path)) driver->Delete(path.toLocal8Bit().constData());
  orvo::GdalDatasetPtr ds(
      driver->Create(path.toLocal8Bit().constData(), 0, 0, 0, GDT_Unknown, nullptr));
  OGRLayer *layer = ds->CreateLayer("zones", nullptr, wkbPolygon, nullptr);
  OGRFieldDefn field("NAME", OFTString);
  layer->CreateField(&field);
  const double w = size * 30.0 / 10, h = size * 30.0 / 5;
  for (int j = 0; j < 5; ++j)
    for (int i = 0; i < 10; ++i) {
      OGRLinearRing ring;
      const double x0 = 500000 + i * w, y0 = 4000000 - j * h;
      ring.addPoint(x0, y0);
      ring.addPoint(x0 + w, y0);
      ring.addPoint(x0 + w, y0 - h);
      ring.addPoint(x0, y0 - h);
      ring.addPoint(x0, y0);
      OGRPolygon polygon;
      polygon.addRing(&ring);
      OGRFeature feature(layer->GetLayerDefn());
      feature.SetField("NAME", QByteArray::number(j * 10 + i).constData());
      feature.SetGeometry(&polygon);
      layer->CreateFeature(&feature);
    }
  return path;
}

// A multi-model run of a land-use and a density model over `rounds` rounds
// on a size x size county: start maps with a block of class 2 (and of urban
// state) that grows towards the reference maps.
int runRounds(const QString &dir, int size, int rounds) {
  QDir().mkpath(dir);
  const int grown = size / 3, core = size / 4;
  const auto landUse = [&](int limit) {
    return [limit](int x, int y) { return std::uint8_t(x < limit && y < limit ? 2 : 1); };
  };
  writeRaster<std::uint8_t>(dir + "/start.tif", size, GDT_Byte, 0, landUse(core));
  writeRaster<std::uint8_t>(dir + "/reference.tif", size, GDT_Byte, 0, landUse(grown));
  writeRaster<std::uint8_t>(dir + "/state.tif", size, GDT_Byte, 0, landUse(core));
  const auto density = [](int limit, double base) {
    return [limit, base](int x, int y) {
      return x < limit && y < limit ? base + x + y : 5.0 + (x * y) % 7;
    };
  };
  writeRaster<float>(dir + "/density.tif", size, GDT_Float32, -1, density(core, 200));
  writeRaster<float>(dir + "/density_ref.tif", size, GDT_Float32, -1, density(grown, 260));
  QStringList drivers;
  for (int k = 0; k < 2; ++k) {
    drivers << dir + QStringLiteral("/d%1.tif").arg(k);
    writeRaster<float>(drivers.back(), size, GDT_Float32, -1, [k, size](int x, int y) {
      const float t = float(x + y) / float(2 * size);
      return k == 0 ? t : 1.0f - t;
    });
  }
  QFile sample(dir + "/samples.csv");
  if (!sample.open(QIODevice::WriteOnly)) return 1;
  for (int y = 0; y < size; y += 4)
    for (int x = (y / 4) % 4; x < size; x += 4)
      sample.write(QByteArray::number(y) + ',' + QByteArray::number(x) + '\n');
  sample.close();

  orvo::landuse::LandUseCaParameters ca;
  ca.landUse = dir + "/start.tif";
  ca.reference = dir + "/reference.tif";
  ca.codes = {1, 2};
  ca.demand = {0, 0};
  ca.neighborWeights = {1, 1};
  ca.dkWeights = {1, 1};
  CXml2Document luDoc;
  orvo::landuse::buildLandUseCaParameters(luDoc, ca);
  luDoc.save((dir + "/landuse_ca.xml").toLocal8Bit().constData());
  orvo::parameters::DensityCaParameters dp;
  dp.original = dir + "/density.tif";
  dp.reference = dir + "/density_ref.tif";
  dp.state = dir + "/state.tif";
  dp.demand = 10;
  CXml2Document dDoc;
  orvo::parameters::buildDensityCaParameters(dDoc, dp, orvo::parameters::DensityFileWriter::Editor);
  dDoc.save((dir + "/density_ca.xml").toLocal8Bit().constData());
  orvo::pg::PgParameters pg;
  pg.drivingFiles = drivers;
  pg.sampleFile = sample.fileName();
  pg.decisionTrees = 10;
  orvo::pg::savePgParameters(dir + "/pg.xml", pg);
  const QString out = dir + QStringLiteral("/out%1").arg(rounds);
  QDir().mkpath(out);

  multiMoskByStepWiseModel w;
  Ui::multiMoskByStepWiseModel &ui = w.form();
  ui.tableWidget->setRowCount(0);
  const QStringList types{"MOSK", "DensityCA"};
  for (int r = 0; r < 2; ++r) {
    w.addModel();
    ui.tableWidget->setItem(r, 0, new QTableWidgetItem(types[r]));
    w.currentRow = r;
    w.getCAModelFile(dir + (r == 0 ? "/landuse_ca.xml" : "/density_ca.xml"));
    w.getPgModelFile(dir + "/pg.xml");
  }
  ui.spinBox_3->setValue(rounds);
  ui.spinBox_2->setValue(2);
  ui.lineEdit_4->setText(out);
  w.outputDir = out;
  const long before = peakKb();
  QElapsedTimer t;
  t.start();
  w.runModel();
  const bool ok = QFileInfo::exists(orvo::multimodel::roundResultPath(out, rounds, 1));
  std::printf("run of %d round(s), %d x %d        %7.2f s  peak %5ld MB (%ld MB before the run)%s\n",
              rounds, size, size, t.nsecsElapsed() / 1e9, peakKb() / 1024, before / 1024,
              ok ? "" : "  FAILED");
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  int size = 4000, runSize = 400, rounds = 0;
  QString dir = QStringLiteral("/tmp/orvo-multimodelbench");
  for (int i = 1; i + 1 < argc; ++i) {
    if (!std::strcmp(argv[i], "--size")) size = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--data")) dir = QString::fromLocal8Bit(argv[++i]);
    else if (!std::strcmp(argv[i], "--run")) rounds = std::atoi(argv[++i]);
    else if (!std::strcmp(argv[i], "--run-size")) runSize = std::atoi(argv[++i]);
  }
  if (rounds > 0) {
    if (qgetenv("QT_QPA_PLATFORM").isEmpty()) qputenv("QT_QPA_PLATFORM", "offscreen");
    QgsApplication app(argc, argv, true);
    QgsApplication::setPrefixPath(QStringLiteral("/usr"), true);
    QgsApplication::initQgis();
    orvo::setupGdal();
    const int code = runRounds(dir + "/run-rounds", runSize, rounds);
    QgsApplication::exitQgis();
    return code;
  }
  QCoreApplication app(argc, argv);
  QDir().mkpath(dir);
  orvo::setupGdal();
  std::printf("multimodelbench: %d x %d rasters in %s\n", size, size, qPrintable(dir));
  const Data d = makeData(dir, size);
  const double cells = double(size) * size;

  runCase("coupling Byte -> Float32", cells, [&] {
    return orvo::multimodel::normalizeCouplingData(d.landUse, dir + "/c_byte.tif", 1);
  });
  runCase("coupling Float64 (own type)", cells, [&] {
    return orvo::multimodel::normalizeRaster(d.density, dir + "/c_f64.tif");
  });
  runCase("land expansion", cells, [&] {
    return orvo::extractLandExpansion(nullptr, d.landUse, d.reference, dir + "/extract.tif");
  });
  runCase("copy land use", cells,
          [&] { return orvo::copyLandUseData(d.landUse, dir + "/Vy_lu.tif"); });
  runCase("copy density", cells,
          [&] { return orvo::copyDensityData(d.density, dir + "/Vy_d.tif"); });
  runCase("validate land-use model", cells * 6, [&] {
    moskModelParas m;
    m.initialFile = d.landUse;
    m.referenceFile = d.reference;
    m.constraintFile = d.constraint;
    m.drivingFiles = d.driving;
    return orvo::multimodel::landUseModelRefusal(m).isEmpty();
  });
  runCase("validate density model", cells * 7, [&] {
    densityModelParas m;
    m.initialFile = d.density;
    m.referenceFile = d.densityRef;
    m.stateFile = d.state;
    m.constraintFile = d.constraint;
    m.drivingFiles = d.driving;
    return orvo::multimodel::densityModelRefusal(m).isEmpty();
  });
  // Round 2 of a run of models 0 and 1 (land use) and 2 (density): the
  // round results of round 1 are in place, and model 0's iteration raster.
  const QString run = dir + "/run";
  QDir().mkpath(orvo::multimodel::roundDirectory(run, 1, 0));
  const QVector<bool> isMosk{true, true, false};
  bool prepared = orvo::copyLandUseData(d.landUse, orvo::multimodel::roundResultPath(run, 1, 0)) &&
                  orvo::copyLandUseData(d.reference, orvo::multimodel::roundResultPath(run, 1, 1)) &&
                  orvo::copyDensityData(d.density, orvo::multimodel::roundResultPath(run, 1, 2)) &&
                  orvo::copyLandUseData(d.reference,
                                        orvo::multimodel::iterationRasterPath(run, 1, 0, 1));
  if (!prepared) std::printf("stage overhead: inputs not written\n");
  runCase("stage overhead (3 models)", cells, [&] {
    QString failed;
    if (!orvo::multimodel::writeCouplingRasters(run, 1, isMosk, &failed)) return false;
    const QString current = orvo::multimodel::roundResultPath(run, 1, 0);
    if (!orvo::extractLandExpansion(nullptr, current, d.reference,
                                    orvo::multimodel::extractPath(run, 1, 0)))
      return false;
    double fom = 0, pa = 0, ua = 0, kappa = 0;
    if (!evaluateLandUseAccuracy(nullptr, d.landUse,
                                 orvo::multimodel::iterationRasterPath(run, 1, 0, 1), d.reference,
                                 fom, pa, ua, kappa))
      return false;
    return orvo::copyLandUseData(orvo::multimodel::iterationRasterPath(run, 1, 0, 1),
                                 orvo::multimodel::roundResultPath(run, 2, 0));
  });
  // The same Float64 raster stands for all 20 iteration rasters.
  const QString zones = writeZones(dir, size);
  runCase("zone accuracy 50 zones x 21", cells * 21, [&] {
    densityModelParas m;
    m.initialFile = d.density;
    m.zoneFile = zones;
    m.zoneFieldIndex = 0;
    QStringList simulated;
    for (int k = 0; k < 20; ++k) simulated << d.density;
    const orvo::multimodel::ZoneAccuracy a = orvo::multimodel::zoneAccuracy(
        orvo::multimodel::modelZoneCells(m), simulated, d.densityRef);
    return a.failedRaster.isEmpty() && a.mape.size() == 20;
  });
  return 0;
}
