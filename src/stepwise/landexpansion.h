#pragma once
// Land expansion: what a later land-use map gained over an earlier one.
//
// A cell is changed when its previous and subsequent bytes differ and the
// subsequent byte is not the subsequent map's no-data value N. A class gained
// cells when it is the subsequent value of a changed cell. The output holds
// the subsequent value at changed cells and at every cell of a class that
// gained nothing; the other cells of gaining classes hold the no-data marker.
//
// The step-wise, stage-wise and multi-model windows and the land-expansion
// window all call extractLandExpansion with their own parent for the boxes.

#include <QString>
#include <cstdint>

class QWidget;

namespace orvo {

// The byte stored at the cells set to no-data and the value declared as the
// output band's no-data.
struct ExpansionNoData {
  bool ok = false;            // false: every byte value occurs, no marker is free
  std::uint8_t marker = 0;
  double declared = 0;
};

// From the subsequent map's no-data value N as GDAL reports it (-1e10 when
// none is declared). An N that is a byte value (a whole number from 0 to 255)
// is the marker and the declared value. Otherwise (unset, NaN, fractional,
// below 0 or above 255, whose low byte could be a class) the marker is the
// largest byte value that occurs in neither map (present[v]: v occurs in one
// of them), declared as the no-data value.
ExpansionNoData expansionNoData(double noData, const bool present[256]);

// The rule over n cells held in memory. noData is N, compared with each
// subsequent byte as a real number; marker the byte stored for no-data.
void applyLandExpansionRule(const std::uint8_t *previous, const std::uint8_t *subsequent,
                            std::int64_t n, double noData, std::uint8_t marker,
                            std::uint8_t *out);

// Reads both maps, applies the rule and writes the land-expansion raster
// (GeoTIFF, one Byte band, BIGTIFF=IF_NEEDED, the previous map's georeference
// and the no-data value of expansionNoData). An output that is one of the
// two maps is refused before anything is read. Every failure shows a critical
// box "error" over parent, leaves no output file and returns false.
bool extractLandExpansion(QWidget *parent, const QString &previousPath,
                          const QString &subsequentPath, const QString &outputPath);

}  // namespace orvo
