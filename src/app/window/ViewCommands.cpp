#include "app/window/ViewCommands.h"
#include "app/commands/Commands.h"

#include "app/pane/PaneViewController.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"

#include <QByteArray>

#include <algorithm>

namespace varomel::app {

namespace {

// The toggles that the store keeps with no setter of its own.
const char* plainToggleKey(const QString& id) {
    if (id == Commands::toggleHiddenFiles) return Preferences::showHiddenFilesKey;
    if (id == Commands::toggleKindColumn) return Preferences::showKindColumnKey;
    if (id == Commands::toggleComfortableRows) return Preferences::comfortableRowsKey;
    return nullptr;
}

bool isMeasurable(const FileItem& item) { return item.isDirectory && !item.isParentLink; }

// What Calculate Folder Sizes measures: the selection, or every listed row when nothing is selected.
std::vector<FileItem> sizeCandidates(const PaneViewController& pane) {
    auto items = pane.selectedItems();
    return items.empty() ? pane.rows() : items;
}

}  // namespace

ViewCommands::ViewCommands(const PaneViewControllerDelegate& panes, Settings& settings)
    : panes_(panes), settings_(settings) {
    auto toggle = [this](QLatin1String id) {
        return std::pair<QLatin1String, Case>{id, [this, id](const CommandSender&) {
                                                  const char* key = plainToggleKey(id);
                                                  auto& store = settings_.store();
                                                  store.setValue(key, !store.boolValue(key));
                                                  settings_.postDidChange();
                                              }};
    };
    setCases({
        toggle(Commands::toggleHiddenFiles),
        toggle(Commands::toggleKindColumn),
        toggle(Commands::toggleComfortableRows),
        {Commands::toggleDirectoriesFirst,
         [this](const CommandSender&) { settings_.setDirectoriesFirst(!settings_.directoriesFirst()); }},
        {Commands::toggleFunctionKeyBar,
         [this](const CommandSender&) { settings_.setShowFunctionKeyBar(!settings_.showFunctionKeyBar()); }},
        {Commands::calculateFolderSizes,
         [this](const CommandSender&) {
             if (PaneViewController* pane = panes_.activePane()) pane->sizes().measure(sizeCandidates(*pane));
         }},
        {Commands::addToFavorites,
         [this](const CommandSender&) {
             if (const PaneViewController* pane = panes_.activePane()) settings_.addFavorites({pane->directory()});
         }},
        {Commands::removeFavorite,
         [this](const CommandSender& sender) {
             // A Remove Favorite item carries its folder as the path's bytes; anything else is ignored.
             if (sender.object.typeId() == QMetaType::QByteArray)
                 settings_.removeFavorites({Path(sender.object.toByteArray().toStdString())});
         }},
        {Commands::addSelectionToFavorites,
         [this](const CommandSender&) {
             if (auto folders = selectedFolders(); !folders.empty()) settings_.addFavorites(folders);
         }},
        {Commands::removeSelectionFromFavorites,
         [this](const CommandSender&) {
             if (auto folders = selectedFolders(); !folders.empty()) settings_.removeFavorites(folders);
         }},
    });
}

std::vector<Path> ViewCommands::selectedFolders() const {
    const PaneViewController* pane = panes_.activePane();
    if (!pane) return {};
    std::vector<Path> folders;
    for (const auto& item : pane->selectedItems()) {
        if (!isMeasurable(item)) return {};
        folders.push_back(item.url());
    }
    return folders;
}

CommandState ViewCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    const PaneViewController* pane = panes_.activePane();
    if (const char* key = plainToggleKey(id)) {
        state.checked = settings_.store().boolValue(key);
    } else if (id == Commands::toggleDirectoriesFirst) {
        state.checked = settings_.directoriesFirst();
    } else if (id == Commands::toggleFunctionKeyBar) {
        state.title = QString::fromStdString(settings_.showFunctionKeyBar() ? L("Hide Function Key Bar")
                                                                               : L("Show Function Key Bar"));
    } else if (id == Commands::calculateFolderSizes) {
        const auto items = pane ? sizeCandidates(*pane) : std::vector<FileItem>();
        state.enabled = std::any_of(items.begin(), items.end(), isMeasurable);
    } else if (id == Commands::addSelectionToFavorites) {
        state.enabled = !selectedFolders().empty();
    } else if (id == Commands::removeSelectionFromFavorites) {
        const auto folders = selectedFolders();
        state.enabled = std::any_of(folders.begin(), folders.end(), [this](const Path& folder) { return settings_.isFavorite(folder); });
    }
    return state;
}

}  // namespace varomel::app
