#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/kit/PlainText.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/window/AskCommands.h"
#include "app/window/FileUndoCommands.h"
#include "app/window/MainWindowController.h"
#include "app/window/SidebarViewController.h"
#include "app/window/ViewCommands.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace varomel::app {

namespace {


// Check-mark items and the setting each one shows.
const QHash<QString, const char*>& stateItems() {
    static const QHash<QString, const char*> items{
        {Commands::toggleHiddenFiles, Preferences::showHiddenFilesKey},
        {Commands::toggleKindColumn, Preferences::showKindColumnKey},
        {Commands::toggleDirectoriesFirst, Preferences::directoriesFirstKey},
        {Commands::toggleBreakdownFollowsCursor, Preferences::breakdownFollowsCursorKey},
        {Commands::toggleComfortableRows, Preferences::comfortableRowsKey}};
    return items;
}

}  // namespace

bool MainWindowController::isEditingText() const {
    const QWidget* focus = window_->focusWidget();
    if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

CommandState MainWindowController::validateCommand(const QString& id, const CommandSender& sender) const {
    return validate(id, sender, isEditingText());
}

CommandState MainWindowController::validateStep(const QString& id, const CommandSender& sender) const {
    return validate(id, sender, false);
}

// One ordered rule for every command of the window: the first step that names the command
// decides. It reads what is in memory only, so menus, keys and the function key bar can ask it
// at every turn. What depends on a pane reads the one the sender names, as the command acts there.
CommandState MainWindowController::validate(const QString& id, const CommandSender& sender, bool typing) const {
    // Undo and Redo follow the undo routing (a text field's own history comes first).
    if (undoCommands_->handlesCommand(id)) return undoCommands_->validateCommand(id, sender);

    CommandState state;
    auto enabled = [&state](bool on) {
        state.enabled = on;
        return state;
    };
    if (id.isEmpty()) return enabled(false);
    if (auto it = stateItems().find(id); it != stateItems().end()) {
        state.checked = system_.settings->store().boolValue(*it);
        return state;
    }
    if (id == Commands::toggleFunctionKeyBar) {
        state.title = qs(system_.settings->showFunctionKeyBar() ? L("Hide Function Key Bar") : L("Show Function Key Bar"));
        return state;
    }
    if (id == Commands::toggleAskPanel) return ask_->validateCommand(id, sender);
    if (id == Commands::toggleSidebar) {
        state.title = qs(isSidebarCollapsed() ? L("Show Sidebar") : L("Hide Sidebar"));
        return state;
    }
    if (auto it = sortCommands().find(id); it != sortCommands().end()) {
        state.checked = paneFor(sender)->activeTab().sort.column == *it;
        return state;
    }
    // A command of a sidebar row's menu is on while the sidebar shows a row it can act on.
    static const QStringList sidebarCommands{Commands::openPlace,   Commands::openPlaceInOtherPane,
                                             Commands::openPlaceInNewTab, Commands::revealPlace,
                                             Commands::addPlaceToFavorites, Commands::ejectVolume,
                                             Commands::removePreset};
    if (sidebarCommands.contains(id)) return enabled(sidebar_ && sidebar_->commandItem(id, sender.object));
    const CommandRule rule = Commands::ruleOf(id);
    // Commands that never act on the selection stay on while a text field is edited.
    if (rule == CommandRule::always) return state;
    // Find and switching tabs stay on while a field is edited.
    if (id == Commands::performFindPanelAction || id == Commands::nextPaneTab || id == Commands::previousPaneTab)
        return handlerFor(id)->validateCommand(id, sender);

    // Typing in a field never becomes a file command.
    if (typing) return enabled(false);

    const PaneViewController* pane = paneFor(sender);
    const auto& selection = pane->selectionSummary();
    if (rule == CommandRule::unlessEditing) return state;
    if (rule == CommandRule::selection) return enabled(selection.count > 0);
    // What is left is each command's own rule, which its handler decides; the window keeps the
    // rules that read what it caches (the panes' resolved folders) or that it asks at every turn
    // without copying rows (folder sizes, favourites).
    // Two folders that cannot be synced with each other (one folder, or one inside the other)
    // still open the window, which says why.
    if (id == Commands::syncFolders) return enabled(!left_->showsBreakdown() && !right_->showsBreakdown());
    if (id == Commands::calculateFolderSizes) {
        if (selection.count > 0) return enabled(selection.folders > 0);
        for (int r = 0; r < pane->rowCount(); ++r)
            if (pane->row(r).isDirectory && !pane->row(r).isParentLink) return state;
        return enabled(false);
    }
    // Linux has no packages.
    if (id == Commands::showPackageContents) return enabled(false);
    const bool onlyFolders = selection.count > 0 && selection.folders == selection.count;
    if (id == Commands::addSelectionToFavorites) return enabled(onlyFolders);
    if (id == Commands::removeSelectionFromFavorites) {
        if (!onlyFolders) return enabled(false);
        const auto folders = ViewCommands::selectedFolders(*pane);
        return enabled(std::any_of(folders.begin(), folders.end(), [&](const Path& folder) { return system_.settings->isFavorite(folder); }));
    }
    CommandHandler* handler = handlerFor(id);
    if (!handler) return enabled(false);
    return handler->validateCommand(id, sender);
}

}  // namespace varomel::app
