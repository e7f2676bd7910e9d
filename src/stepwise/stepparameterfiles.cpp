/*
 * Reads a step's CA and growth-probability parameter files into a window's members through the
 * reference structs, and copies those members into the value settings a step runs with. Each
 * reader checks one element at a time and returns the first failure's message, so members assigned
 * before it keep their new values and the rest keep their old ones. A separate lookup lists the
 * files both parameter files name, for a stage-wise run's input check.
 */
#include "stepwise/stepparameterfiles.h"

#include <QFile>

#include "common/xml2document.h"
#include "inputs/pgparameterfile.h"
#include "landuse_ca/caparameterfile.h"

namespace orvo::stepwise {

namespace {

const char *const kCaUnreadable = "Error reading CA parameter file!";
const char *const kPgUnreadable = "Error reading Pg parameter file!";

QString message(const char *text) { return QString::fromLatin1(text); }

}  // namespace

// Copies every referenced member; iterations, codes, names and colours keep the CaStepSettings
// defaults.
CaStepSettings caStepSettings(const CaSettingsRef &ca) {
  CaStepSettings out;
  out.neighborSize = ca.neighborSize;
  out.neighborWeights = ca.neighborWeights;
  out.dkWeights = ca.dkWeights;
  out.seedWeights = ca.seedWeights;
  out.patchGenerate = ca.patchGenerate;
  out.stepSize = ca.stepSize;
  out.demand = ca.demand;
  out.restraints = ca.restraints;
  out.constraintFile = ca.constraintFile;
  return out;
}

PgStepSettings pgStepSettings(const PgSettingsRef &pg) {
  PgStepSettings out;
  // The window keeps a QVector<QString> and the step a QStringList, so the list is rebuilt from
  // the iterator range.
  out.drivingData = QStringList(pg.drivingData.begin(), pg.drivingData.end());
  out.learner = pg.learner;
  out.sampleFile = pg.sampleFile;
  out.decisionTrees = pg.decisionTrees;
  out.hiddenLayer = pg.hiddenLayer;
  out.runningTimes = pg.runningTimes;
  return out;
}

QString readStepCaFile(const QString &path, const QVector<int> &codes, const CaSettingsRef &ca,
                       CaFileExtras &extras) {
  using orvo::landuse::kCodeContentMismatch;
  using orvo::landuse::kCodeCountMismatch;
  // The path reaches the XML library in the local 8-bit encoding.
  CXml2Document doc(path.toLocal8Bit().constData());
  if (!doc.isValid()) return orvo::unreadableXmlMessage(message(kCaUnreadable), doc);
  const orvo::landuse::LandUseCaReading r = orvo::landuse::readLandUseCaParameters(doc);
  const orvo::landuse::LandUseCaParameters &v = r.values;

  // The constraint raster every step of the run applies.
  ca.constraintFile = r.hasConstraint ? v.constraint : QString();

  // "Pg" and the four values after it.
  if (!r.hasPg || r.runValuesRead < 4) return message(kCaUnreadable);
  // The Pg values go in only after the Pg check passes, while the constraint above is set even
  // when that check fails.
  extras.pg = v.pg;
  ca.neighborSize = v.neighborSize;
  ca.patchGenerate = v.patchGenerate;
  ca.stepSize = v.stepSize;
  extras.iterations = v.iterations;

  // The types, compared with the window's by count and content, not order.
  if (!r.codes.present) return message(kCaUnreadable);
  // The type count must equal the window's, and each read code must appear among its codes, e.g.
  // read {3, 1, 2} matches window {1, 2, 3}.
  if (r.codes.counted != codes.size()) return message(kCodeCountMismatch);
  for (const int code : v.codes)
    if (!codes.contains(code)) return message(kCodeContentMismatch);

  // Demand and weights by position: the k-th value goes with the k-th type.
  if (!r.demand.present) return message(kCaUnreadable);
  if (r.demand.counted != codes.size()) return message(kCodeCountMismatch);
  ca.demand = v.demand;
  if (!r.neighborWeights.present) return message(kCaUnreadable);
  if (r.neighborWeights.counted != codes.size()) return message(kCodeCountMismatch);
  ca.neighborWeights = v.neighborWeights;
  if (!r.dkWeights.present) return message(kCaUnreadable);
  if (r.dkWeights.counted != codes.size()) return message(kCodeCountMismatch);
  ca.dkWeights = v.dkWeights;
  // One seed weight of 0.1 per dk weight, e.g. three types give {0.1, 0.1, 0.1}.
  ca.seedWeights = QVector<double>(ca.dkWeights.size(), 0.1);

  // Forbidden transitions, each (row, column) from the first two children.
  ca.restraints.clear();
  // The restraints were just cleared, so a failure here leaves an empty list rather than the
  // earlier one; the read must yield at least as many entries as the element counts.
  if (!r.limits.present || v.limits.size() < r.limits.counted) return message(kCaUnreadable);
  ca.restraints = v.limits;
  return QString();
}

QString readStepPgFile(const QString &path, const PgSettingsRef &pg) {
  CXml2Document doc(path.toLocal8Bit().constData());
  if (!doc.isValid()) return orvo::unreadableXmlMessage(message(kPgUnreadable), doc);
  const orvo::pg::PgParameterReading r = orvo::pg::readPgParameters(doc);

  if (!r.drivingData) return message(kPgUnreadable);
  pg.drivingData = QVector<QString>(r.values.drivingFiles.begin(), r.values.drivingFiles.end());

  if (!r.sampleFile) return message(kPgUnreadable);
  pg.sampleFile = r.values.sampleFile;
  // The sample path is stored before its existence check, so a missing file still replaces the old
  // path.
  if (!QFile::exists(pg.sampleFile)) return QStringLiteral("Error reading sampling file!");

  if (r.learnerValuesRead < 4) return message(kPgUnreadable);
  // A non-empty text from the range check becomes the failure message, and none of the four
  // learner settings is stored.
  const QString range = orvo::pg::learnerSettingsProblem(
      r.values.learner, r.values.decisionTrees, r.values.hiddenLayer, r.values.runningTimes);
  if (!range.isEmpty()) return range;
  pg.learner = r.values.learner;
  pg.decisionTrees = r.values.decisionTrees;
  pg.hiddenLayer = r.values.hiddenLayer;
  pg.runningTimes = r.values.runningTimes;
  return QString();
}

QStringList stageFileInputs(const QString &caPath, const QString &pgPath) {
  QStringList inputs;
  CXml2Document doc(caPath.toLocal8Bit().constData());
  // The constraint text is appended as read, even when it is empty or absent.
  if (doc.isValid()) inputs << orvo::landuse::readLandUseCaParameters(doc).values.constraint;
  const orvo::pg::PgParameterReading pg = orvo::pg::readPgParameters(pgPath);
  // The sample file comes first, then every driving raster; a growth-probability file that does
  // not load adds neither.
  if (pg.loaded) inputs << pg.values.sampleFile << pg.values.drivingFiles;
  return inputs;
}

}  // namespace orvo::stepwise
