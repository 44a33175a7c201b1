#include "app/window/FileUndoCommands.h"
#include "app/commands/Commands.h"

#include "app/jobs/FileUndoCenter.h"

namespace varomel::app {

bool FileUndoCommands::handlesCommand(const QString& id) const { return Commands::isOwnedBy(id, CommandOwner::undo); }

void FileUndoCommands::performCommand(const QString& id, const CommandSender&) {
    if (id == Commands::undo) center_.undo();
    else if (id == Commands::redo) center_.redo();
}

CommandState FileUndoCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    if (id == Commands::undo) {
        state.enabled = center_.canUndo();
        state.title = QString::fromStdString(center_.undoMenuTitle());
    } else if (id == Commands::redo) {
        state.enabled = center_.canRedo();
        state.title = QString::fromStdString(center_.redoMenuTitle());
    }
    return state;
}

}  // namespace varomel::app
