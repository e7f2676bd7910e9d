#pragma once
// The two parameter files of a step-wise or stage-wise run, read by position
// into the members of a window. Each reader sets every value as soon as it
// has read it, so a read that stops leaves what it read before and keeps the
// earlier values of the rest.

#include <QPoint>
#include <QString>
#include <QStringList>
#include <QVector>

#include "stepwise/steprun.h"

namespace orvo::stepwise {

// The members in which a window keeps what the CA parameter file sets.
struct CaSettingsRef {
  int &neighborSize;
  QVector<double> &neighborWeights;
  QVector<double> &dkWeights;
  QVector<double> &seedWeights;
  double &patchGenerate;
  int &stepSize;
  QVector<int> &demand;
  QVector<QPoint> &restraints;
  QString &constraintFile;  // empty: no constraint raster
};

// The members in which a window keeps what the growth-probability parameter
// file sets.
struct PgSettingsRef {
  QVector<QString> &drivingData;
  QString &sampleFile;
  int &learner;
  int &decisionTrees;
  int &hiddenLayer;
  int &runningTimes;
};

// A step's settings from those members; the CA's iteration count and scheme
// are the caller's to fill.
CaStepSettings caStepSettings(const CaSettingsRef &ca);
PgStepSettings pgStepSettings(const PgSettingsRef &pg);

// What a land-use CA parameter file holds beyond a step's CA settings: its
// growth-probability path and iteration count, which a run does not use.
struct CaFileExtras {
  QString pg;
  int iterations = 10;
};

// The land-use CA parameter file at path: the constraint raster
// ("Land-use_Data/Contarin"; an empty or absent element is no constraint),
// "Pg" with the four values after it (neighbourhood size, patch threshold and
// step size into ca, the iteration count into extras), then the types, which
// must match codes in number and content (not order), demand and both weight
// lists by position (the k-th value goes with the k-th type), seed weights of
// 0.1 each, and the forbidden transitions, each (row, column) from a "Limit"
// entry's first two children.
// Returns the message of the red line that ends the read, or an empty text
// when everything was read. A file that does not load, or that lacks an
// element read or holds fewer children than it counts, gives "Error reading
// CA parameter file!".
QString readStepCaFile(const QString &path, const QVector<int> &codes, const CaSettingsRef &ca,
                       CaFileExtras &extras);

// The growth-probability parameter file at path: the driving rasters, the
// sample file (which must exist: "Error reading sampling file!") and the four
// learner settings. Returns the failure's message, empty after a full read;
// a file that does not load or lacks an element gives "Error reading Pg
// parameter file!".
QString readStepPgFile(const QString &path, const PgSettingsRef &pg);

// The files a stage's pair of parameter files names as inputs of its
// rounds: the CA file's constraint raster, the growth-probability file's
// sample CSV and driving rasters. A file that does not load names none (its
// round refuses it when it reads it).
QStringList stageFileInputs(const QString &caPath, const QString &pgPath);

}  // namespace orvo::stepwise
