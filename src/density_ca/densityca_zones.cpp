// Density CA window: the colour-scheme dialog, the zone scheme it hands back,
// the zone-by-zone evaluation of a run and the zone layer over the map.
#include <qgsmapcanvas.h>
#include <qgsvectorlayer.h>

#include <QMetaType>

#include "common/logformat.h"
#include "common/maplayers.h"
#include "common/prompt.h"
#include "density_ca/densityca.h"
#include "density_ca/densitycolorscheme.h"
#include "density_ca/densitymaplayers.h"
#include "density_ca/zoneevaluation.h"

void densityCA::setSymbolScheme() {
  const auto invalid = [this] {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The Density Data is Invalid!"), QMessageBox::Ok);
  };
  if (densityPath.isEmpty()) {
    invalid();
    return;
  }
  auto *dialog = new densityColorScheme(nullptr);
  qRegisterMetaType<QVector<double>>("QVector<double>");
  qRegisterMetaType<QVector<QColor>>("QVector<QColor>");
  qRegisterMetaType<QVector<QString>>("QVector<QString>");
  connect(dialog, &densityColorScheme::sig_Colorscheme, this, &densityCA::getColorScheme);
  connect(dialog, &densityColorScheme::sig_spatial_scheme, this, &densityCA::getSpatialScheme);
  dialog->setDensityData(densityPath);
  if (!dialog->isValid()) {
    invalid();
    delete dialog;
    return;
  }
  dialog->show();
}

void densityCA::getSpatialScheme(QString qstrFileName, QString qstrTmpFieldName, int nIndex,
                                 QVector<QString> vCodes, QVector<QColor> vColors) {
  qstrPartitionFile = qstrFileName;
  nZoneFieldIndex = nIndex;
  vZoneValues = vCodes;
  qstrZoneFieldName = qstrTmpFieldName;
  vZoneColors = vColors;
}

void densityCA::setSpatialResults() {
  orvo::Zones zones;
  if (!orvo::density::readZonePixels(qstrPartitionFile, nZoneFieldIndex, densityPath, zones)) {
    ui.textLog->append(
        orvo::checkErrorLine(QStringLiteral("Spatial heterogeneity analysis display error!")));
    return;
  }
  const int iterations = ui.spinIterations->value();
  std::vector<std::vector<double>> simulated;
  const bool iterationsRead =
      orvo::density::iterationZoneTotals(outputDir, iterations, zones.cells, simulated);
  std::vector<double> reference;
  if (iterationsRead && orvo::density::zoneTotals(referencePath, zones.cells, reference)) {
    QVector<double> mape, rmse;
    orvo::density::evaluateZoneAccuracy(simulated, reference, mape, rmse);
    showAccuracies(mape, rmse);
  }
  // Without every iteration's totals no zone curve is drawn.
  if (!iterationsRead) return;
  for (int i = 0; i < iterations && i < vCurveValues.size(); ++i)
    for (const double total : simulated[size_t(i)])
      vCurveValues[i].append(orvo::density::curveValue(total));
  for (const QString &name : zones.names) vCurveNames << QStringLiteral("Density_") + name;
  vCurveColors += orvo::density::zoneCurveColours(zones.names, vZoneValues, vZoneColors);
}

void densityCA::addZoneLayer() {
  auto layer = orvo::density::makeZoneLayer(qstrPartitionFile, qstrZoneFieldName, vZoneValues,
                                             vZoneColors, orvo::density::UnmatchedZones::Opaque);
  if (!layer->isValid() || !mapCanvas) return;
  QList<QgsMapLayer *> layers = mapCanvas->layers();
  layers.prepend(layer.get());
  mapCanvas->setLayers(layers);
  QgsVectorLayer *retired = zoneLayer.release();
  zoneLayer = std::move(layer);
  orvo::retireMapLayers(mapCanvas, {retired});
  mapCanvas->refresh();
}
