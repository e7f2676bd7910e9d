#pragma once
// The growth-probability parameter file and its sample CSV.
//
// The file (root "Pg_Model_Parameters") names the land-use raster, the
// driving-factor rasters, the sampling rule with the sample CSV already drawn,
// and the learner with both learners' settings. Every element is always
// written, in this order:
//   LandUseData, Driving_Data/Data..., Sampling/{Method, Rate, File},
//   ML/{Method, RFTrees, Hidden_Layer, Running_Times}
// Readers count the "Data" children and take that many children from the
// first on, read "Sampling/File", and take the first four children of "ML" by
// position, whatever their names: the order is part of the format.
//
// The sample CSV lists one training cell per line, "row,column" (0-based, row
// 0 at the top), in the order the cells were drawn, without a header.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "inputs/pgsampling.h"

class CXml2Document;

namespace orvo::pg {

struct PgParameters {
  QString landUse;            // "LandUseData" (written, not read)
  QStringList drivingFiles;   // "Driving_Data/Data", in list order
  int samplingMethod = UniformSampling;  // "Sampling/Method" (written, not read)
  double samplingRate = 0.3;  // "Sampling/Rate" (written, not read)
  QString sampleFile;         // "Sampling/File": the sample CSV, may be empty
  int learner = 0;            // "ML" 1st child: 0 random forest, 1 neural network
  int decisionTrees = 80;     // "ML" 2nd child ("RFTrees")
  int hiddenLayer = 1;        // "ML" 3rd child ("Hidden_Layer")
  int runningTimes = 5;       // "ML" 4th child ("Running_Times")
};

// The ranges the parameter editor and the estimation window offer for the
// learner settings.
constexpr int kMinDecisionTrees = 1, kMaxDecisionTrees = 1000;
constexpr int kMinHiddenLayer = 1, kMaxHiddenLayer = 40;
constexpr int kMinRunningTimes = 5, kMaxRunningTimes = 99;

// Why the chosen learner's settings read from a file cannot be used: more
// decision trees, hidden-layer neurons or training restarts than the editor
// offers (such a run takes minutes or more); empty when they can. Counts
// below 1 are left to the learners' own checks.
QString learnerSettingsProblem(int learner, int decisionTrees, int hiddenLayer, int runningTimes);

// Builds the file in an empty document. Paths go in the local 8-bit encoding
// (an empty path is an element without text); integers "%d", the rate "%lf"
// (0.3 gives 0.300000, in any locale). False when an element cannot be made or
// a text cannot be converted.
bool buildPgParameters(CXml2Document &doc, const PgParameters &p);

// Builds the file and saves it to path. False when nothing was written.
bool savePgParameters(const QString &path, const PgParameters &p);

// What a reader found. Fields it did not reach keep the values they had in the
// record handed to the reader.
struct PgParameterReading {
  bool loaded = false;        // the document was valid (path reader only)
  PgParameters values;
  bool drivingData = false;   // "Pg_Model_Parameters/Driving_Data" was there
  bool sampleFile = false;    // "Pg_Model_Parameters/Sampling/File" was there
  int learnerValuesRead = 0;  // children of "ML" taken, 0 to 4
};

// Reads a loaded document. With "Driving_Data" present, drivingFiles is
// replaced by the texts of its first n element children, n being the number
// of its children named "Data" (UTF-8). The learner values are the first four
// element children of "ML", parsed as integers by the XML helper (longest
// numeric prefix, 0 without one); reading stops at the first missing child.
PgParameterReading readPgParameters(CXml2Document &doc, const PgParameters &defaults = {});
// Loads path and reads it; loaded is false (and values are the defaults) when
// the file cannot be loaded.
PgParameterReading readPgParameters(const QString &path, const PgParameters &defaults = {});

// The name of a sample CSV drawn at time now: "../yyyy_MM_dd_hh_mm_ss_sample.csv",
// relative to the working directory. suffix > 0 gives
// "../yyyy_MM_dd_hh_mm_ss_<suffix>_sample.csv".
QString sampleCsvFileName(const QDateTime &now, int suffix = 0);

// Outcome of drawing and writing a sample CSV.
enum class SampleFileStatus {
  Written,
  LandUseUnreadable,  // does not open, has not exactly one band, is not Byte, or
                      // is too large to hold in memory
  NotCreated,         // the CSV could not be created or written
};

// The training cells drawn from a land-use raster: indices into its
// row-major band of width columns, in the order they were drawn.
struct DrawnSample {
  std::vector<qint64> cells;
  qint64 width = 0;
};

// Draws the training cells of the land-use raster (uniform when method is
// UniformSampling, random otherwise, at rate) through the sampling functions,
// writing nothing. False when the land use is unreadable (as
// SampleFileStatus::LandUseUnreadable says); *sample is then unchanged.
bool drawSample(const QString &landUsePath, int method, double rate, DrawnSample *sample,
                const IndexSource &draw = randomDeviceIndexSource());

// Writes a drawn sample as a new sample CSV named after now, as the writer
// below does; gives Written or NotCreated.
SampleFileStatus writeSampleFile(const DrawnSample &sample, const QDateTime &now,
                                 QString *fileName);

// drawSample, then the writer above: draws the training cells of the
// land-use raster and writes them as a new sample CSV named after now. A
// name already taken on disk gets the next free suffix, so no earlier sample
// is replaced. On Written, *fileName holds the name as formed (relative,
// "../..."); otherwise it is unchanged and no file is left behind.
SampleFileStatus writeSampleFile(const QString &landUsePath, int method, double rate,
                                 const QDateTime &now, QString *fileName,
                                 const IndexSource &draw = randomDeviceIndexSource());

}  // namespace orvo::pg
