/*
 * Loads the density CA's rasters into Eigen grids, writes result grids as one-band GeoTIFFs and
 * scores a simulated grid against a reference raster. Every loader and writeGrid first go through
 * openWithGeoTransform, so a raster without a geotransform is refused before any band is touched.
 * Loaders check memory with gridFitsInMemory or bandFitsInMemory before allocating, and read a
 * band in one readBand call. Writing and scoring move rows in blocks and flush GDAL's block cache
 * after each one. Results come back as LoadStatus or WriteStatus.
 */
#include "density_ca/densitycarasters.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "common/gdalutil.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "density_ca/densityiteration.h"

namespace orvo::density {

namespace {

// Only the two floating-point GDAL types count; integer bands are treated as not float by every
// caller here.
bool isFloatType(GDALDataType type) { return type == GDT_Float32 || type == GDT_Float64; }

// Null for a dataset with no bands, which loadInitialDensity and scoreAgainstReference test for.
GDALRasterBand *firstBand(GDALDataset &ds) {
  return ds.GetRasterCount() > 0 ? ds.GetRasterBand(1) : nullptr;
}

// Reads the band whole in type T and copies into working every cell that
// differs from the band's no-data value (NaN always differs).
template <typename T>
bool overwriteFromBand(GDALRasterBand *band, Eigen::MatrixXd &working) {
  // values is row-major, h*w long, and is expected to match working's size.
  std::vector<T> values;
  if (!readBand(band, values)) return false;
  const double noData = noDataValue(band);
  const Eigen::Index h = working.rows(), w = working.cols();
  for (Eigen::Index r = 0; r < h; ++r) {
    // size_t arithmetic keeps r*w from overflowing int on large rasters.
    const T *row = values.data() + size_t(r) * size_t(w);
    for (Eigen::Index c = 0; c < w; ++c) {
      const double v = double(row[c]);
      // The comparison is done in double: NaN always differs and is copied, and a NaN no-data
      // value matches no cell, so then every cell is copied; with no-data -9999, the row {-9999,
      // 0.3} changes only the second cell.
      if (v != noData) working(r, c) = v;
    }
  }
  return true;
}

// Writes the grid to band 1 in blocks of rows, each converted to the output
// type (cells the rule leaves out hold -1) and flushed from GDAL's block
// cache at once, so that neither a whole-raster buffer nor the whole raster's
// blocks are held.
template <typename T>
bool writeRows(GDALRasterBand *band, const Eigen::MatrixXd &grid, CellRule rule) {
  const Eigen::Index w = grid.cols();
  std::vector<T> rows;
  bool ok = true;
  forEachRowBlock(grid, [&](const double *block, Eigen::Index top, Eigen::Index count) {
    rows.resize(size_t(count) * size_t(w));
    for (size_t i = 0; i < rows.size(); ++i) {
      const double v = block[i];
      // Under NonNegative, negative values and NaN (v >= 0.0 is false for NaN) become -1; {0.5,
      // -0.2} is written as {0.5, -1}, while Every keeps both.
      rows[i] = rule == CellRule::Every || v >= 0.0 ? T(v) : T(-1);
    }
    // After a failed block, later blocks are still converted but not written, so ok keeps the
    // first failure.
    if (!ok) return;
    // Both the write and the flush must succeed, or the block counts as failed.
    ok = band->RasterIO(GF_Write, 0, int(top), int(w), int(count), rows.data(), int(w), int(count),
                        gdalTypeOf<T>(), 0, 0) == CE_None &&
         band->FlushCache(false) == CE_None;
  });
  return ok;
}

}  // namespace

LoadStatus openWithGeoTransform(const QString &path, GdalDatasetPtr &ds, GeoTransform &gt) {
  ds = openRaster(path);
  if (!ds) return LoadStatus::CannotOpen;
  if (ds->GetGeoTransform(gt.data()) != CE_None) {
    // Dropping the dataset here keeps the rule that ds is null unless Loaded.
    ds.reset();
    return LoadStatus::NoGeoTransform;
  }
  return LoadStatus::Loaded;
}

LoadStatus loadStateGrid(const QString &path, Eigen::MatrixXd &state, Eigen::MatrixXd &constraint,
                         GeoTransform &gt) {
  GdalDatasetPtr ds;
  // The geotransform goes into a local, so gt is assigned only once the whole load has succeeded.
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  const Eigen::Index h = ds->GetRasterYSize(), w = ds->GetRasterXSize();
  // The codes, then the state and constraint grids.
  if (!gridFitsInMemory(w, h, sizeof(std::uint8_t) + 2 * sizeof(double))) return LoadStatus::TooLarge;
  std::vector<std::uint8_t> codes;
  if (!readBand(firstBand(*ds), codes)) return LoadStatus::ReadFailed;
  // Starting at -1 leaves every code other than 1 or 2 (0, 255 and so on) as -1.
  Eigen::MatrixXd grid = Eigen::MatrixXd::Constant(h, w, -1.0);
  for (Eigen::Index r = 0; r < h; ++r) {
    const std::uint8_t *row = codes.data() + size_t(r) * size_t(w);
    for (Eigen::Index c = 0; c < w; ++c) {
      if (row[c] == 2)
        grid(r, c) = 1.0;
      else if (row[c] == 1)
        grid(r, c) = 0.0;
    }
  }
  // The byte buffer is freed before the constraint grid is allocated.
  codes = {};
  gt = read;
  state = std::move(grid);
  constraint = Eigen::MatrixXd::Ones(h, w);
  return LoadStatus::Loaded;
}

LoadStatus loadInitialDensity(const QString &path, const Eigen::MatrixXd &state,
                              Eigen::MatrixXd &initial, bool *isFloat, GeoTransform *gt) {
  // initial is set to the state copy before the raster is opened, so even a CannotOpen or
  // NoGeoTransform result leaves initial equal to state.
  initial = state;
  if (isFloat) *isFloat = false;
  GdalDatasetPtr ds;
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  if (gt) *gt = read;
  GDALRasterBand *band = firstBand(*ds);
  if (!band || !isFloatType(band->GetRasterDataType())) return LoadStatus::Loaded;
  if (isFloat) *isFloat = true;
  if (!bandFitsInMemory(band, sizeof(double))) return LoadStatus::TooLarge;
  Eigen::MatrixXd values;
  if (!readBand(band, values)) return LoadStatus::ReadFailed;
  // Only the overlap is copied: with state 100x200 and density 120x150, rows 0..99 and columns
  // 0..149 take density values, and columns 150..199 keep state values.
  const Eigen::Index rows = std::min(values.rows(), initial.rows());
  const Eigen::Index cols = std::min(values.cols(), initial.cols());
  initial.topLeftCorner(rows, cols) = values.topLeftCorner(rows, cols);
  return LoadStatus::Loaded;
}

LoadStatus loadPgGrids(const QString &path, QVector<Eigen::MatrixXd> &grids, GeoTransform &gt) {
  // grids is cleared first, so any status other than Loaded leaves it empty.
  grids.clear();
  GdalDatasetPtr ds;
  GeoTransform read{};
  const LoadStatus opened = openWithGeoTransform(path, ds, read);
  if (opened != LoadStatus::Loaded) return opened;
  gt = read;
  const int bands = ds->GetRasterCount();
  // The working grid and one grid per band.
  if (!gridFitsInMemory(ds->GetRasterXSize(), ds->GetRasterYSize(), sizeof(double), bands + 1))
    return LoadStatus::TooLarge;
  Eigen::MatrixXd working = Eigen::MatrixXd::Zero(ds->GetRasterYSize(), ds->GetRasterXSize());
  for (int b = 1; b <= bands; ++b) {
    // Every band is read in band 1's type; when band 1 is not Float32 or Float64, no band is read,
    // read stays true, and each appended grid is the all-zero working grid.
    const GDALDataType type = ds->GetRasterBand(1)->GetRasterDataType();
    GDALRasterBand *band = ds->GetRasterBand(b);
    bool read = true;
    if (type == GDT_Float32)
      read = overwriteFromBand<float>(band, working);
    else if (type == GDT_Float64)
      read = overwriteFromBand<double>(band, working);
    if (!read) {
      grids.clear();
      return LoadStatus::ReadFailed;
    }
    // Each appended grid is a copy of the working grid, so bands build on each other: a cell that
    // is no-data in band 2 keeps band 1's value in grid 2.
    grids.append(working);
  }
  return LoadStatus::Loaded;
}

WriteStatus writeGrid(const Eigen::MatrixXd &grid, const QString &outputPath,
                      const QString &sourcePath, GDALDataType type, CellRule rule) {
  setupGdal();
  GdalDatasetPtr source;
  GeoTransform gt{};
  // The source is checked before the output file is created; openWithGeoTransform returns no other
  // failure, so default covers only Loaded.
  switch (openWithGeoTransform(sourcePath, source, gt)) {
    case LoadStatus::CannotOpen: return WriteStatus::CannotOpenSource;
    case LoadStatus::NoGeoTransform: return WriteStatus::NoGeoTransform;
    default: break;
  }
  // GDAL takes int sizes, so larger grids are refused rather than truncated.
  if (grid.rows() > INT32_MAX || grid.cols() > INT32_MAX) return WriteStatus::NotSaved;
  const int w = int(grid.cols()), h = int(grid.rows());
  GdalDatasetPtr out =
      createGTiff(outputPath, w, h, 1, type, {QStringLiteral("BIGTIFF=IF_NEEDED")});
  if (!out) return WriteStatus::NotSaved;
  GDALRasterBand *band = out->GetRasterBand(1);
  // The no-data value -1 matches the -1 that writeRows puts in excluded cells.
  bool ok = copyGeoreference(source.get(), out.get()) && band->SetNoDataValue(-1.0) == CE_None;
  if (ok) {
    // Every type other than Float32 is written as double.
    if (type == GDT_Float32)
      ok = writeRows<float>(band, grid, rule);
    else
      ok = writeRows<double>(band, grid, rule);
  }
  source.reset();
  // closeOutput is given ok, so a failed georeference or block write makes the result NotSaved.
  return closeOutput(out, outputPath, ok) ? WriteStatus::Saved : WriteStatus::NotSaved;
}

namespace {

// The callback reads the requested rows on demand into one reused buffer, so each returned pointer
// holds only until the next call. A null return marks a failed read, and densityErrors then gives
// no result, which becomes ReadFailed.
template <typename T>
LoadStatus scoreRows(GDALRasterBand *band, const Eigen::MatrixXd &simulated,
                     DensityErrors &errors) {
  const int w = band->GetXSize(), h = band->GetYSize();
  std::vector<T> rows;
  const ReferenceRows<T> rowsOf = [&](Eigen::Index top, Eigen::Index count) -> const T * {
    rows.resize(size_t(count) * size_t(w));
    const bool read = band->RasterIO(GF_Read, 0, int(top), w, int(count), rows.data(), w,
                                     int(count), gdalTypeOf<T>(), 0, 0) == CE_None;
    // The flush result is ignored here, unlike in writeRows.
    band->FlushCache(false);
    return read ? rows.data() : nullptr;
  };
  const std::optional<DensityErrors> scored = densityErrors(rowsOf, w, h, simulated);
  if (!scored) return LoadStatus::ReadFailed;
  errors = *scored;
  return LoadStatus::Loaded;
}

}  // namespace

LoadStatus scoreAgainstReference(const QString &path, const Eigen::MatrixXd &simulated,
                                 DensityErrors &errors, bool &isFloat) {
  isFloat = false;
  GdalDatasetPtr ds;
  // The geotransform is read only so that a raster without one is refused.
  GeoTransform unused{};
  const LoadStatus opened = openWithGeoTransform(path, ds, unused);
  if (opened != LoadStatus::Loaded) return opened;
  GDALRasterBand *band = firstBand(*ds);
  // A band that is not float returns Loaded with isFloat false and errors untouched.
  if (!band || !isFloatType(band->GetRasterDataType())) return LoadStatus::Loaded;
  isFloat = true;
  return band->GetRasterDataType() == GDT_Float32 ? scoreRows<float>(band, simulated, errors)
                                                  : scoreRows<double>(band, simulated, errors);
}

}  // namespace orvo::density
