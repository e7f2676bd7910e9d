#pragma once
// Worker threads that nobody waits for (batch tools report row by row and
// return to the event loop) are registered here, so the program can wait for
// them before it shuts QGIS and GDAL down under their feet.
class QThread;

namespace orvo {

// Registers a started worker; a deleted worker drops out by itself.
void trackWorkerThread(QThread *thread);

// Waits for every registered worker that still runs. Called once the event
// loop has ended, before QgsApplication::exitQgis().
void waitForWorkerThreads();

}  // namespace orvo
