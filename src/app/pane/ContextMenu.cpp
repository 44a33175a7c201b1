/*
 * Builds the menu for a secondary click on a file list, choosing between a short one for the
 * folder itself and a longer one for selected items. Each entry goes through item, which asks
 * CommandActions for an action with a command id, a title and sometimes an argument, so nothing is
 * carried out here. Entries are appended in the order of the calls, which is therefore the order
 * on screen. The number, kind and names of the selected items and the favourites in the settings
 * decide which optional entries appear.
 */
#include "app/pane/ContextMenu.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandActions.h"
#include "app/commands/CommandRouter.h"
#include "app/kit/PlainText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/zip/ZipName.h"

#include <QAction>
#include <QIcon>
#include <QKeySequence>
#include <QMenu>

#include <algorithm>

namespace varomel::app::ContextMenu {

namespace {


// The title is this menu's wording for the command; the object is an argument that travels with
// the action and is empty for most entries.
QAction* item(CommandActions& actions, QMenu* menu, const std::string& title, QLatin1String id,
              const QVariant& object = {}) {
    return actions.addTo(menu, id, {.text = qs(title), .object = object});
}

// A name starting with a slash is loaded as an image file; others are looked up in the icon theme.
// The result may be null, which the caller has to check.
QIcon applicationIcon(const std::string& iconName) {
    if (iconName.empty()) return {};
    QString name = qs(iconName);
    if (name.startsWith(QLatin1Char('/'))) return QIcon(name);
    return QIcon::fromTheme(name);
}

void addOpenWith(CommandActions& router, QMenu* menu, const FileItem& file, const ApplicationLister& applications) {
    auto apps = applications(file.url(), maximumApplications);
    // The limit is enforced again because the lister is supplied from outside and might return
    // more than it was asked for.
    if (apps.size() > maximumApplications) apps.resize(maximumApplications);
    // Leaves before the submenu is created, so no empty "Open With" appears.
    if (apps.empty()) return;
    auto* submenu = new QMenu(CommandRouter::menuText(qs(L("Open With"))), menu);
    for (const auto& app : apps) {
        std::string title = app.isDefault ? L("%@ (default)", app.name) : app.name;
        // All the applications share one command; the id passed as its object tells them apart.
        QAction* action = item(router, submenu, title, Commands::openWithApplication, qs(app.id));
        QIcon icon = applicationIcon(app.iconName);
        if (!icon.isNull()) action->setIcon(icon);
    }
    // The submenu was created with the menu as its parent and is deleted along with it.
    menu->addMenu(submenu);
}

}  // namespace

QMenu* build(CommandActions& router, const std::vector<FileItem>& selected, const std::optional<FileItem>&,
             const ApplicationLister& applications, const Settings& settings, QWidget* parent) {
    auto* menu = new QMenu(parent);
    const size_t n = selected.size();
    if (n == 0) {
        // What can be done in the folder itself: the commands of items would act on none.
        item(router, menu, L("New Folder…"), Commands::newFolder);
        item(router, menu, L("New Text File…"), Commands::newTextFile);
        menu->addSeparator();
        item(router, menu, L("Paste"), Commands::paste);
        item(router, menu, L("Select All"), Commands::selectAll);
        menu->addSeparator();
        item(router, menu, L("Folder Breakdown in Other Pane"), Commands::showFolderBreakdown);
        item(router, menu, L("Sync Folders…"), Commands::syncFolders);
        menu->addSeparator();
        item(router, menu, L("Add Current Folder to Favorites"), Commands::addToFavorites);
        // Needs no separator setting, as entries stand between all the separators of this branch.
        return menu;
    }
    item(router, menu, L("Open"), Commands::openSelection);
    if (n == 1 && !selected[0].isDirectory) addOpenWith(router, menu, selected[0], applications);
    item(router, menu, L("Preview"), Commands::quickLook);
    item(router, menu, L("Reveal in Pane"), Commands::revealInPane);
    menu->addSeparator();
    item(router, menu, L("View||function key"), Commands::viewFile);
    item(router, menu, L("Edit||function key"), Commands::editFile);
    menu->addSeparator();
    item(router, menu, L("Copy"), Commands::copy);
    item(router, menu, L("Copy Item Name"), Commands::copyItemNames);
    item(router, menu, L("Copy Item Path"), Commands::copyItemPaths);
    menu->addSeparator();
    item(router, menu, L("Copy to Other Pane…"), Commands::copyToOtherPane);
    item(router, menu, L("Move to Other Pane…"), Commands::moveToOtherPane);
    item(router, menu, L("Duplicate"), Commands::duplicateItems);
    item(router, menu, L("Rename…"), Commands::renameItem);
    item(router, menu, L("Compress to ZIP in Other Pane…"), Commands::compressItems);
    if (n == 1 && ZipName::isZip(selected[0].name)) item(router, menu, L("Extract ZIP to Other Pane"), Commands::extractArchive);
    item(router, menu, L("Calculate Folder Sizes"), Commands::calculateFolderSizes);
    item(router, menu, L("Folder Breakdown in Other Pane"), Commands::showFolderBreakdown);
    item(router, menu, L("Sync Folders…"), Commands::syncFolders);
    menu->addSeparator();
    // The selection can't be empty here; for an empty one all_of would be true. A single file or
    // parent link among the folders drops the favourites entry.
    if (std::all_of(selected.begin(), selected.end(), [](const FileItem& i) { return i.isDirectory && !i.isParentLink; })) {
        bool allFavorites = std::all_of(selected.begin(), selected.end(), [&](const FileItem& i) { return settings.isFavorite(i.url()); });
        // Removal is offered only when every folder is a favourite. With 3 folders of which 2 are
        // favourites, the entry offers to add, and its title counts all 3.
        if (!allFavorites)
            item(router, menu, n == 1 ? L("Add to Favorites") : L("Add %lld Folders to Favorites", static_cast<long long>(n)),
                 Commands::addSelectionToFavorites);
        else
            item(router, menu, L("Remove from Favorites"), Commands::removeSelectionFromFavorites);
    }
    menu->addSeparator();
    item(router, menu, L("Move to Trash"), Commands::moveToTrash);
    // Two separators stand next to each other when there is no favourites item; Qt would fold
    // them into one, which hides that the menu is built as always.
    menu->setSeparatorsCollapsible(false);
    return menu;
}

}  // namespace varomel::app::ContextMenu
