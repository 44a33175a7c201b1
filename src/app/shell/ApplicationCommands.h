#pragma once

#include "app/commands/CommandRouter.h"
#include "app/shell/HelpWindow.h"
#include "core/server/FeedbackReport.h"

#include <QHash>
#include <QPointer>

#include <functional>

class QMessageBox;

namespace varomel::app {

// The end of the command chain: the commands of the application itself (settings, help,
// quitting) and those a window answers on other desktops (close, minimise, full screen),
// which act on the active window here.
class ApplicationCommands : public CommandHandler {
public:
    // How Report a Bug and Request a Feature open the feedback window.
    using ShowFeedback = std::function<void(FeedbackReport::Kind kind)>;
    // `quitDeclined` hears when an editor's Cancel keeps the application running after Quit.
    explicit ApplicationCommands(ShowFeedback showFeedback, std::function<void()> quitDeclined = [] {});

    using Action = std::function<void(const CommandSender&)>;
    using Validation = std::function<CommandState(const CommandSender&)>;
    void add(const QString& id, Action action, Validation validation = {});

    bool handlesCommand(const QString& id) const override { return actions_.contains(id); }
    void performCommand(const QString& id, const CommandSender& sender) override;
    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // The About box: one at a time, shown without waiting for it.
    QMessageBox* showAbout();
    // The Keyboard Shortcuts window that Keyboard Shortcuts shows.
    HelpWindow& helpWindow() { return help_; }

private:
    HelpWindow help_;
    QPointer<QMessageBox> about_;
    QHash<QString, Action> actions_;
    QHash<QString, Validation> validations_;
};

}  // namespace varomel::app
