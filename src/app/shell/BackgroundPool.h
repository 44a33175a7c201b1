#pragma once

class QThreadPool;

namespace varomel::app {

// The application's own threads for work that blocks on the file system (folder reads and the
// like). Not Qt's global pool, whose size is the number of processors: a read stuck on a slow
// mount must not hold up other work, so it has more threads than processors.
QThreadPool& backgroundPool();

}  // namespace varomel::app
