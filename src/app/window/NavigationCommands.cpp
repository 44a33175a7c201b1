/*
 * Maps navigation command ids to actions on a pane and works out when those commands are enabled.
 * The constructor registers the cases, each wrapped by `panes_.onPane`, which supplies the pane to
 * act on. Validation finds its pane through `paneFor` and only reads that pane's state. A folder
 * is lexically standardized before it is given to `navigate`. Questions are answered in callbacks,
 * so these hold guarded pointers and test them before touching the pane again.
 */
#include "app/window/NavigationCommands.h"

#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/kit/Dialogs.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PaneViewController.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/platform/StandardFolders.h"

#include <QPointer>
#include <QWidget>

namespace varomel::app {

namespace {

Path standardized(const Path& folder) { return PathTools::lexicallyStandardized(folder); }

}  // namespace

NavigationCommands::NavigationCommands(const WindowCommandContext& context, std::function<void()> focusSidebar)
    : panes_(context.panes), dialogs_(context.dialogs), window_(context.window), focusSidebar_(std::move(focusSidebar)) {
    // The places do not change which pane is active.
    auto place = [this](QLatin1String id) {
        // The folder is looked up when the command runs, not when the case is registered. The
        // result is dereferenced without a test, so an id given to `place` needs its own branch in
        // `placeFolder`.
        return std::pair<QLatin1String, Case>{
            id, panes_.onPane([id](PaneViewController& pane) { pane.navigate(standardized(*placeFolder(id))); })};
    };
    setCases({
        place(Commands::goHome),
        place(Commands::goDesktop),
        place(Commands::goDocuments),
        place(Commands::goDownloads),
        place(Commands::goApplications),
        {Commands::goBack, panes_.onPane([](PaneViewController& pane) { pane.goBack(); })},
        {Commands::goForward, panes_.onPane([](PaneViewController& pane) { pane.goForward(); })},
        {Commands::goToParent, panes_.onPane([](PaneViewController& pane) {
             // Inside the breakdown the active pane shows, not its list.
             if (pane.showsBreakdown()) pane.breakdownView()->goUp();
             else pane.goUp();
         })},
        {Commands::goToFolder, panes_.onPane([this](PaneViewController& pane) { goToFolder(pane); })},
        {Commands::openLocation, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             // The path is carried as bytes rather than as a QString, so a name that is not UTF-8
             // keeps its exact bytes. A sender without an object yields an empty array, and then
             // the pane neither moves nor becomes active.
             const QByteArray folder = sender.object.toByteArray();
             if (folder.isEmpty()) return;
             pane.navigate(standardized(Path(folder.toStdString())));
             panes_.activate(&pane, true);
         })},
        {Commands::grantFolderAccess, panes_.onPane([this](PaneViewController& pane) {
             // The pane may be destroyed before the answer comes, which the guarded pointer shows
             // as null. When no folder was granted, the pane stays where it is.
             QPointer<PaneViewController> granting(&pane);
             FolderAccess::chooseAndGrant(dialogs_, pane.settings(), pane.directory(), [granting](std::optional<Path> granted) {
                 if (granting && granted) granting->navigate(standardized(*granted));
             });
         })},
        {Commands::sameFolderInOtherPane, panes_.onPane([this](PaneViewController& pane) { sameFolderInOtherPane(&pane); })},
        {Commands::switchPane,
         panes_.onPane([this](PaneViewController& pane) { panes_.activate(panes_.otherPane(&pane), true); })},
        {Commands::swapPanes, panes_.onPane([this](PaneViewController&) {
             // The two sides trade their tabs, so the folder in the active pane can change without
             // any call to `activate`; the title has to be refreshed here.
             panes_.leftPane()->tabs().swap(panes_.rightPane()->tabs());
             panes_.updateTitle();
         })},
        {Commands::newTab, panes_.onPane([](PaneViewController& pane) { pane.tabs().newTab(); })},
        {Commands::closeTab, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             // A tab's own menu names its tab; the key and the menu bar close the one shown.
             const int index = sender.object.isValid() ? sender.object.toInt() : pane.tabs().activeIndex();
             // With three tabs, 0 to 2 pass, while -1 or 3 does nothing. The sign is tested first
             // because the cast would turn a negative index into a huge unsigned one.
             if (index < 0 || static_cast<std::size_t>(index) >= pane.tabs().size()) return;
             // The last tab is the window: closing it takes the quit path, with its questions.
             if (pane.tabs().size() > 1) pane.tabs().close(index);
             else window_->close();
         })},
        {Commands::nextPaneTab, panes_.onPane([](PaneViewController& pane) { pane.tabs().selectAdjacent(1); })},
        {Commands::previousPaneTab,
         panes_.onPane([](PaneViewController& pane) { pane.tabs().selectAdjacent(-1); })},
        {Commands::focusSidebar, panes_.onPane([this](PaneViewController&) {
             // Calling an empty `std::function` throws, so a handler built without this callback
             // ignores the command.
             if (focusSidebar_) focusSidebar_();
         })},
        {Commands::focusFilter, panes_.onPane([](PaneViewController& pane) { pane.focusFilter(); })},
    });
}

