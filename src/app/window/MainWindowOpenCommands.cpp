#include "app/tools/EditorWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "app/window/MainWindowController.h"

#include <QMainWindow>

namespace varomel::app {

namespace {

// The first selected item when it is not a folder: what View and Edit act on.
std::optional<FileItem> firstSelectedFile(const PaneViewController* pane) {
    auto items = pane->selectedItems();
    if (items.empty() || items.front().isDirectory) return std::nullopt;
    return items.front();
}

}  // namespace

const QStringList& MainWindowController::toolCommands() {
    static const QStringList commands{QStringLiteral("viewFile:"), QStringLiteral("editFile:"), QStringLiteral("findFiles:")};
    return commands;
}

SearchOwner MainWindowController::searchOwner() {
    QPointer<MainWindowController> self(this);
    SearchOwner owner;
    owner.activeFolder = [self]() -> std::optional<Path> {
        if (!self) return std::nullopt;
        return self->active_->directory();
    };
    owner.reveal = [self](const Path& item) {
        if (!self) return false;
        self->window_->show();
        self->window_->raise();
        self->window_->activateWindow();
        self->active_->reveal(item);
        self->activate(self->active_, true);
        return true;
    };
    return owner;
}

void MainWindowController::performToolCommand(const QString& id, const CommandSender&) {
    if (id == QLatin1String("viewFile:")) {
        if (auto file = firstSelectedFile(active_)) ViewerWindowController::open(file->url);
    } else if (id == QLatin1String("editFile:")) {
        EditorServices services;
        services.dialogs = dialogs_;
        if (auto file = firstSelectedFile(active_)) EditorWindowController::edit(file->url, window_.get(), services);
    } else if (id == QLatin1String("findFiles:")) {
        SearchWindowController::show(active_->directory(), searchOwner());
    }
}

CommandState MainWindowController::validateToolCommand(const QString& id) const {
    CommandState state;
    if (id != QLatin1String("findFiles:")) state.enabled = firstSelectedFile(active_).has_value();
    return state;
}

}  // namespace varomel::app
