/*
 * Checks the density CA inputs before a run. probe opens one raster, records its size, band count,
 * band-1 type and geotransform, and closes it; when given a cell test, it first reads band 1 whole
 * and applies the test to every valid cell. densityInputProblem probes the rasters in a fixed
 * order, comparing each one with the previous, and returns the message of the first check that
 * fails. twoBandDataType and rasterTotal are separate single-raster readers.
 */
#include "density_ca/densityinputcheck.h"

#include <functional>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"

namespace orvo::density {

namespace {

// What the checks read of a raster; the file is closed once this is filled.
struct RasterFacts {
  bool opened = false;
  int width = 0, height = 0, bands = 0;
  // Stays -1 when the raster has no band.
  int type = -1;  // data type of band 1
  bool georeferenced = false;  // it has a geotransform
  // Set only when a cell test is supplied.
  bool tooLarge = false;       // band 1 cannot be held in memory for the value scan
  // Stays true when no scan is requested.
  bool valuesOk = true;
};

// Opens path, reads its facts and, when cellOk is given, scans band 1 whole:
// valuesOk is false at the first valid cell cellOk refuses.
RasterFacts probe(const QString &path, const std::function<bool(double)> &cellOk = {}) {
  RasterFacts f;
  GdalDatasetPtr ds = openRaster(path);
  // A failed open leaves every field at its default, so callers test opened first.
  if (!ds) return f;
  f.opened = true;
  f.width = ds->GetRasterXSize();
  f.height = ds->GetRasterYSize();
  f.bands = ds->GetRasterCount();
  double gt[6];
  f.georeferenced = ds->GetGeoTransform(gt) == CE_None;
  if (f.bands < 1) return f;
  GDALRasterBand *band = ds->GetRasterBand(1);
  f.type = int(band->GetRasterDataType());
  if (!cellOk) return f;
  if (!bandFitsInMemory(band, sizeof(double))) {
    f.tooLarge = true;
    f.valuesOk = false;
    return f;
  }
  std::vector<double> cells;
  // A failed read counts as a refused value, with tooLarge left false.
  if (!readBand(band, cells)) {
    f.valuesOk = false;
    return f;
  }
  const double noData = noDataValue(band);
  // Cells equal to the no-data value are skipped; the scan stops at the first refused cell.
  for (const double v : cells)
    if (v != noData && !cellOk(v)) {
      f.valuesOk = false;
      break;
    }
  return f;
}

// Only 32-bit and 64-bit floats pass; integer density rasters are refused.
bool isFloatType(int type) { return type == GDT_Float32 || type == GDT_Float64; }
bool sameSize(const RasterFacts &a, const RasterFacts &b) {
  return a.width == b.width && a.height == b.height;
}

}  // namespace

QString densityInputProblem(const DensityCaInputs &in) {
  // Zero or negative iterations fail before any file is opened.
  if (in.iterations < 1) return QStringLiteral("The value of Iteration Rounds must be greater than 0.!");
  // A cell that is not a number is never below 0.
  auto notNegative = [](double v) { return !(v < 0); };

  const QString tooLarge = QString::fromLatin1(kRasterTooLarge);

  // The density band count is checked later, together with the reference.
  const RasterFacts density = probe(in.density, notNegative);
  if (!density.opened) return openFailedMessage(in.density);
  if (!isFloatType(density.type)) return QStringLiteral("The format of Density Data is error.");
  // Without a geotransform the run could place neither the zones nor the
  // centres, and would score a grid it never read.
  if (!density.georeferenced) return QStringLiteral("The Density Data has no geotransform.");
  if (density.tooLarge) return tooLarge;
  if (!density.valuesOk) return QStringLiteral("The value of Density Data needs to be greater than 0.");

  const RasterFacts reference = probe(in.reference, notNegative);
  if (!reference.opened) return openFailedMessage(in.reference);
  // The reference must match the density raster in data type, width and height.
  if (reference.type != density.type || !sameSize(reference, density))
    return QStringLiteral("The format of Density Datas is Inconsistent.");
  if (reference.bands != 1 || density.bands != 1)
    return QStringLiteral("The band of Density Datas must be 1.");
  if (!reference.georeferenced)
    return QStringLiteral("The Density Data (Reference) has no geotransform.");
  if (reference.tooLarge) return tooLarge;
  if (!reference.valuesOk)
    return QStringLiteral("The value of Density Data (Reference) needs to be greater than 0.");

  // Valid state cells must be exactly 1 or 2; for example, a 0 that is not no-data fails. The
  // state raster must also be Byte and match the reference in size.
  const RasterFacts state = probe(in.state, [](double v) { return v == 1 || v == 2; });
  if (!state.opened) return openFailedMessage(in.state);
  if (state.type != GDT_Byte || !sameSize(state, reference))
    return QStringLiteral("The format of Density State Data is error.");
  if (state.bands != 1) return QStringLiteral("The band of Density Datas must be 1.");
  if (state.tooLarge) return tooLarge;
  if (!state.valuesOk) return QStringLiteral("The value of Density State Data is error.");

  // Probed without a cell test, so the Pg raster is never scanned and has no memory check.
  const RasterFacts pg = probe(in.pg);
  if (!pg.opened) return openFailedMessage(in.pg);
  if (!isFloatType(pg.type) || !sameSize(pg, state)) return QStringLiteral("The format of Pg Data is error.");
  if (pg.bands != 2) return QStringLiteral("The band of Pg Data is error.");

  if (!in.constraint.isEmpty()) {
    // Valid constraint cells must be 0 or 1, in a Byte raster matching the Pg size.
    const RasterFacts constraint = probe(in.constraint, [](double v) { return v == 0 || v == 1; });
    if (!constraint.opened) return openFailedMessage(in.constraint);
    if (constraint.type != GDT_Byte || !sameSize(constraint, pg))
      return QStringLiteral("The format of Constrain Data is error.");
    if (constraint.bands != 1) return QStringLiteral("The band of Constrain Data is error.");
    if (constraint.tooLarge) return tooLarge;
    if (!constraint.valuesOk) return QStringLiteral("The value of Constrain Data is error.");
  }

  // Sizes 1, 3 and 5 pass; 4, 0 and -2 fail.
  if (in.neighborhoodSize < 0 || in.neighborhoodSize % 2 == 0)
    return QStringLiteral("The number of Neighbor is error.");
  // Only negative values fail; 0 passes.
  if (in.demand < 0) return QStringLiteral("The number of Density Demand needs to be greater than 0.");
  if (in.cellRadius < 0)
    return QStringLiteral("The number of Cell Radius (km) needs to be greater than 0.");
  if (in.outputDir.isEmpty()) return QStringLiteral("The Output File Path of Simulation Result is Null.");
  return QString();
}

int twoBandDataType(const QString &path) {
  GdalDatasetPtr ds = openRaster(path);
  // Reports band 1's type only; band 2's type is not checked.
  if (!ds || ds->GetRasterCount() != 2) return -1;
  return int(ds->GetRasterBand(1)->GetRasterDataType());
}

double rasterTotal(const QString &path) {
  GdalDatasetPtr ds = openRaster(path);
  if (!ds || ds->GetRasterCount() < 1) return 0;
  double gt[6];
  // A missing geotransform returns 0, which a caller cannot tell apart from a true zero total.
  if (ds->GetGeoTransform(gt) != CE_None) return 0;
  GDALRasterBand *band = ds->GetRasterBand(1);
  std::vector<double> cells;
  if (!readBand(band, cells)) return 0;
  const double noData = noDataValue(band);
  // The file is closed before summing, because the cells are already in memory.
  ds.reset();
  double total = 0;
  for (const double v : cells)
    if (v != noData) total += v;
  return total;
}

}  // namespace orvo::density
