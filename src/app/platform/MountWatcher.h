#pragma once

#include "app/platform/MountTable.h"

#include <QObject>

#include <vector>

class QSocketNotifier;

namespace varomel::app {

// Tells when the kernel's mount table changes: the table file of this process signals a change as
// an exceptional condition (POLLPRI), which the event loop watches; nothing is polled by time.
// Each change reads the table again and says which volumes went away and which came; changes that
// follow within `restAfterChange` are read together once it has passed.
class MountWatcher : public QObject {
    Q_OBJECT
public:
    static constexpr int restAfterChange = 200;  // milliseconds

    // `readTable` is how the table is read at each change (the kernel's unless a test hands in another).
    explicit MountWatcher(MountTable::Reader readTable = MountTable::current, QObject* parent = nullptr);
    ~MountWatcher() override;

    // The table as last read.
    const std::vector<MountTable::Entry>& entries() const { return entries_; }

    // What went away and what came between two tables (entries compared whole).
    static std::vector<MountTable::Entry> removed(const std::vector<MountTable::Entry>& before,
                                                  const std::vector<MountTable::Entry>& after);

    // Reads the table again and reports the difference; the watcher calls it on each change.
    void tableChanged();

Q_SIGNALS:
    void mountsChanged(const std::vector<MountTable::Entry>& unmounted, const std::vector<MountTable::Entry>& mounted);

private:
    int fd_ = -1;
    QSocketNotifier* notifier_ = nullptr;
    MountTable::Reader readTable_;
    std::vector<MountTable::Entry> entries_;
};

}  // namespace varomel::app
