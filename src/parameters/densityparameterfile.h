#pragma once
// The density CA parameter file: root "CA_Model_Parameters" with the groups
// "Density_Data" (raster and border paths), "Probability_Data" ("Pg" and the
// five run values after it) and "Urban_Center". Readers take the five values
// by their position after "Pg", so the element order is part of the format.

#include <QString>
#include <QVector>

class CXml2Document;

namespace orvo::parameters {

struct DensityCaParameters {
  QString original;    // "Original": initial density raster
  QString reference;   // "Reference": reference density raster
  QString constraint;  // "Contarin"; may be empty
  QString state;       // "State": density state raster
  QString border;      // "Bourder": city-border shapefile; may be empty
  QString pg;          // "Pg": growth-probability raster; may be empty
  int neighborhoodSize = 3;
  double demand = 0.0;
  int radius = 1;  // cell radius in km, an integer in the file
  double attenuationFactor = 0.005;
  int iterationRounds = 10;
  // One row per "Center": the texts of its first three children (map X,
  // map Y, density). Writers write no rows.
  QVector<QVector<QString>> centers;
};

// The two writers of the file differ in two elements.
enum class DensityFileWriter {
  Editor,        // writes "Bourder" after "State" and the attenuation factor
  DensityWindow  // writes no "Bourder" and an empty "Attenuation_Factor"
};

// Builds the file in an empty document. Paths go in the local 8-bit encoding
// (an empty path is an element without text); integers "%d", reals "%lf".
// False when an element cannot be made.
bool buildDensityCaParameters(CXml2Document &doc, const DensityCaParameters &p,
                              DensityFileWriter writer);

// What a reader found in a file. Fields it did not reach keep the values they
// had in the record handed to the reader.
struct DensityCaReading {
  DensityCaParameters values;
  // How many of the five values after "Pg" were there (0 to 5): neighbourhood
  // size, demand, radius, attenuation factor, iteration rounds.
  int valuesRead = 0;
  // The number of "Center" elements (0 without "Urban_Center").
  int centerCount = 0;
};

// Reads a loaded document. The six paths are found by their full paths from
// the root (an absent element reads as empty) and decoded as UTF-8; the five
// values are the element siblings after "Pg", whatever their names, parsed in
// the C locale (a text that is not a number of the expected kind reads as 0,
// so a radius of "1.5" reads 0). Reading stops at the first missing sibling
// and keeps what it read. Each "Center" gives one row of up to three texts.
DensityCaReading readDensityCaParameters(CXml2Document &doc,
                                         const DensityCaParameters &defaults = {});

}  // namespace orvo::parameters
