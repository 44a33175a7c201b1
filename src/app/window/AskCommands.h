#pragma once

#include "app/commands/CommandCases.h"
#include "app/window/WindowCommandContext.h"
#include "core/ask/AskContext.h"
#include "core/ask/AskPlan.h"

#include <QObject>

#include <cstdint>
#include <memory>

namespace varomel::app {

class AskPanelController;
class AskPlanRunner;
class AskRunHistory;
class MainWindowController;
class PaneViewController;
class SidebarColumn;

// The Ask panel's commands (Ask…, Show/Hide Ask) and what the panel uses of the window: what it
// tells the planner about the panes, and the runs of approved plans (AskPlanRunner), which carry
// out their steps through the window's other handlers. Sides are the sides the user sees: under
// right to left the right pane is the one on the left. The main window passes the commands of its
// cases to this handler, after its own rule let them through. UI thread only.
class AskCommands : public QObject, public CommandCases {
    Q_OBJECT
public:
    // Wires the panel to the window: its context, its Run, Close and Undo. Its runs act through
    // `window`'s other handlers.
    AskCommands(const WindowCommandContext& context, MainWindowController& window, AskPanelController& panel,
                SidebarColumn& column);
    ~AskCommands() override;

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // Showing the panel opens a collapsed sidebar column; the choice is stored under
    // "showAskPanel" when it changes. Hiding it gives the keyboard focus back to the active pane
    // when the focus was inside the panel.
    void setPanelVisible(bool visible);
    // Shown, and the sidebar column is not collapsed.
    bool isPanelShown() const;

    AskContext context() const;
    PaneViewController* pane(AskContext::Side side) const;
    // Runs an approved plan in the pane of its side and returns the run's id. Every undo entry the
    // run causes carries the id; settled(id) follows exactly once, on a later turn of the event
    // loop, when the run has ended and its last operation has finished.
    std::int64_t run(const AskPlan& plan);

Q_SIGNALS:
    void settled(qint64 id);

private:
    MainWindowController& window_;
    AskPanelController& panel_;
    SidebarColumn& column_;
    std::unique_ptr<AskRunHistory> history_;  // what the panel's Undo reads of the file history
    AskPlanRunner* runner_ = nullptr;
};

}  // namespace varomel::app
