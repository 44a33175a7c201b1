#include "app/shell/BackgroundPool.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace varomel::app {

QThreadPool& backgroundPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool();  // lives as long as the process
        p->setMaxThreadCount(16);
        p->setExpiryTimeout(30000);
        // Work still running when the application object goes must not outlive the data it uses
        // (string tables, collators): queued work is dropped and running work waited for.
        qAddPostRoutine([] {
            backgroundPool().clear();
            backgroundPool().waitForDone();
        });
        return p;
    }();
    return *pool;
}

}  // namespace varomel::app
