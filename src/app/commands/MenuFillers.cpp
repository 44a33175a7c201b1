/*
 * Builds the menu contents that depend on stored settings: favorites, recent locations and
 * presets. Each fill clears its menu and rebuilds it from the settings, with one disabled item
 * standing in when the list is empty. Folders and presets become router commands that share one id
 * per kind, so what tells two items apart is the object each carries: a path's bytes or a preset's
 * id. A fill handed to fillOnOpening runs again at every opening, which is why it must begin by
 * clearing.
 */
#include "app/commands/MenuFillers.h"
#include "app/commands/MenuLetters.h"
#include "app/commands/Commands.h"

#include "app/commands/CommandRouter.h"
#include "app/kit/Mnemonics.h"
#include "app/kit/PlainText.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/settings/Preferences.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <QAction>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>

namespace varomel::app {

namespace {


// The name a folder is shown by: its last component ("/" for the root).
std::string displayName(const std::filesystem::path& folder) {
    // Trailing slashes go first, or the last component would be empty; the size test keeps the
    // root's only slash. "/srv/data/" becomes "/srv/data", whose last slash is at 4, so the result
    // is "data".
    std::string p = folder.native();
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    auto slash = p.rfind('/');
    return slash == std::string::npos || p == "/" ? p : p.substr(slash + 1);
}

QVariant objectFor(const std::filesystem::path& folder) {
    // Paths are bytes; keep them as bytes so any name survives the round trip.
    return QByteArray::fromStdString(folder.native());
}

// A disabled item standing for an empty list, with the letter it keeps (`letter` in English).
void addPlaceholder(QMenu* menu, const std::string& text, char letter) {
    QAction* a = menu->addAction(CommandRouter::menuText(qs(text)));
    a->setEnabled(false);
    MenuLetters::keep(a, MenuLetters::titleOf(menu), QString::fromLatin1(MenuLetters::emptyKey), letter);
}

}  // namespace

QList<QAction*> locationItems(CommandRouter& router, QMenu* menu, const std::vector<std::filesystem::path>& folders) {
    std::vector<std::string> names;
    names.reserve(folders.size());
    for (const auto& f : folders) names.push_back(displayName(f));
    // Built on the first call and shared by later ones, not at program start, when no application
    // object exists yet.
    static QFileIconProvider icons;
    QList<QAction*> items;
    for (size_t i = 0; i < folders.size(); ++i) {
        // The count includes the folder itself, so it is at least 1. With /srv/a/docs, /srv/b/docs
        // and /srv/music, both "docs" count 2 and show their paths, while "music" shows its name
        // alone.
        size_t same = static_cast<size_t>(std::count(names.begin(), names.end(), names[i]));
        std::string title = same > 1 ? DisplayText::displayPath(folders[i].native()) : DisplayText::visibleName(names[i]);
        QAction* a = router.addCommand(menu, qs(title), Commands::openLocation, QKeySequence(),
                                                          0, objectFor(folders[i]));
        a->setToolTip(qs(DisplayText::displayPath(folders[i].native())));
        a->setIcon(icons.icon(QFileIconProvider::Folder));
        items << a;
    }
    return items;
}

// The inverse of objectFor, for items made by locationItems. An item without the property gives an
// empty path; the pointer itself must not be null.
std::filesystem::path locationOf(const QAction* item) {
    return std::filesystem::path(item->property("commandObject").toByteArray().toStdString());
}

void fillOnOpening(CommandRouter& router, QMenu* menu, std::function<void(CommandRouter&, QMenu*)> fill) {
    QPointer<CommandRouter> sender(&router);
    // The menu is the connection's context, so the lambda cannot outlive the menu it captures. The
    // router has no such tie, hence the guarded pointer and the test before use.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [router = sender, menu, fill = std::move(fill)] {
        if (!router) return;
        fill(*router, menu);
        // Must follow the fill, whose items did not exist before this opening.
        router->validateMenu(menu);
    });
}

namespace FavoritesMenu {

// `add` is an action the caller already has, placed instead of a new one. It must not belong to
// this menu alone, because clear() deletes such actions before it would be added again.
void fill(CommandRouter& router, QMenu* menu, const Settings& settings, bool includeAdd, QAction* add) {
    menu->clear();
    auto favorites = settings.favorites();
    if (favorites.empty()) addPlaceholder(menu, L("No Favorites"), 'N');
    auto items = locationItems(router, menu, favorites);
    // The first nine favorites get Ctrl+1 to Ctrl+9 by position (i = 0 gives Key_1, i = 8 gives
    // Key_9); later ones get no key.
    for (int i = 0; i < items.size() && i < 9; ++i)
        items[i]->setShortcut(QKeySequence(Qt::CTRL | static_cast<Qt::Key>(Qt::Key_1 + i)));
    if (includeAdd) {
        menu->addSeparator();
        if (add) {
            menu->addAction(add);
            router.validateWhenOpened(menu);
        } else {
            const Command* row = Commands::find(Commands::addToFavorites);
            router.addCommand(menu, qs(Commands::title(*row)), row->id, Commands::linuxKey(row->key));
        }
        if (favorites.empty()) return;
    } else {
        // The separator above already divides the list when the add item is shown; here it is
        // added only once there is something to remove.
        if (favorites.empty()) return;
        menu->addSeparator();
    }
    auto* remove = new QMenu(CommandRouter::menuText(qs(L("Remove Favorite"))), menu);
    for (const auto& f : favorites)
        router.addCommand(remove, qs(DisplayText::displayPath(f.native())), Commands::removeFavorite,
                                             QKeySequence(), 0, objectFor(f));
    menu->addMenu(remove);
}

}  // namespace FavoritesMenu

namespace RecentsMenu {

void fill(CommandRouter& router, QMenu* menu, const Settings& settings) {
    menu->clear();
    auto recents = settings.recents();
    if (recents.empty()) addPlaceholder(menu, L("No Recent Locations"), 'N');
    locationItems(router, menu, recents);
}

}  // namespace RecentsMenu

namespace PresetsMenu {

namespace {
// T, the settings key and the action must belong together. The item carries the preset's id, so
// presets with equal names stay distinct.
template <typename T>
void addPresets(CommandRouter& router, QMenu* menu, const Settings& settings, const char* key, QLatin1String action) {
    // A name is anyone's text: shown as file names are, so codes that would reorder or hide
    // part of it show as codes, and a long one cannot stretch the menu across the screen.
    for (const auto& preset : Presets::load<T>(settings, key))
        router.addCommand(menu, qs(DisplayText::shortenedName(preset.name)), action, QKeySequence(), 0,
                                             qs(preset.id.string()));
}
}  // namespace

void fill(CommandRouter& router, QMenu* menu, const Settings& settings, bool isRename) {
    menu->clear();
    if (isRename) addPresets<RenamePreset>(router, menu, settings, Preferences::renamePresetsKey, Commands::applyRenamePreset);
    else addPresets<SyncPreset>(router, menu, settings, Preferences::syncPresetsKey, Commands::runSyncPreset);
    // Asks the menu itself whether a preset was added, so it must run before the separator and the
    // manage item go in.
    if (menu->actions().isEmpty())
        addPlaceholder(menu, isRename ? L("Save one from Batch Rename") : L("Save one from Sync Folders"), 'S');
    menu->addSeparator();
    MenuLetters::keep(router.addCommand(menu, qs(L("Manage Presets…")), Commands::showSettings, QKeySequence()),
                      MenuLetters::titleOf(menu), MenuLetters::itemKey(Commands::showSettings, 0), 'M');
}

}  // namespace PresetsMenu
}  // namespace varomel::app
