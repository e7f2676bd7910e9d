#pragma once
// Coupling rasters: a round result raster divided band by band by the largest
// valid value of each band.
//
// No-data value nd: band 1's no-data value as GDAL reports it, for every band.
// A cell is valid when |v - nd| > 1e-6 in double precision (so a NaN cell, and
// every cell under a NaN nd, is never valid). A band's maximum is its largest
// valid value; a band whose maximum is 0 (or not finite) keeps its cells as
// they are, so no division by zero reaches the output.

#include <QString>

namespace orvo::multimodel {

// True when v is a valid cell under the no-data value nd.
bool isCouplingValid(double v, double noData);

// Writes the coupling raster of a land-use result: outputType 1 gives
// Float32 (each valid value as float, widened, divided by its band's maximum,
// rounded to float), 2 gives Float64 (value / maximum). Invalid cells keep
// their value. An input without a geotransform prints its console line and is
// written with the coefficients (0, 1, 0, 0, 0, 1). An input that does not open
// prints its console line. True once the output is written; false (and no
// file at output) for an output that is the input (refused before anything
// is read; the input stays), an unopenable input, an unlisted band type, an
// output type other than 1 and 2, or an output that cannot be written.
bool normalizeCouplingData(const QString &input, const QString &output, int outputType);

// Writes the coupling raster of a density result in the input's own type:
// integer quotients are truncated toward zero with the low bits of the type
// kept, Float32 quotients rounded to float. False (and no file at output) for
// an output that is the input (refused; the input stays), an unopenable input, an input without a geotransform, an unlisted band type
// or an output that cannot be written.
bool normalizeRaster(const QString &input, const QString &output);

}  // namespace orvo::multimodel
