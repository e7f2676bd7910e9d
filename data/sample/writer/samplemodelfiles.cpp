/*
 * Builds the sample county's model files by driving the program's own parameter, scheme and
 * project writers from one Writer. run calls the steps in a fixed order joined by &&, so the first
 * failure skips the rest and leaves its message in error, while each step appends the paths it
 * produced to written. The order carries data: normalizeDrivers fills drivers before either pgFile
 * call reads it, and the CA, growth-probability and scheme files exist before the step-wise and
 * multi-model projects name them. drawSample switches the process's working directory for one
 * sampling call and then sets it back.
 */
#include "samplemodelfiles.h"

#include <ogrsf_frmts.h>

#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QWidget>

#include "accuracy/densityaccuracy.h"
#include "common/gdalutil.h"
#include "common/xml2document.h"
#include "density_ca/densityinputcheck.h"
#include "density_ca/zoneevaluation.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/classtables.h"
#include "landuse_ca/landuseschemefile.h"
#include "multimodel/multimodelprojectfile.h"
#include "parameters/densityparameterfile.h"
#include "parameters/densityschemefile.h"
#include "stepwise/stepprojectfile.h"
#include "tools/normalizethread.h"

namespace orvo::sample {

namespace {

// The six classes of the county, by code.
struct LandUseClass {
  int code;
  const char *name;
  QColor colour;
};
// The order here becomes the order of codes, names and colours in the land-use scheme.
const LandUseClass kClasses[] = {
    {1, "cropland", QColor(240, 220, 130)}, {2, "forest", QColor(40, 120, 50)},
    {3, "grassland", QColor(160, 210, 110)}, {4, "water", QColor(70, 130, 200)},
    {5, "built-up", QColor(200, 50, 50)},    {6, "barren", QColor(180, 160, 140)},
};

// Density classes ("> value"), people per cell, light to dark.
struct DensityClass {
  double lowerBound;
  QColor colour;
};
// Lower bounds ascend, and densityScheme hands them to the scheme in this order with their
// colours.
const DensityClass kDensityClasses[] = {
    {0, QColor(255, 255, 204)},    {100, QColor(254, 217, 118)}, {1000, QColor(253, 141, 60)},
    {2500, QColor(227, 26, 28)},   {4500, QColor(128, 0, 38)},
};

// Zone colours, in the order the districts come in the shapefile.
const QColor kZoneColours[] = {QColor(102, 194, 165), QColor(252, 141, 98),
                               QColor(141, 160, 203), QColor(231, 138, 195)};
// Field whose values name the zones; densityScheme fails when the layer has no field of this name.
constexpr const char *kZoneField = "NAME";

// The normalised copies keep this order in drivers, so both growth-probability files list their
// driving rasters in it.
const char *const kDrivingFactors[] = {"distance_to_centre.tif", "distance_to_roads.tif",
                                       "elevation.tif"};

// Holds the two folders, the list of written paths and the first error for one run; each private
// step returns false through fail so that run's && chain stops there.
class Writer {
 public:
  // absolutePath makes every path written into the files absolute, even when the folders are given
  // relative to the working directory.
  Writer(const QString &sampleDir, const QString &outDir)
      : in(QDir(sampleDir).absolutePath()), out(QDir(outDir).absolutePath()) {}

  QString input(const char *name) const { return in + QLatin1Char('/') + QLatin1String(name); }
  QString output(const char *name) const { return out + QLatin1Char('/') + QLatin1String(name); }
  QString output(const QByteArray &name) const { return output(name.constData()); }

  bool run();
  // Paths in the order they were written; writeModelFiles hands them out only when run succeeds.
  QStringList written;
  QString error;

 private:
  // Overwrites any earlier message and returns false, so a step can end with return fail(...).
  bool fail(const QString &why) {
    error = why;
    return false;
  }
  bool save(CXml2Document &doc, const char *name);
  bool drawSample(const QString &raster, const char *name);
  bool landUseCa();
  bool landUseScheme();
  bool pgFile(const QString &raster, const char *name, const char *sample);
  bool densityCa();
  bool densityScheme();
  bool stepProject();
  bool multiModelProject();
  bool normalizeDrivers();

