#pragma once

#include "core/model/Path.h"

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
std::optional<Path> holdReplacedItem(const Path& item, const Path& holdingFolder);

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

}  // namespace varomel::app::SelfTest
