/*
 * Routes undo and redo to the file history, and reads whether each is enabled and how it is titled
 * from there on every validation.
 */
#include "app/window/FileUndoCommands.h"
#include "app/commands/Commands.h"

#include "app/jobs/FileUndoCenter.h"

namespace varomel::app {

// Only a reference is kept, so `center` must outlive this handler.
FileUndoCommands::FileUndoCommands(FileUndoCenter& center) : center_(center) {
    setCases({
        {Commands::undo, [this](const CommandSender&) { center_.undo(); }},
        {Commands::redo, [this](const CommandSender&) { center_.redo(); }},
    });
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
    // Any other id gets the default state, untouched.
    return state;
}

}  // namespace varomel::app
