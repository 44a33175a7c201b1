/*
 * Turns typed calls into reads and writes of single keys in the store. Path lists pass through
 * pathList and storePathList, and the Boolean setters through setBoolAndPost. Where a setter posts
 * a notice, it stores first, so an observer that reads the setting back gets the new value.
 * Recents, the conflict policy, the interface language and the install identifier are written
 * without a notice. registerDefaults has to run before the Booleans are read, or an unset one
 * whose default is true reads as false.
 */
#include "core/settings/Settings.h"

#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <algorithm>
#include <set>

namespace varomel {

Settings::Settings(std::shared_ptr<SettingsStore> store)
    : store_(store ? std::move(store) : std::make_shared<MemorySettingsStore>()) {}

// The counter is raised before use, so identifiers start at 1 and grow. The map is ordered by
// them, so observers are told in the order they were added.
Settings::ObserverId Settings::addObserver(Observer observer) {
    observers_.emplace(++nextObserver_, std::move(observer));
    return nextObserver_;
}

Settings::ObserverId Settings::addObserver(std::function<void()> observer) {
    return addObserver([observer = std::move(observer)](const std::string&) {
        // The wrapper itself is never empty, so the check for an empty function in postDidChange
        // would not catch an empty observer given here; it is tested inside.
        if (observer) observer();
    });
}

void Settings::removeObserver(ObserverId id) { observers_.erase(id); }

void Settings::postDidChange(const std::string& key) {
    // An observer may remove itself (or another) while being told; walk a copy.
    auto current = observers_;
    // Each identifier is looked up in the live map again, so an observer removed by an earlier one
    // in this round is skipped. One added during the round is not in the copy and is first told of
    // the next change. The copy also keeps a function alive while it removes itself.
    for (auto& [id, fn] : current)
        if (observers_.count(id) && fn) fn(key);
}

// An absent list and a stored empty one both come back empty.
std::vector<Path> Settings::pathList(const char* key) const {
    std::vector<Path> out;
    if (auto list = store().stringList(key))
        for (const auto& p : *list) out.emplace_back(p);
    return out;
}

void Settings::storePathList(const char* key, const std::vector<Path>& folders) {
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    // The path's native text is stored as it is, with no conversion, so names that are not UTF-8
    // are kept.
    for (const auto& f : folders) paths.push_back(f.native());
    store().setValue(key, paths);
}

void Settings::setBoolAndPost(const char* key, bool on) {
    store().setValue(key, on);
    postDidChange(key);
}

// These values answer only for keys with nothing usable stored. They are not written among the
// user's values, so a default changed here reaches users who never set that key.
void Settings::registerDefaults() {
    using namespace Preferences;
    store().registerDefaults({
        {showHiddenFilesKey, false},
        {directoriesFirstKey, true},
        {showKindColumnKey, false},
        {useExternalEditorKey, false},
        {watchDirectoriesKey, true},
        {mergeFoldersKey, true},
        {showFunctionKeyBarKey, true},
        {showAskPanelKey, true},
        {comfortableRowsKey, false},
        {breakdownFollowsCursorKey, true},
    });
}

std::vector<Path> Settings::favorites() const { return pathList(Preferences::favoriteLocationsKey); }

void Settings::setFavorites(const std::vector<Path>& folders) {
    storePathList(Preferences::favoriteLocationsKey, folders);
    postDidChange(Preferences::favoriteLocationsKey);
}

// Both sides are compared by canonical path, so a folder counts as a favorite under another
// spelling that leads to the same canonical path.
bool Settings::isFavorite(const Path& folder) const {
    auto target = PathTools::canonicalPath(folder);
    for (const auto& f : favorites())
        if (PathTools::canonicalPath(f) == target) return true;
    return false;
}

void Settings::addFavorites(const std::vector<Path>& folders) {
    auto list = favorites();
    // Runs parallel to the list: the canonical forms serve for comparison only, while the
    // favorites keep the spelling they were given.
    std::vector<Path> canonical;
    canonical.reserve(list.size() + folders.size());
    for (const auto& f : list) canonical.push_back(PathTools::canonicalPath(f));
    for (const auto& folder : folders) {
        auto c = PathTools::canonicalPath(folder);
        if (std::find(canonical.begin(), canonical.end(), c) != canonical.end()) continue;
        list.push_back(folder);
        // Recording the new form at once also drops duplicates within the folders passed in: given
        // the same folder twice, only the first is appended.
        canonical.push_back(std::move(c));
    }
    // Stored and announced even when every folder was already a favorite.
    setFavorites(list);
}

void Settings::removeFavorites(const std::vector<Path>& folders) {
    // Canonical forms of the folders to remove. A favorite goes when its own canonical form is
    // among them, even if it was stored under another spelling.
    std::set<Path> gone;
    for (const auto& f : folders) gone.insert(PathTools::canonicalPath(f));
    std::vector<Path> kept;
    for (const auto& f : favorites())
        if (!gone.count(PathTools::canonicalPath(f))) kept.push_back(f);
    setFavorites(kept);
}

std::vector<Path> Settings::recents() const { return pathList(Preferences::recentLocationsKey); }

void Settings::setRecents(const std::vector<Path>& folders) { storePathList(Preferences::recentLocationsKey, folders); }

void Settings::addRecent(const Path& folder) {
    auto list = recents();
    // Recent folders are told apart by the path as shown, not by where links lead.
    std::erase_if(list, [&](const Path& p) { return p.native() == folder.native(); });
    // The old entry was erased first, so visiting a listed folder again moves it to the front
    // without lengthening the list.
    list.insert(list.begin(), folder);
    // With 20 entries and a new folder the list reaches 21, and the last, least recently added one
    // is cut off.
    if (list.size() > Preferences::maximumRecents) list.resize(Preferences::maximumRecents);
    setRecents(list);
}

std::optional<ConflictChoice> Settings::transferConflictPolicy() const {
    auto raw = store().string(Preferences::transferConflictPolicyKey);
    if (!raw) return std::nullopt;
    return conflictChoiceFromRaw(*raw);
}

// None is kept as an absent key, which the getter reads back as none.
void Settings::setTransferConflictPolicy(std::optional<ConflictChoice> choice) {
    if (choice)
        store().setValue(Preferences::transferConflictPolicyKey, std::string(toRaw(*choice)));
    else
        store().remove(Preferences::transferConflictPolicyKey);
}

bool Settings::showHiddenFiles() const { return store().boolValue(Preferences::showHiddenFilesKey); }
void Settings::setShowHiddenFiles(bool on) { setBoolAndPost(Preferences::showHiddenFilesKey, on); }
bool Settings::directoriesFirst() const { return store().boolValue(Preferences::directoriesFirstKey); }
void Settings::setDirectoriesFirst(bool on) { setBoolAndPost(Preferences::directoriesFirstKey, on); }
bool Settings::showKindColumn() const { return store().boolValue(Preferences::showKindColumnKey); }
void Settings::setShowKindColumn(bool on) { setBoolAndPost(Preferences::showKindColumnKey, on); }
bool Settings::comfortableRows() const { return store().boolValue(Preferences::comfortableRowsKey); }
void Settings::setComfortableRows(bool on) { setBoolAndPost(Preferences::comfortableRowsKey, on); }
bool Settings::showFunctionKeyBar() const { return store().boolValue(Preferences::showFunctionKeyBarKey); }
void Settings::setShowFunctionKeyBar(bool on) { setBoolAndPost(Preferences::showFunctionKeyBarKey, on); }
bool Settings::breakdownFollowsCursor() const { return store().boolValue(Preferences::breakdownFollowsCursorKey); }
void Settings::setBreakdownFollowsCursor(bool on) { setBoolAndPost(Preferences::breakdownFollowsCursorKey, on); }
bool Settings::watchDirectories() const { return store().boolValue(Preferences::watchDirectoriesKey); }
void Settings::setWatchDirectories(bool on) { setBoolAndPost(Preferences::watchDirectoriesKey, on); }
bool Settings::useExternalEditor() const { return store().boolValue(Preferences::useExternalEditorKey); }
void Settings::setUseExternalEditor(bool on) { setBoolAndPost(Preferences::useExternalEditorKey, on); }
bool Settings::mergeFolders() const { return store().boolValue(Preferences::mergeFoldersKey); }
void Settings::setMergeFolders(bool on) { setBoolAndPost(Preferences::mergeFoldersKey, on); }
bool Settings::showAskPanel() const { return store().boolValue(Preferences::showAskPanelKey); }
void Settings::setShowAskPanel(bool on) { setBoolAndPost(Preferences::showAskPanelKey, on); }
// registerDefaults has no entry for this key, so it reads as false until a value is stored.
bool Settings::askEnabled() const { return store().boolValue(Preferences::askEnabledKey); }
void Settings::setAskEnabled(bool on) { setBoolAndPost(Preferences::askEnabledKey, on); }

std::optional<Path> Settings::externalEditor() const {
    auto path = store().string(Preferences::externalEditorPathKey);
    if (!path) return std::nullopt;
    return Path(*path);
}

void Settings::setExternalEditor(const std::optional<Path>& editor) {
    if (editor)
        store().setValue(Preferences::externalEditorPathKey, editor->native());
    else
        store().remove(Preferences::externalEditorPathKey);
    // Posted for a removal as well, so observers also learn that the editor was cleared.
    postDidChange(Preferences::externalEditorPathKey);
}

std::optional<std::string> Settings::appLanguage() const {
    auto list = store().stringList(Preferences::interfaceLanguagesKey);
    if (!list || list->empty()) return std::nullopt;
    const auto& first = list->front();
    // Only the first stored entry counts, and a region suffix is accepted: "fr-CA" matches "fr"
    // through the prefix "fr-" and returns "fr". The hyphen keeps a longer code such as "fra" from
    // matching.
    for (const auto& [code, name] : Preferences::appLanguages())
        if (first == code || first.rfind(code + "-", 0) == 0) return code;
    return std::nullopt;
}

void Settings::setAppLanguage(const std::optional<std::string>& code) {
    // Stored as a list of one, because appLanguage reads the key as a list. Removing the key is
    // what makes the interface follow the system.
    if (code)
        store().setValue(Preferences::interfaceLanguagesKey, std::vector<std::string>{*code});
    else
        store().remove(Preferences::interfaceLanguagesKey);
}

Uuid Settings::askInstallId() {
    // Stored text that does not parse as a UUID is treated like a missing one: a new identifier is
    // made and overwrites it, and later calls return that one.
    if (auto text = store().string(Preferences::askInstallIdKey))
        if (auto id = Uuid::parse(*text)) return *id;
    auto id = Uuid::random();
    store().setValue(Preferences::askInstallIdKey, id.string());
    return id;
}

}  // namespace varomel
