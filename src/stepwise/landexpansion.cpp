/*
 * Builds a land-expansion raster from two land-use byte maps. extractLandExpansion checks the
 * paths and both rasters and reads each first band into memory. It then picks a no-data marker
 * with expansionNoData and runs applyLandExpansionRule over the previous map's buffer, writing the
 * result over that same buffer. That buffer is written out as a one-band GeoTIFF. The rule keeps
 * the raw no-data value N apart from the stored marker: N decides which subsequent bytes count as
 * change, and the marker is what those cells get.
 */
#include "stepwise/landexpansion.h"

#include <QMessageBox>
#include <array>
#include <vector>

#include "common/gdalutil.h"
#include "common/outputfiles.h"
#include "common/prompt.h"
#include "common/rastergrid.h"
#include "common/rasteroutput.h"
#include "common/savefailure.h"

namespace orvo {

ExpansionNoData expansionNoData(double noData, const bool present[256]) {
  ExpansionNoData r;
  unsigned char byte = 0;
  // N is the marker only when it converts to a byte and equals that byte exactly. For example, N =
  // 0 gives marker 0, while N = 3.5 or 300 falls through to the search.
  if (toByteChecked(noData, &byte) && double(byte) == noData) {
    r.ok = true;
    r.marker = byte;
    r.declared = noData;
    return r;
  }
  // Counting down returns the largest value that occurs in neither map. If only 0 to 254 occur,
  // the marker is 255. If all 256 occur, r keeps ok false.
  for (int v = 255; v >= 0; --v)
    if (!present[v]) {
      r.ok = true;
      r.marker = static_cast<std::uint8_t>(v);
      r.declared = v;
      return r;
    }
  return r;
}

void applyLandExpansionRule(const std::uint8_t *previous, const std::uint8_t *subsequent,
                            std::int64_t n, double noData, std::uint8_t marker,
                            std::uint8_t *out) {
  std::array<bool, 256> isNoData{};
  // With N = -1e10 (none declared), no byte matches, so every differing cell counts as changed.
  for (int v = 0; v < 256; ++v) isNoData[size_t(v)] = double(v) == noData;

  // Pass 1: the classes that gained cells.
  std::array<bool, 256> gained{};
  // This pass must finish before the second, because a cell's output depends on whether its class
  // gained anywhere in the map, including at later cells.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t v = subsequent[i];
    if (previous[i] != v && !isNoData[v]) gained[v] = true;
  }
  // Pass 2: changed cells and classes that gained nothing keep their value.
  // out may be previous: each cell is read before it is written.
  for (std::int64_t i = 0; i < n; ++i) {
    const std::uint8_t v = subsequent[i];
    const bool changed = previous[i] != v && !isNoData[v];
    // Example with marker 255: previous [1,1,2] and subsequent [1,2,2]. Class 2 gained at cell 1,
    // which keeps 2. Cell 2 is unchanged class 2 and becomes 255. Cell 0 keeps 1, because class 1
    // gained nothing. The result is [1,2,255].
    out[i] = (gained[v] && !changed) ? marker : v;
  }
}

bool extractLandExpansion(QWidget *parent, const QString &previousPath,
                          const QString &subsequentPath, const QString &outputPath) {
  // Each check can stop the extraction in one statement with its message box and false.
  auto fail = [parent](const QString &text) {
    prompt().critical(parent, QStringLiteral("error"), text, QMessageBox::Ok);
    return false;
  };
  // A map written over while it is read is lost.
  const QString clash = inputReplacedMessage({previousPath, subsequentPath}, {outputPath});
  if (!clash.isEmpty()) return fail(clash);
  GdalDatasetPtr previous = openRaster(previousPath);
  GdalDatasetPtr subsequent = openRaster(subsequentPath);
  if (!previous || !subsequent || previous->GetRasterCount() < 1 ||
      subsequent->GetRasterCount() < 1)
    return fail(QStringLiteral("The land-use data is invalid!"));
  const int width = previous->GetRasterXSize(), height = previous->GetRasterYSize();
  if (width != subsequent->GetRasterXSize() || height != subsequent->GetRasterYSize())
    return fail(QStringLiteral("Mismatch of land-use data!"));

  // Both maps are held at once, one byte per cell each.
  if (!gridFitsInMemory(width, height, 2 * sizeof(std::uint8_t)))
    return fail(QStringLiteral("The land-use data is too large to be read!"));
  std::vector<std::uint8_t> grid, later;
  if (!readBand(previous->GetRasterBand(1), grid) || !readBand(subsequent->GetRasterBand(1), later))
    return fail(QStringLiteral("The land-use data is invalid!"));

  // The georeference is checked before any file is made.
  double gt[6];
  if (previous->GetGeoTransform(gt) != CE_None)
    return fail(QStringLiteral("The previous land-use data has no geotransform!"));

  // The table covers both maps, so a searched marker never equals a class of either map.
  bool present[256] = {};
  for (const std::uint8_t v : grid) present[v] = true;
  for (const std::uint8_t v : later) present[v] = true;
  // Only the subsequent band's no-data value counts, as the rule compares it with subsequent
  // bytes.
  const double noData = noDataValue(subsequent->GetRasterBand(1));
  const ExpansionNoData nd = expansionNoData(noData, present);
  if (!nd.ok) return fail(QStringLiteral("The land-use data is invalid!"));

  GdalDatasetPtr out =
      createGTiff(outputPath, width, height, 1, GDT_Byte, {QStringLiteral("BIGTIFF=IF_NEEDED")});
  if (!out)
    return fail(QStringLiteral("The land-expansion raster cannot be created! ") +
                notWrittenMessage(QStringLiteral("The file"), outputPath));
  const char *wkt = previous->GetProjectionRef();
  applyEmptyProjectionOrigin(gt, wkt, height);
  // A failed georeference write does not stop the run here; the flag carries it to closeOutput.
  bool written = out->SetGeoTransform(gt) == CE_None && out->SetProjection(wkt ? wkt : "") == CE_None;

  // The output goes into grid itself, so no third buffer is needed, in line with the
  // two-bytes-per-cell memory check.
  applyLandExpansionRule(grid.data(), later.data(), std::int64_t(later.size()), noData, nd.marker,
                         grid.data());
  GDALRasterBand *band = out->GetRasterBand(1);
  written = written && writeBand(band, grid.data()) && band->SetNoDataValue(nd.declared) == CE_None;
  previous.reset();
  subsequent.reset();
  // closeOutput receives whether every write succeeded; a false result from it gives the box.
  if (!closeOutput(out, outputPath, written))
    return fail(QStringLiteral("The land-expansion raster cannot be written!"));
  return true;
}

}  // namespace orvo
