#pragma once

#include "core/model/Path.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace varomel::app {

// The editor's own questions: unsaved changes, line endings, a file changed on disk, and where to
// Save As. They are always asked, also while the application's dialogs are answered by an
// automation; tests give the editor answers of their own through this interface instead.
class EditorPrompts {
public:
    struct Prompt {
        std::string message;
        std::string detail;
        std::vector<std::string> buttons;  // the first is the default one
        bool warning = false;
    };

    virtual ~EditorPrompts() = default;

    // `done` gets the index of the chosen button.
    virtual void ask(const Prompt& prompt, QWidget* window, std::function<void(int)> done) = 0;
    // A path to save under, starting at `suggested`; none for Cancel. Replacing an existing file
    // has been confirmed when a path comes back.
    virtual void chooseSavePath(const Path& suggested, QWidget* window, std::function<void(std::optional<Path>)> done) = 0;

    // The real dialogs: application-modal, without a nested event loop.
    static EditorPrompts& dialogs();
};

}  // namespace varomel::app
