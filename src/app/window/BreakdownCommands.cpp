/*
 * Shows, hides and retargets a folder's breakdown, with one pane pointing at the folder and the
 * other showing it. The command case and the title in validateCommand both ask toClose, so the
 * menu names what the command would do. Following goes through followCursor, which starts a shared
 * timer; its timeout repeats the checks, because panes and settings can change during the delay.
 */
#include "app/window/BreakdownCommands.h"

#include "app/commands/Commands.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneViewController.h"
#include "core/ask/AskPlan.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QTimer>

namespace varomel::app {

BreakdownCommands::BreakdownCommands(const WindowCommandContext& context)
    : panes_(context.panes), settings_(context.settings) {
    setCases({
        // An Ask plan names the folder and the pane to show it in, which becomes the active one.
        {Commands::showFolderBreakdown, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* chosen = sender.argumentsAs<AskPlan::Breakdown>()) {
                 PaneViewController* target = chosen->otherPane ? panes_.otherPane(&pane) : &pane;
                 // A plan's breakdown is shown outright and never toggled: the return below skips
                 // toClose.
                 target->showBreakdown(chosen->folder);
                 panes_.activate(target, true);
                 return;
             }
             // A breakdown of another folder in the other pane is not closed but given the new
             // folder.
             if (PaneViewController* shown = toClose(pane)) shown->closeBreakdown();
             else panes_.otherPane(&pane)->showBreakdown(target(&pane));
         })},
        {Commands::toggleBreakdownFollowsCursor,
         [this](const CommandSender&) { settings_.setBreakdownFollowsCursor(!settings_.breakdownFollowsCursor()); }},
    });
}

BreakdownCommands::~BreakdownCommands() = default;

Path BreakdownCommands::target(const PaneViewController* pane) {
    // On the ".." row the cursor rests in the pane's own folder, so that is what it means.
    if (const int row = pane->selectionSummary().focusedRow; row >= 0) {
        const FileItem& focused = pane->row(row);
        if (focused.isDirectory && !focused.isParentLink) return focused.url();
    }
    return pane->directory();
}

PaneViewController* BreakdownCommands::toClose(PaneViewController& pane) const {
    // The pane's own breakdown comes first, whatever folder it shows; the other pane's closes only
    // on a match.
    if (pane.showsBreakdown()) return &pane;
    PaneViewController* other = panes_.otherPane(&pane);
    const auto& shown = other->breakdownView()->folder();
    // The target is normalized before the text comparison, so `/a/b/../c` matches a breakdown of
    // `/a/c`.
    if (other->showsBreakdown() && shown && shown->native() == target(&pane).lexically_normal().native()) return other;
    return nullptr;
}

bool BreakdownCommands::followsCursorOf(const PaneViewController* pane) const {
    return settings_.breakdownFollowsCursor() && panes_.otherPane(pane)->showsBreakdown() && !pane->showsBreakdown() &&
           pane->activeTab().hasLoaded;
}

void BreakdownCommands::followCursor(PaneViewController* pane, double delay) {
    if (!pane || !followsCursorOf(pane)) return;
    if (!followTimer_) {
        // The timer is made at the first follow and owned here, so its callback cannot outlive
        // this object.
        followTimer_ = std::make_unique<QTimer>();
        followTimer_->setSingleShot(true);
        QObject::connect(followTimer_.get(), &QTimer::timeout, followTimer_.get(), [this] {
            // Null if the pane was destroyed while the timer ran.
            PaneViewController* moved = followedPane_;
            if (!moved || !followsCursorOf(moved)) return;
            const Path folder = target(moved);
            PaneViewController* other = panes_.otherPane(moved);
            const auto& shown = other->breakdownView()->folder();
            if (!shown || shown->native() != folder.lexically_normal().native()) other->showBreakdown(folder);
        });
    }
    followedPane_ = pane;
    // Starting a running timer restarts it, so a burst of moves gives one update. Seconds become
    // milliseconds: 0.25 gives 250.
    followTimer_->start(static_cast<int>(delay * 1000));
}

CommandState BreakdownCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    if (id == Commands::showFolderBreakdown) {
        PaneViewController* pane = panes_.paneFor(sender);
        state.enabled = pane != nullptr;
        if (pane)
            state.title = QString::fromStdString(toClose(*pane) ? L("Hide Folder Breakdown") : L("Folder Breakdown in Other Pane"));
    } else if (id == Commands::toggleBreakdownFollowsCursor) {
        state.checked = settings_.breakdownFollowsCursor();
    }
    return state;
}

}  // namespace varomel::app
