// The two parameter files of the step-wise window, read by position, and the
// step settings its run hands to each step.
#include "stepwise/moskbystepwisemodel.h"
#include "stepwise/stepparameterfiles.h"

namespace sw = orvo::stepwise;

sw::CaStepSettings moskByStepWiseModel::caSettings() const {
  sw::CaStepSettings ca;
  ca.neighborSize = nNeighborSize;
  ca.neighborWeights = vNeighborWeights;
  ca.dkWeights = vDkWeights;
  ca.seedWeights = vSeedWeights;
  ca.iterations = ui.spinBoxInternal->value();
  ca.patchGenerate = dPatchGenerate;
  ca.stepSize = nStepSize;
  ca.codes = vCodes;
  ca.names = vNames;
  ca.colors = vColors;
  ca.demand = vDemand;
  ca.restraints = vRestraints;
  ca.constraintFile = qstrConstraintFile;
  return ca;
}

sw::PgStepSettings moskByStepWiseModel::pgSettings() const {
  sw::PgStepSettings pg;
  pg.drivingData = QStringList(vDrivingData.begin(), vDrivingData.end());
  pg.learner = nMLMethod;
  pg.sampleFile = qstrSampleFile;
  pg.decisionTrees = nRFTrees;
  pg.hiddenLayer = nHiddenLayer;
  pg.runningTimes = nRunningTimes;
  return pg;
}

bool moskByStepWiseModel::readCAParaFile() {
  sw::CaStepSettings ca = caSettings();
  sw::CaFileExtras extras{qstrPgData, nIterationRounds};
  const QString failure = sw::readStepCaFile(qstrCAParaFile, vCodes, ca, extras);
  qstrPgData = extras.pg;
  nIterationRounds = extras.iterations;
  nNeighborSize = ca.neighborSize;
  dPatchGenerate = ca.patchGenerate;
  nStepSize = ca.stepSize;
  vDemand = ca.demand;
  vNeighborWeights = ca.neighborWeights;
  vDkWeights = ca.dkWeights;
  vSeedWeights = ca.seedWeights;
  vRestraints = ca.restraints;
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}

bool moskByStepWiseModel::readPgParaFile() {
  sw::PgStepSettings pg = pgSettings();
  const QString failure = sw::readStepPgFile(qstrPgParaFile, pg);
  vDrivingData = QVector<QString>(pg.drivingData.begin(), pg.drivingData.end());
  qstrSampleFile = pg.sampleFile;
  nMLMethod = pg.learner;
  nRFTrees = pg.decisionTrees;
  nHiddenLayer = pg.hiddenLayer;
  nRunningTimes = pg.runningTimes;
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}
