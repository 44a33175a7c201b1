/*
 * Keeps the pane in step with things that change outside it: the folder on disk, the free space of
 * its volume and the preferences. Disk events and capacity readings arrive from other threads and
 * are handed to the UI thread, where the pane is checked for before it is used. Disk events only
 * start a timer, so a burst of them leads to one reaction. Preferences are compared with the
 * values last seen, so only what changed is redone.
 */
#include "app/pane/PaneViewController.h"

#include "app/pane/FileListCells.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneStatusView.h"
#include "app/shell/BackgroundPool.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"
#include "core/settings/Preferences.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace varomel::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace

void PaneViewController::startWatching() {
    // The old watch is ended first, also when watching has been switched off, so this method
    // serves for starting, moving and stopping the watch.
    if (watcher_) watcher_->cancel();
    watcher_.reset();
    if (!Preferences::store().boolValue(Preferences::watchDirectoriesKey)) return;
    QPointer<PaneViewController> self(this);
    // Events arrive on the watcher's thread and are handed to the UI thread; the pane may be gone
    // by then.
    Executor onUiThread = [self](std::function<void()> work) {
        runOnThreadOf(qApp, [self, work = std::move(work)] {
            if (self) work();
        });
    };
    watcher_ = DirectoryWatcher::create(directory(), onUiThread, [self](DirectoryWatcher::Event event) {
        if (self) self->directoryChangedOnDisk(event);
    });
}

void PaneViewController::directoryChangedOnDisk(DirectoryWatcher::Event event) {
    // The last event of a burst decides whether the watch is set up again.
    reWatchAfterDebounce_ = event == DirectoryWatcher::Event::directoryGone;
    // Starting a timer that already runs sets it back to its full interval, so it fires only once
    // the events pause.
    watchDebounce_->start();
}

// Without an available figure both texts are empty; without a usable total only the available
// space is given. The used space is held at 0 or above, since the two figures may not match: 120
// available of 100 would give -20.
PaneViewController::SpaceText PaneViewController::spaceText(std::optional<std::int64_t> available,
                                                             std::optional<std::int64_t> total) {
    if (!available) return {};
    if (!total || *total < 1) return {L("%@ available", DisplayText::byteCount(*available)), ""};
    return {L("%@ available of %@", DisplayText::byteCount(*available), DisplayText::byteCount(*total)),
            L("%@ used", DisplayText::byteCount(std::max<std::int64_t>(*total - *available, 0)))};
}

void PaneViewController::updateFreeSpace() {
    const Path measured = directory();
    QPointer<PaneViewController> self(this);
    auto read = readCapacity;
    // Capacities of network volumes can take long to read: never on the UI thread.
    runInBackground([self, measured, read] {
        const Capacity capacity = read ? read(measured) : Capacity{};
        runOnThreadOf(qApp, [self, measured, capacity] {
            // The pane may have moved to another folder during the reading; a late figure for the
            // old one is dropped.
            if (!self || self->directory().native() != measured.native()) return;
            const SpaceText text = spaceText(capacity.available, capacity.total);
            self->statusView_->spaceLabel()->setText(qs(DisplayText::visibleText(text.text)));
            self->statusView_->spaceLabel()->setToolTip(qs(text.toolTip));
        });
    });
}

void PaneViewController::updateFavoriteStar() { header_->setFavorite(Preferences::isFavorite(directory())); }

void PaneViewController::preferencesChanged() {
    auto& store = Preferences::store();
    tableView_->setColumnHidden(ColumnID::indexOf(SortColumn::kind), !store.boolValue(Preferences::showKindColumnKey));

    // The font's height wins over the preset when it is larger: compact rows with a font 19 pixels
    // high become 21, not 18.
    const int rowHeight = std::max(store.boolValue(Preferences::comfortableRowsKey) ? 22 : 18,
                                   tableView_->fontMetrics().height() + 2);
    if (tableView_->verticalHeader()->defaultSectionSize() != rowHeight) {
        // The minimum must not stand above the new default. Going from 22 to 18, it is lowered to
        // 18 first; going from 18 to 22, it stays at 18 until the default has grown, and is then
        // raised to 22.
        tableView_->verticalHeader()->setMinimumSectionSize(std::min(rowHeight, tableView_->verticalHeader()->minimumSectionSize()));
        tableView_->verticalHeader()->setDefaultSectionSize(rowHeight);
        tableView_->verticalHeader()->setMinimumSectionSize(rowHeight);
    }

    const bool showHidden = store.boolValue(Preferences::showHiddenFilesKey);
    const bool directoriesFirst = Preferences::directoriesFirst();
    // Hidden files call for a reload of the folder, while a change of order only lists the rows
    // again and keeps the scroll position.
    if (showHidden != observedShowHidden_) {
        observedShowHidden_ = showHidden;
        reload(false);
    } else if (directoriesFirst != observedDirectoriesFirst_) {
        observedDirectoriesFirst_ = directoriesFirst;
        relistKeepingSelection(scrollOffset());
    }

    const bool watch = store.boolValue(Preferences::watchDirectoriesKey);
    // Compared with the actual state, so that an unrelated preference does not tear down a running
    // watch.
    if (watch != isWatching()) startWatching();
    updateFavoriteStar();
}

}  // namespace varomel::app
