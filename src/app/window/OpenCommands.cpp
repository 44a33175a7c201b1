/*
 * Carries out the commands that open, view, edit, select, copy and search for a pane's items, and
 * works out when some of them are enabled. The constructor registers one case per command id, and
 * `panes_.onPane` supplies the pane. Several cases first look for an Ask plan's arguments on the
 * sender and fall back to the pane's selection when there are none. Launch failures come back as
 * text and end in `cannotOpen`, while viewing, editing and searching are handed to their own
 * window controllers.
 */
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
#include "core/ask/AskPlan.h"
#include "core/localization/L10n.h"
#include "core/paths/FileUri.h"
#include "core/tools/WildcardPattern.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QWidget>

#include <set>

namespace varomel::app {

namespace {

// The first selected item when it is not a folder: what View and Edit act on.
std::optional<FileItem> firstSelectedFile(const PaneViewController& pane) {
    auto items = pane.selectedItems();
    // Only the front item is looked at: a folder followed by a file gives nothing, not the file.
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
        // The separator goes in front of an item once there is text, so "a.txt" and "b.txt" become
        // two lines with no newline at the end. The path is made absolute for the URI, which could
        // not name a relative one; a path copied as text stays as `native()` gives it.
        text += FileUri::textNaming(paths ? item.native() : item.filename().native(), std::filesystem::absolute(item));
    }
    QGuiApplication::clipboard()->setText(QString::fromStdString(text));
}

// The launchers and the router are kept by reference, so both must outlive this handler. The
// settings are shared instead.
OpenCommands::OpenCommands(const WindowCommandContext& context, const WindowLaunchers& launchers,
                           std::function<SearchOwner()> search, std::shared_ptr<Settings> settings)
    : panes_(context.panes),
      dialogs_(context.dialogs),
      window_(context.window),
      router_(context.router),
      launchers_(launchers),
      search_(std::move(search)),
      settings_(std::move(settings)) {
    // An Ask plan names its items itself, in its own order.
    auto copyText = [](bool paths) {
        return PaneViewControllerDelegate::PaneCase([paths](PaneViewController& pane, const CommandSender& sender) {
            std::vector<Path> items;
            if (const auto* chosen = sender.argumentsAs<AskPlan::CopyNames>()) items = chosen->items;
            else if (const auto* chosen = sender.argumentsAs<AskPlan::CopyPaths>()) items = chosen->items;
            else
                for (const auto& item : pane.selectedItems()) items.push_back(item.url());
            // With nothing selected, the path is the folder's.
            if (paths && items.empty()) items.push_back(pane.directory());
            // Copying names with nothing selected leaves the clipboard as it was, rather than
            // clearing it.
            if (!items.empty()) copyToClipboard(items, paths);
        });
    };
    setCases({
        {Commands::openSelection, panes_.onPane([](PaneViewController& pane) { pane.openSelection(); })},
        // An Ask plan's items open only as documents: a plan never starts a program, and what is
        // not a document is only pointed at, selected.
        {Commands::openWithDefaultApp, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             std::vector<Path> items;
             if (const auto* chosen = sender.argumentsAs<AskPlan::OpenFiles>()) {
                 // Collects names rather than paths, because `select` takes the names of items in
                 // the pane.
                 std::set<std::string> held;
                 for (const auto& item : chosen->items) {
                     if (AskPlan::opensAsDocument(item)) items.push_back(item);
                     else held.insert(item.filename().native());
                 }
                 // Skipped when nothing was held back, so a plan made up of documents leaves the
                 // selection alone.
                 if (!held.empty()) pane.select(held);
             } else {
                 items = WindowCommandContext::urlsOf(pane.selectedItems());
             }
             // A failure does not stop the loop: the remaining items are still tried, and one
             // alert at the end tells the first failure. If the second and third of three items
             // fail, the first and third are still attempted and the alert shows the second's
             // error.
             std::string firstError;
             for (const auto& item : items) {
                 // Declared inside the loop so that one item's message cannot be taken for the
                 // next one's.
                 std::string error;
                 if (!launchers_.defaultApplication(std::filesystem::absolute(item), error) && firstError.empty())
                     firstError = error.empty() ? L("No application is set to open this kind of document.") : error;
             }
             if (!firstError.empty()) cannotOpen(firstError);
         })},
        {Commands::openWithApplication, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             // The paths are made absolute because another program need not share this one's
             // working directory. An empty selection launches nothing and shows no alert.
             std::vector<Path> files;
             for (const auto& item : pane.selectedItems()) files.push_back(std::filesystem::absolute(item.url()));
             std::string error;
             // One launch with every file, as the application would get them from the desktop.
             if (!files.empty() && !launchers_.application(sender.object.toString().toStdString(), files, error))
                 cannotOpen(error);
         })},
        {Commands::revealInPane, panes_.onPane([this](PaneViewController& pane) {
             // In the pane that does not show the item yet: the other one.
             const auto selected = pane.selectedItems();
             // Of several selected items, only the first is revealed.
             if (selected.empty()) return;
             PaneViewController* other = panes_.otherPane(&pane);
             other->reveal(selected.front().url());
             panes_.activate(other, true);
         })},
        {Commands::viewFile, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* chosen = sender.argumentsAs<AskPlan::ViewFile>())
                 ViewerWindowController::open(chosen->file, settings_);
             else if (auto file = firstSelectedFile(pane))
                 ViewerWindowController::open(file->url(), settings_);
         })},
        // An Ask plan's file, when it is no text, goes to the default application only as a
        // document; anything else is selected, never started.
        {Commands::editFile, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* chosen = sender.argumentsAs<AskPlan::EditFile>()) {
                 // The callback is handed to the editor and may run after the pane is gone; the
                 // item is then simply not selected.
                 QPointer<PaneViewController> shown(&pane);
                 return edit(chosen->file, [this, shown](const Path& item, std::string& error) {
                     // Looked at again right before the launch: a plan may be run long after it was made.
                     if (AskPlan::opensAsDocument(item)) return launchers_.defaultApplication(item, error);
                     if (shown) shown->select({item.filename().native()});
                     // Holding the item back is not a failure. False would read as a launch that
                     // went wrong, as it does for `defaultApplication` above.
                     return true;
                 });
             }
             if (auto file = firstSelectedFile(pane)) edit(file->url());
         })},
        {Commands::copyItemNames, panes_.onPane(copyText(false))},
        {Commands::copyItemPaths, panes_.onPane(copyText(true))},
        {Commands::deselectAll, panes_.onPane([](PaneViewController& pane) { pane.deselectAll(); })},
        {Commands::invertSelection, panes_.onPane([](PaneViewController& pane) { pane.invertSelection(); })},
        {Commands::quickLook, panes_.onPane([](PaneViewController& pane) { pane.toggleQuickLook(); })},
        {Commands::selectByPattern, panes_.onPane([this](PaneViewController& pane) { askPattern(pane, true); })},
        {Commands::deselectByPattern, panes_.onPane([this](PaneViewController& pane) { askPattern(pane, false); })},
        {Commands::performFindPanelAction, panes_.onPane([](PaneViewController& pane, const CommandSender& sender) {
             // Other tags are ignored here, and `validateCommand` enables the command for tag 1
             // alone, so the two must change together.
             if (sender.tag == 1) pane.header()->filterField()->setFocus(Qt::ShortcutFocusReason);
         })},
        {Commands::findFiles, panes_.onPane([this](PaneViewController& pane) {
             SearchWindowController::show(pane.directory(), search_());
         })},
    });
}

