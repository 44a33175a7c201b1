#include "app/access/FolderAccess.h"
#include "app/ask/AskPanelController.h"
#include "app/ask/AskView.h"
#include "app/platform/MountWatcher.h"
#include "app/settings/PreferencesNotifier.h"
#include "app/sidebar/SidebarColumn.h"
#include "app/sidebar/SidebarOutlineView.h"
#include "app/window/AskCommands.h"
#include "app/window/MainWindowController.h"
#include "core/paths/PathTools.h"

#include <QVBoxLayout>

namespace varomel::app {

void MainWindowController::installSidebar() {
    sidebar_ = new SidebarViewController(system_.settings, system_.sidebar);
    sidebar_->setDelegate(this);
    sidebar_->setDialogs(dialogs_);
    sidebar_->setCommandActions(actions_);
    askPanel_ = std::make_unique<AskPanelController>(FolderAccess::homeDirectory(), system_.settings, system_.ask);
    askColumn_ = new SidebarColumn(*system_.settings, sidebar_, askPanel_->view());
    auto* column = new QVBoxLayout(sidebarColumn_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(askColumn_, 1);
    ask_ = std::make_unique<AskCommands>(commandContext(), *this, *askPanel_, *askColumn_);
    // A plan taller than the panel takes room from the sidebar, so it is read whole.
    connect(askPanel_->view(), &AskView::answerNeedsRoom, askColumn_, &SidebarColumn::growAsk);
    // Volumes come and go, the favourites and presets change: the rows follow.
    connect(mounts_, &MountWatcher::mountsChanged, sidebar_, [this] { sidebar_->reload(); });
    connect(new PreferencesNotifier(system_.settings, sidebar_), &PreferencesNotifier::preferencesDidChange, sidebar_,
            [this](const QString& key) {
                if (PreferencesNotifier::isOneOf(key, {Preferences::favoriteLocationsKey, Preferences::renamePresetsKey,
                                                       Preferences::syncPresetsKey}))
                    sidebar_->reload();
            });
    sidebar_->reload();
}

void MainWindowController::sidebarOpen(const Path& folder, SidebarOpenMode mode) { openFolderFrom(paneFor({}), folder, mode); }

void MainWindowController::openFolderFrom(PaneViewController* from, const Path& folder, SidebarOpenMode mode) {
    PaneViewController* pane = mode == SidebarOpenMode::otherPane ? otherPane(from) : from;
    if (mode == SidebarOpenMode::newTab) pane->tabs().newTab();
    pane->navigate(PathTools::lexicallyStandardized(folder));
    activate(pane, true);
}

void MainWindowController::sidebarRunPreset(const Uuid& id, const std::vector<Path>& files) {
    // A row that was opened brings no files; the preset then works on the selection.
    runPreset(id, files.empty() ? std::nullopt : std::optional(files));
}

void MainWindowController::sidebarDrop(const std::vector<Path>& urls, const Path& into, bool move) {
    acceptDrop(paneFor({}), urls, into, move);
}

void MainWindowController::sidebarGiveBackKeyboard() { activate(paneFor({}), true); }

void MainWindowController::sidebarFindTag(const std::string& tag) { findFilesTagged(tag); }

void MainWindowController::sidebarReveal(const Path& url) { revealFrom(paneFor({}), url); }

void MainWindowController::revealFrom(PaneViewController* in, const Path& url) {
    const Path item = PathTools::lexicallyStandardized(url);
    if (item == item.parent_path()) in->navigate(item);
    else in->navigate(item.parent_path(), item.filename().native());
    activate(in, true);
}

}  // namespace varomel::app
