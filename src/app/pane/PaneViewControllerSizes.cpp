/*
 * Measures the folders among the given items in the background and shows each size as it arrives.
 * One run at a time is current, known by folderSizeToken_; starting another cancels it. The
 * background part touches only its own copies, and results go back to the UI thread before the
 * pane is used.
 */
#include "app/pane/PaneViewController.h"

#include "app/pane/FileTableModel.h"
#include "app/pane/PaneStatusView.h"
#include "app/shell/BackgroundPool.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>

namespace varomel::app {

void PaneViewController::calculateFolderSizes(const std::vector<FileItem>& items) {
    std::vector<Path> folders;
    for (const auto& item : items)
        if (item.isDirectory && !item.isParentLink) folders.push_back(item.url);
    if (folders.empty()) return;

    if (folderSizeToken_) folderSizeToken_->cancel();
    auto token = std::make_shared<CancellationToken>();
    folderSizeToken_ = token;
    measuring_ = true;
    // The tab is remembered by its serial, since its index shifts when tabs are opened, closed or
    // swapped.
    const std::uint64_t tab = activeTab().serial;
    statusView_->selectionLabel()->setText(QString::fromStdString(L("Calculating folder sizes…")));

    QPointer<PaneViewController> self(this);
    // Copied so that the background thread need not reach into a pane that may be gone.
    auto measure = measureFolder;
    runInBackground([self, token, tab, folders, measure] {
        OperationContext context;
        context.cancellation = token;
        for (const auto& folder : folders) {
            auto result = measure ? measure(folder, context) : std::nullopt;
            if (!result) break;
            const std::int64_t bytes = result->bytes;
            runOnThreadOf(qApp, [self, token, tab, folder, bytes] {
                // A size that arrives after its run was replaced, or once another tab is shown,
                // is dropped: the tab it was measured for may be gone.
                if (!self || token->isCancelled() || self->activeTab().serial != tab) return;
                self->activeTab().folderSizes[folder] = bytes;
                self->reloadSizeColumn();
            });
        }
        runOnThreadOf(qApp, [self, token] {
            if (!self) return;
            // A replaced run also ends here, but its token is no longer the current one, so it
            // leaves measuring_ set for the run that took its place.
            if (self->folderSizeToken_ == token) self->measuring_ = false;
            self->updateStatus();
        });
    });
}

void PaneViewController::reloadSizeColumn() {
    model_->refreshSizes();
    updateStatus();
}

}  // namespace varomel::app
