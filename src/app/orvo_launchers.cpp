// Launchers of the tool windows, one slot per window kind.
#include "app/orvo.h"
#include "landuse_ca/changesimulationmodel.h"
#include "tools/naturalbreaksv2.h"
#include "tools/normalize.h"

#include "tools/reprojection.h"
#include "tools/resampling.h"

void Orvo::createSharedWindows() {}

void Orvo::showAbout() {}

void Orvo::calculatePgMatrix() {}

void Orvo::rasterCalculate() {}

void Orvo::setNodata() {}

void Orvo::unSupervisedClassify() {}

void Orvo::supervisedClassify() {}

void Orvo::resamplingFiles() {
  resamplingWindow = new resampling(nullptr);
  resamplingWindow->show();
}

void Orvo::accuracy() {}

void Orvo::markovChain() {}

void Orvo::MEDModel() {}

void Orvo::changeSimulation() {
  changeSimulationWindow = new changeSimulationModel(nullptr);
  changeSimulationWindow->show();
}

void Orvo::extractLandChange() {}

void Orvo::stepWiseCA() {}

void Orvo::multiStepWiseCA() {}

void Orvo::openWebsite() {}

void Orvo::normalizing() {
  // Not kept: the window lives on its own until it is closed.
  auto *window = new KESTA::normalize();
  window->show();
}

void Orvo::reprojectionData() {
  // Not kept: the window deletes itself when closed.
  auto *window = new reprojection(nullptr);
  window->show();
}

void Orvo::discretization() {
  naturalBreaksWindow = new naturalBreaksV2();
  naturalBreaksWindow->show();
}

void Orvo::initDensityCALandUseState() {}

void Orvo::initDensityCALandUseStateV2() {}

void Orvo::densityAccuracy() {}

void Orvo::editText() {}

void Orvo::extractUrbanCenter() {}

void Orvo::densityCAModel() {}

void Orvo::dynamicStepWiseCA() {}
