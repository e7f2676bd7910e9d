/*
 * Urban-centre window for one-band Float32 or Float64 density rasters: it runs the density CA
 * worker in WeightedUrbanCenters mode with the centre count, the density threshold and the second
 * spin box's value, and shows each returned centre with its own density text through the shared
 * base.
 */
#include "urban/urbancenterexcavationv2.h"

#include <gdal.h>

#include <limits>

#include "common/prompt.h"
#include "density_ca/densitycathread.h"
#include "urban/densitystate.h"
#include "urban/urbancenterfiles.h"

urbanCenterExcavationV2::urbanCenterExcavationV2(QWidget *parent)
    : urbanCenterExcavationBase(parent) {
  ui.setupUi(this);
  connect(ui.pushButton, &QPushButton::clicked, this, &urbanCenterExcavationV2::openDensityData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &urbanCenterExcavationV2::generateCenters);
  attachForm({ui.lineEdit, ui.spinBox, ui.pushButton_2, ui.pushButton_4, ui.pushButton_5,
              ui.pushButton_3, ui.tableWidget, ui.gridLayout});
}

void urbanCenterExcavationV2::openDensityData() { chooseInput(); }

int urbanCenterExcavationV2::singleBandFloatType(QString path) {
  return orvo::urban::singleBandFloatType(path);
}

// The type comes from orvo::urban::singleBandFloatType, which gives -1 for anything but one float
// band, so only GDT_Float32 and GDT_Float64 pass.
bool urbanCenterExcavationV2::accepts(const QString &path) {
  const int type = singleBandFloatType(path);
  return type == GDT_Float32 || type == GDT_Float64;
}

void urbanCenterExcavationV2::generateCenters() {
  const double threshold = ui.doubleSpinBox->value();
  // Every dense cell would weigh without bound.
  if (!(threshold > 0.0)) {
    orvo::prompt().critical(this, QStringLiteral("error"),
                            QStringLiteral("The density threshold must be greater than 0!"));
    return;
  }
  auto *worker = new densityCAThread(this);
  qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
  worker->setInputData(densityPath(), densityCAThread::WeightedUrbanCenters);
  worker->setCenterNumber(ui.spinBox->value());
  worker->setCenterSearchParas(threshold, ui.spinBox_2->value());
  qRegisterMetaType<QVector<double>>("QVector<double>");
  const bool connected =
      connect(worker, SIGNAL(sig_urbanCentersV2(QVector<QPointF>, QVector<double>)), this,
              SLOT(getUrbanCenters(QVector<QPointF>, QVector<double>)));
  Q_ASSERT(connected);
  Q_UNUSED(connected);
  runSearch(worker);
}

void urbanCenterExcavationV2::getUrbanCenters(QVector<QPointF> centers, QVector<double> densities) {
  QStringList texts;
  for (int i = 0; i < centers.size(); ++i)
    texts << orvo::urban::centerNumberText(densities.value(i, std::numeric_limits<double>::quiet_NaN()));
  takeCenters(centers, texts);
}
