#pragma once
// The parameter records of one land-use CA model (moskModelParas) and one
// density CA model (densityModelParas), each filled from the model's CA
// parameter file, growth-probability parameter file and colour-scheme file.
// The readers report nothing: a reader that meets a wrong file name, a file
// it cannot parse or a missing element stops there and leaves the record as
// read so far; whoever uses the record validates the values.

#include <QColor>
#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

namespace orvo::parameters {

// The file-name test of every reader: the path must hold a "." and, split at
// "." with empty parts dropped, end in a part that is exactly "xml".
bool hasXmlFileName(const QString &path);

}  // namespace orvo::parameters

struct moskModelParas {
  QVector<int> rasterCodes;  // codes of initialFile, first-seen order
  QString initialFile;
  QString referenceFile;
  int neighborhoodSize = 3;
  QVector<double> neighborhoodWeights;  // the file's list order
  QVector<double> dkWeights;
  QVector<double> seedWeights;  // 0.1 per Dk weight
  int iterationRounds = 10;
  double patchGenerate = 0.9;
  int stepSize = 400;
  QVector<int> typeCodes;  // copy of rasterCodes; names and colours follow it
  QVector<QString> typeNames;
  QVector<QColor> typeColors;  // empty without a colour-scheme file
  QVector<int> demand;         // cells per class, the file's list order
  QVector<QPoint> costLimits;  // forbidden (from, to) class indices
  QString pgFile;
  QString constraintFile;
  QString sampleFile;
  QStringList drivingFiles;
  int learner = 0;  // 0 random forest, 1 neural network
  int decisionTrees = 80;
  int hiddenLayer = 1;
  int runningTimes = 5;

  // The land-use CA parameter file. Paths and the four run values are set as
  // far as the file has them; the per-class lists only when the file's codes
  // are those of initialFile (same count, each a type code), each list only
  // when it has one entry per type code. A start raster that does not open
  // ends the reading after the paths of "Original".
  void readCAParaFile(const QString &path);
  // The growth-probability parameter file: driving rasters, sample file and
  // the four learner settings, as far as the file has them.
  void readPgParaFile(const QString &path);
  // The land-use colour-scheme file, or "Default" for none. Names and
  // colours are set at the indices of the codes the file lists; other codes
  // keep their names and get an invalid colour.
  void readSymbolParaFile(const QString &path);
  // Codes and "Type %1" names from initialFile; colours untouched.
  void initLandUseTypes();
  // Appends the codes of a land-use raster to rasterCodes (the code scan with
  // its two information boxes; a raster that does not open adds none).
  void getLandUseCodes(const QString &path);
};

struct densityModelParas {
  int iterationRounds = 10;
  QString initialFile;
  QString referenceFile;
  QString borderFile;
  QString stateFile;
  QString pgFile;
  QString constraintFile;
  QVector<double> schemeValues;  // break values of the density ramp
  QVector<QColor> schemeColors;
  QString zoneFile;
  QVector<QString> zoneValues;
  int zoneFieldIndex = -1;  // set together with zoneFile
  QVector<QColor> zoneColors;
  QString zoneFieldName;
  double attenuationFactor = 0.005;
  int neighborhoodSize = 3;
  double demand = 0.0;
  int centerCount = 5;
  double cellRadius = 1.0;
  QVector<QVector<QString>> urbanCenters;  // map X, map Y, density texts
  QString sampleFile;
  QStringList drivingFiles;
  int learner = 0;
  int decisionTrees = 80;
  int hiddenLayer = 1;
  int runningTimes = 5;

  // The density CA parameter file: the six paths (absent ones empty), the
  // five values after "Pg" as far as present, then the urban centres.
  void readCAParaFile(const QString &path);
  void readPgParaFile(const QString &path);
  // The density colour-scheme file, or "Default" for none: break values and
  // colours, and the zone scheme when the file names a zone shapefile.
  void readSymbolParaFile(const QString &path);
  // The zones of zoneFile as cells of the initialFile grid, entry i of cells
  // and values describing the same Polygon or MultiPolygon feature (every
  // part's exterior ring into one list; other features skipped). A vertex
  // maps to the cell one left and one up of the cell that holds it; a zone's
  // cells are listed column by column, rows ascending; cells outside the grid
  // are dropped while reading. A ring with a vertex too far out for an int cell adds no cells.
  // Both lists are empty when either file does not open.
  void readZonePolygons(QVector<QVector<QPoint>> &cells, QVector<QString> &values) const;
};
