/*
 * Holds both records and fills one of them by model type; the other keeps whatever it held, and
 * isMosk tells callers which one was loaded.
 */
#include "parameters/multicamodelparas.h"

multiCAModelParas::multiCAModelParas(QObject *parent) : QObject(parent) {}

void multiCAModelParas::loadModelParas(const QString &type, const QString &caFile,
                                       const QString &pgFile, const QString &schemeFile) {
  isMosk = type == QLatin1String("MOSK");
  if (isMosk) {
    moskParas.readCAParaFile(caFile);
    moskParas.readPgParaFile(pgFile);
    moskParas.readSymbolParaFile(schemeFile);
  } else {
    densityParas.readCAParaFile(caFile);
    densityParas.readPgParaFile(pgFile);
    densityParas.readSymbolParaFile(schemeFile);
  }
}
