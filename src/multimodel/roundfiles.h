#pragma once
// The files of a multi-model run in its output directory D, and the coupling
// drivers every stage adds from the second round on.
//
// r is the 0-based round, m and j 0-based models, i the 1-based internal
// iteration:
//   D/Iteration(r+1)_Model(m+1)/   round directory: i.tif (and, for a land-use
//                                  model, LanduseResult.tif; for a density
//                                  model, Neighbor.tif and OP.tif)
//   D/Extract_r_m.tif              land expansion of land-use model m
//   D/Pg_r_m.tif                   growth probability of model m
//   D/Vy_(r+1)_m.tif               round result: copy of the last i.tif
//   D/Vy_r_j_normalize.tif         coupling raster of model j's round-r result
//                                  (r >= 1), a driver of every stage of round r

#include <QString>
#include <QStringList>
#include <QVector>

namespace orvo::multimodel {

QString roundDirectory(const QString &outputDir, int round, int model);
QString iterationRasterPath(const QString &outputDir, int round, int model, int iteration);
QString extractPath(const QString &outputDir, int round, int model);
QString pgPath(const QString &outputDir, int round, int model);
// Vy_completed_model.tif: the result of model after `completed` rounds.
QString roundResultPath(const QString &outputDir, int completed, int model);
QString couplingPath(const QString &outputDir, int round, int model);

// The driving factors of a stage of round r over modelCount models: own,
// then from r >= 1 the coupling rasters of every model in table order, the
// running model included.
QStringList stageDrivers(const QStringList &own, const QString &outputDir, int round,
                         int modelCount);

// Writes the coupling rasters of round r (r >= 1) from the round results
// Vy_r_j: a land-use result (isMosk[j]) as Float32, a density result in its
// own type. Each old coupling raster is removed first, with its side files.
// False at the first one that was not written, with its path in *failed.
bool writeCouplingRasters(const QString &outputDir, int round, const QVector<bool> &isMosk,
                          QString *failed);

// Every file a stage of model m in round r writes (the iteration rasters of
// `iterations` iterations and the round directory's fixed names included;
// the coupling rasters of round r are not among them).
QStringList stageFiles(const QString &outputDir, int round, int model, bool isMosk,
                       int iterations);

// Every file of a run of `rounds` rounds: the stage files of every stage and
// the coupling rasters of rounds 1 .. rounds-1.
QStringList runFiles(const QString &outputDir, int rounds, const QVector<bool> &isMosk,
                     int iterations);

}  // namespace orvo::multimodel
