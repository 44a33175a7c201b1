#pragma once

#include "app/pane/PaneViewController.h"
#include "app/shell/CommandRouter.h"
#include "app/shell/Dialogs.h"

#include <QSplitter>

namespace varomel::app {

// The two panes side by side in the main window, and the few commands that reach them from the
// menu (open, sort, history, refresh, Open With). Kept thin: the main window's controller takes
// its place.
class PaneHost : public QSplitter, public PaneViewControllerDelegate, public CommandHandler {
    Q_OBJECT
public:
    explicit PaneHost(QWidget* parent = nullptr);
    ~PaneHost() override;

    // Both panes list `folder`, the left one active and focused.
    void start(const Path& folder);
    // How the panes and their commands ask the user and tell failures.
    void setDialogs(const Dialogs& dialogs);

    PaneViewController* activePane() const override { return active_; }
    PaneViewController* leftPane() const override { return left_; }
    PaneViewController* rightPane() const override { return right_; }
    void activate(PaneViewController* pane, bool focus) override;
    void updateTitle() override;
    void followCursor(PaneViewController*, double) override {}
    void acceptDrop(PaneViewController*, const std::vector<Path>&, const Path&, bool) override {}

    bool handlesCommand(const QString& id) const override;
    void performCommand(const QString& id, const CommandSender& sender) override;
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

private:
    PaneViewController* left_;
    PaneViewController* right_;
    Dialogs dialogs_;
    PaneViewController* active_;
};

}  // namespace varomel::app
