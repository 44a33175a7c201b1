/*
 * Gives the Ask feature its picture of the window and starts the plans it makes. askContext copies
 * both panes' folders, rows and selections in screen order, so "left" is the pane the user sees on
 * the left, which under a right-to-left layout is right_. askPane turns a side back into a pane by
 * the same order, and runAskPlan hands the plan and that pane to the runner.
 */
#include "app/access/FolderAccess.h"
#include "app/window/AskPlanRunner.h"
#include "app/window/MainWindowController.h"
#include "core/settings/Preferences.h"

namespace varomel::app {

namespace {

// What Ask may act on in a pane: its rows as listed, never "..", and nothing while the pane shows
// a folder breakdown in place of its list.
std::vector<Path> listedItems(const PaneViewController& pane) {
    std::vector<Path> urls;
    if (pane.showsBreakdown()) return urls;
    for (const auto& row : pane.rows())
        if (!row.isParentLink) urls.push_back(row.url);
    return urls;
}

std::vector<Path> selection(const PaneViewController& pane) {
    std::vector<Path> urls;
    for (const auto& item : pane.selectedItems()) urls.push_back(item.url);
    return urls;
}

}  // namespace

AskContext MainWindowController::askContext() const {
    const auto panes = visualPanes();
    const PaneViewController& shownLeft = *panes.front();
    const PaneViewController& shownRight = *panes.back();
    AskContext context;
    context.left = shownLeft.directory();
    context.right = shownRight.directory();
    // Compared with the pane shown on the left, not with left_: under right to left an active
    // right_ gives Side::left.
    context.activeSide = active_ == &shownLeft ? AskContext::Side::left : AskContext::Side::right;
    context.leftItems = listedItems(shownLeft);
    context.rightItems = listedItems(shownRight);
    context.leftSelection = selection(shownLeft);
    context.rightSelection = selection(shownRight);
    context.home = FolderAccess::homeDirectory();
    context.hiddenShown = Preferences::store().boolValue(Preferences::showHiddenFilesKey);
    return context;
}

PaneViewController* MainWindowController::askPane(AskContext::Side side) const {
    const auto panes = visualPanes();
    return side == AskContext::Side::left ? panes.front() : panes.back();
}

std::int64_t MainWindowController::runAskPlan(const AskPlan& plan) {
    // Made on the first run and kept, so settled is connected once; connecting on each run would
    // pass one settled run on several times.
    if (!askRunner_) {
        askRunner_ = new AskPlanRunner(*this);
        connect(askRunner_, &AskPlanRunner::settled, this, &MainWindowController::askRunSettled);
    }
    return askRunner_->run(plan, askPane(plan.side));
}

}  // namespace varomel::app
