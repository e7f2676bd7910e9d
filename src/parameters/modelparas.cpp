/*
 * Fills the two model records from their files. Each reader checks the file name, loads the
 * document, seeds the parser with the record's current values and copies fields back in file
 * order, returning at the first missing part so later fields keep what they held. The land-use
 * reader also takes the class codes from the start raster and accepts per-class lists only when
 * they match those codes. readZonePolygons turns the zone shapefile into cells of the start
 * raster's grid.
 */
#include "parameters/modelparas.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <limits>

#include <ogrsf_frmts.h>

#include "accuracy/densityaccuracy.h"
#include "common/gdalutil.h"
#include "common/xml2document.h"
#include "common/xmltextdecode.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "landuse_ca/classtables.h"
#include "landuse_ca/landuseschemefile.h"
#include "parameters/densityparameterfile.h"
#include "parameters/densityschemefile.h"

namespace orvo::parameters {

bool hasXmlFileName(const QString &path) {
  // A path without any "." is refused, the bare name "xml" included.
  const QStringList parts = path.split(QLatin1Char('.'), Qt::SkipEmptyParts);
  // "a.xml" splits to ["a", "xml"] and passes; "a.xml." also passes because the empty last part is
  // dropped; "xml" has no "." and "a.XML" differs in case, so both fail.
  return path.contains(QLatin1Char('.')) && !parts.isEmpty() && parts.last() == QLatin1String("xml");
}

}  // namespace orvo::parameters

namespace {

using orvo::parameters::hasXmlFileName;

// The growth-probability parameter file into either record: driving files,
// sample file, then the learner settings, stopping at the first part the file
// lacks.
template <typename Record>
void readPgFile(const QString &path, Record &r) {
  if (!hasXmlFileName(path)) return;
  // Seeding with the record's values means settings the file lacks come back unchanged in
  // read.values.
  orvo::pg::PgParameters current;
  current.drivingFiles = r.drivingFiles;
  current.sampleFile = r.sampleFile;
  current.learner = r.learner;
  current.decisionTrees = r.decisionTrees;
  current.hiddenLayer = r.hiddenLayer;
  current.runningTimes = r.runningTimes;
  const orvo::pg::PgParameterReading read = orvo::pg::readPgParameters(path, current);
  const orvo::pg::PgParameters &v = read.values;
  if (!read.loaded || !read.drivingData) return;
  r.drivingFiles = v.drivingFiles;
  if (!read.sampleFile) return;
  r.sampleFile = orvo::decodeXmlText(v.sampleFile, orvo::XmlText::Local8Bit);
  // Member pointers pair each learner field with its read value; learnerValuesRead 2 sets learner
  // and decisionTrees and leaves hiddenLayer and runningTimes as they were.
  int Record::*const learnerFields[] = {&Record::learner, &Record::decisionTrees,
                                        &Record::hiddenLayer, &Record::runningTimes};
  const int values[] = {v.learner, v.decisionTrees, v.hiddenLayer, v.runningTimes};
  for (int i = 0; i < read.learnerValuesRead && i < 4; ++i) r.*learnerFields[i] = values[i];
}

// The colour-scheme path that stands for no file.
bool isDefaultScheme(const QString &path) { return path == QLatin1String("Default"); }

}  // namespace

// ---------------------------------------------------------------- land use

