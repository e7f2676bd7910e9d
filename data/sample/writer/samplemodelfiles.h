#pragma once
// The model files of the sample county: parameter and colour-scheme files of
// a land-use model and of a density model, made with the same writers as the
// program's editors. They hold absolute paths to the county's rasters, so they
// are written where they are used instead of being kept in the source tree.

#include <QString>
#include <QStringList>

namespace orvo::sample {

// The names of the written files, in the folder handed to writeModelFiles.
inline constexpr const char *kLandUseCaFile = "landuse_ca_parameters.xml";
inline constexpr const char *kLandUsePgFile = "landuse_pg_parameters.xml";
inline constexpr const char *kLandUseSampleFile = "landuse_sample.csv";
inline constexpr const char *kLandUseSchemeFile = "landuse_scheme.xml";
inline constexpr const char *kDensityCaFile = "density_ca_parameters.xml";
inline constexpr const char *kDensityPgFile = "density_pg_parameters.xml";
inline constexpr const char *kDensitySampleFile = "density_sample.csv";
inline constexpr const char *kDensitySchemeFile = "density_scheme.xml";
// A step-wise project file naming the step-wise CA parameter file and the
// land-use model's growth-probability file, and the empty folder it names for
// the step files: kStepRounds steps of kStepIterations iterations, the
// step-wise window's own defaults. Every step of a step-wise run gets the
// whole demand of its CA file, so the step-wise file's demand is what one
// step adds: the period's gain divided by kStepRounds.
inline constexpr const char *kStepCaFile = "landuse_stepwise_ca_parameters.xml";
inline constexpr const char *kStepProjectFile = "stepwise_project.xml";
inline constexpr const char *kStepOutputFolder = "stepwise_output";
inline constexpr int kStepRounds = 10;
inline constexpr int kStepIterations = 10;
// A multi-model project file: row 1 the land-use model, row 2 the density
// model, kMultiModelRounds rounds of kMultiModelIterations iterations.
inline constexpr const char *kMultiModelProjectFile = "multimodel_project.xml";
inline constexpr int kMultiModelRounds = 2;
inline constexpr int kMultiModelIterations = 3;

// Share of the valid cells taken, evenly spread, as training cells.
inline constexpr double kSamplingRate = 0.05;

// Writes fourteen files into outDir (created when missing; files of the same
// name are replaced) from the sample county in sampleDir:
// - normalize_distance_to_centre.tif, normalize_distance_to_roads.tif and
//   normalize_elevation.tif: the three driving factors divided by their
//   largest value (the program's normalising tool), the driving rasters of
//   both growth-probability files;
// - land use: the CA parameter file (rasters of 2010 and 2020, the
//   constraint and growth-probability rasters, demand and forbidden
//   transitions from the county's two CSV files, default weights), the
//   growth-probability parameter file on landuse_2010.tif with the
//   normalised driving factors and its sample CSV, and the colour scheme of
//   the six classes;
// - the step-wise CA parameter file kStepCaFile: the land-use CA parameter
//   file with each class's demand divided by kStepRounds (rounded to the
//   nearest cell);
// - density: the CA parameter file (densities of 2010 and 2020, the state
//   raster, the districts, the density growth probability; the demand is the
//   total of the 2020 density), the growth-probability parameter file on the
//   state raster with its sample CSV, and a density colour scheme with the
//   districts as zones;
// - the step-wise project file: both land-use maps, kStepCaFile, the
//   land-use growth-probability file, the output folder kStepOutputFolder
//   (made here) and
//   kStepRounds steps of kStepIterations iterations, ready to drop on the
//   step-wise window;
// - the multi-model project file: a "MOSK" row with the land-use model's
//   three files and a "DensityCA" row with the density model's, ready to
//   drop on the multi-model window.
// The sample CSVs are drawn uniformly at kSamplingRate, so every call writes
// the same cells. Returns the paths written; on failure *error (when given)
// says what failed and the list is empty. Needs a QApplication: the demand
// and transition tables are read through the parameter editors' tables.
QStringList writeModelFiles(const QString &sampleDir, const QString &outDir,
                            QString *error = nullptr);

}  // namespace orvo::sample
