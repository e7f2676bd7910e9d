// Interim run: the checks only, until the worker is available.
#include <QCloseEvent>

#include "landuse_ca/changesimulationmodel.h"

void changeSimulationModel::runModel() { checkInputs(); }

void changeSimulationModel::closeEvent(QCloseEvent *event) { QWidget::closeEvent(event); }
