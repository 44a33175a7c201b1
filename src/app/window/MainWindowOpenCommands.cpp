#include "app/errors/ErrorPresenter.h"
#include "app/shell/Commands.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PreviewWindow.h"
#include "app/platform/OpenWith.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"
#include "core/tools/WildcardPattern.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMainWindow>

namespace varomel::app {

namespace {

// The first selected item when it is not a folder: what View and Edit act on.
std::optional<FileItem> firstSelectedFile(const PaneViewController* pane) {
    auto items = pane->selectedItems();
    if (items.empty() || items.front().isDirectory) return std::nullopt;
    return items.front();
}

// Text for other programs: UTF-8, a byte that is not UTF-8 in its visible form rather than a
// replacement character, so that nothing pasted looks like another name.
void setPasteboardText(const std::vector<std::string>& lines) {
    if (lines.empty()) return;
    std::string text;
    for (const auto& line : lines) {
        if (!text.empty()) text += '\n';
        text += DisplayText::visibleName(line);
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace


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

void MainWindowController::findFilesTagged(const std::string& tag) { SearchWindowController::showTag(tag, searchOwner()); }

void MainWindowController::performOpenCommand(const QString& id, const CommandSender& sender) {
    PaneViewController* pane = active_;
    const auto selected = pane->selectedItems();
    auto cannotOpen = [this](const std::string& error) {
        ErrorPresenter::presentMessage(dialogs_, L("Couldn’t open the selection."), error, window_.get());
    };
    if (id == Commands::openWithDefaultApp) {
        std::string firstError;
        for (const auto& item : selected) {
            std::string error;
            if (!openWithDefault(std::filesystem::absolute(item.url), error) && firstError.empty())
                firstError = error.empty() ? L("No application is set to open this kind of document.") : error;
        }
        if (!firstError.empty()) cannotOpen(firstError);
    } else if (id == Commands::openWithApplication) {
        std::vector<Path> files;
        for (const auto& item : selected) files.push_back(std::filesystem::absolute(item.url));
        std::string error;
        // One launch with every file, as the application would get them from the desktop.
        if (!files.empty() && !launchers_.application(sender.object.toString().toStdString(), files, error)) cannotOpen(error);
    } else if (id == Commands::revealInPane) {
        // In the pane that does not show the item yet: the other one.
        if (selected.empty()) return;
        PaneViewController* other = otherPane(pane);
        other->reveal(selected.front().url);
        activate(other, true);
    } else if (id == Commands::viewFile) {
        if (auto file = firstSelectedFile(pane)) ViewerWindowController::open(file->url);
    } else if (id == Commands::editFile) {
        EditorServices services;
        services.dialogs = dialogs_;
        if (auto file = firstSelectedFile(pane)) EditorWindowController::edit(file->url, window_.get(), services);
    } else if (id == Commands::copyItemNames) {
        std::vector<std::string> names;
        for (const auto& item : selected) names.push_back(item.name);
        setPasteboardText(names);
    } else if (id == Commands::copyItemPaths) {
        std::vector<std::string> paths;
        for (const auto& item : selected) paths.push_back(item.url.native());
        if (paths.empty()) paths.push_back(pane->directory().native());
        setPasteboardText(paths);
    } else if (id == Commands::deselectAll) {
        pane->deselectAll();
    } else if (id == Commands::invertSelection) {
        pane->invertSelection();
    } else if (id == Commands::quickLook) {
        pane->toggleQuickLook();
    } else if (id == Commands::selectByPattern || id == Commands::deselectByPattern) {
        const bool select = id == Commands::selectByPattern;
        QPointer<MainWindowController> self(this);
        dialogs_.askText(select ? L("Select by Pattern") : L("Deselect by Pattern"),
                         L("Use * and ?, separate several patterns with ; (for example *.jpg;*.png)."),
                         select ? L("Select") : L("Deselect"),
                         [self, select](std::optional<std::string> text) {
                             if (!self || !text) return;
                             const WildcardPattern pattern(*text, false);
                             if (pattern.isEmpty()) return;
                             self->active_->selectMatching(pattern, select);
                         },
                         window_.get());
    } else if (id == Commands::performFindPanelAction) {
        if (sender.tag == 1) pane->header()->filterField()->setFocus(Qt::ShortcutFocusReason);
    } else if (id == Commands::findFiles) {
        SearchWindowController::show(pane->directory(), searchOwner());
    }
}

}  // namespace varomel::app
