#include "app/access/FolderAccess.h"
#include "app/shell/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/window/MainWindowController.h"
#include "app/window/SidebarOutlineView.h"
#include "core/localization/L10n.h"
#include "core/paths/DisplayText.h"
#include "core/paths/PathTools.h"
#include "core/platform/StandardFolders.h"

#include <QMainWindow>
#include <QPointer>

namespace varomel::app {

namespace {

Path standardized(const Path& folder) { return PathTools::lexicallyStandardized(folder); }

}  // namespace

Path MainWindowController::placeFolder(const QString& id) const {
    using StandardFolders::Folder;
    const Path& home = FolderAccess::homeDirectory();
    if (id == Commands::goDesktop) return StandardFolders::path(Folder::desktop, home);
    if (id == Commands::goDocuments) return StandardFolders::path(Folder::documents, home);
    if (id == Commands::goDownloads) return StandardFolders::path(Folder::downloads, home);
    if (id == Commands::goApplications) return StandardFolders::applications();
    return home;
}

void MainWindowController::performNavigationCommand(const QString& id, const CommandSender& sender) {
    PaneViewController* pane = active_;
    if (id.startsWith(QLatin1String("go")) && id != Commands::goToFolder) {
        // The places do not change which pane is active.
        pane->navigate(standardized(placeFolder(id)));
    } else if (id == Commands::goToFolder) {
        goToFolder();
    } else if (id == Commands::openLocation) {
        const QByteArray folder = sender.object.toByteArray();
        if (folder.isEmpty()) return;
        pane->navigate(standardized(Path(folder.toStdString())));
        activate(pane, true);
    } else if (id == Commands::grantFolderAccess) {
        QPointer<MainWindowController> self(this);
        FolderAccess::chooseAndGrant(dialogs_, pane->directory(), [self](std::optional<Path> granted) {
            if (self && granted) self->active_->navigate(standardized(*granted));
        });
    } else if (id == Commands::sameFolderInOtherPane) {
        sameFolderInOtherPane();
    } else if (id == Commands::swapPanes) {
        left_->tabs().swap(right_->tabs());
        updateTitle();
    } else if (id == Commands::newTab) {
        pane->tabs().newTab();
    } else if (id == Commands::nextPaneTab || id == Commands::previousPaneTab) {
        pane->tabs().selectAdjacent(id == Commands::nextPaneTab ? 1 : -1);
    } else if (id == Commands::focusSidebar) {
        focusSidebar();
    } else if (id == Commands::focusFilter) {
        pane->focusFilter();
    } else if (id == Commands::runToolbarCustomizationPalette) {
        customizeToolbar();
    }
}

void MainWindowController::goToFolder() {
    const Path folder = active_->directory();
    QPointer<MainWindowController> self(this);
    dialogs_.askText(
        L("Go to Folder"),
        L("Enter an absolute path, a path starting with ~, or a path relative to\n%@", folder.native()), folder.native(),
        L("Go||button"), false,
        [self, folder](std::optional<std::string> text) {
            if (!self || !text) return;
            auto url = PathTools::expandUserPath(*text, folder, FolderAccess::homeDirectory());
            if (!url) return;
            if (!PathTools::itemExists(*url)) {
                ErrorPresenter::presentMessage(self->dialogs_, L("The folder can’t be found."),
                                               DisplayText::displayPath(url->native()), self->window_.get());
                return;
            }
            self->active_->reveal(*url);
            self->activate(self->active_, true);
        },
        window_.get());
}

void MainWindowController::sameFolderInOtherPane() {
    PaneViewController* other = otherPane(active_);
    std::optional<std::string> name;
    if (auto focused = active_->focusedItem(); focused && !focused->isParentLink) name = focused->name;
    other->closeBreakdown();
    other->navigate(standardized(active_->directory()), name);
}

void MainWindowController::focusSidebar() {
    if (isSidebarCollapsed()) toggleSidebar();
    sidebar_->outlineView()->setFocus(Qt::OtherFocusReason);
    sidebar_->selectFirstRowIfNone();
}

}  // namespace varomel::app
