#include "app/platform/MountWatcher.h"

#include <QSocketNotifier>
#include <QTimer>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace varomel::app {

MountWatcher::MountWatcher(MountTable::Reader readTable, QObject* parent)
    : QObject(parent), readTable_(std::move(readTable)), entries_(readTable_()) {
    fd_ = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return;  // no table to watch: volumes simply go unnoticed
    notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Exception, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        // The kernel keeps signalling until the file is read again from its start.
        char buffer[4096];
        ::lseek(fd_, 0, SEEK_SET);
        while (::read(fd_, buffer, sizeof buffer) > 0) {
        }
        // A busy host (containers starting and stopping) may change its table many times a
        // second: after one reading the watcher rests, then reads once whatever changed meanwhile.
        notifier_->setEnabled(false);
        QTimer::singleShot(restAfterChange, this, [this] { notifier_->setEnabled(true); });
        tableChanged();
    });
}

MountWatcher::~MountWatcher() {
    delete notifier_;
    if (fd_ >= 0) ::close(fd_);
}

std::vector<MountTable::Entry> MountWatcher::removed(const std::vector<MountTable::Entry>& before,
                                                     const std::vector<MountTable::Entry>& after) {
    std::vector<MountTable::Entry> out;
    for (const auto& entry : before)
        if (std::find(after.begin(), after.end(), entry) == after.end()) out.push_back(entry);
    return out;
}

void MountWatcher::tableChanged() {
    auto now = readTable_();
    auto gone = removed(entries_, now);
    auto came = removed(now, entries_);
    entries_ = std::move(now);
    if (!gone.empty() || !came.empty()) Q_EMIT mountsChanged(gone, came);
}

}  // namespace varomel::app
