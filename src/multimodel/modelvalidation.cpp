/*
 * Validates a multi-model run and returns the first refusal message. validateModels checks the
 * round counts, the table cells and the parameter file sizes, loads every model, then hands each
 * one to landUseModelRefusal or densityModelRefusal. Those open rasters one at a time through
 * openChecked and test each raster's type, size, band count, georeferencing and memory fit. They
 * then scan band 1 through scanBand1 with a checking lambda and release each raster before opening
 * the next. Parameter checks follow the raster checks, and an empty string means the model passed.
 */
#include "multimodel/modelvalidation.h"

#include <QObject>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/landuseinputs.h"
#include "parameters/modelparas.h"
#include "parameters/multicamodelparas.h"

namespace orvo::multimodel {

namespace {

// The refusal texts, each returned as it stands as the message of the first failed check.
const QString kLandUseType = QStringLiteral("The Type of Land-use Data is error!");
const QString kDensityInconsistent = QStringLiteral("The format of Density Datas is Inconsistent.");
const QString kDensityBand = QStringLiteral("The band of Density Datas must be 1.");
const QString kLandTypes = QStringLiteral("The Land use datas have inconsistent land types!");
const QString kConstraintFormat = QStringLiteral("The format of Constrain Data is error.");
const QString kConstraintBand = QStringLiteral("The band of Constrain Data is error.");
const QString kConstraintValue = QStringLiteral("The value of Constrain Data is error.");
const QString kNeighbor = QStringLiteral("The number of Neighbor is error.");
const QString kPatch = QStringLiteral("The number of Patch Generate needs to be greater than 0.");
const QString kStep = QStringLiteral("The number of Step Size needs to be greater than 0.");
const QString kDrivingBand = QStringLiteral("The band of Pg Driving Data must be 1.");
const QString kDrivingFormat = QStringLiteral("The format of Driving Data is error.");
const QString kDrivingValue = QStringLiteral("The value of Driving Data needs to be greater than 0.");
const QString kTrees = QStringLiteral("The number of Decision Trees is error.");
const QString kNetwork = QStringLiteral("The Para of Hidden Layer or Running Times is error.");
const QString kDensityFormat = QStringLiteral("The format of Density Data is error.");
const QString kDensityValue = QStringLiteral("The value of Density Data needs to be greater than 0.");
const QString kReferenceValue =
    QStringLiteral("The value of Density Data (Reference) needs to be greater than 0.");
const QString kStateFormat = QStringLiteral("The format of Density State Data is error.");
const QString kStateValue = QStringLiteral("The value of Density State Data is error.");
const QString kDemand = QStringLiteral("The number of Density Demand needs to be greater than 0.");
const QString kRadius = QStringLiteral("The number of Cell Radius (km) needs to be greater than 0.");
const QString kAttenuation =
    QStringLiteral("The number of Attenuation Factor needs to be greater than 0.");
const QString kDensityGeoTransform = QStringLiteral("The Density Data has no geotransform.");
const QString kReferenceGeoTransform =
    QStringLiteral("The Density Data (Reference) has no geotransform.");
// The memory refusal reuses the shared kRasterTooLarge text.
const QString kTooLarge = QString::fromLatin1(kRasterTooLarge);

// One opened raster with what the checks ask of band 1. A raster without any
// band has type GDT_Unknown, which no check accepts.
struct Raster {
  GdalDatasetPtr ds;
  int bands = 0;
  GDALDataType type = GDT_Unknown;
  std::int64_t width = 0, height = 0;
  double noData = 0;
  // True when GDAL returned a geotransform; only the density checks ask for it.
  bool georeferenced = false;

