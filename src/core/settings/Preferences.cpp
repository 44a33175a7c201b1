#include "core/settings/Preferences.h"

#include "core/paths/PathTools.h"

#include <algorithm>
#include <map>
#include <set>

namespace varomel::Preferences {

namespace {

std::shared_ptr<SettingsStore>& currentStore() {
    static std::shared_ptr<SettingsStore> s = std::make_shared<MemorySettingsStore>();
    return s;
}

std::map<ObserverId, std::function<void()>>& observers() {
    static std::map<ObserverId, std::function<void()>> o;
    return o;
}

std::vector<Path> pathList(const char* key) {
    std::vector<Path> out;
    if (auto list = store().stringList(key))
        for (const auto& p : *list) out.emplace_back(p);
    return out;
}

void storePathList(const char* key, const std::vector<Path>& folders) {
    std::vector<std::string> paths;
    paths.reserve(folders.size());
    for (const auto& f : folders) paths.push_back(f.native());
    store().setValue(key, paths);
}

void setBoolAndPost(const char* key, bool on) {
    store().setValue(key, on);
    postDidChange();
}

}  // namespace

void setStore(std::shared_ptr<SettingsStore> s) {
    currentStore() = s ? std::move(s) : std::make_shared<MemorySettingsStore>();
}

SettingsStore& store() { return *currentStore(); }

ObserverId addObserver(std::function<void()> observer) {
    static ObserverId next = 0;
    observers().emplace(++next, std::move(observer));
    return next;
}

void removeObserver(ObserverId id) { observers().erase(id); }

void postDidChange() {
    // An observer may remove itself (or another) while being told; walk a copy.
    auto current = observers();
    for (auto& [id, fn] : current)
        if (observers().count(id) && fn) fn();
}

const std::vector<std::pair<std::string, std::string>>& appLanguages() {
    static const std::vector<std::pair<std::string, std::string>> languages = {
        {"en", "English"}, {"he", "עברית"},    {"ar", "العربية"}, {"de", "Deutsch"},
        {"es", "Español"}, {"fr", "Français"}, {"ru", "Русский"}};
    return languages;
}

void registerDefaults() {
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

std::vector<Path> favorites() { return pathList(favoriteLocationsKey); }

void setFavorites(const std::vector<Path>& folders) {
    storePathList(favoriteLocationsKey, folders);
    postDidChange();
}

bool isFavorite(const Path& folder) {
    auto target = PathTools::canonicalPath(folder);
    for (const auto& f : favorites())
        if (PathTools::canonicalPath(f) == target) return true;
    return false;
}

void addFavorites(const std::vector<Path>& folders) {
    auto list = favorites();
    std::vector<Path> canonical;
    canonical.reserve(list.size() + folders.size());
    for (const auto& f : list) canonical.push_back(PathTools::canonicalPath(f));
    for (const auto& folder : folders) {
        auto c = PathTools::canonicalPath(folder);
        if (std::find(canonical.begin(), canonical.end(), c) != canonical.end()) continue;
        list.push_back(folder);
        canonical.push_back(std::move(c));
    }
    setFavorites(list);
}

void removeFavorites(const std::vector<Path>& folders) {
    std::set<Path> gone;
    for (const auto& f : folders) gone.insert(PathTools::canonicalPath(f));
    std::vector<Path> kept;
    for (const auto& f : favorites())
        if (!gone.count(PathTools::canonicalPath(f))) kept.push_back(f);
    setFavorites(kept);
}

std::vector<Path> recents() { return pathList(recentLocationsKey); }

void setRecents(const std::vector<Path>& folders) { storePathList(recentLocationsKey, folders); }

void addRecent(const Path& folder) {
    auto list = recents();
    // Recent folders are told apart by the path as shown, not by where links lead.
    std::erase_if(list, [&](const Path& p) { return p.native() == folder.native(); });
    list.insert(list.begin(), folder);
    if (list.size() > maximumRecents) list.resize(maximumRecents);
    setRecents(list);
}

std::optional<ConflictChoice> transferConflictPolicy() {
    auto raw = store().string(transferConflictPolicyKey);
    if (!raw) return std::nullopt;
    return conflictChoiceFromRaw(*raw);
}

void setTransferConflictPolicy(std::optional<ConflictChoice> choice) {
    if (choice)
        store().setValue(transferConflictPolicyKey, std::string(toRaw(*choice)));
    else
        store().remove(transferConflictPolicyKey);
}

bool directoriesFirst() { return store().boolValue(directoriesFirstKey); }
void setDirectoriesFirst(bool on) { setBoolAndPost(directoriesFirstKey, on); }
bool showFunctionKeyBar() { return store().boolValue(showFunctionKeyBarKey); }
void setShowFunctionKeyBar(bool on) { setBoolAndPost(showFunctionKeyBarKey, on); }
bool breakdownFollowsCursor() { return store().boolValue(breakdownFollowsCursorKey); }
void setBreakdownFollowsCursor(bool on) { setBoolAndPost(breakdownFollowsCursorKey, on); }

std::optional<Path> externalEditor() {
    auto path = store().string(externalEditorPathKey);
    if (!path) return std::nullopt;
    return Path(*path);
}

void setExternalEditor(const std::optional<Path>& editor) {
    if (editor)
        store().setValue(externalEditorPathKey, editor->native());
    else
        store().remove(externalEditorPathKey);
    postDidChange();
}

std::optional<std::string> appLanguage() {
    auto list = store().stringList(interfaceLanguagesKey);
    if (!list || list->empty()) return std::nullopt;
    const auto& first = list->front();
    for (const auto& [code, name] : appLanguages())
        if (first == code || first.rfind(code + "-", 0) == 0) return code;
    return std::nullopt;
}

void setAppLanguage(const std::optional<std::string>& code) {
    if (code)
        store().setValue(interfaceLanguagesKey, std::vector<std::string>{*code});
    else
        store().remove(interfaceLanguagesKey);
}

Uuid askInstallId() {
    if (auto text = store().string(askInstallIdKey))
        if (auto id = Uuid::parse(*text)) return *id;
    auto id = Uuid::random();
    store().setValue(askInstallIdKey, id.string());
    return id;
}

}  // namespace varomel::Preferences
