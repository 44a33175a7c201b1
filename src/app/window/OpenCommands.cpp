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
}  // namespace

// One line an item, each as another program can take it: a name or a path as it is, or the
// item's file URI where its bytes are not UTF-8.
void OpenCommands::copyToClipboard(const std::vector<Path>& items, bool paths) {
    std::string text;
    for (const auto& item : items) {
        if (!text.empty()) text += '\n';
        text += FileUri::textNaming(paths ? item.native() : item.filename().native(), std::filesystem::absolute(item));
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

OpenCommands::OpenCommands(PaneViewControllerDelegate& panes, const Dialogs& dialogs, QWidget* window,
                           CommandRouter& router, const WindowLaunchers& launchers,
                           std::function<SearchOwner()> search, std::shared_ptr<Settings> settings)
    : panes_(panes),
      dialogs_(dialogs),
      window_(window),
      router_(router),
      launchers_(launchers),
      search_(std::move(search)),
      settings_(std::move(settings)) {
    // Each acts on the active pane (or the one the sender names); with none, nothing happens.
    auto onPane = [this](std::function<void(PaneViewController*, const CommandSender&)> perform) -> Case {
        return [this, perform](const CommandSender& sender) {
            if (PaneViewController* pane = panes_.paneFor(sender)) perform(pane, sender);
        };
    };
    auto copyText = [](bool paths) {
        return [paths](PaneViewController* pane, const CommandSender&) {
            std::vector<Path> items;
            for (const auto& item : pane->selectedItems()) items.push_back(item.url());
            // With nothing selected, the path is the folder's.
            if (paths && items.empty()) items.push_back(pane->directory());
            if (!items.empty()) copyToClipboard(items, paths);
        };
    };
    setCases({
        {Commands::openSelection, onPane([](PaneViewController* pane, const CommandSender&) { pane->openSelection(); })},
        {Commands::openWithDefaultApp, onPane([this](PaneViewController* pane, const CommandSender&) {
             std::string firstError;
             for (const auto& item : pane->selectedItems()) {
                 std::string error;
                 if (!launchers_.defaultApplication(std::filesystem::absolute(item.url()), error) && firstError.empty())
                     firstError = error.empty() ? L("No application is set to open this kind of document.") : error;
             }
             if (!firstError.empty()) cannotOpen(firstError);
         })},
        {Commands::openWithApplication, onPane([this](PaneViewController* pane, const CommandSender& sender) {
             std::vector<Path> files;
             for (const auto& item : pane->selectedItems()) files.push_back(std::filesystem::absolute(item.url()));
             std::string error;
             // One launch with every file, as the application would get them from the desktop.
             if (!files.empty() && !launchers_.application(sender.object.toString().toStdString(), files, error))
                 cannotOpen(error);
         })},
        {Commands::revealInPane, onPane([this](PaneViewController* pane, const CommandSender&) {
             // In the pane that does not show the item yet: the other one.
             const auto selected = pane->selectedItems();
             if (selected.empty()) return;
             PaneViewController* other = panes_.otherPane(pane);
             other->reveal(selected.front().url());
             panes_.activate(other, true);
         })},
        {Commands::viewFile, onPane([this](PaneViewController* pane, const CommandSender&) {
             if (auto file = firstSelectedFile(pane)) ViewerWindowController::open(file->url(), settings_);
         })},
        {Commands::editFile, onPane([this](PaneViewController* pane, const CommandSender&) {
             EditorServices services(settings_);
             services.dialogs = dialogs_;
             services.router = &router_;
             if (auto file = firstSelectedFile(pane)) EditorWindowController::edit(file->url(), window_, services);
         })},
        {Commands::copyItemNames, onPane(copyText(false))},
        {Commands::copyItemPaths, onPane(copyText(true))},
        {Commands::deselectAll, onPane([](PaneViewController* pane, const CommandSender&) { pane->deselectAll(); })},
        {Commands::invertSelection, onPane([](PaneViewController* pane, const CommandSender&) { pane->invertSelection(); })},
        {Commands::quickLook, onPane([](PaneViewController* pane, const CommandSender&) { pane->toggleQuickLook(); })},
        {Commands::selectByPattern, onPane([this](PaneViewController*, const CommandSender&) { askPattern(true); })},
        {Commands::deselectByPattern, onPane([this](PaneViewController*, const CommandSender&) { askPattern(false); })},
        {Commands::performFindPanelAction, onPane([](PaneViewController* pane, const CommandSender& sender) {
             if (sender.tag == 1) pane->header()->filterField()->setFocus(Qt::ShortcutFocusReason);
         })},
        {Commands::findFiles, onPane([this](PaneViewController* pane, const CommandSender&) {
             SearchWindowController::show(pane->directory(), search_());
         })},
    });
}

void OpenCommands::cannotOpen(const std::string& error) const {
    ErrorPresenter::presentMessage(dialogs_, L("Couldn’t open the selection."), error, window_);
}

void OpenCommands::askPattern(bool select) {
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
