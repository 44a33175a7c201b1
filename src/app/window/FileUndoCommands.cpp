#include "app/window/FileUndoCommands.h"

#include "app/window/FileUndoCenter.h"

namespace varomel::app {

bool FileUndoCommands::handlesCommand(const QString& id) const { return id == "undo:" || id == "redo:"; }

void FileUndoCommands::performCommand(const QString& id, const CommandSender&) {
    if (id == "undo:") center_.undo();
    else if (id == "redo:") center_.redo();
}

CommandState FileUndoCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    if (id == "undo:") {
        state.enabled = center_.canUndo();
        state.title = QString::fromStdString(center_.undoMenuTitle());
    } else if (id == "redo:") {
        state.enabled = center_.canRedo();
        state.title = QString::fromStdString(center_.redoMenuTitle());
    }
    return state;
}

}  // namespace varomel::app
