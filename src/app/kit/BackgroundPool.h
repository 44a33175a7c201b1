#pragma once

#include <functional>

class QObject;
class QThreadPool;

namespace varomel::app {

// The application's own threads for work that blocks on the file system (folder reads and the
// like). Not Qt's global pool, whose size is the number of processors: a read stuck on a slow
// mount must not hold up other work, so it has more threads than processors.
QThreadPool& backgroundPool();

// Work crosses threads through these two, never through the pool's start or a queued
// invokeMethod directly, so that a ThreadSanitizer build sees every hand-over.

// Runs work on one of the background pool's threads.
void runInBackground(std::function<void()> work);

// Runs work on receiver's thread (the UI thread, for every object of the window) once its event
// loop comes to it, and not at all when receiver goes first. Callable from any thread.
void runOnThreadOf(QObject* receiver, std::function<void()> work);

}  // namespace varomel::app