  GDALRasterBand *band1() const { return ds->GetRasterBand(1); }
  // Band 1 can be read whole in its own type.
  bool holdable() const {
    // Only band 1 is sized, at its own type size, which matches what scanBand1 reads.
    return bands >= 1 && bandFitsInMemory(band1(), size_t(GDALGetDataTypeSizeBytes(type)));
  }
};

bool openChecked(const QString &path, Raster &r) {
  // Resetting first closes any dataset r held, and leaves a failed open with zero bands and
  // GDT_Unknown.
  r = Raster{};
  r.ds = openRaster(path);
  if (!r.ds) return false;
  r.bands = r.ds->GetRasterCount();
  r.width = r.ds->GetRasterXSize();
  r.height = r.ds->GetRasterYSize();
  double gt[6];
  // The geotransform is only probed; its values are not kept.
  r.georeferenced = r.ds->GetGeoTransform(gt) == CE_None;
  if (r.bands >= 1) {
    r.type = r.band1()->GetRasterDataType();
    r.noData = noDataValue(r.band1());
  }
  return true;
}

bool isFloatType(GDALDataType t) { return t == GDT_Float32 || t == GDT_Float64; }

bool sameSize(const Raster &a, std::int64_t width, std::int64_t height) {
  return a.width == width && a.height == height;
}

// Visits every cell of band 1, read whole in its own type, as a double; stops
// early when visit returns false. False when the band cannot be read.
template <typename T, typename Visit> bool scanAs(GDALRasterBand *band, Visit &&visit) {
  std::vector<T> cells;
  if (!readBand(band, cells)) return false;
  band->FlushCache();  // drops the cached blocks: only the buffer is held
  // A visit that returns false stops the loop, yet the band still counts as read, so each caller
  // keeps its own verdict flag.
  for (const T c : cells)
    if (!visit(static_cast<double>(c))) break;
  return true;
}

template <typename Visit> bool scanBand1(const Raster &r, Visit &&visit) {
  // Only Byte, Float32 and Float64 bands can be scanned; any other type makes the scan, and the
  // check built on it, fail.
  switch (r.type) {
    case GDT_Byte: return scanAs<std::uint8_t>(r.band1(), visit);
    case GDT_Float32: return scanAs<float>(r.band1(), visit);
    case GDT_Float64: return scanAs<double>(r.band1(), visit);
    default: return false;
  }
}

// Valid cell of a floating-point raster.
bool isValidFloat(double v, double noData) { return std::fabs(v - noData) > 0.01 && v > -9999; }

// True when every counted cell (exactly unequal to no-data) is a or b.
bool twoValued(const Raster &r, double a, double b) {
  bool ok = true;
  const bool read = scanBand1(r, [&](double v) {
    // The comparisons are exact: with no-data 255 and values 0 and 1, cells 0, 1 and 255 pass,
    // while a 2 fails and stops the scan.
    if (v != r.noData && v != a && v != b) ok = false;
    return ok;
  });
  return read && ok;
}

// True when no valid cell lies below -0.1.
bool noValidBelow(const Raster &r) {
  bool ok = true;
  const bool read = scanBand1(r, [&](double v) {
    // A cell of -0.05 passes; -0.2 fails unless it lies within 0.01 of no-data or at or below
    // -9999.
    if (isValidFloat(v, r.noData) && v < -0.1) ok = false;
    return ok;
  });
  return read && ok;
}

// At least one valid cell, and every valid cell within [-0.1, 1.1].
bool drivingRangeHolds(const Raster &r) {
  // The maximum starts at 0, so a raster whose valid cells are all negative is judged by its
  // minimum alone. Valid cells from 0.2 to 1.05 pass, a single 1.2 fails, and a band of only
  // no-data cells fails because any stays false.
  double minimum = 99999, maximum = 0;
  bool any = false;
  const bool read = scanBand1(r, [&](double v) {
    if (isValidFloat(v, r.noData)) {
      any = true;
      minimum = std::min(minimum, v);
      maximum = std::max(maximum, v);
    }
    // The scan never stops early, since both extremes need every cell.
    return true;
  });
  return read && any && minimum >= -0.1 && maximum <= 1.1;
}

QVector<int> sortedCodes(const Raster &r) {
  // Sorting makes the comparison of code lists independent of the order bandCodes returns them in.
  QVector<int> codes = orvo::landuse::bandCodes(r.band1());
  std::sort(codes.begin(), codes.end());
  return codes;
}

// openFailedMessage for an input a parameter file names: for an empty path
// it says which input is missing and where it should have come from, "open
// failed! <input> is not named in <source>", or "... is not named" when the
// source is unknown (empty).
QString inputOpenFailedMessage(const QString &path, const QString &input, const QString &source) {
  // A named path that fails to open gets only the plain open-failure message.
  if (!path.isEmpty()) return openFailedMessage(path);
  // For input "The Land-use Data" and source "the CA parameter file a.xml", this gives the
  // empty-path open-failure text, then " The Land-use Data is not named in the CA parameter file
  // a.xml".
  QString line = openFailedMessage(path) + QLatin1Char(' ') + input +
                 QStringLiteral(" is not named");
  if (!source.isEmpty()) line += QStringLiteral(" in ") + source;
  return line;
}

// The sources named by those messages.
QString caFileSource(const QString &file) {
  // An empty file name gives an empty source, which drops the " in ..." part.
  return file.isEmpty() ? QString() : QStringLiteral("the CA parameter file %1").arg(file);
}
QString pgFileSource(const QString &file) {
  return file.isEmpty() ? QString()
                        : QStringLiteral("the growth-probability parameter file %1").arg(file);
}

QString drivingRefusal(const QStringList &files, const QString &pgParameterFile) {
  // Files are checked in list order, and the first failing one decides; an empty list passes. For
  // each file the order is open, one band, float type, memory fit, then value range.
  for (const QString &path : files) {
    Raster r;
    if (!openChecked(path, r))
      return inputOpenFailedMessage(path, QStringLiteral("A Driving Data raster"),
                                    pgFileSource(pgParameterFile));
    if (r.bands != 1) return kDrivingBand;
    if (!isFloatType(r.type)) return kDrivingFormat;
    if (!r.holdable()) return kTooLarge;
    if (!drivingRangeHolds(r)) return kDrivingValue;
  }
  return {};
}

QString learnerRefusal(int learner, int trees, int hiddenLayer, int runningTimes) {
  // A range problem from learnerSettingsProblem is reported ahead of the checks below.
  const QString range = orvo::pg::learnerSettingsProblem(learner, trees, hiddenLayer, runningTimes);
  if (!range.isEmpty()) return range;
  // Learner 0 needs at least one tree; every other learner value needs a hidden layer and running
  // times of at least 1.
  if (learner == 0) return trees < 1 ? kTrees : QString();
  return (hiddenLayer < 1 || runningTimes < 1) ? kNetwork : QString();
}

QString constraintRefusal(const QString &path, std::int64_t width, std::int64_t height) {
  // An empty path means no constraint raster, which passes.
  if (path.isEmpty()) return {};
  Raster r;
  if (!openChecked(path, r)) return openFailedMessage(path);
  // Type and size are tested together before the band count, so a wrong-size raster gets the
  // format message even when it has several bands.
  if (r.type != GDT_Byte || !sameSize(r, width, height)) return kConstraintFormat;
  if (r.bands != 1) return kConstraintBand;
  if (!r.holdable()) return kTooLarge;
  // Every cell other than no-data must be exactly 0 or 1.
  if (!twoValued(r, 0, 1)) return kConstraintValue;
  return {};
}

// Sizes 1, 3 and 5 pass; 0, 4 and any negative size are refused.
bool badNeighborhood(int size) { return size < 0 || size % 2 == 0; }

}  // namespace

QString landUseModelRefusal(const moskModelParas &m, const ModelFiles &files) {
  // Computed once, so both open-failure messages name the same CA file.
  const QString caFile = caFileSource(files.ca);
  Raster start;
  if (!openChecked(m.initialFile, start))
    return inputOpenFailedMessage(m.initialFile, QStringLiteral("The Land-use Data"), caFile);
  if (start.type != GDT_Byte) return kLandUseType;
  if (!start.holdable()) return kTooLarge;
  // The start's codes, band count and size are kept so the start raster can be closed before the
  // reference is opened.
  const QVector<int> startCodes = sortedCodes(start);
  const int startBands = start.bands;
  const std::int64_t width = start.width, height = start.height;
  // Assigning an empty Raster closes the dataset, so at most one raster is open at a time.
  start = Raster{};

  Raster reference;
  if (!openChecked(m.referenceFile, reference))
    return inputOpenFailedMessage(m.referenceFile,
                                  QStringLiteral("The Land-use Data (Reference)"), caFile);
  if (reference.type != GDT_Byte) return kLandUseType;
  // The reference is held to the start's size; both band counts are tested only after that.
  if (!sameSize(reference, width, height)) return kDensityInconsistent;
  if (startBands != 1 || reference.bands != 1) return kDensityBand;
  if (!reference.holdable()) return kTooLarge;
  const QVector<int> referenceCodes = sortedCodes(reference);
  reference = Raster{};
  // The code counts are compared before the contents; both lists are sorted, so sets such as
  // {1,2,3} and {1,2,4} give kLandTypes.
  if (referenceCodes.size() != startCodes.size()) return kLandTypes;
  if (referenceCodes != startCodes) return kLandTypes;

  // The constraint raster must match the start raster's width and height.
  const QString constraint = constraintRefusal(m.constraintFile, width, height);
  if (!constraint.isEmpty()) return constraint;
  if (badNeighborhood(m.neighborhoodSize)) return kNeighbor;
  // Only negative patch and step values are refused here.
  if (m.patchGenerate < 0) return kPatch;
  if (m.stepSize < 0) return kStep;
  // Driving rasters come from the growth-probability file, so their open-failure message names
  // files.pg.
  const QString driving = drivingRefusal(m.drivingFiles, files.pg);
  if (!driving.isEmpty()) return driving;
  return learnerRefusal(m.learner, m.decisionTrees, m.hiddenLayer, m.runningTimes);
}

QString densityModelRefusal(const densityModelParas &m, const ModelFiles &files) {
  const QString caFile = caFileSource(files.ca);
  Raster start;
  if (!openChecked(m.initialFile, start))
    return inputOpenFailedMessage(m.initialFile, QStringLiteral("The Density Data"), caFile);
  // A density raster must be Float32 or Float64 and georeferenced; these are checked before its
  // memory fit and values.
  if (!isFloatType(start.type)) return kDensityFormat;
  if (!start.georeferenced) return kDensityGeoTransform;
  if (!start.holdable()) return kTooLarge;
  if (!noValidBelow(start)) return kDensityValue;
  const GDALDataType startType = start.type;
  const int startBands = start.bands;
  const std::int64_t width = start.width, height = start.height;
  start = Raster{};

  Raster reference;
  if (!openChecked(m.referenceFile, reference))
    return inputOpenFailedMessage(m.referenceFile,
                                  QStringLiteral("The Density Data (Reference)"), caFile);
  // The reference must have exactly the start's type, not just some float type.
  if (reference.type != startType || !sameSize(reference, width, height))
    return kDensityInconsistent;
  if (startBands != 1 || reference.bands != 1) return kDensityBand;
  if (!reference.georeferenced) return kReferenceGeoTransform;
  if (!reference.holdable()) return kTooLarge;
  if (!noValidBelow(reference)) return kReferenceValue;
  reference = Raster{};

  Raster state;
  if (!openChecked(m.stateFile, state))
    return inputOpenFailedMessage(m.stateFile, QStringLiteral("The Density State Data"), caFile);
  // The state raster must be Byte, the start's size and one band, with every non-no-data cell 1 or
  // 2.
  if (state.type != GDT_Byte || !sameSize(state, width, height)) return kStateFormat;
  if (state.bands != 1) return kDensityBand;
  if (!state.holdable()) return kTooLarge;
  if (!twoValued(state, 1, 2)) return kStateValue;
  state = Raster{};

  // For a density model the constraint is checked after the driving rasters and the learner
  // settings, unlike the land-use order.
  QString refusal = drivingRefusal(m.drivingFiles, files.pg);
  if (refusal.isEmpty())
    refusal = learnerRefusal(m.learner, m.decisionTrees, m.hiddenLayer, m.runningTimes);
  if (refusal.isEmpty()) refusal = constraintRefusal(m.constraintFile, width, height);
  if (!refusal.isEmpty()) return refusal;
  if (badNeighborhood(m.neighborhoodSize)) return kNeighbor;
  // Negative demand, cell radius and attenuation are refused.
  if (m.demand < 0) return kDemand;
  if (m.cellRadius < 0) return kRadius;
  if (m.attenuationFactor < 0) return kAttenuation;
  return {};
}

ValidationOutcome validateModels(int iterationRounds, int internalIterations,
                                 const QVector<QStringList> &rows, const QString &outputPath,
                                 QObject *parent) {
  ValidationOutcome outcome;
  // The round counts are checked before the table, so a bad count is reported even when cells are
  // unset.
  if (iterationRounds < 1) {
    outcome.message = QStringLiteral("The value of Iteration Rounds must be greater than 0.!");
    return outcome;
  }
  if (internalIterations < 1) {
    outcome.message = QStringLiteral("The value of Internal Iterations must be greater than 0.!");
    return outcome;
  }
  // Any cell reading exactly "NULL", case-sensitive, stops the checks with unsetCell set and no
  // message.
  for (const QStringList &row : rows)
    if (row.contains(QStringLiteral("NULL"), Qt::CaseSensitive)) {
      outcome.unsetCell = true;
      return outcome;
    }

  // The model's parameter files (CA, growth probability, colour scheme): one
  // the loader refuses for its size would leave the model without its maps.
  for (const QStringList &row : rows)
    for (int column = 1; column <= 3; ++column) {
      // Columns 1 to 3 hold the CA, growth-probability and colour-scheme files; the Type column is
      // not size-checked, and a missing column reads as an empty string.
      outcome.message = xmlSizeRefusal(row.value(column));
      if (!outcome.message.isEmpty()) return outcome;
    }

  std::vector<std::unique_ptr<multiCAModelParas>> models;
  for (const QStringList &row : rows) {
    // Every row is loaded before any model is checked, so all loading, and any box it shows, comes
    // first.
    models.push_back(std::make_unique<multiCAModelParas>(parent));
    models.back()->loadModelParas(row.value(0), row.value(1), row.value(2), row.value(3));
  }
  // GDAL is set up only after all parameter files are loaded, and before the first raster is
  // opened.
  setupGdal();
  for (size_t i = 0; i < models.size(); ++i) {
    const multiCAModelParas &model = *models[i];
    // The row's own CA and growth-probability file names feed the open-failure messages.
    const ModelFiles files{rows[int(i)].value(1), rows[int(i)].value(2)};
    // isMosk selects the land-use checks; any other model gets the density checks.
    outcome.message = model.isMosk ? landUseModelRefusal(model.moskParas, files)
                                   : densityModelRefusal(model.densityParas, files);
    if (!outcome.message.isEmpty()) return outcome;
  }
  // The output path is checked last, so a model refusal is reported ahead of a missing output
  // path.
  if (outputPath.isEmpty())
    outcome.message = QStringLiteral("The Output File Path of Simulation Result is Null.");
  return outcome;
}

}  // namespace orvo::multimodel
