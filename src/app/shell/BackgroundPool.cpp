#include "app/shell/BackgroundPool.h"

#include <QThreadPool>

namespace varomel::app {

QThreadPool& backgroundPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();  // lives as long as the process
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(30000);
        return p;
    }();
    return *pool;
}

}  // namespace varomel::app
