#pragma once

#include "core/model/Path.h"
#include "core/operations/OperationContext.h"

#include <QPointer>

#include <optional>

namespace varomel::app {
class MainWindowController;
}

namespace varomel::app::SelfTest {

// Moves an item that a Replace answer displaces into the holding folder, in place of the Trash:
// under its own name, else under "again " + that name, as often as needed. The move never
// replaces what is there: a name taken meanwhile is met by trying the next one. Gives where the
// item went; throws the file system's error when it cannot be moved.
std::optional<Path> holdReplacedItem(const ItemToTrash& item, const Path& holdingFolder);

// Clears the window's replaced-item disposer when it goes, however the flow that set one ends
// (its end, a thrown error, the run abandoned), so no later operation hands items to a folder
// that is about to be removed.
class DisposerGuard {
public:
    explicit DisposerGuard(MainWindowController* controller);
    ~DisposerGuard();
    DisposerGuard(const DisposerGuard&) = delete;
    DisposerGuard& operator=(const DisposerGuard&) = delete;

private:
    QPointer<MainWindowController> controller_;
};

// What the undo history takes away goes into `folder` instead of the Trash, each item under a
// new UUID, "__" and its own name; a move that fails throws the system's error and never falls
// back to the real Trash.
TrashFunction trashInto(Path folder);

// Gives the window's undo history its trash back when it goes, however the checks that replaced
// it end.
class UndoTrashGuard {
public:
    explicit UndoTrashGuard(MainWindowController* controller);
    ~UndoTrashGuard();
    UndoTrashGuard(const UndoTrashGuard&) = delete;
    UndoTrashGuard& operator=(const UndoTrashGuard&) = delete;

private:
    QPointer<MainWindowController> controller_;
    TrashFunction trash_;
};

}  // namespace varomel::app::SelfTest
