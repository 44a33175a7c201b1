#include "app/access/FolderAccess.h"
#include "app/pane/FolderBreakdownView.h"
#include "app/pane/PreviewWindow.h"
#include "app/window/FileUndoCommands.h"
#include "app/window/MainWindowController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QAbstractSpinBox>
#include <QHash>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QSet>
#include <QTextEdit>

namespace varomel::app {

namespace {

QString qs(const std::string& text) { return QString::fromStdString(text); }

// Check-mark items and the setting each one shows.
const QHash<QString, const char*>& stateItems() {
    static const QHash<QString, const char*> items{
        {QStringLiteral("toggleHiddenFiles:"), Preferences::showHiddenFilesKey},
        {QStringLiteral("toggleKindColumn:"), Preferences::showKindColumnKey},
        {QStringLiteral("toggleDirectoriesFirst:"), Preferences::directoriesFirstKey},
        {QStringLiteral("toggleBreakdownFollowsCursor:"), Preferences::breakdownFollowsCursorKey},
        {QStringLiteral("toggleComfortableRows:"), Preferences::comfortableRowsKey}};
    return items;
}

// Commands that never act on the selection, so they stay on while a text field is edited.
const QSet<QString>& alwaysOn() {
    static const QSet<QString> ids{
        QStringLiteral("refresh:"),         QStringLiteral("swapPanes:"),     QStringLiteral("sameFolderInOtherPane:"),
        QStringLiteral("goHome:"),          QStringLiteral("goDesktop:"),     QStringLiteral("goDocuments:"),
        QStringLiteral("goDownloads:"),     QStringLiteral("goApplications:"), QStringLiteral("goToFolder:"),
        QStringLiteral("openLocation:"),    QStringLiteral("addToFavorites:"), QStringLiteral("removeFavorite:"),
        QStringLiteral("newTab:"),          QStringLiteral("findFiles:"),     QStringLiteral("focusFilter:"),
        QStringLiteral("ask:")};
    return ids;
}

const QSet<QString>& alwaysOnUnlessEditing() {
    static const QSet<QString> ids{
        QStringLiteral("runSyncPreset:"),    QStringLiteral("switchPane:"),       QStringLiteral("newFolder:"),
        QStringLiteral("newTextFile:"),      QStringLiteral("deselectAll:"),      QStringLiteral("invertSelection:"),
        QStringLiteral("selectByPattern:"),  QStringLiteral("deselectByPattern:"), QStringLiteral("copyItemPaths:")};
    return ids;
}

const QSet<QString>& needSelection() {
    static const QSet<QString> ids{
        QStringLiteral("newFolderWithSelection:"), QStringLiteral("applyRenamePreset:"),
        QStringLiteral("copyToOtherPane:"),        QStringLiteral("moveToOtherPane:"),
        QStringLiteral("moveToTrash:"),            QStringLiteral("duplicateItems:"),
        QStringLiteral("copyItemNames:"),          QStringLiteral("revealInPane:"),
        QStringLiteral("copy:"),                   QStringLiteral("openWithDefaultApp:"),
        QStringLiteral("batchRename:"),            QStringLiteral("compressItems:"),
        QStringLiteral("openWithApplication:")};
    return ids;
}

}  // namespace

bool MainWindowController::isEditingText() const {
    const QWidget* focus = window_->focusWidget();
    if (auto* line = qobject_cast<const QLineEdit*>(focus)) return !line->isReadOnly();
    if (auto* text = qobject_cast<const QTextEdit*>(focus)) return !text->isReadOnly();
    if (auto* plain = qobject_cast<const QPlainTextEdit*>(focus)) return !plain->isReadOnly();
    if (auto* spin = qobject_cast<const QAbstractSpinBox*>(focus)) return !spin->isReadOnly();
    return false;
}

std::vector<Path> MainWindowController::selectedFolders() const {
    std::vector<Path> folders;
    for (const auto& item : active_->selectedItems()) {
        if (!item.isDirectory || item.isParentLink) return {};
        folders.push_back(item.url);
    }
    return folders;
}

// One ordered rule for every command of the window: the first step that names the command
// decides. It reads what is in memory only, so menus, keys and the function key bar can ask it
// at every turn.
CommandState MainWindowController::validateCommand(const QString& id, const CommandSender& sender) const {
    // Undo and Redo follow the undo routing (a text field's own history comes first).
    if (undoCommands_->handlesCommand(id)) return undoCommands_->validateCommand(id, sender);

    CommandState state;
    auto enabled = [&state](bool on) {
        state.enabled = on;
        return state;
    };
    if (id.isEmpty()) return enabled(false);
    if (auto it = stateItems().find(id); it != stateItems().end()) {
        state.checked = Preferences::store().boolValue(*it);
        return state;
    }
    if (id == QLatin1String("toggleFunctionKeyBar:")) {
        state.title = qs(Preferences::showFunctionKeyBar() ? L("Hide Function Key Bar") : L("Show Function Key Bar"));
        return state;
    }
    if (id == QLatin1String("toggleAskPanel:")) {
        state.title = qs(isAskPanelShown() ? L("Hide Ask") : L("Show Ask"));
        return state;
    }
    if (id == QLatin1String("toggleSidebar:")) {
        state.title = qs(isSidebarCollapsed() ? L("Show Sidebar") : L("Hide Sidebar"));
        return state;
    }
    if (auto it = sortCommands().find(id); it != sortCommands().end()) {
        state.checked = active_->activeTab().sort.column == *it;
        return state;
    }
    if (alwaysOn().contains(id)) return state;
    if (id == QLatin1String("performFindPanelAction:")) return enabled(sender.tag == 1);
    if (id == QLatin1String("closeTab:")) return state;  // the last tab closes the window
    if (id == QLatin1String("nextPaneTab:") || id == QLatin1String("previousPaneTab:"))
        return enabled(active_->tabs().size() > 1);

    // Typing in a field never becomes a file command.
    if (isEditingText()) return enabled(false);

    const auto& selection = active_->selectionSummary();
    const FileItem* single = selection.count == 1 ? &active_->row(selection.firstRow) : nullptr;
    if (alwaysOnUnlessEditing().contains(id)) return state;
    if (needSelection().contains(id)) return enabled(selection.count > 0);
    // Preview also hides the preview it shows.
    if (id == QLatin1String("quickLook:")) {
        const auto* preview = PreviewWindow::existing();
        return enabled(selection.count > 0 || (preview && preview->isVisible()));
    }
    if (id == QLatin1String("syncFolders:")) {
        if (left_->showsBreakdown() || right_->showsBreakdown()) return enabled(false);
        const auto leftFolder = canonicalFolders_.find(left_);
        const auto rightFolder = canonicalFolders_.find(right_);
        // Not yet read: the panes' own spellings decide.
        const Path a = leftFolder != canonicalFolders_.end() ? leftFolder->second : left_->directory();
        const Path b = rightFolder != canonicalFolders_.end() ? rightFolder->second : right_->directory();
        return enabled(a != b);
    }
    if (id == QLatin1String("showFolderBreakdown:")) {
        state.title = qs(breakdownToClose() ? L("Hide Folder Breakdown") : L("Folder Breakdown in Other Pane"));
        return state;
    }
    if (id == QLatin1String("goBack:")) return enabled(!active_->activeTab().back.empty());
    if (id == QLatin1String("goForward:")) return enabled(!active_->activeTab().forward.empty());
    if (id == QLatin1String("goToParent:")) {
        if (!active_->showsBreakdown()) return enabled(active_->canGoUp());
        const auto& folder = active_->breakdownView()->folder();
        return enabled(folder && folder->native() != "/");
    }
    if (id == QLatin1String("openSelection:")) return enabled(active_->selectionSummary().focusedRow >= 0);
    if (id == QLatin1String("calculateFolderSizes:")) {
        if (selection.count > 0) return enabled(selection.folders > 0);
        for (int r = 0; r < active_->rowCount(); ++r)
            if (active_->row(r).isDirectory && !active_->row(r).isParentLink) return state;
        return enabled(false);
    }
    if (id == QLatin1String("renameItem:")) return enabled(single != nullptr);
    if (id == QLatin1String("viewFile:") || id == QLatin1String("editFile:")) return enabled(single && !single->isDirectory);
    // Linux has no packages.
    if (id == QLatin1String("showPackageContents:")) return enabled(false);
    if (id == QLatin1String("extractArchive:"))
        return enabled(single && !single->isDirectory && isZipName(single->name));
    const bool onlyFolders = selection.count > 0 && selection.folders == selection.count;
    if (id == QLatin1String("addSelectionToFavorites:")) return enabled(onlyFolders);
    if (id == QLatin1String("removeSelectionFromFavorites:")) {
        if (!onlyFolders) return enabled(false);
        const auto folders = selectedFolders();
        return enabled(std::any_of(folders.begin(), folders.end(), Preferences::isFavorite));
    }
    if (id == QLatin1String("paste:") || id == QLatin1String("pasteByMoving:")) return enabled(clipboardHasFiles_);
    // Only a sandboxed run has folders to grant.
    if (id == QLatin1String("grantFolderAccess:")) return enabled(FolderAccess::isSandboxed());
    return enabled(handlesCommand(id));
}

}  // namespace varomel::app
