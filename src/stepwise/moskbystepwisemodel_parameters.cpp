// The two parameter files of the step-wise window, read by position, and the
// step settings its run hands to each step.
#include "stepwise/moskbystepwisemodel.h"
#include "stepwise/stepparameterfiles.h"

namespace sw = orvo::stepwise;

// The members are given by position in braces, so their order must follow CaSettingsRef's
// declaration.
sw::CaSettingsRef moskByStepWiseModel::caMembers() {
  return {nNeighborSize, vNeighborWeights, vDkWeights,  vSeedWeights,      dPatchGenerate,
          nStepSize,     vDemand,          vRestraints, qstrConstraintFile};
}

sw::PgSettingsRef moskByStepWiseModel::pgMembers() {
  return {vDrivingData, qstrSampleFile, nMLMethod, nRFTrees, nHiddenLayer, nRunningTimes};
}

sw::CaStepSettings moskByStepWiseModel::caSettings() {
  sw::CaStepSettings ca = sw::caStepSettings(caMembers());
  // The iteration count and class lists come from the form and window, not the file, and are read
  // afresh on each call.
  ca.iterations = ui.spinBoxInternal->value();
  ca.codes = vCodes;
  ca.names = vNames;
  ca.colors = vColors;
  return ca;
}

bool moskByStepWiseModel::readCAParaFile() {
  sw::CaFileExtras extras{qstrPgData, nIterationRounds};
  const QString failure = sw::readStepCaFile(qstrCAParaFile, vCodes, caMembers(), extras);
  // The extras are copied back before the result is checked, so values read before a failure stay.
  qstrPgData = extras.pg;
  nIterationRounds = extras.iterations;
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}

bool moskByStepWiseModel::readPgParaFile() {
  const QString failure = sw::readStepPgFile(qstrPgParaFile, pgMembers());
  if (failure.isEmpty()) return true;
  logCheckLine(failure, false);
  return false;
}
