#pragma once
// Fixed seeds and one thread for the growth-probability and land-use CA
// workers a window starts, so a window's run gives the same maps every time.

#include <memory>

#include "inputs/calculatepgthread.h"
#include "landuse_ca/moskmodelthread.h"
#include "landuse_ca/moskrandom.h"

namespace orvo::test {

// Window: any window with the preparePgWorker and prepareCaWorker hooks.
template <typename Window>
void seedWorkers(Window &w) {
  w.preparePgWorker = [](calculatePgThread &pg) {
    pg.setThreadCount(1);
    pg.setForestSeed([](int code) { return 7 + code; });
  };
  w.prepareCaWorker = [](moskModelThread &ca) {
    ca.setConsoleOutput(nullptr);
    ca.setThreadCount(1);
    ca.setRandomSource(std::make_shared<CMoskFastRandom>(42));
  };
}

}  // namespace orvo::test