std::optional<Path> NavigationCommands::placeFolder(const QString& id) {
    using StandardFolders::Folder;
    const Path& home = FolderAccess::homeDirectory();
    if (id == Commands::goHome) return home;
    if (id == Commands::goDesktop) return StandardFolders::path(Folder::desktop, home);
    if (id == Commands::goDocuments) return StandardFolders::path(Folder::documents, home);
    if (id == Commands::goDownloads) return StandardFolders::path(Folder::downloads, home);
    if (id == Commands::goApplications) return StandardFolders::applications();
    return std::nullopt;
}

CommandState NavigationCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    // An id without a branch below keeps the default state, as long as a pane was found.
    CommandState state;
    const PaneViewController* pane = panes_.paneFor(sender);
    if (!pane) {
        state.enabled = false;
    } else if (id == Commands::goBack) {
        state.enabled = !pane->activeTab().back.empty();
    } else if (id == Commands::goForward) {
        state.enabled = !pane->activeTab().forward.empty();
    } else if (id == Commands::goToParent) {
        // This mirrors the goToParent case: the breakdown's folder counts while the breakdown
        // shows, the pane's list otherwise. In a breakdown of "/home" the command is enabled, in
        // one of "/" it is not, and neither is it when the breakdown has no folder.
        const auto& shown = pane->breakdownView()->folder();
        state.enabled = pane->showsBreakdown() ? shown && shown->native() != "/" : pane->canGoUp();
    } else if (id == Commands::nextPaneTab || id == Commands::previousPaneTab) {
        state.enabled = pane->tabs().size() > 1;
    } else if (id == Commands::grantFolderAccess) {
        // Only a sandboxed run has folders to grant.
        state.enabled = FolderAccess::isSandboxed();
    }
    return state;
}

void NavigationCommands::goToFolder(PaneViewController& going) {
    // Copied when the question is asked, so a relative answer is resolved against the folder named
    // in the prompt even if the pane has moved on since. With "/home/a" in the prompt, "b" means
    // "/home/a/b".
    const Path folder = going.directory();
    QPointer<QWidget> window(window_);
    QPointer<PaneViewController> pane(&going);
    dialogs_.askText(
        L("Go to Folder"),
        L("Enter an absolute path, a path starting with ~, or a path relative to\n%@", folder.native()), folder.native(),
        L("Go||button"), false,
        [this, window, pane, folder](std::optional<std::string> text) {
            // No text means the question was cancelled. The window is tested as well as the pane
            // because the message below is shown on it.
            if (!window || !pane || !text) return;
            auto url = PathTools::expandUserPath(*text, folder, FolderAccess::homeDirectory());
            // Text that cannot be expanded to a path ends here without a message; only a path that
            // expands but does not exist is reported.
            if (!url) return;
            if (!PathTools::itemExists(*url)) {
                ErrorPresenter::presentMessage(dialogs_, L("The folder can’t be found."),
                                               DisplayText::displayPath(url->native()), window_);
                return;
            }
            pane->reveal(*url);
            panes_.activate(pane, true);
        },
        window_);
}

void NavigationCommands::sameFolderInOtherPane(PaneViewController* active) {
    PaneViewController* other = panes_.otherPane(active);
    std::optional<std::string> name;
    // The focused item's name goes along with the folder to the other pane. The parent link is
    // left out because it does not stand for an item in this folder.
    if (auto focused = active->focusedItem(); focused && !focused->isParentLink) name = focused->name;
    // Closed first, so that the other pane goes to the folder in its list and not behind a
    // breakdown.
    other->closeBreakdown();
    other->navigate(standardized(active->directory()), name);
}

}  // namespace varomel::app
