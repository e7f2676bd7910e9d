#pragma once
// One distinct code of a land-use raster with its pixel count, as the
// land-use colour-scheme dialog and the no-data tool list them. A new record
// already counts the pixel it was made for; valid false marks the code as the
// raster's no-data code.

class landUseCodeStat {
 public:
  landUseCodeStat() = default;

  int code = -1;
  double pixelCount = 1.0;
  bool valid = true;
};
