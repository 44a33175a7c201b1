#include "app/window/OpenCommands.h"

#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/Dialogs.h"
#include "app/pane/PaneHeaderView.h"
#include "app/pane/PaneViewController.h"
#include "app/pane/PreviewWindow.h"
#include "app/tools/EditorWindowController.h"
#include "app/tools/SearchWindowController.h"
#include "app/tools/ViewerWindowController.h"
#include "core/localization/L10n.h"
#include "core/paths/FileUri.h"
#include "core/tools/WildcardPattern.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

namespace varomel::app {

namespace {

// The first selected item when it is not a folder: what View and Edit act on.
std::optional<FileItem> firstSelectedFile(const PaneViewController* pane) {
    auto items = pane->selectedItems();
    if (items.empty() || items.front().isDirectory) return std::nullopt;
    return items.front();
}

// One line an item, each as another program can take it: a name or a path as it is, or the
// item's file URI where its bytes are not UTF-8.
void setPasteboardText(const std::vector<std::pair<std::string, Path>>& lines) {
    if (lines.empty()) return;
    std::string text;
    for (const auto& [line, item] : lines) {
        if (!text.empty()) text += '\n';
        text += FileUri::textNaming(line, item);
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

}  // namespace

OpenCommands::OpenCommands(PaneViewControllerDelegate& panes, const Dialogs& dialogs, QWidget* window,
                           const WindowLaunchers& launchers, std::function<SearchOwner()> search)
    : panes_(panes), dialogs_(dialogs), window_(window), launchers_(launchers), search_(std::move(search)) {}

bool OpenCommands::handlesCommand(const QString& id) const { return Commands::isOwnedBy(id, CommandOwner::open); }

void OpenCommands::performCommand(const QString& id, const CommandSender& sender) {
    PaneViewController* pane = panes_.activePane();
    if (!pane) return;
    if (id == Commands::openSelection) return pane->openSelection();
    const auto selected = pane->selectedItems();
    auto cannotOpen = [this](const std::string& error) {
        ErrorPresenter::presentMessage(dialogs_, L("Couldn’t open the selection."), error, window_);
    };
    if (id == Commands::openWithDefaultApp) {
        std::string firstError;
        for (const auto& item : selected) {
            std::string error;
            if (!launchers_.defaultApplication(std::filesystem::absolute(item.url()), error) && firstError.empty())
                firstError = error.empty() ? L("No application is set to open this kind of document.") : error;
        }
        if (!firstError.empty()) cannotOpen(firstError);
    } else if (id == Commands::openWithApplication) {
        std::vector<Path> files;
        for (const auto& item : selected) files.push_back(std::filesystem::absolute(item.url()));
        std::string error;
        // One launch with every file, as the application would get them from the desktop.
        if (!files.empty() && !launchers_.application(sender.object.toString().toStdString(), files, error)) cannotOpen(error);
    } else if (id == Commands::revealInPane) {
        // In the pane that does not show the item yet: the other one.
        if (selected.empty()) return;
        PaneViewController* other = panes_.otherPane(pane);
        other->reveal(selected.front().url());
        panes_.activate(other, true);
    } else if (id == Commands::viewFile) {
        if (auto file = firstSelectedFile(pane)) ViewerWindowController::open(file->url());
    } else if (id == Commands::editFile) {
        EditorServices services;
        services.dialogs = dialogs_;
        if (auto file = firstSelectedFile(pane)) EditorWindowController::edit(file->url(), window_, services);
    } else if (id == Commands::copyItemNames) {
        std::vector<std::pair<std::string, Path>> names;
        for (const auto& item : selected) names.emplace_back(item.name, std::filesystem::absolute(item.url()));
        setPasteboardText(names);
    } else if (id == Commands::copyItemPaths) {
        std::vector<std::pair<std::string, Path>> paths;
        for (const auto& item : selected) paths.emplace_back(item.url().native(), std::filesystem::absolute(item.url()));
        if (paths.empty()) paths.emplace_back(pane->directory().native(), std::filesystem::absolute(pane->directory()));
        setPasteboardText(paths);
    } else if (id == Commands::deselectAll) {
        pane->deselectAll();
    } else if (id == Commands::invertSelection) {
        pane->invertSelection();
    } else if (id == Commands::quickLook) {
        pane->toggleQuickLook();
    } else if (id == Commands::selectByPattern || id == Commands::deselectByPattern) {
        const bool select = id == Commands::selectByPattern;
        QPointer<QWidget> window(window_);
        dialogs_.askText(select ? L("Select by Pattern") : L("Deselect by Pattern"),
                         L("Use * and ?, separate several patterns with ; (for example *.jpg;*.png)."),
                         select ? L("Select") : L("Deselect"),
                         [this, window, select](std::optional<std::string> text) {
                             if (!window || !text) return;
                             const WildcardPattern pattern(*text, false);
                             if (pattern.isEmpty()) return;
                             panes_.activePane()->selectMatching(pattern, select);
                         },
                         window_);
    } else if (id == Commands::performFindPanelAction) {
        if (sender.tag == 1) pane->header()->filterField()->setFocus(Qt::ShortcutFocusReason);
    } else if (id == Commands::findFiles) {
        SearchWindowController::show(pane->directory(), search_());
    }
}

CommandState OpenCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    const PaneViewController* pane = panes_.activePane();
    if (!pane) {
        state.enabled = false;
        return state;
    }
    const auto& selection = pane->selectionSummary();
    const FileItem* single = selection.count == 1 ? &pane->row(selection.firstRow) : nullptr;
    if (id == Commands::openSelection) {
        state.enabled = selection.focusedRow >= 0;
    } else if (id == Commands::quickLook) {
        // Preview also hides the preview it shows.
        const auto* preview = PreviewWindow::existing();
        state.enabled = selection.count > 0 || (preview && preview->isVisible());
    } else if (id == Commands::viewFile || id == Commands::editFile) {
        state.enabled = single && !single->isDirectory;
    } else if (id == Commands::performFindPanelAction) {
        state.enabled = sender.tag == 1;
    }
    return state;
}

}  // namespace varomel::app
