#pragma once
// Worker threads that nobody waits for (batch tools report row by row and
// return to the event loop) are registered here, so the program can wait for
// them before it shuts QGIS and GDAL down under their feet.
class QThread;

namespace orvo {

// Registers a started worker; a deleted worker drops out by itself.
void trackWorkerThread(QThread *thread);

// Asks every registered worker to stop (QThread::requestInterruption) and
// waits for each that still runs, except one that is inside an
// AbandonableSection: the program may end without it. Called once the event
// loop has ended, before QgsApplication::exitQgis().
void waitForWorkerThreads();

// Marks the calling thread, while the object lives, as busy with work that
// touches nothing shared (a long computation on its own memory) and can be
// abandoned when the program ends. A thread that leaves the section after
// waitForWorkerThreads gave up on it never returns from the destructor: the
// program is ending, and it must touch nothing any more.
class AbandonableSection {
 public:
  AbandonableSection();
  ~AbandonableSection();
  AbandonableSection(const AbandonableSection &) = delete;
  AbandonableSection &operator=(const AbandonableSection &) = delete;
};

}  // namespace orvo
