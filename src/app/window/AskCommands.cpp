/*
 * Connects the Ask panel to the main window. The constructor gives the panel's model callbacks
 * that describe the panes, start a plan, hide the panel or hand the keyboard back, and each tests
 * a QPointer in case this object is gone. A plan goes from the model through run() to a single
 * AskPlanRunner, whose settled signal is passed back to the model. The run's id ties it to its
 * entries in the file history, which UndoCenterRuns finds and undoes for the panel.
 */
#include "app/window/AskCommands.h"

#include "app/access/FolderAccess.h"
#include "app/ask/AskPanelController.h"
#include "app/ask/AskView.h"
#include "app/commands/Commands.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/window/AskPlanRunner.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"

#include <QApplication>
#include <QPointer>

#include <algorithm>

namespace varomel::app {

namespace {

// The panel's Undo over the window's history: a run's entries are the ones tagged with its id.
class UndoCenterRuns : public AskRunHistory {
public:
    explicit UndoCenterRuns(FileUndoCenter& center) : center_(center) {}

    Standing standing(AskRunId run) const override {
        const auto tags = center_.undoTags();
        // With the tags 7, 7, 4 from the top down, run 7 is on top, run 4 is covered and run 9 has
        // none. An entry without a tag matches no run.
        if (std::find(tags.begin(), tags.end(), std::optional<FileUndoCenter::Tag>(run)) == tags.end())
            return Standing::none;
        return tags.front() == run ? Standing::onTop : Standing::covered;
    }

    void undoRun(AskRunId run) override {
        // A copy taken before the first undo, since undoing changes the history. Only the unbroken
        // row at the top counts: with 7, 7, 4, 7, undoing run 7 takes back two entries, and
        // undoing run 4 takes back none.
        const auto tags = center_.undoTags();
        std::size_t count = 0;
        while (count < tags.size() && tags[count] == run) ++count;
        for (std::size_t i = 0; i < count; ++i) center_.undo();
    }

private:
    FileUndoCenter& center_;
};

// What Ask may act on in a pane: its rows as listed, never "..", and nothing while the pane shows
// a folder breakdown in place of its list.
std::vector<FlatPath> listedItems(const PaneViewController& pane) {
    std::vector<FlatPath> urls;
    if (pane.showsBreakdown()) return urls;
    for (const auto& row : pane.rows())
        if (!row.isParentLink) urls.push_back(row.url());
    return urls;
}

std::vector<FlatPath> selection(const PaneViewController& pane) {
    std::vector<FlatPath> urls;
    for (const auto& item : pane.selectedItems()) urls.push_back(item.url());
    return urls;
}

}  // namespace

AskCommands::AskCommands(const WindowCommandContext& context, MainWindowController& window, AskPanelController& panel,
                         SidebarColumn& column)
    : window_(window), panel_(panel), column_(column) {
    AskModel* model = panel_.model();
    QPointer<AskCommands> self(this);
    model->context = [self, model] {
        if (self) return self->context();
        // With the handler gone there are no panes to describe, so both sides stand at the model's
        // own folder.
        AskContext fallback;
        fallback.left = fallback.right = model->folder();
        fallback.home = FolderAccess::homeDirectory();
        return fallback;
    };
    model->onRun = [self](const AskPlan& plan) -> std::optional<AskRunId> {
        if (!self) return std::nullopt;
        // The active pane gets the keyboard back before the plan's first step runs.
        self->window_.activate(self->window_.activePane(), true);
        return self->run(plan);
    };
    model->onClose = [self] {
        if (self) self->setPanelVisible(false);
    };
    model->onLeave = [self] {
        if (self) self->window_.activate(self->window_.activePane(), true);
    };
    history_ = std::make_unique<UndoCenterRuns>(context.undo);
    // The model gets a bare pointer; history_ is the owner, and the object lives as long as this
    // handler does.
    model->setRunHistory(history_.get());
    connect(this, &AskCommands::settled, model, &AskModel::runSettled);
    connect(&context.undo, &FileUndoCenter::changed, model, &AskModel::historyChanged);
    // Shared by both commands, so the toggle also puts the focus in the panel when it shows it.
    auto open = [this](const CommandSender&) {
        setPanelVisible(true);
        panel_.model()->requestFocus();
    };
    setCases({
        {Commands::ask, open},
        {Commands::toggleAskPanel,
         [this, open](const CommandSender& sender) {
             if (isPanelShown()) setPanelVisible(false);
             else open(sender);
         }},
    });
}

AskCommands::~AskCommands() = default;


CommandState AskCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    if (id == Commands::toggleAskPanel) state.title = QString::fromStdString(isPanelShown() ? L("Hide Ask") : L("Show Ask"));
    return state;
}

bool AskCommands::isPanelShown() const { return column_.isAskShown() && !window_.isSidebarCollapsed(); }

void AskCommands::setPanelVisible(bool visible) {
    // Asked before hiding: Qt moves the focus out of a widget as it hides it.
    QWidget* focus = QApplication::focusWidget();
    AskView* view = panel_.view();
    // isAncestorOf() is false for the view itself, hence the separate comparison. No focus at all
    // counts as outside the panel.
    const bool focusInPanel = focus && (focus == view || view->isAncestorOf(focus));
    // Works one way only: hiding the panel leaves the sidebar open.
    if (visible && window_.isSidebarCollapsed()) window_.toggleSidebar();
    column_.setAskVisible(visible);
    if (window_.settings().showAskPanel() != visible) window_.settings().setShowAskPanel(visible);
    if (visible) return;
    // Hidden with the keyboard in it, the panel would leave the focus wherever Qt put it.
    if (focusInPanel) window_.activate(window_.activePane(), true);
}

AskContext AskCommands::context() const {
    const auto panes = window_.visualPanes();
    const PaneViewController& shownLeft = *panes.front();
    const PaneViewController& shownRight = *panes.back();
    AskContext context;
    context.left = shownLeft.directory();
    context.right = shownRight.directory();
    // Decided by comparing the pane objects, so an active pane other than the one seen on the left
    // counts as right.
    context.activeSide = window_.activePane() == &shownLeft ? AskContext::Side::left : AskContext::Side::right;
    context.leftItems = listedItems(shownLeft);
    context.rightItems = listedItems(shownRight);
    context.leftSelection = selection(shownLeft);
    context.rightSelection = selection(shownRight);
    context.home = FolderAccess::homeDirectory();
    context.hiddenShown = window_.settings().showHiddenFiles();
    return context;
}

// Reads the sides in the same order as context(), so a plan's side leads back to the pane it was
// described from while that order stands.
PaneViewController* AskCommands::pane(AskContext::Side side) const {
    const auto panes = window_.visualPanes();
    return side == AskContext::Side::left ? panes.front() : panes.back();
}

std::int64_t AskCommands::run(const AskPlan& plan) {
    // Made at the first run and owned by the window. It is connected only here, because a second
    // connection would announce each run twice.
    if (!runner_) {
        runner_ = new AskPlanRunner(window_);
        connect(runner_, &AskPlanRunner::settled, this, &AskCommands::settled);
    }
    // Even a plan that ends at once returns its id before settled(id) arrives, since the runner
    // emits it through a zero timer.
    return runner_->run(plan, pane(plan.side));
}

}  // namespace varomel::app
