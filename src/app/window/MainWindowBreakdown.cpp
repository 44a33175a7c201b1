#include "app/window/MainWindowController.h"
#include "app/shell/Commands.h"

#include "core/settings/Preferences.h"

#include <QTimer>

namespace varomel::app {

Path MainWindowController::breakdownTarget(const PaneViewController* pane) const {
    // On the ".." row the cursor rests in the pane's own folder, so that is what it means.
    if (const int row = pane->selectionSummary().focusedRow; row >= 0) {
        const FileItem& focused = pane->row(row);
        if (focused.isDirectory && !focused.isParentLink) return focused.url;
    }
    return pane->directory();
}

// What the breakdown command would do now: close a breakdown that shows (in the active pane, or
// in the other pane when it shows what the active one points at), else show one.
PaneViewController* MainWindowController::breakdownToClose() const {
    if (active_->showsBreakdown()) return active_;
    PaneViewController* other = otherPane(active_);
    const auto& shown = other->breakdownView()->folder();
    if (other->showsBreakdown() && shown && shown->native() == breakdownTarget(active_).lexically_normal().native())
        return other;
    return nullptr;
}

bool MainWindowController::followsCursorOf(const PaneViewController* pane) const {
    return Preferences::breakdownFollowsCursor() && otherPane(pane)->showsBreakdown() && !pane->showsBreakdown() &&
           pane->activeTab().hasLoaded;
}

void MainWindowController::followCursor(PaneViewController* pane, double delay) {
    if (!pane || !followsCursorOf(pane)) return;
    if (!followTimer_) {
        followTimer_ = new QTimer(this);
        followTimer_->setSingleShot(true);
        connect(followTimer_, &QTimer::timeout, this, [this] {
            PaneViewController* moved = followedPane_;
            if (!moved || !followsCursorOf(moved)) return;
            const Path target = breakdownTarget(moved);
            PaneViewController* other = otherPane(moved);
            const auto& shown = other->breakdownView()->folder();
            if (!shown || shown->native() != target.lexically_normal().native()) other->showBreakdown(target);
        });
    }
    followedPane_ = pane;
    followTimer_->start(static_cast<int>(delay * 1000));
}

bool MainWindowController::performBreakdownCommand(const QString& id) {
    if (id == Commands::goToParent && active_->showsBreakdown()) {
        active_->breakdownView()->goUp();
        return true;
    }
    if (id == Commands::showFolderBreakdown) {
        if (PaneViewController* shown = breakdownToClose()) shown->closeBreakdown();
        else otherPane(active_)->showBreakdown(breakdownTarget(active_));
        return true;
    }
    if (id == Commands::toggleBreakdownFollowsCursor) {
        Preferences::setBreakdownFollowsCursor(!Preferences::breakdownFollowsCursor());
        return true;
    }
    return false;
}

}  // namespace varomel::app
