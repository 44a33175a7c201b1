/*
 * Decides a command's target pane and its enabled state from the sender, the command's rule and
 * whether a field is being edited. state() first finds the handler, then either settles the answer
 * itself or passes the question to validateCommand. It keeps nothing between calls, so each answer
 * reflects the panes and handlers of that moment.
 */
#include "app/window/CommandResolver.h"

#include "app/commands/Commands.h"
#include "app/pane/PaneViewController.h"

#include <QSet>

namespace varomel::app {

namespace {

// Commands of the rule `own` that their handler decides also while a field is edited: none of
// them acts on the selection the field's keys would otherwise reach.
bool decidedWhileEditing(const QString& id) {
    // Built once, at the first call. An `own` command left out of this set is off while typing,
    // and its handler is not asked.
    static const QSet<QString> ids{Commands::undo,
                                   Commands::redo,
                                   Commands::toggleFunctionKeyBar,
                                   Commands::toggleAskPanel,
                                   Commands::toggleSidebar,
                                   Commands::sortByName,
                                   Commands::sortBySize,
                                   Commands::sortByDate,
                                   Commands::sortByKind,
                                   Commands::openPlace,
                                   Commands::openPlaceInOtherPane,
                                   Commands::openPlaceInNewTab,
                                   Commands::revealPlace,
                                   Commands::addPlaceToFavorites,
                                   Commands::ejectVolume,
                                   Commands::removePreset,
                                   Commands::performFindPanelAction,
                                   Commands::nextPaneTab,
                                   Commands::previousPaneTab};
    return ids.contains(id);
}

}  // namespace

CommandResolver::CommandResolver(const PaneViewControllerDelegate& panes, std::function<CommandHandler*(const QString&)> handlerFor)
    : panes_(panes), handlerFor_(std::move(handlerFor)) {}

PaneViewController* CommandResolver::pane(const CommandSender& sender) const {
    // The cast gives null for an empty sender and for an object of another class, and both fall
    // back to the active pane.
    if (auto* named = qobject_cast<PaneViewController*>(sender.pane.data())) return named;
    return panes_.activePane();
}

CommandState CommandResolver::state(const QString& id, const CommandSender& sender, bool typing) const {
    CommandState state;
    state.enabled = false;
    // Starts from disabled, so an empty id or one without a handler is off whatever its rule.
    CommandHandler* handler = id.isEmpty() ? nullptr : handlerFor_(id);
    if (!handler) return state;
    switch (Commands::ruleOf(id)) {
    case CommandRule::always:
        state.enabled = true;
        return state;
    case CommandRule::unlessEditing:
        state.enabled = !typing;
        return state;
    case CommandRule::selection: {
        const PaneViewController* target = pane(sender);
        // The target may be null, so it is tested before its selection is read.
        state.enabled = !typing && target && target->selectionSummary().count > 0;
        return state;
    }
    case CommandRule::checkmark:
        // `typing` is not consulted here, so a checkmark stays current during editing.
        return handler->validateCommand(id, sender);
    case CommandRule::own:
        if (typing && !decidedWhileEditing(id)) return state;
        return handler->validateCommand(id, sender);
    }
    return state;
}

}  // namespace varomel::app
