#pragma once

#include "app/commands/CommandCases.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/Path.h"
#include "core/settings/Settings.h"

#include <QPointer>

#include <memory>

class QTimer;

namespace varomel::app {

class PaneViewController;
class PaneViewControllerDelegate;

// The folder breakdown's commands: the breakdown of the folder under the cursor of the pane the
// sender names (the active one when it names none) shown in the other pane and hidden again, and the setting that has it follow the cursor, with
// the following itself. The main window passes the commands of its cases to this handler, after
// its own rule let them through. UI thread only.
class BreakdownCommands : public CommandCases {
public:
    explicit BreakdownCommands(const WindowCommandContext& context);
    ~BreakdownCommands() override;

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // While the other pane shows a breakdown that follows the cursor, it shows the folder under
    // this pane's cursor once the cursor has rested for `delay` seconds.
    void followCursor(PaneViewController* pane, double delay);

private:
    // The folder the cursor of `pane` points at: the folder on its row, else the pane's own folder.
    static Path target(const PaneViewController* pane);
    // What the command would do now from `pane`: close a breakdown that shows (in `pane`, or in
    // the other pane when it shows what `pane` points at), else show one.
    PaneViewController* toClose(PaneViewController& pane) const;
    bool followsCursorOf(const PaneViewController* pane) const;

    PaneViewControllerDelegate& panes_;
    Settings& settings_;
    std::unique_ptr<QTimer> followTimer_;  // the pending follow of the cursor, replaced by each move
    QPointer<PaneViewController> followedPane_;
};

}  // namespace varomel::app
