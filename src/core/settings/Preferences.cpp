#include "core/settings/Preferences.h"

namespace varomel::Preferences {

const std::vector<std::pair<std::string, std::string>>& appLanguages() {
    static const std::vector<std::pair<std::string, std::string>> languages = {
        {"en", "English"}, {"he", "עברית"},    {"ar", "العربية"}, {"de", "Deutsch"},
        {"es", "Español"}, {"fr", "Français"}, {"ru", "Русский"}};
    return languages;
}

std::shared_ptr<Settings> shared() {
    static const auto settings = std::make_shared<Settings>();
    return settings;
}

void setStore(std::shared_ptr<SettingsStore> s) { shared()->replaceStore(std::move(s)); }
SettingsStore& store() { return shared()->store(); }

ObserverId addObserver(std::function<void()> observer) { return shared()->addObserver(std::move(observer)); }
void removeObserver(ObserverId id) { shared()->removeObserver(id); }
void postDidChange() { shared()->postDidChange(); }

void registerDefaults() { shared()->registerDefaults(); }

std::vector<Path> favorites() { return shared()->favorites(); }
void setFavorites(const std::vector<Path>& folders) { shared()->setFavorites(folders); }
bool isFavorite(const Path& folder) { return shared()->isFavorite(folder); }
void addFavorites(const std::vector<Path>& folders) { shared()->addFavorites(folders); }
void removeFavorites(const std::vector<Path>& folders) { shared()->removeFavorites(folders); }

std::vector<Path> recents() { return shared()->recents(); }
void setRecents(const std::vector<Path>& folders) { shared()->setRecents(folders); }
void addRecent(const Path& folder) { shared()->addRecent(folder); }

std::optional<ConflictChoice> transferConflictPolicy() { return shared()->transferConflictPolicy(); }
void setTransferConflictPolicy(std::optional<ConflictChoice> choice) { shared()->setTransferConflictPolicy(choice); }

bool directoriesFirst() { return shared()->directoriesFirst(); }
void setDirectoriesFirst(bool on) { shared()->setDirectoriesFirst(on); }
bool showFunctionKeyBar() { return shared()->showFunctionKeyBar(); }
void setShowFunctionKeyBar(bool on) { shared()->setShowFunctionKeyBar(on); }
bool breakdownFollowsCursor() { return shared()->breakdownFollowsCursor(); }
void setBreakdownFollowsCursor(bool on) { shared()->setBreakdownFollowsCursor(on); }

std::optional<Path> externalEditor() { return shared()->externalEditor(); }
void setExternalEditor(const std::optional<Path>& editor) { shared()->setExternalEditor(editor); }

std::optional<std::string> appLanguage() { return shared()->appLanguage(); }
void setAppLanguage(const std::optional<std::string>& code) { shared()->setAppLanguage(code); }

Uuid askInstallId() { return shared()->askInstallId(); }

}  // namespace varomel::Preferences