  QStringList drivers;  // the normalised driving factors

  QString in;
  QString out;
};

// A non-zero result of CXml2Document::save counts as failure; only a saved file is added to
// written.
bool Writer::save(CXml2Document &doc, const char *name) {
  const QString path = output(name);
  if (doc.save(orvo::localPath(path).constData()) != 0)
    return fail(QStringLiteral("Cannot write %1").arg(path));
  written << path;
  return true;
}

// The parameter editors' sampling code names its CSV after the clock, one
// folder above the working directory; it runs here from a scratch folder
// inside the output folder, and the CSV then takes its fixed name.
bool Writer::drawSample(const QString &raster, const char *name) {
  // The XXXXXX is replaced by a unique suffix, and the folder and what is left in it are removed
  // when scratch goes out of scope.
  QTemporaryDir scratch(out + QStringLiteral("/.sample-XXXXXX"));
  if (!scratch.isValid()) return fail(QStringLiteral("Cannot make a folder in %1").arg(out));
  const QString previous = QDir::currentPath();
  if (!QDir::setCurrent(scratch.path()))
    return fail(QStringLiteral("Cannot work in %1").arg(scratch.path()));
  QString drawn;
  const pg::SampleFileStatus status = pg::writeSampleFile(
      raster, pg::UniformSampling, kSamplingRate, QDateTime::currentDateTime(), &drawn);
  // drawn is resolved against the scratch folder while that is still the working directory, and
  // cleanPath folds any '..' so the path stays valid after the directory is restored.
  const QString drawnPath = QDir::cleanPath(QDir(scratch.path()).absoluteFilePath(drawn));
  // The previous directory is restored before the status is checked, so a failed draw does not
  // leave the process working inside the scratch folder.
  QDir::setCurrent(previous);
  if (status != pg::SampleFileStatus::Written)
    return fail(QStringLiteral("Cannot draw the training cells of %1").arg(raster));
  const QString target = output(name);
  // QFile::rename does not replace an existing file, so an older CSV of the same name is removed
  // first.
  QFile::remove(target);
  if (!QFile::rename(drawnPath, target)) {
    // The clock-named CSV is removed so that a failed rename leaves no stray sample behind.
    QFile::remove(drawnPath);
    return fail(QStringLiteral("Cannot write %1").arg(target));
  }
  written << target;
  return true;
}

// The driving factors (metres) divided by their largest value, as the
// program's normalising tool writes them: the multi-model window takes only
// driving rasters within 0 to 1.
bool Writer::normalizeDrivers() {
  for (const char *name : kDrivingFactors) {
    const QString path = output(QByteArray("normalize_") + name);
    // A file left by an earlier run is removed before normalising, so the one listed is always
    // freshly written.
    QFile::remove(path);
    if (!CRasterNormalizer::normalizeRaster(input(name), path))
      return fail(QStringLiteral("Cannot normalise %1 into %2").arg(input(name), path));
    // pgFile reads drivers, which is why run calls this step before either growth-probability
    // file.
    drivers << path;
    written << path;
  }
  return true;
}

// Draws the sample first, then writes a parameter file that names the raster the cells came from
// and the sample's final path under the fixed name.
bool Writer::pgFile(const QString &raster, const char *name, const char *sample) {
  if (!drawSample(raster, sample)) return false;
  pg::PgParameters p;
  p.landUse = raster;
  p.drivingFiles = drivers;
  p.samplingMethod = pg::UniformSampling;
  p.samplingRate = kSamplingRate;
  p.sampleFile = output(sample);
  const QString path = output(name);
  if (!pg::savePgParameters(path, p)) return fail(QStringLiteral("Cannot write %1").arg(path));
  written << path;
  return true;
}

bool Writer::landUseCa() {
  // Demand and forbidden transitions go through the editors' class tables, as
  // when the two CSV files are loaded on their tabs.
  QWidget owner;
  QTableWidget demand, cost, weights, dk;
  // The tables read the two CSV files into the table widgets; rebuild then takes the class codes
  // from the 2010 land use.
  landuse::ClassTables tables(&owner, &demand, &cost, &weights, &dk);
  tables.setDemandFile(input("land_demand.csv"));
  tables.setCostFile(input("transition_restriction.csv"));
  tables.rebuild(input("landuse_2010.tif"));
  if (tables.codes().isEmpty() || !tables.demandFile().isEmpty())
    return fail(QStringLiteral("Cannot read the land use and its CSV files in %1").arg(in));
  const landuse::ClassTables::Lists lists = tables.lists(tables.codes());

  landuse::LandUseCaParameters p;
  p.landUse = input("landuse_2010.tif");
  p.reference = input("landuse_2020.tif");
  p.constraint = input("constraint.tif");
  p.pg = input("growth_probability.tif");
  p.codes = tables.firstSeenCodes();
  p.demand = lists.demand;
  p.neighborWeights = lists.neighborWeights;
  p.dkWeights = lists.dkWeights;
  p.limits = lists.restraints;
  CXml2Document doc;
  if (!landuse::buildLandUseCaParameters(doc, p))
    return fail(QStringLiteral("Cannot build the land-use CA parameters"));
  if (!save(doc, kLandUseCaFile)) return false;

  // The step-wise run hands the whole demand to every step: one step's share
  // of the period's gain.
  for (int &d : p.demand) d = (d + kStepRounds / 2) / kStepRounds;
  // p now holds the per-step demand, so the full-period file has to be saved before this point.
  CXml2Document stepDoc;
  if (!landuse::buildLandUseCaParameters(stepDoc, p))
    return fail(QStringLiteral("Cannot build the step-wise CA parameters"));
  return save(stepDoc, kStepCaFile);
}

bool Writer::landUseScheme() {
  QVector<int> codes;
  QVector<QString> names;
  QVector<QColor> colours;
  for (const LandUseClass &c : kClasses) {
    codes << c.code;
    names << QString::fromLatin1(c.name);
    colours << c.colour;
  }
  CXml2Document doc;
  if (!landuse::buildLandUseScheme(doc, codes, names, colours))
    return fail(QStringLiteral("Cannot build the land-use colour scheme"));
  return save(doc, kLandUseSchemeFile);
}

bool Writer::densityCa() {
  parameters::DensityCaParameters p;
  p.original = input("density/density_2010.tif");
  p.reference = input("density/density_2020.tif");
  p.state = input("density/density_state.tif");
  p.border = input("density/districts.shp");
  p.pg = input("density/density_pg.tif");
  // The density window's demand: the total of the reference density.
  p.demand = density::rasterTotal(p.reference);
  // Written as !(p.demand > 0) so that zero, a negative total and NaN all count as unreadable.
  if (!(p.demand > 0)) return fail(QStringLiteral("Cannot read %1").arg(p.reference));
  CXml2Document doc;
  if (!parameters::buildDensityCaParameters(doc, p, parameters::DensityFileWriter::Editor))
    return fail(QStringLiteral("Cannot build the density CA parameters"));
  return save(doc, kDensityCaFile);
}

bool Writer::densityScheme() {
  QVector<double> bounds;
  QVector<QColor> colours;
  for (const DensityClass &c : kDensityClasses) {
    bounds << c.lowerBound;
    colours << c.colour;
  }

  parameters::DensityZoneScheme zones;
  zones.file = input("density/districts.shp");
  zones.fieldName = QString::fromLatin1(kZoneField);
  {
    // The inner block closes the dataset before forEachZoneFeature opens the file again.
    GdalDatasetPtr ds = openVector(zones.file);
    OGRLayer *layer = ds ? ds->GetLayer(0) : nullptr;
    // GetFieldIndex gives -1 for a missing field, and the check below turns that into an error.
    if (layer) zones.fieldIndex = layer->GetLayerDefn()->GetFieldIndex(kZoneField);
  }
  if (zones.fieldIndex < 0)
    return fail(QStringLiteral("No field %1 in %2").arg(zones.fieldName, zones.file));
  // The distinct zone values as the scheme dialog lists them.
  forEachZoneFeature(
      zones.file, zones.fieldIndex,
      [&zones](const QString &value, const OGRGeometry &) {
        // Zones keep the order of their first appearance; repeated values add nothing.
        if (zones.values.contains(value)) return;
        zones.values << value;
        // The colours cycle: the fifth distinct zone takes the first colour again.
        zones.colours << kZoneColours[zones.colours.size() % std::size(kZoneColours)];
      },
      density::kPartitionShapeEncoding);
  // Also catches a file that could not be opened, since the result of forEachZoneFeature is not
  // checked.
  if (zones.values.isEmpty()) return fail(QStringLiteral("No zones in %1").arg(zones.file));

  CXml2Document doc;
  if (!parameters::buildDensityScheme(doc, bounds, colours, &zones))
    return fail(QStringLiteral("Cannot build the density colour scheme"));
  return save(doc, kDensitySchemeFile);
}

bool Writer::stepProject() {
  stepwise::StepProject p;
  p.landUse = input("landuse_2010.tif");
  p.reference = input("landuse_2020.tif");
  // The step-wise project points at the land-use files written earlier in run: the
  // growth-probability file and the step-wise CA file with the per-step demand.
  p.outputPath = output(kStepOutputFolder);
  p.pgParaFile = output(kLandUsePgFile);
  p.caParaFile = output(kStepCaFile);
  p.rounds = kStepRounds;
  p.iterations = kStepIterations;
  // mkpath also succeeds when the folder already exists, so a repeated run does not fail here.
  if (!QDir().mkpath(p.outputPath))
    return fail(QStringLiteral("Cannot make the folder %1").arg(p.outputPath));
  const QString path = output(kStepProjectFile);
  if (!stepwise::writeStepProject(path, p)) return fail(QStringLiteral("Cannot write %1").arg(path));
  written << path;
  return true;
}

bool Writer::multiModelProject() {
  multimodel::ProjectSettings p;
  p.rounds = kMultiModelRounds;
  p.iterations = kMultiModelIterations;
  // Each row gives a model name, then its CA, growth-probability and scheme files, all written
  // earlier in run.
  p.rows = {{QStringLiteral("MOSK"), output(kLandUseCaFile), output(kLandUsePgFile),
             output(kLandUseSchemeFile)},
            {QStringLiteral("DensityCA"), output(kDensityCaFile), output(kDensityPgFile),
             output(kDensitySchemeFile)}};
  CXml2Document doc;
  if (!multimodel::buildProjectFile(doc, p))
    return fail(QStringLiteral("Cannot build the multi-model project file"));
  return save(doc, kMultiModelProjectFile);
}

bool Writer::run() {
  // The output folder is made first, because every later step writes into it.
  if (!QDir().mkpath(out)) return fail(QStringLiteral("Cannot make the folder %1").arg(out));
  return normalizeDrivers() && landUseCa() &&
         pgFile(input("landuse_2010.tif"), kLandUsePgFile, kLandUseSampleFile) &&
         landUseScheme() && densityCa() &&
         pgFile(input("density/density_state.tif"), kDensityPgFile, kDensitySampleFile) &&
         densityScheme() && stepProject() && multiModelProject();
}

}  // namespace

// On failure the partial list is dropped and only the message is passed on; files already written
// stay in the output folder.
QStringList writeModelFiles(const QString &sampleDir, const QString &outDir, QString *error) {
  Writer w(sampleDir, outDir);
  if (w.run()) return w.written;
  if (error) *error = w.error;
  return {};
}

}  // namespace orvo::sample
