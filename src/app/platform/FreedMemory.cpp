#include "app/platform/FreedMemory.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace varomel::app::FreedMemory {

void giveBackLargeBlocks() {
#if defined(__GLIBC__)
    mallopt(M_MMAP_THRESHOLD, 512 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024);
    // The worker threads share one pool: the free end of a worker's pool is given back by nothing,
    // and with a pool for every few threads a closed tab of a million items left 10 MB and more
    // behind. Measured beside the usual pools, opening and searching take no longer.
    mallopt(M_ARENA_MAX, 2);
#endif
}

void giveBackSoon() {
    static QPointer<QTimer> timer;
    if (!timer) {
        timer = new QTimer(QCoreApplication::instance());
        timer->setSingleShot(true);
        timer->setInterval(quietBeforeGivingBack);
        QObject::connect(timer, &QTimer::timeout, [] {
#if defined(__GLIBC__)
            malloc_trim(0);
#endif
        });
    }
    timer->start();
}

}  // namespace varomel::app::FreedMemory
