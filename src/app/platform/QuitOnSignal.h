#pragma once

#include <QObject>

class QSocketNotifier;

namespace varomel::app {

// Turns SIGTERM, SIGINT and SIGHUP into a normal quit of the event loop, so the session is saved
// and the process exits 0 when the desktop (or a test) asks it to stop.
class QuitOnSignal : public QObject {
    Q_OBJECT
public:
    explicit QuitOnSignal(QObject* parent = nullptr);
    ~QuitOnSignal() override;

private:
    void handle();
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace varomel::app
