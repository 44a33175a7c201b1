#pragma once

#include "app/commands/CommandCases.h"

namespace varomel::app {

class FileUndoCenter;

// The Edit menu's Undo and Redo for the file history, with titles that name the entry ("Undo
// Copy"). The main window's controller answers undo: and redo: through this. A focused text
// field that can undo (redo) takes the command first (CommandRouter), so typing is taken back
// before files are; once it has nothing left, the same command reaches the file history.
class FileUndoCommands : public CommandCases {
public:
    // Made with the file history alone, not the window's context: it acts on no pane, and its tests
    // route keys to it from a window of their own.
    explicit FileUndoCommands(FileUndoCenter& center);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

private:
    FileUndoCenter& center_;
};

}  // namespace varomel::app
