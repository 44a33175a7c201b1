/*
 * Runs the slow size and capacity reads on a background thread and brings each result back to the
 * application's thread, where it goes into the active tab and the status line. The jobs hold a
 * QPointer to the pane, copies of the read functions and the run's token, so they touch neither
 * the pane nor this object until they are back on that thread. There each result is checked
 * against what the pane shows by then, and dropped when that has changed.
 */
#include "app/pane/PaneSizes.h"

#include "app/kit/BackgroundPool.h"
#include "app/pane/FileTableModel.h"
#include "app/pane/PaneStatusView.h"
#include "app/pane/PaneViewController.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

#include <algorithm>

namespace varomel::app {

PaneSizes::System PaneSizes::System::defaults() {
    System system;
    system.measureFolder = [](const Path& folder, const OperationContext& context) { return FolderSize::compute(folder, context); };
    system.readCapacity = [](const Path& folder) {
        return Capacity{PathTools::availableCapacity(folder), PathTools::totalCapacity(folder)};
    };
    return system;
}

PaneSizes::PaneSizes(PaneViewController& pane, System system) : pane_(pane), system_(std::move(system)) {}

PaneSizes::~PaneSizes() {
    // The run still under way shares ownership of the token, so the cancellation reaches it even
    // after this object is gone.
    if (token_) token_->cancel();
}

void PaneSizes::measure(const std::vector<FileItem>& items) {
    std::vector<Path> folders;
    for (const auto& item : items)
        if (item.isDirectory && !item.isParentLink) folders.push_back(item.url());
    // With no folder among the items, a run already under way goes on undisturbed.
    if (folders.empty()) return;

    if (token_) token_->cancel();
    auto token = std::make_shared<CancellationToken>();
    // The closing step of an older run compares its own token with this one, finds them different
    // and leaves measuring_ to the new run.
    token_ = token;
    measuring_ = true;
    const std::uint64_t tab = pane_.activeTab().serial;
    pane_.statusView()->selectionLabel()->setText(QString::fromStdString(L("Calculating folder sizes…")));

    QPointer<PaneViewController> self(&pane_);
    auto measure = system_.measureFolder;
    runInBackground([self, token, tab, folders, measure] {
        OperationContext context;
        context.cancellation = token;
        for (const auto& folder : folders) {
            auto result = measure ? measure(folder, context) : std::nullopt;
            // No result ends the whole run, so the folders after this one stay unmeasured too.
            if (!result) break;
            const std::int64_t bytes = result->bytes;
            runOnThreadOf(qApp, [self, token, tab, folder, bytes] {
                // A size that arrives after its run was replaced, or once another tab is shown,
                // is dropped: the tab it was measured for may be gone.
                if (!self || token->isCancelled() || self->activeTab().serial != tab) return;
                self->activeTab().folderSizes[folder] = bytes;
                self->model()->refreshSizes();
                self->updateStatus();
            });
        }
        runOnThreadOf(qApp, [self, token] {
            if (!self) return;
            PaneSizes& sizes = self->sizes();
            if (sizes.token_ == token) sizes.measuring_ = false;
            self->updateStatus();
        });
    });
}

// Without an available figure both texts are empty. The used figure is the total less the
// available one, held at 0 or above: 30 available of 100 gives 70 used, 120 available of 100 gives
// 0.
PaneSizes::SpaceText PaneSizes::spaceText(std::optional<std::int64_t> available, std::optional<std::int64_t> total) {
    if (!available) return {};
    if (!total || *total < 1) return {L("%@ available", DisplayText::byteCount(*available)), ""};
    return {L("%@ available of %@", DisplayText::byteCount(*available), DisplayText::byteCount(*total)),
            L("%@ used", DisplayText::byteCount(std::max<std::int64_t>(*total - *available, 0)))};
}

void PaneSizes::updateFreeSpace() {
    const Path measured = pane_.directory();
    QPointer<PaneViewController> self(&pane_);
    auto read = system_.readCapacity;
    // Capacities of network volumes can take long to read: never on the UI thread.
    runInBackground([self, measured, read] {
        const Capacity capacity = read ? read(measured) : Capacity{};
        runOnThreadOf(qApp, [self, measured, capacity] {
            // The pane may have gone to another folder while the volume was being read, and these
            // figures would then stand beside the wrong one.
            if (!self || self->directory().native() != measured.native()) return;
            const SpaceText text = spaceText(capacity.available, capacity.total);
            QLabel* label = self->statusView()->spaceLabel();
            label->setText(QString::fromStdString(DisplayText::visibleText(text.text)));
            label->setToolTip(QString::fromStdString(text.toolTip));
        });
    });
}

}  // namespace varomel::app
