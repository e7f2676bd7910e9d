#pragma once
// The multi-model project file: the two round counts and the model table
// (type, CA parameter file, growth-probability parameter file, colour-scheme
// file per row), root "Multi_Step_CA_Model_Parameters".

#include <QString>
#include <QStringList>
#include <QVector>

class CXml2Document;

namespace orvo::multimodel {

// The most models a project holds.
inline constexpr int kMaxModels = 5;

struct ProjectSettings {
  int rounds = 10;      // "Iteration Rounds"
  int iterations = 10;  // "Internal Iterations"
  // One entry per model row: the four cell texts in column order.
  QVector<QStringList> rows;
};

// Builds the document; texts are handed to the XML helper in the locale's
// 8-bit encoding. False when a text could not be stored.
bool buildProjectFile(CXml2Document &doc, const ProjectSettings &settings);

enum class ProjectReadStatus {
  Ok,
  Unreadable,    // wrong root, no model list, a model with fewer than four values
  TooManyModels  // more than kMaxModels models
};

// Reads the whole loaded document into *out before anything uses it; *out is
// only written on Ok. Round counts that are missing or not integers read as 0
// (callers clamp them to their ranges). An invalid document is Unreadable.
ProjectReadStatus readProjectFile(CXml2Document &doc, ProjectSettings *out);

}  // namespace orvo::multimodel
