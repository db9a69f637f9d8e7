#pragma once
// The threads of the software update: the check and download worker, and the
// collector of a started update installer. None is detached: a thread that
// has ended is joined at the next start, and when the application is about to
// quit (at the latest when the library goes) every thread is asked to stop
// and joined, so none outlives the program's close.
#include <functional>

namespace vytupdate {

// Runs `work` on a thread of its own; false when the thread cannot be started.
bool startUpdateThread(std::function<void()> work);

// True while stopUpdateThreads asks the threads to end: transfers break off
// and waits return.
bool updateStopRequested();

// A descriptor that is readable while a stop is asked for (for poll()).
int updateStopDescriptor();

// Asks every update thread to stop, waits for each to end, and then lets new
// threads start again.
void stopUpdateThreads();

} // namespace vytupdate
