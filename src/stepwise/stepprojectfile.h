#pragma once
// The step-wise project file (root "Step_CA_Model_Parameters"): the five
// paths and two counts of a step-wise run. The model parameters stay in the
// CA and growth-probability parameter files it names.
//
//   Step_CA_Model_Parameters
//     Land-use_Data: Original, Reference, Save_Path
//     Paras: Pg, CA, Iteration_Rounds, Step_Iteration_Rounds
//
// The writer produces exactly these elements in this order (Pg before CA),
// counts as "%d". The reader takes each value from the first element at its
// full path, so order and other elements do not matter and a missing element
// reads as empty text.

#include <QString>

namespace orvo::stepwise {

struct StepProject {
  QString landUse;      // Original
  QString reference;    // Reference
  QString outputPath;   // Save_Path
  QString pgParaFile;   // Paras/Pg
  QString caParaFile;   // Paras/CA
  int rounds = 0;       // Paras/Iteration_Rounds
  int iterations = 0;   // Paras/Step_Iteration_Rounds

  // Every path is set (the counts are always written).
  bool complete() const;
};

// Writes project to path (locale encoding on the program side, UTF-8 in the
// file). False when nothing could be written, also for an empty path.
bool writeStepProject(const QString &path, const StepProject &project);

enum class StepProjectRead {
  Read,         // *project filled
  InvalidName,  // the text after the last "." is not exactly "xml"
  Unreadable    // not a readable, well-formed XML document, or its root is not
                // "Step_CA_Model_Parameters"
};

// Reads a project file. Texts are decoded as UTF-8; a count that is no
// decimal integer reads as 0. *project is left alone unless Read.
StepProjectRead readStepProject(const QString &path, StepProject *project);

// The boxes of the export and import.
inline const char *const kIncompleteProject = "Incomplete parameters!";
inline const char *const kProjectSaved = "Project saved successfully!";
inline const char *const kInvalidProjectName = "The project file is Invalid!";
inline const char *const kUnreadableProject = "Error reading project file!";

}  // namespace orvo::stepwise