void moskModelParas::readCAParaFile(const QString &path) {
  if (!hasXmlFileName(path)) return;
  CXml2Document doc(path.toLocal8Bit().constData());
  orvo::landuse::LandUseCaParameters current;
  current.neighborSize = neighborhoodSize;
  current.patchGenerate = patchGenerate;
  current.stepSize = stepSize;
  current.iterations = iterationRounds;
  const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(doc, current);
  const orvo::landuse::LandUseCaParameters &v = r.values;

  if (!r.hasLandUse) return;
  initialFile = v.landUse;
  // initLandUseTypes runs before the raster check, so a raster that does not open still resets
  // typeCodes to empty and clears typeNames.
  initLandUseTypes();
  // A start raster that does not open gives no codes and ends the reading.
  if (!orvo::openRaster(initialFile)) return;

  if (!r.hasReference) return;
  referenceFile = v.reference;
  if (!r.hasConstraint) return;
  constraintFile = v.constraint;
  if (!r.hasPg) return;
  pgFile = v.pg;

  // Each run value is taken only if the file got that far: runValuesRead 2 sets neighborhoodSize
  // and patchGenerate, then returns before the class lists.
  if (r.runValuesRead > 0) neighborhoodSize = v.neighborSize;
  if (r.runValuesRead > 1) patchGenerate = v.patchGenerate;
  if (r.runValuesRead > 2) stepSize = v.stepSize;
  if (r.runValuesRead > 3) iterationRounds = v.iterations;
  if (r.runValuesRead < 4) return;

  // The file's codes must be the raster's, in any order; typeCodes keeps the
  // raster's order and the lists keep the file's.
  const int n = typeCodes.size();
  // Raster codes {1, 3, 5} with file codes {5, 1, 3} pass; file codes {1, 3} (count 2) or {1, 3,
  // 7} stop here with every list untouched.
  if (!r.codes.present || r.codes.counted != n) return;
  for (const int code : v.codes)
    if (!typeCodes.contains(code)) return;

  if (!r.demand.present || r.demand.counted != n) return;
  demand = v.demand;
  if (!r.neighborWeights.present || r.neighborWeights.counted != n) return;
  neighborhoodWeights = v.neighborWeights;
  if (!r.dkWeights.present || r.dkWeights.counted != n) return;
  dkWeights = v.dkWeights;
  // seedWeights is rebuilt to the Dk count at 0.1 each: four Dk weights give {0.1, 0.1, 0.1, 0.1}.
  seedWeights = QVector<double>(dkWeights.size(), 0.1);

  if (!r.limits.present) return;
  costLimits = v.limits;
}

void moskModelParas::readPgParaFile(const QString &path) { readPgFile(path, *this); }

void moskModelParas::readSymbolParaFile(const QString &path) {
  if (isDefaultScheme(path) || !hasXmlFileName(path)) return;
  CXml2Document doc(path.toLocal8Bit().constData());
  if (!doc.getNode("MOSK_Symbol_Parameters/Color_Scheme", 0).isValid()) return;
  const QVector<orvo::landuse::LandUseSchemeEntry> entries = orvo::landuse::readLandUseScheme(doc);
  // Resizing keeps existing entries; new slots get empty names and invalid colours.
  typeNames.resize(typeCodes.size());
  typeColors.resize(typeCodes.size());
  for (const orvo::landuse::LandUseSchemeEntry &e : entries) {
    // Every index with a matching code is updated, and a later file entry for the same code
    // overwrites an earlier one.
    for (int i = 0; i < typeCodes.size(); ++i) {
      if (typeCodes[i] != e.code) continue;
      typeNames[i] = e.name;
      typeColors[i] = e.colour;
    }
  }
}

void moskModelParas::initLandUseTypes() {
  rasterCodes.clear();
  getLandUseCodes(initialFile);
  // rasterCodes is cleared before the scan because getLandUseCodes only appends; typeCodes then
  // holds this raster's codes alone.
  typeCodes = rasterCodes;
  typeNames.clear();
  for (const int code : typeCodes) typeNames.push_back(QStringLiteral("Type %1").arg(code));
}

void moskModelParas::getLandUseCodes(const QString &path) {
  rasterCodes += orvo::landuse::scanLandUseCodes(path);
}

// ----------------------------------------------------------------- density

void densityModelParas::readCAParaFile(const QString &path) {
  if (!hasXmlFileName(path)) return;
  CXml2Document doc(path.toLocal8Bit().constData());
  // The document is checked here because every path below is assigned without condition.
  if (!doc.isValid()) return;
  orvo::parameters::DensityCaParameters current;
  current.neighborhoodSize = neighborhoodSize;
  current.demand = demand;
  current.attenuationFactor = attenuationFactor;
  current.iterationRounds = iterationRounds;
  const orvo::parameters::DensityCaReading r = orvo::parameters::readDensityCaParameters(doc, current);
  const orvo::parameters::DensityCaParameters &v = r.values;

  // An element the file lacks reads as empty and so clears the record's path.
  initialFile = v.original;
  referenceFile = v.reference;
  constraintFile = v.constraint;
  stateFile = v.state;
  borderFile = v.border;
  pgFile = v.pg;

  if (r.valuesRead > 0) neighborhoodSize = v.neighborhoodSize;
  if (r.valuesRead > 1) demand = v.demand;
  // The file holds the radius as an integer, so cellRadius only takes whole kilometres from it.
  if (r.valuesRead > 2) cellRadius = v.radius;
  if (r.valuesRead > 3) attenuationFactor = v.attenuationFactor;
  if (r.valuesRead > 4) iterationRounds = v.iterationRounds;
  if (r.valuesRead < 5) return;

  // Centres are taken only when all five values were read.
  centerCount = r.centerCount;
  urbanCenters = v.centers;
}