void OpenCommands::edit(const Path& file, std::function<bool(const Path& item, std::string& error)> openDefault) {
    // The services are put together anew for each call, so an `openDefault` given for one file
    // does not carry over to the next. The router is passed as a plain pointer and stays owned
    // elsewhere.
    EditorServices services(settings_);
    services.dialogs = dialogs_;
    services.router = &router_;
    services.openDefault = std::move(openDefault);
    EditorWindowController::edit(file, window_, services);
}

void OpenCommands::cannotOpen(const std::string& error) const {
    ErrorPresenter::presentMessage(dialogs_, L("Couldn’t open the selection."), error, window_);
}

void OpenCommands::askPattern(PaneViewController& selecting, bool select) {
    QPointer<QWidget> window(window_);
    QPointer<PaneViewController> pane(&selecting);
    dialogs_.askText(select ? L("Select by Pattern") : L("Deselect by Pattern"),
                     L("Use * and ?, separate several patterns with ; (for example *.jpg;*.png)."),
                     select ? L("Select") : L("Deselect"),
                     [window, pane, select](std::optional<std::string> text) {
                         if (!window || !pane || !text) return;
                         const WildcardPattern pattern(*text, false);
                         // An empty pattern changes nothing, for selecting and deselecting alike.
                         // "*.jpg;*.png" with `select` false takes both kinds out of the selection
                         // and leaves the rest of it.
                         if (pattern.isEmpty()) return;
                         pane->selectMatching(pattern, select);
                     },
                     window_);
}

CommandState OpenCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    const PaneViewController* pane = panes_.paneFor(sender);
    if (!pane) {
        state.enabled = false;
        return state;
    }
    const auto& selection = pane->selectionSummary();
    // Null for no item or for several, which is what disables View and Edit below. The row is read
    // only when the count is 1, since `firstRow` need not name a row otherwise.
    const FileItem* single = selection.count == 1 ? &pane->row(selection.firstRow) : nullptr;
    if (id == Commands::openSelection) {
        // Depends on the focused row, not on the number of selected items; row 0 counts, a
        // negative row means none.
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
