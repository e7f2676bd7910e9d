#pragma once
// The checks a land-use simulation makes on its rasters and run parameters
// before it starts. Plain code: the window turns the findings into log lines.

#include <QString>
#include <QVector>

namespace orvo::landuse {

struct SimulationInputs {
  QString landUse;     // start land-use raster
  QString reference;   // reference land-use raster
  QString pg;          // growth-probability raster
  QString constraint;  // constraint raster; empty skips its checks
  int iterations = 10;
  int neighborSize = 3;
  double patchGenerate = 0.9;
  int stepSize = 400;
};

struct CheckFinding {
  QString message;
  bool warning = false;  // false: an error, which ends the checks
};

struct CheckReport {
  bool ok = true;  // no error found (warnings may have been found)
  QVector<CheckFinding> findings;
};

// Runs the checks in their fixed order: start, reference, growth-probability
// and constraint raster, then the four parameters. The first error ends the
// checks; warnings (projection mismatches) are collected and the checks go on.
CheckReport checkSimulationInputs(const SimulationInputs &in);

// The same checks without a growth-probability raster (the runs that make
// their own): the start and the reference land-use raster with their
// messages in the same order (both open, band 1 Byte, one band, the same
// size; a projection mismatch only warns, and with equal projections both
// hold as many codes; every start code is a reference code), then the
// constraint raster, when one is named, against the start raster's size and
// projection.
CheckReport checkLandUseRasters(const QString &landUse, const QString &reference,
                                const QString &constraint = QString());

}  // namespace orvo::landuse
