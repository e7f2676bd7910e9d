// The two parameter files of the step-wise window, read by position.
#include <QFile>

#include "common/logformat.h"
#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"
#include "stepwise/moskbystepwisemodel.h"

using orvo::landuse::kCodeContentMismatch;
using orvo::landuse::kCodeCountMismatch;

namespace {

const char *const kCaUnreadable = "Error reading CA parameter file!";
const char *const kPgUnreadable = "Error reading Pg parameter file!";

}  // namespace

bool moskByStepWiseModel::readCAParaFile() {
  const auto fail = [this](const char *message) {
    logCheckLine(QString::fromLatin1(message), false);
    return false;
  };
  CXml2Document doc(qstrCAParaFile.toLocal8Bit().constData());
  if (!doc.isValid()) return fail(kCaUnreadable);
  const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(doc);
  const orvo::landuse::LandUseCaParameters &v = r.values;

  // "Pg" and the four values after it.
  if (!r.hasPg || r.runValuesRead < 4) return fail(kCaUnreadable);
  qstrPgData = v.pg;
  nNeighborSize = v.neighborSize;
  dPatchGenerate = v.patchGenerate;
  nStepSize = v.stepSize;
  nIterationRounds = v.iterations;

  // The types, compared with the window's by count and content, not order.
  if (!r.codes.present) return fail(kCaUnreadable);
  if (r.codes.counted != vCodes.size()) return fail(kCodeCountMismatch);
  for (const int code : v.codes)
    if (!vCodes.contains(code)) return fail(kCodeContentMismatch);

  // Demand and weights by position: the k-th value goes with the k-th type.
  if (!r.demand.present) return fail(kCaUnreadable);
  if (r.demand.counted != vCodes.size()) return fail(kCodeCountMismatch);
  vDemand = v.demand;
  if (!r.neighborWeights.present) return fail(kCaUnreadable);
  if (r.neighborWeights.counted != vCodes.size()) return fail(kCodeCountMismatch);
  vNeighborWeights = v.neighborWeights;
  if (!r.dkWeights.present) return fail(kCaUnreadable);
  if (r.dkWeights.counted != vCodes.size()) return fail(kCodeCountMismatch);
  vDkWeights = v.dkWeights;
  vSeedWeights = QVector<double>(vDkWeights.size(), 0.1);

  // Forbidden transitions, each (row, column) from the first two children.
  vRestraints.clear();
  if (!r.limits.present || v.limits.size() < r.limits.counted) return fail(kCaUnreadable);
  vRestraints = v.limits;
  return true;
}

bool moskByStepWiseModel::readPgParaFile() {
  const auto fail = [this](const char *message) {
    logCheckLine(QString::fromLatin1(message), false);
    return false;
  };
  CXml2Document doc(qstrPgParaFile.toLocal8Bit().constData());
  if (!doc.isValid()) return fail(kPgUnreadable);
  const orvo::pg::PgParameterReading r = orvo::pg::readPgParameters(doc);

  if (!r.drivingData) return fail(kPgUnreadable);
  vDrivingData.clear();
  for (const QString &path : r.values.drivingFiles) vDrivingData.push_back(path);

  if (!r.sampleFile) return fail(kPgUnreadable);
  qstrSampleFile = r.values.sampleFile;
  if (!QFile::exists(qstrSampleFile)) return fail("Error reading sampling file!");

  if (r.learnerValuesRead < 4) return fail(kPgUnreadable);
  nMLMethod = r.values.learner;
  nRFTrees = r.values.decisionTrees;
  nHiddenLayer = r.values.hiddenLayer;
  nRunningTimes = r.values.runningTimes;
  return true;
}
