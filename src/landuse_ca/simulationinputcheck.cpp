/*
 * Validates the rasters and parameters of a land-use simulation before a run and collects errors
 * and warnings in a CheckReport. A Checker gathers the findings; each step returns false at its
 * first error, so a report holds at most one error but any warnings raised before it. Facts read
 * from one raster (size, projection, codes) are carried forward so later rasters are compared with
 * them: reference with start, Pg with reference, constraint with Pg. checkLandUseRasters runs only
 * the land-use and constraint steps, comparing the constraint with the start raster.
 */
#include "landuse_ca/simulationinputcheck.h"

#include <algorithm>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "landuse_ca/landuseinputs.h"

namespace orvo::landuse {

namespace {

// What one raster leaves for the checks of the next one.
struct RasterFacts {
  int width = 0;
  int height = 0;
  QString projection;
  // Filled only for the two land-use rasters; factsOf leaves it empty.
  QVector<int> codes;
};

class Checker {
 public:
  // Callers read the outcome from here after the checks, not from the checks' return values.
  CheckReport report;

  // Records an error; returns false so callers can "return fail(...)".
  bool fail(const QString &message) {
    report.ok = false;
    // The flag is false for an error; warn passes true, so warnings never clear ok.
    report.findings.push_back({message, false});
    return false;
  }
  bool fail(const char *message) { return fail(QString::fromLatin1(message)); }
  void warn(const char *message) {
    report.findings.push_back({QString::fromLatin1(message), true});
  }
};

GDALRasterBand *firstBand(GDALDataset *ds) {
  // Returns null for a raster with no bands, so firstBandIs answers false instead of
  // dereferencing.
  return ds->GetRasterCount() > 0 ? ds->GetRasterBand(1) : nullptr;
}

bool firstBandIs(GDALDataset *ds, GDALDataType type) {
  GDALRasterBand *band = firstBand(ds);
  return band && band->GetRasterDataType() == type;
}

RasterFacts factsOf(GDALDataset *ds) {
  RasterFacts f;
  f.width = ds->GetRasterXSize();
  f.height = ds->GetRasterYSize();
  // Projections are compared as text, so equal projections written differently count as different,
  // which only raises a warning.
  f.projection = QString::fromLocal8Bit(ds->GetProjectionRef());
  return f;
}

bool sameSize(const RasterFacts &a, const RasterFacts &b) {
  return a.width == b.width && a.height == b.height;
}

enum class PgValues { Normalized, AboveOne, Unreadable };

// Whether a cell of band 1 holds a value above 1.0 (NaN does not), or the
// band cannot be read at all.
PgValues pgValues(GDALDataset *ds) {
  std::vector<float> cells;
  // Only band 1 is scanned.
  if (!orvo::readBand(firstBand(ds), cells)) return PgValues::Unreadable;
  // Values below 0 also count as Normalized.
  return std::any_of(cells.begin(), cells.end(), [](float v) { return v > 1.0f; })
             ? PgValues::AboveOne
             : PgValues::Normalized;
}

// The start and reference land-use rasters, in order; false at the first
// error. Leaves what the later checks compare with in *start and *reference.
bool runLandUseChecks(Checker &c, const QString &landUse, const QString &referencePath,
                      RasterFacts *start, RasterFacts *reference) {
  {
    auto ds = orvo::openRaster(landUse);
    if (!ds) return c.fail(orvo::openFailedMessage(landUse));
    // The type test comes before the band count, so a raster with no bands reports the type error.
    if (!firstBandIs(ds.get(), GDT_Byte)) return c.fail("The type of Land Use Data is not GByte!");
    if (ds->GetRasterCount() != 1) return c.fail("The nums of Land Use Data band is error!");
    // Each cell is checked at one byte, the size of a Byte cell.
    if (!orvo::bandFitsInMemory(firstBand(ds.get()), 1)) return c.fail(orvo::kRasterTooLarge);
    *start = factsOf(ds.get());
    start->codes = bandCodes(firstBand(ds.get()));
  }
  auto ds = orvo::openRaster(referencePath);
  if (!ds) return c.fail(orvo::openFailedMessage(referencePath));
  if (!firstBandIs(ds.get(), GDT_Byte))
    return c.fail("The type of Land Use Data Reference is not GByte!");
  if (ds->GetRasterCount() != 1)
    return c.fail("The nums of Land Use Data Reference band are error!");
  if (!orvo::bandFitsInMemory(firstBand(ds.get()), 1)) return c.fail(orvo::kRasterTooLarge);
  *reference = factsOf(ds.get());
  reference->codes = bandCodes(firstBand(ds.get()));
  if (!sameSize(*reference, *start)) return c.fail("The size of land use datas is inconsistent!");
  const bool sameProjection = reference->projection == start->projection;
  if (!sameProjection) c.warn("The projection of land use datas is inconsistent!");
  // The count is compared only when projections match. Example: start {1,2} and reference {1,2,3}
  // fail with the same projection but pass with different ones, since the loop below checks only
  // that each start code appears in the reference.
  if (sameProjection && reference->codes.size() != start->codes.size())
    return c.fail("The nums of land use datas type are inconsistent!");
  for (int code : start->codes)
    if (!reference->codes.contains(code))
      return c.fail("The Types of land use datas are inconsistent!");
  return true;
}

// The constraint raster, when one is named: it opens, band 1 is Byte, it has
// one band and the size of grid; a projection other than grid's only warns.
// False at the first error.
bool runConstraintChecks(Checker &c, const QString &constraint, const RasterFacts &grid) {
  // An empty name means no constraint, which passes.
  if (constraint.isEmpty()) return true;
  auto ds = orvo::openRaster(constraint);
  if (!ds) return c.fail(orvo::openFailedMessage(constraint));
  if (!firstBandIs(ds.get(), GDT_Byte)) return c.fail("The type of Constrain data is not GByte!");
  if (ds->GetRasterCount() != 1) return c.fail("The nums of Constrain data band are error!");
  const RasterFacts facts = factsOf(ds.get());
  // grid holds the Pg facts in the full check and the start facts in checkLandUseRasters.
  if (!sameSize(facts, grid)) return c.fail("The size of Constrain data is inconsistent!");
  if (facts.projection != grid.projection)
    c.warn("The projection of Constrain data is inconsistent!");
  return true;
}

// Every check in order; false at the first error.
bool runChecks(Checker &c, const SimulationInputs &in) {
  RasterFacts start, reference;
  if (!runLandUseChecks(c, in.landUse, in.reference, &start, &reference)) return false;

  // Growth probability.
  RasterFacts pg;
  {
    auto ds = orvo::openRaster(in.pg);
    if (!ds) return c.fail(orvo::openFailedMessage(in.pg));
    if (!firstBandIs(ds.get(), GDT_Float32)) return c.fail("The type of Pg data is not Float!");
    // Pg needs one band per start code; e.g. 3 codes require 3 bands.
    if (ds->GetRasterCount() != start.codes.size())
      return c.fail("The nums of land use data band are error!");
    pg = factsOf(ds.get());
    // Checked against the reference, which already matches the start size, so all three share one
    // grid.
    if (!sameSize(pg, reference)) return c.fail("The size of Pg data is inconsistent!");
    if (pg.projection != reference.projection) c.warn("The projection of Pg is inconsistent!");
    // Checked at four bytes per cell before pgValues reads the band.
    if (!orvo::bandFitsInMemory(firstBand(ds.get()), sizeof(float)))
      return c.fail(orvo::kRasterTooLarge);
    switch (pgValues(ds.get())) {
      case PgValues::Unreadable: return c.fail("The Pg data cannot be read!");
      case PgValues::AboveOne: return c.fail("Pg data is not normalized!");
      case PgValues::Normalized: break;
    }
  }

  // The constraint is compared with Pg's facts, whose size equals the start and reference size.
  if (!runConstraintChecks(c, in.constraint, pg)) return false;

  // Run parameters.
  if (in.iterations <= 0) return c.fail("The number of Iterations needs to be greater than 0!");
  if (in.neighborSize <= 0) return c.fail("The number of Neighbor needs to be greater than 0!");
  // Example: 3 passes, 4 fails.
  if (in.neighborSize % 2 == 0) return c.fail("The number of Neighbor needs to be odd!");
  // The negated form makes NaN fail as well as 0, 1 and values outside them.
  if (!(in.patchGenerate > 0.0 && in.patchGenerate < 1.0))
    return c.fail("The number of Patch Generate needs to be greater than 0 less than 1!");
  if (in.stepSize <= 0) return c.fail("The number of Step Size needs to be greater than 0!");
  return true;
}

}  // namespace

CheckReport checkSimulationInputs(const SimulationInputs &in) {
  Checker c;
  // The boolean is discarded because the report already records the outcome.
  runChecks(c, in);
  return c.report;
}

CheckReport checkLandUseRasters(const QString &landUse, const QString &reference,
                                const QString &constraint) {
  Checker c;
  RasterFacts start, ref;
  // The constraint is checked only after both land-use rasters pass, and only against the start
  // raster's facts.
  if (runLandUseChecks(c, landUse, reference, &start, &ref))
    runConstraintChecks(c, constraint, start);
  return c.report;
}

}  // namespace orvo::landuse