void densityModelParas::readPgParaFile(const QString &path) { readPgFile(path, *this); }

void densityModelParas::readSymbolParaFile(const QString &path) {
  if (isDefaultScheme(path) || !hasXmlFileName(path)) return;
  CXml2Document doc(path.toLocal8Bit().constData());
  const orvo::parameters::DensityScheme s = orvo::parameters::readDensityScheme(doc);
  if (!s.hasColorScheme) return;
  schemeValues = s.values;
  schemeColors = s.colours;

  const orvo::parameters::DensityZoneScheme &z = s.zones;
  if (z.partsRead < 1) return;
  zoneFile = z.file;
  if (z.partsRead < 2) return;
  zoneFieldName = z.fieldName;
  if (z.partsRead < 3) return;
  zoneFieldIndex = z.fieldIndex;
  if (z.partsRead < 4) return;
  zoneValues = z.values;
  zoneColors = z.colours;
}

void densityModelParas::readZonePolygons(QVector<QVector<QPoint>> &cells,
                                         QVector<QString> &values) const {
  cells.clear();
  values.clear();
  orvo::setupGdal();
  std::array<double, 6> gt{};
  int width = 0, height = 0;
  {
    orvo::GdalDatasetPtr raster = orvo::openRaster(initialFile);
    // The raster closes at the end of this block; only its geotransform and size are kept.
    if (!raster || raster->GetGeoTransform(gt.data()) != CE_None) return;
    width = raster->GetRasterXSize();
    height = raster->GetRasterYSize();
  }
  // Each vertex goes to the cell one left and one up of the cell holding it.
  const orvo::VertexCell toCell = [&gt](double X, double Y, QPoint &cell) {
    // With gt[0] = 100 and gt[1] = 30, X = 190 gives (190 - 100 - 30) / 30 = 2, while the cell
    // holding it is column 3; with gt[3] = 1000 and gt[5] = -30, Y = 910 gives 2 where the holding
    // row is 3.
    return orvo::cellOfCoordinates((X - gt[0] - gt[1]) / gt[1], (Y - gt[3] - gt[5]) / gt[5], cell);
  };
  // Only cells of the grid are kept: every user skips the others, and a zone
  // far larger than the grid must not be listed cell by cell.
  const QRect grid(0, 0, width, height);
  // A QVector holds fewer than 2^31 bytes: a zone with more cells than that
  // ends the reading, keeping the zones before it.
  const size_t maxCells = size_t(std::numeric_limits<int>::max() - 64) / sizeof(QPoint);
  bool full = false;
  std::vector<QPoint> zone;
  orvo::forEachZoneFeature(zoneFile, zoneFieldIndex, [&](const QString &value, const OGRGeometry &g) {
    // After an oversized zone, later features are still visited but add nothing.
    if (full) return;
    zone.clear();
    // A feature whose cells cannot be listed adds no value either, keeping values and cells paired
    // by index.
    if (!orvo::appendZoneCells(g, toCell, grid, zone)) return;
    // With an 8-byte QPoint, maxCells is (2147483647 - 64) / 8 = 268435447 cells.
    if (zone.size() > maxCells) {
      full = true;
      return;
    }
    values.push_back(value);
    // One block copy; QPoint is a plain pair of ints.
    QVector<QPoint> list(int(zone.size()));
    if (!zone.empty())
      std::memcpy(static_cast<void *>(list.data()), zone.data(), zone.size() * sizeof(QPoint));
    cells.push_back(std::move(list));
  });
}
