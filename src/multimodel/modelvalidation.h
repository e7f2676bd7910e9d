#pragma once
// The checks a multi-model run makes before its first round: the round
// counts, the model table, every model's parameter files and rasters, and the
// output directory. The first problem found ends the checks.

#include <QString>
#include <QStringList>
#include <QVector>

class QObject;
struct moskModelParas;
struct densityModelParas;

namespace orvo::multimodel {

// The parameter files a model was read from: its CA and growth-probability
// files as the model table names them.
struct ModelFiles {
  QString ca;
  QString pg;
};

// The message of the first check a land-use model fails, empty when it
// passes them all. Rasters are read one at a time, band 1 whole. An input
// raster the model has no path for is named with the file it should have
// come from (files; without them, the input alone).
QString landUseModelRefusal(const moskModelParas &model, const ModelFiles &files = {});

// The same for a density model.
QString densityModelRefusal(const densityModelParas &model, const ModelFiles &files = {});

struct ValidationOutcome {
  bool unsetCell = false;  // a table cell reads "NULL": a box, no log line
  QString message;         // the refusal logged as one red line
  bool passed() const { return !unsetCell && message.isEmpty(); }
};

// Checks the round counts, then the table rows (cell texts in column order
// "Type", "CA Params", "Pg Params", "Symbolization"), loads every row's
// parameter set (parented to parent, loading may show its boxes over it),
// checks the models in row order and finally the output path.
ValidationOutcome validateModels(int iterationRounds, int internalIterations,
                                 const QVector<QStringList> &rows, const QString &outputPath,
                                 QObject *parent);

}  // namespace orvo::multimodel
