// Model checks before a multi-model run: every refusal of a land-use and a
// density model over small rasters, the order of the table checks, and the
// red line the window appends.
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <functional>

#include "common/gdalutil.h"
#include "common/logformat.h"
#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "multimodel/modelvalidation.h"
#include "parameters/densityparameterfile.h"
#include "parameters/modelparas.h"
#include "support/fixtures.h"
#include "support/testmain.h"

using orvo::test::RasterLayout;

namespace {

// The refusal of the raster at Files::missing(), put in for "<missing>".
const char *const kOpenMissing = "open failed! <missing>";

// Hands out raster paths inside one temporary directory; dir must be set before any call, and
// serial is shared by raster, huge and bandless so that several files written in one case never
// share a name.
struct Files {
  QTemporaryDir *dir = nullptr;
  int serial = 0;
  QString raster(RasterLayout layout) {
    // Each call writes a new file r0.tif, r1.tif and so on under dir from the layout, and yields
    // the path makeRaster returns for it.
    return orvo::test::makeRaster(dir->filePath(QStringLiteral("r%1.tif").arg(serial++)), layout);
  }
  // Returns the same path on every call and nothing ever writes it, so modelChecks can put this
  // path in place of "<missing>" in an expected message.
  QString missing() { return dir->filePath(QStringLiteral("missing.tif")); }
  // 200000 x 200000 cells over a small raster: more than memory holds.
  QString huge(const QString &small) {
    // Builds a fresh vrt over the given small raster; the serial keeps two huge files in one case
    // apart.
    return orvo::test::makeHugeVrt(dir->filePath(QStringLiteral("huge%1.vrt").arg(serial++)), small);
  }
  // A GeoPackage holding two raster tables: it opens without any band.
  QString bandless() {
    // The serial is taken once per call, so both tables below go into the same file.
    const QString path = dir->filePath(QStringLiteral("bandless%1.gpkg").arg(serial++));
    GDALDriver *gpkg = GetGDALDriverManager()->GetDriverByName("GPKG");
    // Each pass appends one raster table to the same GeoPackage; the reopen below checks that the
    // file, opened at its root, then reports no band.
    for (const char *table : {"first", "second"}) {
      const QByteArray name = QByteArray("RASTER_TABLE=") + table;
      const char *options[] = {name.constData(), "APPEND_SUBDATASET=YES", nullptr};
      // Each table is a 4 x 3 single Byte band, the same grid as byteLayout.
      GDALDataset *ds = gpkg->Create(orvo::localPath(path).constData(), 4, 3, 1, GDT_Byte,
                                     const_cast<char **>(options));
      // A failed create ends the helper with an empty path instead of a half-built file.
      if (!ds) return {};
      // North-up transform with its origin at (0, 3) and one-unit cells, so the 4 x 3 grid spans x
      // 0 to 4 and y 0 to 3.
      const double gt[6] = {0, 1, 0, 3, 0, -1};
      ds->SetGeoTransform(const_cast<double *>(gt));
      // All 12 cells are written as 1, so each table holds data.
      std::vector<std::uint8_t> cells(12, 1);
      ds->GetRasterBand(1)->RasterIO(GF_Write, 0, 0, 4, 3, cells.data(), 4, 3, GDT_Byte, 0, 0);
      GDALClose(ds);
    }
    // Returns the path only if orvo::openRaster opens it with zero bands, so a case built on it
    // never gets a raster that has a band.
    orvo::GdalDatasetPtr check = orvo::openRaster(path);
    return check && check->GetRasterCount() == 0 ? path : QString();
  }
};

// A 4 x 3 grid with one Byte band filled from the 12 given values; noData defaults to 0, and
// std::nullopt leaves the raster with no no-data value at all.
RasterLayout byteLayout(std::vector<double> cells, std::optional<double> noData = 0) {
  RasterLayout l{4, 3, 1, GDT_Byte, {cells}};
  l.noData = noData;
  return l;
}

// The same 4 x 3 grid for real-valued rasters: Float64 unless a type is given, with -1 as the
// default no-data value.
RasterLayout realLayout(std::vector<double> cells, GDALDataType type = GDT_Float64,
                        std::optional<double> noData = -1) {
  RasterLayout l{4, 3, 1, type, {cells}};
  l.noData = noData;
  return l;
}

// Land-use codes 1, 2 and 3; the two 0 cells fall under byteLayout's default no-data value of 0,
// so the counted codes are {1, 2, 3}.
const std::vector<double> kStart{1, 2, 3, 0, 1, 2, 3, 1, 1, 2, 3, 0};
// Driving values shared by both valid models; -1 is realLayout's default no-data value.
const std::vector<double> kDrive{0, 0.1, 0.5, 1, -9999, -1, 0.3, 0.2, 0.9, 0.8, 0.7, 0.6};
// Densities that reach 40 and 90; the valid density case accepts them although driving values
// above 1.1 are refused.
const std::vector<double> kDensity{0, 12.5, 40, -1, 3, 0.2, 7, 7, 1, 2, 90, 0};

// Fills every field so that landUseModelRefusal returns an empty message; each land-use case then
// edits one or two fields of this baseline, so its message comes from the check those edits reach
// first.
void validLandUse(Files &f, moskModelParas &m) {
  m.initialFile = f.raster(byteLayout(kStart));
  // Holds the same counted codes {1, 2, 3} as the start raster, with 0 masked as no-data; the L7
  // and L8 cases break exactly this match.
  m.referenceFile = f.raster(byteLayout({3, 3, 1, 2, 2, 1, 0, 1, 3, 3, 2, 0}));
  // Constraint cells are 0 or 1, and 255 is declared as no-data, so the two 255 cells are not
  // counted as values.
  m.constraintFile = f.raster(byteLayout({0, 1, 255, 1, 0, 0, 1, 1, 255, 0, 1, 0}, 255));
  // Two driving rasters with equal cells, one Float64 and one Float32, show that both real types
  // pass.
  m.drivingFiles = QStringList{f.raster(realLayout(kDrive)), f.raster(realLayout(kDrive, GDT_Float32))};
  m.neighborhoodSize = 3;
  m.patchGenerate = 0.5;
  m.stepSize = 10;
  // Learner 0 takes the decision-tree count; the cases with learner 1 or 2 reach the hidden-layer
  // and running-times checks instead.
  m.learner = 0;
  m.decisionTrees = 20;
}

// Baseline density model that passes: Float64 densities with -1 as no-data, a Byte state of 1s and
// 2s with 0 masked, a 0/1 constraint, one driving raster and learner 1.
void validDensity(Files &f, densityModelParas &m) {
  m.initialFile = f.raster(realLayout(kDensity));
  m.referenceFile = f.raster(realLayout({1, 1, 50, -1, 3, 0, 8, 9, 1, 2, 95, 0}));
  m.stateFile = f.raster(byteLayout({1, 2, 2, 0, 1, 1, 2, 2, 1, 1, 2, 0}));
  m.constraintFile = f.raster(byteLayout({0, 1, 1, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 255));
  m.drivingFiles = QStringList{f.raster(realLayout(kDrive))};
  m.neighborhoodSize = 5;
  m.demand = 10;
  m.cellRadius = 1;
  m.attenuationFactor = 0.005;
  m.learner = 1;
  m.hiddenLayer = 3;
  m.runningTimes = 2;
}

using LandUseEdit = std::function<void(Files &, moskModelParas &)>;
using DensityEdit = std::function<void(Files &, densityModelParas &)>;

// Exactly one of landUse and density is set in each case, and modelChecks picks the model by
// whether landUse is non-empty.
struct Case {
  const char *name;
  LandUseEdit landUse;  // set for a land-use case
  DensityEdit density;  // set for a density case
  // A "<missing>" in the text stands for the Files::missing() path of the row.
  const char *message;  // "" when the model passes
};

// Built once as a static, so modelChecks_data (for names) and modelChecks (by index) see the same
// vector; each lambda runs again for each row against fresh files.
const std::vector<Case> &cases() {
  static const std::vector<Case> all = {
      {"land use valid", [](Files &, moskModelParas &) {}, {}, ""},
      {"L1 start missing", [](Files &f, moskModelParas &m) { m.initialFile = f.missing(); }, {},
       kOpenMissing},
      {"L1 start path empty", [](Files &, moskModelParas &m) { m.initialFile.clear(); }, {},
       "open failed! The Land-use Data is not named"},
      {"L2 start Float32, reference never opened",
       [](Files &f, moskModelParas &m) {
         // The start raster turns Float32 while the reference path points nowhere; getting the
         // type refusal and not kOpenMissing shows the start's type is checked before the
         // reference is opened.
         m.initialFile = f.raster(realLayout(kStart, GDT_Float32));
         m.referenceFile = f.missing();
       },
       {}, "The Type of Land-use Data is error!"},
      {"L2 start without band", [](Files &f, moskModelParas &m) { m.initialFile = f.bandless(); },
       {}, "The Type of Land-use Data is error!"},
      {"L3 reference missing", [](Files &f, moskModelParas &m) { m.referenceFile = f.missing(); },
       {}, kOpenMissing},
      {"L4 reference Float64",
       [](Files &f, moskModelParas &m) { m.referenceFile = f.raster(realLayout(kStart)); }, {},
       "The Type of Land-use Data is error!"},
      {"L4 reference without band",
       [](Files &f, moskModelParas &m) { m.referenceFile = f.bandless(); }, {},
       "The Type of Land-use Data is error!"},
      {"L2 start too large to hold",
       [](Files &f, moskModelParas &m) { m.initialFile = f.huge(m.initialFile); }, {},
       "The raster is too large to be read!"},
      {"L5 reference one column wider",
       [](Files &f, moskModelParas &m) {
         // byteLayout({}) starts with no values; the layout is then made 5 x 3 with 15 values, so
         // only its width differs from the start raster.
         RasterLayout l = byteLayout({});
         l.width = 5;
         l.values = {{1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3}};
         m.referenceFile = f.raster(l);
       },
       {}, "The format of Density Datas is Inconsistent."},
      {"L6 reference two bands",
       [](Files &f, moskModelParas &m) {
         // The reference gets a second band with the same cells, while the start raster keeps one
         // band.
         RasterLayout l = byteLayout(kStart);
         l.bands = 2;
         l.values.push_back(kStart);
         m.referenceFile = f.raster(l);
       },
       {}, "The band of Density Datas must be 1."},
      {"L6 start two bands",
       [](Files &f, moskModelParas &m) {
         // Here the start raster gets a second band while the reference keeps one, and the case
         // expects the same band message.
         RasterLayout l = byteLayout(kStart);
         l.bands = 2;
         m.initialFile = f.raster(l);
       },
       {}, "The band of Density Datas must be 1."},
      {"L7 reference lacks a code",
       [](Files &f, moskModelParas &m) {
         // Codes 1 and 2 only: code 3 of the start raster is absent from the reference.
         m.referenceFile = f.raster(byteLayout({1, 2, 2, 0, 1, 2, 1, 1, 1, 2, 2, 0}));
       },
       {}, "The Land use datas have inconsistent land types!"},
      {"L8 reference holds 4 for 3",
       [](Files &f, moskModelParas &m) {
         // Code 3 becomes 4, so both rasters hold three codes but not the same ones.
         m.referenceFile = f.raster(byteLayout({1, 2, 4, 0, 1, 2, 4, 1, 1, 2, 4, 0}));
       },
       {}, "The Land use datas have inconsistent land types!"},
      {"L8 no-data 0 against 255",
       [](Files &f, moskModelParas &m) {
         // Same cells, different no-data: the start masks 0 and counts {1, 255}, while the
         // reference masks 255 and counts {0, 1}.
         const std::vector<double> cells{0, 255, 1, 1, 0, 255, 1, 1, 0, 255, 1, 1};
         m.initialFile = f.raster(byteLayout(cells, 0));
         m.referenceFile = f.raster(byteLayout(cells, 255));
       },
       {}, "The Land use datas have inconsistent land types!"},
      {"L7 start without no-data counts 0",
       [](Files &f, moskModelParas &m) {
         // With no no-data value the two 0 cells count as a code, giving {0, 1, 2, 3} against the
         // reference's {1, 2, 3}.
         m.initialFile = f.raster(byteLayout(kStart, std::nullopt));
       },
       {}, "The Land use datas have inconsistent land types!"},
      {"no constraint, no driving rasters",
       [](Files &, moskModelParas &m) {
         // An empty constraint path and an empty driving list both pass, so these inputs are
         // optional.
         m.constraintFile.clear();
         m.drivingFiles.clear();
       },
       {}, ""},
      {"L9 constraint missing", [](Files &f, moskModelParas &m) { m.constraintFile = f.missing(); },
       {}, kOpenMissing},
      {"L10 constraint Float32",
       [](Files &f, moskModelParas &m) {
         // A Float32 constraint gets the format message, the same text as a wrong size or a raster
         // without a band.
         m.constraintFile = f.raster(realLayout(kDrive, GDT_Float32));
       },
       {}, "The format of Constrain Data is error."},
      {"L10 constraint other size",
       [](Files &f, moskModelParas &m) {
         // A 4 x 4 constraint against the 4 x 3 start raster.
         RasterLayout l = byteLayout({});
         l.height = 4;
         m.constraintFile = f.raster(l);
       },
       {}, "The format of Constrain Data is error."},
      {"L10 constraint without band",
       [](Files &f, moskModelParas &m) { m.constraintFile = f.bandless(); }, {},
       "The format of Constrain Data is error."},
      {"L11 constraint two bands",
       [](Files &f, moskModelParas &m) {
         // Two bands give a band message, distinct from the format message of the cases above.
         RasterLayout l = byteLayout({});
         l.bands = 2;
         m.constraintFile = f.raster(l);
       },
       {}, "The band of Constrain Data is error."},
      {"L12 constraint holds 2",
       [](Files &f, moskModelParas &m) {
         // A single cell of 2 among 0, 1 and masked 255 cells is enough to be refused.
         m.constraintFile = f.raster(byteLayout({0, 1, 255, 1, 0, 0, 1, 2, 255, 0, 1, 0}, 255));
       },
       {}, "The value of Constrain Data is error."},
      {"L13 neighbourhood 1 passes", [](Files &, moskModelParas &m) { m.neighborhoodSize = 1; },
       {}, ""},
      {"L13 neighbourhood 0", [](Files &, moskModelParas &m) { m.neighborhoodSize = 0; }, {},
       "The number of Neighbor is error."},
      {"L13 neighbourhood 4", [](Files &, moskModelParas &m) { m.neighborhoodSize = 4; }, {},
       "The number of Neighbor is error."},
      {"L13 neighbourhood -3", [](Files &, moskModelParas &m) { m.neighborhoodSize = -3; }, {},
       "The number of Neighbor is error."},
      {"L14 patch 0 passes, step 0 passes",
       [](Files &, moskModelParas &m) {
         // Zero for both patch and step is accepted, so the lower bound includes 0 whatever the
         // message says; -0.01 and -1 are refused below.
         m.patchGenerate = 0;
         m.stepSize = 0;
       },
       {}, ""},
      {"L14 patch -0.01", [](Files &, moskModelParas &m) { m.patchGenerate = -0.01; }, {},
       "The number of Patch Generate needs to be greater than 0."},
      {"L15 step -1", [](Files &, moskModelParas &m) { m.stepSize = -1; }, {},
       "The number of Step Size needs to be greater than 0."},
      {"L16 second driving raster missing",
       [](Files &f, moskModelParas &m) { m.drivingFiles << f.missing(); }, {}, kOpenMissing},
      {"L17 driving three bands",
       [](Files &f, moskModelParas &m) {
         // Appended after the two valid driving rasters, so the check has to get past them to
         // reach this three-band one.
         RasterLayout l = realLayout(kDrive);
         l.bands = 3;
         m.drivingFiles << f.raster(l);
       },
       {}, "The band of Pg Driving Data must be 1."},
      {"L17 driving without band", [](Files &f, moskModelParas &m) { m.drivingFiles << f.bandless(); },
       {}, "The band of Pg Driving Data must be 1."},
      {"L18 driving Int16",
       [](Files &f, moskModelParas &m) { m.drivingFiles << f.raster(realLayout(kDrive, GDT_Int16)); },
       {}, "The format of Driving Data is error."},
      {"L19 driving -0.1 passes",
       [](Files &f, moskModelParas &m) {
         // The whole list is replaced: -0.1 and 1.1 pass, while -0.11 and 1.2 in the next cases
         // are refused.
         m.drivingFiles = QStringList{f.raster(realLayout({-0.1, 1.1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}))};
       },
       {}, ""},
      {"L19 driving -0.11",
       [](Files &f, moskModelParas &m) {
         m.drivingFiles << f.raster(realLayout({-0.11, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
       },
       {}, "The value of Driving Data needs to be greater than 0."},
      {"L19 driving 1.2",
       [](Files &f, moskModelParas &m) {
         m.drivingFiles << f.raster(realLayout({1.2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
       },
       {}, "The value of Driving Data needs to be greater than 0."},
      {"L19 driving all no-data",
       [](Files &f, moskModelParas &m) {
         // Every cell equals realLayout's no-data value -1, and a raster without one valid cell is
         // refused.
         m.drivingFiles << f.raster(realLayout(std::vector<double>(12, -1)));
       },
       {}, "The value of Driving Data needs to be greater than 0."},
      {"L19 driving all -9999 with no-data 0",
       [](Files &f, moskModelParas &m) {
         // With no-data set to 0 the -9999 cells count as data, so this raster is refused.
         m.drivingFiles << f.raster(realLayout(std::vector<double>(12, -9999), GDT_Float64, 0));
       },
       {}, "The value of Driving Data needs to be greater than 0."},
      {"L20 random forest without trees", [](Files &, moskModelParas &m) { m.decisionTrees = 0; },
       {}, "The number of Decision Trees is error."},
      {"L20 random forest of 1001 trees", [](Files &, moskModelParas &m) { m.decisionTrees = 1001; },
       {}, "The growth-probability parameter file sets 1001 decision trees; at most 1000 can be used!"},
      {"L20 network without trees passes",
       [](Files &, moskModelParas &m) {
         // Learner 1 ignores a tree count of 0 and checks the hidden layer and running times
         // instead.
         m.learner = 1;
         m.decisionTrees = 0;
         m.hiddenLayer = 5;
         m.runningTimes = 3;
       },
       {}, ""},
      {"L20 network of a million neurons",
       [](Files &, moskModelParas &m) {
         m.learner = 1;
         // The refusal names the count read and the limit, 40 neurons.
         m.hiddenLayer = 1000000;
       },
       {}, "The growth-probability parameter file sets 1000000 hidden-layer neurons; at most 40 can be used!"},
      {"L20 network without hidden layer",
       [](Files &, moskModelParas &m) {
         m.learner = 1;
         m.hiddenLayer = 0;
       },
       {}, "The Para of Hidden Layer or Running Times is error."},
      {"L20 network without running times",
       [](Files &, moskModelParas &m) {
         // Learner 2 reaches the same hidden-layer and running-times check as learner 1.
         m.learner = 2;
         m.runningTimes = 0;
       },
       {}, "The Para of Hidden Layer or Running Times is error."},

      {"density valid, densities above 1.1", {}, [](Files &, densityModelParas &) {}, ""},
      {"D1 start missing", {}, [](Files &f, densityModelParas &m) { m.initialFile = f.missing(); },
       kOpenMissing},
      {"D2 start Byte", {},
       [](Files &f, densityModelParas &m) { m.initialFile = f.raster(byteLayout(kStart)); },
       "The format of Density Data is error."},
      {"D2 start without band", {},
       [](Files &f, densityModelParas &m) { m.initialFile = f.bandless(); },
       "The format of Density Data is error."},
      {"D2 start without geotransform", {},
       [](Files &f, densityModelParas &m) {
         // Built without a geotransform and with the projection cleared, so the density check
         // reports the missing geotransform.
         RasterLayout l = realLayout(kDensity);
         l.hasGeoTransform = false;
         l.projection.clear();
         m.initialFile = f.raster(l);
       },
       "The Density Data has no geotransform."},
      {"D2 start too large to hold", {},
       [](Files &f, densityModelParas &m) { m.initialFile = f.huge(m.initialFile); },
       "The raster is too large to be read!"},
      {"D3 start -0.2", {},
       [](Files &f, densityModelParas &m) {
         // A single negative cell among valid ones is refused.
         m.initialFile = f.raster(realLayout({-0.2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
       },
       "The value of Density Data needs to be greater than 0."},
      {"D3 start without valid cells passes", {},
       [](Files &f, densityModelParas &m) {
         // Unlike a driving raster, a start density whose cells are all no-data (-1) passes.
         m.initialFile = f.raster(realLayout(std::vector<double>(12, -1)));
       },
       ""},
      {"D4 reference missing", {},
       [](Files &f, densityModelParas &m) { m.referenceFile = f.missing(); }, kOpenMissing},
      {"D5 reference Float32 against Float64", {},
       [](Files &f, densityModelParas &m) {
         // The reference must match the start's type: Float32 against the baseline Float64 is
         // inconsistent.
         m.referenceFile = f.raster(realLayout(kDensity, GDT_Float32));
       },
       "The format of Density Datas is Inconsistent."},
      {"D5 reference other size", {},
       [](Files &f, densityModelParas &m) {
         // A 3 x 3 reference against the 4 x 3 start.
         RasterLayout l = realLayout({});
         l.width = 3;
         m.referenceFile = f.raster(l);
       },
       "The format of Density Datas is Inconsistent."},
      {"D6 reference two bands", {},
       [](Files &f, densityModelParas &m) {
         RasterLayout l = realLayout(kDensity);
         l.bands = 2;
         m.referenceFile = f.raster(l);
       },
       "The band of Density Datas must be 1."},
      {"D6 reference without geotransform", {},
       [](Files &f, densityModelParas &m) {
         // The reference has its own geotransform message, naming it as the reference.
         RasterLayout l = realLayout(kDensity);
         l.hasGeoTransform = false;
         l.projection.clear();
         m.referenceFile = f.raster(l);
       },
       "The Density Data (Reference) has no geotransform."},
      {"D7 reference -0.5", {},
       [](Files &f, densityModelParas &m) {
         m.referenceFile = f.raster(realLayout({-0.5, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}));
       },
       "The value of Density Data (Reference) needs to be greater than 0."},
      {"D8 state missing", {}, [](Files &f, densityModelParas &m) { m.stateFile = f.missing(); },
       kOpenMissing},
      {"D9 state Float32", {},
       [](Files &f, densityModelParas &m) {
         m.stateFile = f.raster(realLayout(kDrive, GDT_Float32));
       },
       "The format of Density State Data is error."},
      {"D9 state without band", {},
       [](Files &f, densityModelParas &m) { m.stateFile = f.bandless(); },
       "The format of Density State Data is error."},
      {"D10 state two bands", {},
       [](Files &f, densityModelParas &m) {
         // A two-band state gets the same band message as a two-band reference.
         RasterLayout l = byteLayout({});
         l.bands = 2;
         m.stateFile = f.raster(l);
       },
       "The band of Density Datas must be 1."},
      {"D11 state 0 that is not no-data", {},
       [](Files &f, densityModelParas &m) {
         // 255 is the no-data value here, so the 0 in the fourth cell counts as a state value and
         // is refused.
         m.stateFile = f.raster(byteLayout({1, 2, 2, 0, 1, 1, 2, 2, 1, 1, 2, 1}, 255));
       },
       "The value of Density State Data is error."},
      {"D11 state without no-data holding 0", {},
       [](Files &f, densityModelParas &m) {
         // Same cells with no no-data value, so that 0 is again counted and refused.
         m.stateFile = f.raster(byteLayout({1, 2, 2, 0, 1, 1, 2, 2, 1, 1, 2, 1}, std::nullopt));
       },
       "The value of Density State Data is error."},
      {"D12 driving missing", {},
       [](Files &f, densityModelParas &m) { m.drivingFiles << f.missing(); }, kOpenMissing},
      {"D15 driving 1.2", {},
       [](Files &f, densityModelParas &m) {
         // Appended after the valid driving raster, and refused at the 1.2 cell.
         m.drivingFiles << f.raster(realLayout({1.2, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
       },
       "The value of Driving Data needs to be greater than 0."},
      {"D16 network without running times", {},
       [](Files &, densityModelParas &m) { m.runningTimes = 0; },
       "The Para of Hidden Layer or Running Times is error."},
      {"D16 before D17", {},
       [](Files &f, densityModelParas &m) {
         // Both faults are set; getting the running-times message and not kOpenMissing shows the
         // learner check comes before the constraint raster is opened.
         m.runningTimes = 0;
         m.constraintFile = f.missing();
       },
       "The Para of Hidden Layer or Running Times is error."},
      {"D17 constraint missing", {},
       [](Files &f, densityModelParas &m) { m.constraintFile = f.missing(); }, kOpenMissing},
      {"D18 constraint other size", {},
       [](Files &f, densityModelParas &m) {
         // A 2 x 3 constraint against the 4 x 3 start.
         RasterLayout l = byteLayout({});
         l.width = 2;
         m.constraintFile = f.raster(l);
       },
       "The format of Constrain Data is error."},
      {"D20 constraint holds 3", {},
       [](Files &f, densityModelParas &m) {
         // A 3 among 0/1 cells, with 255 declared as no-data, is refused.
         m.constraintFile = f.raster(byteLayout({0, 1, 3, 1, 0, 0, 1, 1, 0, 0, 1, 0}, 255));
       },
       "The value of Constrain Data is error."},
      {"D21 neighbourhood 2", {}, [](Files &, densityModelParas &m) { m.neighborhoodSize = 2; },
       "The number of Neighbor is error."},
      {"D22 to D24 at 0 pass", {},
       [](Files &, densityModelParas &m) {
         // Zero demand, radius and attenuation all pass; only negatives are refused in the cases
         // below.
         m.demand = 0;
         m.cellRadius = 0;
         m.attenuationFactor = 0;
       },
       ""},
      {"D22 demand -1", {}, [](Files &, densityModelParas &m) { m.demand = -1; },
       "The number of Density Demand needs to be greater than 0."},
      {"D23 radius -1", {}, [](Files &, densityModelParas &m) { m.cellRadius = -1; },
       "The number of Cell Radius (km) needs to be greater than 0."},
      {"D24 attenuation -1", {}, [](Files &, densityModelParas &m) { m.attenuationFactor = -1; },
       "The number of Attenuation Factor needs to be greater than 0."},
  };
  return all;
}

}  // namespace

// Runs the cases above plus table-level checks through validateModels, and the formatting of the
// refusal line.
class TestModelValidation : public QObject {
  Q_OBJECT

 private slots:
  void modelChecks_data();
  void modelChecks();
  void tableChecks_data();
  void tableChecks();
  void modelsFromFiles_data();
  void modelsFromFiles();
  void landUseStartMissingFromFile();
  void inputMissingFromItsFileIsNamed_data();
  void inputMissingFromItsFileIsNamed();
  void oversizedParameterFileIsNamed_data();
  void oversizedParameterFileIsNamed();
  void refusalLine();

 private:
  // Lives as long as the test object; each test makes its own subdirectory in it, so rows never
  // see each other's files.
  QTemporaryDir dir_;
};

// One row per case, named after the case; the row carries only its index into cases().
void TestModelValidation::modelChecks_data() {
  QTest::addColumn<int>("index");
  for (size_t i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << int(i);
}

void TestModelValidation::modelChecks() {
  QFETCH(int, index);
  const Case &c = cases()[size_t(index)];
  // A per-row directory under dir_, removed when the row ends; the index in the template tells
  // rows apart.
  QTemporaryDir local(dir_.filePath(QStringLiteral("case%1-XXXXXX").arg(index)));
  Files files{&local};
  QString message;
  if (c.landUse) {
    moskModelParas m;
    validLandUse(files, m);
    c.landUse(files, m);
    // An empty return means the model passed, matching the "" message of the passing cases.
    message = orvo::multimodel::landUseModelRefusal(m);
  } else {
    densityModelParas m;
    validDensity(files, m);
    c.density(files, m);
    message = orvo::multimodel::densityModelRefusal(m);
  }
  // Cases without "<missing>" in their text are compared unchanged, since the replace then finds
  // nothing.
  QCOMPARE(message, QString::fromLatin1(c.message).replace("<missing>", files.missing()));
}

// Each row of the table holds four columns: model type, CA file, growth-probability file and
// colour scheme.
void TestModelValidation::tableChecks_data() {
  QTest::addColumn<int>("rounds");
  QTest::addColumn<int>("internal");
  QTest::addColumn<QVector<QStringList>>("rows");
  QTest::addColumn<QString>("output");
  QTest::addColumn<bool>("unsetCell");
  QTest::addColumn<QString>("message");

  // The second row has "NULL" in upper case in its third column, which validateModels treats as an
  // unset cell.
  const QVector<QStringList> unset{{"MOSK", "a.xml", "b.xml", "Default"},
                                   {"DensityCA", "c.xml", "NULL", "Default"}};
  const QVector<QStringList> lower{{"DensityCA", "null", "null", "Default"}};
  // Both counts are 0 and the rounds message wins, so rounds are checked before the internal
  // iterations.
  QTest::newRow("rounds 0 before internal 0")
      << 0 << 0 << unset << "" << false << "The value of Iteration Rounds must be greater than 0.!";
  // The iteration counts are refused before the rows are looked at, although a.xml and c.xml do
  // not exist.
  QTest::newRow("internal 0") << 1 << 0 << unset << ""
                              << false << "The value of Internal Iterations must be greater than 0.!";
  // The unset cell is reported through unsetCell with an empty message, and the files of the other
  // row (which do not exist) are not opened, so unset cells are found before any model is loaded.
  QTest::newRow("NULL cell: box, no line") << 1 << 1 << unset << "/out" << true << "";
  // A lower-case "null" is a path: the file is skipped and the model has no rasters.
  QTest::newRow("lower-case null is no unset cell")
      << 2 << 3 << lower << "/out" << false
      << "open failed! The Density Data is not named in the CA parameter file null";
  // With no rows, only the output-path check is left to refuse.
  QTest::newRow("no models, empty output") << 1 << 1 << QVector<QStringList>() << "" << false
                                           << "The Output File Path of Simulation Result is Null.";
  QTest::newRow("no models, output set") << 1 << 1 << QVector<QStringList>() << "/out" << false
                                         << "";
}

void TestModelValidation::tableChecks() {
  QFETCH(int, rounds);
  QFETCH(int, internal);
  QFETCH(QVector<QStringList>, rows);
  QFETCH(QString, output);
  QFETCH(bool, unsetCell);
  QFETCH(QString, message);
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome =
      orvo::multimodel::validateModels(rounds, internal, rows, output, &parent);
  QCOMPARE(outcome.unsetCell, unsetCell);
  QCOMPARE(outcome.message, message);
  // passed() is true only when there is no unset cell and no message, as each row here expects.
  QCOMPARE(outcome.passed(), !unsetCell && message.isEmpty());
}

// Density models loaded from their CA files (no growth-probability file, so
// no driving rasters and the default learner).
void TestModelValidation::modelsFromFiles_data() {
  // "good" builds a valid 4 x 3 model, "bad" the same with demand -1, and "other size" a valid 2 x
  // 3 model.
  QTest::addColumn<QStringList>("models");  // "good", "bad" (demand -1), "other size"
  QTest::addColumn<QString>("output");
  QTest::addColumn<QString>("message");
  QTest::newRow("two valid models") << QStringList{"good", "good"} << "/out" << "";
  // Models on different grids both pass, so sizes are compared within one model only.
  QTest::newRow("models of different sizes") << QStringList{"good", "other size"} << "/out" << "";
  QTest::newRow("second model refused")
      << QStringList{"good", "bad"} << "/out"
      << "The number of Density Demand needs to be greater than 0.";
  // The bad model is refused while the output path is also empty, so models are checked before the
  // output path and the first refusal stops the rest.
  QTest::newRow("first refusal ends the checks")
      << QStringList{"bad", "other size"} << ""
      << "The number of Density Demand needs to be greater than 0.";
  // With valid models, the empty output path is the last check left to refuse.
  QTest::newRow("valid models, empty output")
      << QStringList{"good", "good"} << "" << "The Output File Path of Simulation Result is Null.";
}

void TestModelValidation::modelsFromFiles() {
  QFETCH(QStringList, models);
  QFETCH(QString, output);
  QFETCH(QString, message);
  QTemporaryDir local(dir_.filePath(QStringLiteral("files-XXXXXX")));
  Files files{&local};
  QVector<QStringList> rows;
  for (const QString &kind : models) {
    orvo::parameters::DensityCaParameters p;
    // The default is a 4 x 3 density and state; "other size" swaps in six cells of each at width
    // 2, making a 2 x 3 grid.
    RasterLayout density = realLayout(kDensity), state = byteLayout({1, 2, 2, 0, 1, 1, 2, 2, 1, 1, 2, 0});
    if (kind == QLatin1String("other size")) {
      density = realLayout({1, 2, 3, 4, 5, 6}), state = byteLayout({1, 2, 2, 1, 1, 2});
      density.width = state.width = 2;
    }
    // Start and reference come from the same layout, so they always match in type, size and
    // values.
    p.original = files.raster(density);
    p.reference = files.raster(density);
    p.state = files.raster(state);
    p.neighborhoodSize = 3;
    // A demand of -1 is the only thing that makes a "bad" model differ from a "good" one.
    p.demand = kind == QLatin1String("bad") ? -1 : 5;
    CXml2Document doc;
    QVERIFY(orvo::parameters::buildDensityCaParameters(doc, p,
                                                       orvo::parameters::DensityFileWriter::Editor));
    const QString ca = local.filePath(QStringLiteral("ca%1.xml").arg(rows.size()));
    // The comparison takes a return of 0 from save as success.
    QCOMPARE(doc.save(ca.toLocal8Bit().constData()), 0);
    // "none" names no growth-probability file, so the model has no driving rasters and keeps the
    // default learner.
    rows.push_back({QStringLiteral("DensityCA"), ca, QStringLiteral("none"), QStringLiteral("Default")});
  }
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome =
      orvo::multimodel::validateModels(2, 3, rows, output, &parent);
  QVERIFY(!outcome.unsetCell);
  QCOMPARE(outcome.message, message);
}

// Loading a land-use CA file whose start raster does not open returns, and
// the model is refused at its start raster.
void TestModelValidation::landUseStartMissingFromFile() {
  QTemporaryDir local(dir_.filePath(QStringLiteral("lu-XXXXXX")));
  Files files{&local};
  orvo::landuse::LandUseCaParameters p;
  // Every other field is filled so that only the unopenable start raster can cause the refusal.
  p.landUse = files.missing();
  p.reference = files.raster(byteLayout(kStart));
  p.neighborSize = 3;
  p.patchGenerate = 0.5;
  p.stepSize = 10;
  p.iterations = 5;
  p.codes = {1, 2, 3};
  p.demand = {1, 2, 3};
  p.neighborWeights = {1, 1, 1};
  p.dkWeights = {1, 1, 1};
  CXml2Document doc;
  QVERIFY(orvo::landuse::buildLandUseCaParameters(doc, p));
  const QString ca = local.filePath(QStringLiteral("ca.xml"));
  QCOMPARE(doc.save(ca.toLocal8Bit().constData()), 0);
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome = orvo::multimodel::validateModels(
      1, 1, {{QStringLiteral("MOSK"), ca, QStringLiteral("none"), QStringLiteral("Default")}},
      QStringLiteral("/out"), &parent);
  QVERIFY(!outcome.unsetCell);
  // Expects the same open failure as the L1 case, with the missing path put in.
  QCOMPARE(outcome.message, QString::fromLatin1(kOpenMissing).replace("<missing>", files.missing()));
}

// An input a model's parameter file leaves unnamed (a CA file of the other
// model type, a file without it) is refused with the input and the file it
// should have come from.
void TestModelValidation::inputMissingFromItsFileIsNamed_data() {
  QTest::addColumn<QString>("type");
  // Selects which kind of CA file is written, whatever the model type named in the row.
  QTest::addColumn<QString>("caFile");  // "land use", "density", "density without state"
  QTest::addColumn<bool>("emptyDriving");  // a Pg file naming one empty driving raster
  QTest::addColumn<QString>("message");    // <ca> and <pg> stand for the files
  QTest::newRow("density model, land-use CA file")
      << "DensityCA" << "land use" << false
      << "open failed! The Density Data is not named in the CA parameter file <ca>";
  QTest::newRow("land-use model, density CA file")
      << "MOSK" << "density" << false
      << "open failed! The Land-use Data is not named in the CA parameter file <ca>";
  QTest::newRow("density model, CA file without state")
      << "DensityCA" << "density without state" << false
      << "open failed! The Density State Data is not named in the CA parameter file <ca>";
  QTest::newRow("density model, Pg file with an empty driving raster")
      << "DensityCA" << "density" << true
      << "open failed! A Driving Data raster is not named in the growth-probability parameter "
         "file <pg>";
}

void TestModelValidation::inputMissingFromItsFileIsNamed() {
  QFETCH(QString, type);
  QFETCH(QString, caFile);
  QFETCH(bool, emptyDriving);
  QFETCH(QString, message);
  QTemporaryDir local(dir_.filePath(QStringLiteral("unnamed-XXXXXX")));
  Files files{&local};
  const QString ca = local.filePath(QStringLiteral("ca.xml"));
  CXml2Document doc;
  // A land-use CA file, used here by the density row, so it names no density raster.
  if (caFile == QLatin1String("land use")) {
    orvo::landuse::LandUseCaParameters p;
    p.landUse = files.raster(byteLayout(kStart));
    p.reference = files.raster(byteLayout(kStart));
    QVERIFY(orvo::landuse::buildLandUseCaParameters(doc, p));
  } else {
    orvo::parameters::DensityCaParameters p;
    p.original = files.raster(realLayout(kDensity));
    p.reference = files.raster(realLayout(kDensity));
    // Only "density" names a state raster; "density without state" leaves it out.
    if (caFile == QLatin1String("density"))
      p.state = files.raster(byteLayout({1, 2, 2, 0, 1, 1, 2, 2, 1, 1, 2, 0}));
    p.demand = 5;
    QVERIFY(orvo::parameters::buildDensityCaParameters(
        doc, p, orvo::parameters::DensityFileWriter::Editor));
  }
  QCOMPARE(doc.save(ca.toLocal8Bit().constData()), 0);
  // Unless the case asks for a growth-probability file, the row names none.
  QString pg = QStringLiteral("none");
  if (emptyDriving) {
    pg = local.filePath(QStringLiteral("pg.xml"));
    orvo::pg::PgParameters p;
    // A single empty path in the driving list gives the "not named" refusal.
    p.drivingFiles = QStringList{QString()};
    QVERIFY(orvo::pg::savePgParameters(pg, p));
  }
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome = orvo::multimodel::validateModels(
      1, 1, {{type, ca, pg, QStringLiteral("Default")}}, QStringLiteral("/out"), &parent);
  QVERIFY(!outcome.unsetCell);
  // Both placeholders are replaced; a message without <pg> is left as it was by the second
  // replace.
  QCOMPARE(outcome.message, QString(message).replace("<ca>", ca).replace("<pg>", pg));
}

// A parameter file too large to be read is named, with why, before any
// model is loaded.
void TestModelValidation::oversizedParameterFileIsNamed_data() {
  QTest::addColumn<int>("column");  // 1 CA file, 2 growth-probability file, 3 colour scheme
  QTest::newRow("CA file") << 1;
  QTest::newRow("growth-probability file") << 2;
  QTest::newRow("colour-scheme file") << 3;
}

void TestModelValidation::oversizedParameterFileIsNamed() {
  QFETCH(int, column);
  QTemporaryDir local(dir_.filePath(QStringLiteral("big-XXXXXX")));
  const QString big = local.filePath(QStringLiteral("big.xml"));
  QFile file(big);
  QVERIFY(file.open(QIODevice::WriteOnly));
  file.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Paras/>\n");
  // 200LL << 20 is 209715200 bytes, 200 MB, well above the 64 MB in the expected message; only the
  // short XML header is real content.
  QVERIFY(file.resize(200LL << 20));  // a sparse tail: nothing of it is stored
  file.close();
  // ca.xml is never created, yet for columns 2 and 3 the size message is expected, so each file's
  // size is checked before any of them is opened.
  QStringList row{QStringLiteral("DensityCA"), local.filePath(QStringLiteral("ca.xml")),
                  QStringLiteral("none"), QStringLiteral("Default")};
  // Column 1, 2 or 3 of the row is swapped for the large file, leaving the other columns as they
  // are.
  row[column] = big;
  QObject parent;
  const orvo::multimodel::ValidationOutcome outcome =
      orvo::multimodel::validateModels(1, 1, {row}, QStringLiteral("/out"), &parent);
  QVERIFY(!outcome.unsetCell);
  QCOMPARE(outcome.message,
           QStringLiteral("The file %1 is larger than 64 MB and was not read!").arg(big));
}

void TestModelValidation::refusalLine() {
  // A fixed time makes the expected text exact, with the time printed as
  // year-month-day-hours:minutes:seconds.
  const QDateTime when(QDate(2024, 3, 5), QTime(7, 8, 9));
  // The line is red font markup holding the time, " >> ", the message and a "." added after the
  // message's own ending, followed by a space.
  QCOMPARE(orvo::checkErrorLine(QStringLiteral("The value of Iteration Rounds must be greater than 0.!"),
                                when),
           QStringLiteral("<font color=\"#FF0000\">2024-03-05-07:08:09 >> The value of Iteration "
                          "Rounds must be greater than 0.!.</font> "));
}

ORVO_TEST_MAIN(TestModelValidation)
#include "test_modelvalidation.moc"
