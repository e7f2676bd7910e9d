/*
 * Urban-centre window for density-state rasters: an input must be rated 1 by
 * checkDensityStateData, the density CA worker runs in UrbanCenters mode with the spin box's
 * centre count, and the centres it signals become table rows and a centre layer through the shared
 * base.
 */
#include "urban/urbancenterexcavation.h"

#include "density_ca/densitycathread.h"
#include "parameters/densityrasterchecks.h"

urbanCenterExcavation::urbanCenterExcavation(QWidget *parent) : urbanCenterExcavationBase(parent) {
  ui.setupUi(this);
  connect(ui.pushButton, &QPushButton::clicked, this, &urbanCenterExcavation::openDensityStateData);
  connect(ui.pushButton_2, &QPushButton::clicked, this, &urbanCenterExcavation::generateCenters);
  attachForm({ui.lineEdit, ui.spinBox, ui.pushButton_2, ui.pushButton_4, ui.pushButton_5,
              ui.pushButton_3, ui.tableWidget, ui.gridLayout});
}

void urbanCenterExcavation::openDensityStateData() { chooseInput(); }

int urbanCenterExcavation::checkDensityStateData(QString path) {
  return orvo::parameters::checkDensityStateData(path);
}

bool urbanCenterExcavation::accepts(const QString &path) { return checkDensityStateData(path) == 1; }

void urbanCenterExcavation::generateCenters() {
  auto *worker = new densityCAThread(this);
  // The type is registered before the string-based connect so the signal's vector argument can be
  // passed through a queued call.
  qRegisterMetaType<QVector<QPointF>>("QVector<QPointF>");
  worker->setInputData(densityStatePath(), densityCAThread::UrbanCenters);
  worker->setCenterNumber(ui.spinBox->value());
  const bool connected = connect(worker, SIGNAL(sig_urbanCenters(QVector<QPointF>)), this,
                                 SLOT(getUrbanCenters(QVector<QPointF>)));
  Q_ASSERT(connected);
  Q_UNUSED(connected);
  runSearch(worker);
}

void urbanCenterExcavation::getUrbanCenters(QVector<QPointF> centers) {
  QStringList texts;
  // Every centre gets the same density text, 100000; an empty vector gives takeCenters nothing to
  // change.
  for (int i = 0; i < centers.size(); ++i) texts << QStringLiteral("%1").arg(100000);
  takeCenters(centers, texts);
}
