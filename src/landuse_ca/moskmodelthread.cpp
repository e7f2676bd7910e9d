#include "landuse_ca/moskmodelthread.h"

#include <QMetaType>

#include "landuse_ca/moskrandom.h"

moskModelThread::moskModelThread(QObject *parent) : QThread(parent) {
  qRegisterMetaType<QVector<double>>("QVector<double>");
}

moskModelThread::~moskModelThread() = default;

void moskModelThread::setFilePaths(QString landUseFile, QString referenceFile, QString pgFile,
                                   QString constraintFile, QString outputDir) {
  qstrLandUseFile = landUseFile;
  qstrReferenceFile = referenceFile;
  qstrPgFile = pgFile;
  qstrConstraintFile = constraintFile;
  qstrOutputDir = outputDir;
}

void moskModelThread::setCAParas(int neighborSize, QVector<double> neighborWeights,
                                 QVector<double> dkWeights, QVector<double> seedWeights,
                                 int iterations, double patchGenerate, int stepSize) {
  nNeighborSize = neighborSize;
  vNeighborWeights = neighborWeights;
  vDkWeights = dkWeights;
  vSeedWeights = seedWeights;
  nIterations = iterations;
  dPatchGenerate = patchGenerate;
  nStepSize = stepSize;
}

void moskModelThread::setDemandAndRestraint(QVector<int> landDemand, QVector<QPoint> restraints) {
  vLandDemand = landDemand;
  vRestraints = restraints;
}

void moskModelThread::setScheme(QVector<int> typeCodes, QVector<QString> typeNames,
                                QVector<QColor> typeColors) {
  vTypeCodes = typeCodes;
  vTypeNames = typeNames;
  vTypeColors = typeColors;
}

void moskModelThread::setRandomSource(std::shared_ptr<CMoskRandom> source) {
  randomSource = std::move(source);
}

MoskPgGrid moskModelThread::readPgData(const QByteArray &, QString *error) {
  if (error) *error = QStringLiteral("not implemented");
  return {};
}

bool moskModelThread::runModel(QVector<double> &, QVector<double> &, QVector<double> &) {
  emit sig_log(QStringLiteral("The land-use CA engine is not available yet"), false);
  return false;
}

void moskModelThread::run() {
  QVector<double> fom, pa, ua;
  emit sig_log(QStringLiteral("Initialising the model.."), true);
  bSucceeded = runModel(fom, pa, ua);
  emit sig_finished();
  emit sig_accurary(fom, pa, ua);
}
