#pragma once

#include "core/model/Path.h"
#include "core/model/Uuid.h"
#include "core/operations/ConflictChoice.h"
#include "core/settings/Settings.h"
#include "core/settings/SettingsStore.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The names of the settings, under which the settings object (core/settings/Settings.h) keeps them.
namespace varomel::Preferences {

// Keys of the ten registered Boolean settings.
inline constexpr const char* showHiddenFilesKey = "showHiddenFiles";
inline constexpr const char* directoriesFirstKey = "directoriesFirst";
inline constexpr const char* showKindColumnKey = "showKindColumn";
inline constexpr const char* useExternalEditorKey = "useExternalEditor";
inline constexpr const char* watchDirectoriesKey = "watchDirectories";
inline constexpr const char* mergeFoldersKey = "mergeFolders";
inline constexpr const char* showFunctionKeyBarKey = "showFunctionKeyBar";
inline constexpr const char* showAskPanelKey = "showAskPanel";
inline constexpr const char* comfortableRowsKey = "comfortableRows";
inline constexpr const char* breakdownFollowsCursorKey = "breakdownFollowsCursor";

// Keys of the other values.
inline constexpr const char* favoriteLocationsKey = "favoriteLocations";
inline constexpr const char* recentLocationsKey = "recentLocations";
inline constexpr const char* transferConflictPolicyKey = "transferConflictPolicy";
inline constexpr const char* externalEditorPathKey = "externalEditorPath";
inline constexpr const char* askInstallIdKey = "askInstallId";
inline constexpr const char* interfaceLanguagesKey = "interfaceLanguages";
inline constexpr const char* sessionKey = "session";
inline constexpr const char* renamePresetsKey = "renamePresets";
inline constexpr const char* syncPresetsKey = "syncPresets";
inline constexpr const char* folderAccessBookmarksKey = "folderAccessBookmarks";
inline constexpr const char* askEnabledKey = "askEnabled";
// The pseudo-language switch (a Boolean): every text drawn long and bracketed, for checking layouts.
inline constexpr const char* pseudoLanguageKey = "VaromelPseudoLanguage";

// The name of the change notification.
inline constexpr const char* didChange = "VaromelPreferencesDidChange";

inline constexpr std::size_t maximumRecents = 20;

// The interface languages offered, in their fixed order: code and the language's own name.
const std::vector<std::pair<std::string, std::string>>& appLanguages();

// A bridge while callers move to the settings object handed to them: the process-wide settings
// and free functions over them.
std::shared_ptr<Settings> shared();
void setStore(std::shared_ptr<SettingsStore> store);
SettingsStore& store();

using ObserverId = Settings::ObserverId;
ObserverId addObserver(std::function<void()> observer);
void removeObserver(ObserverId id);
void postDidChange();

void registerDefaults();

std::vector<Path> favorites();
void setFavorites(const std::vector<Path>& folders);
bool isFavorite(const Path& folder);
void addFavorites(const std::vector<Path>& folders);
void removeFavorites(const std::vector<Path>& folders);

std::vector<Path> recents();
void setRecents(const std::vector<Path>& folders);
void addRecent(const Path& folder);

std::optional<ConflictChoice> transferConflictPolicy();
void setTransferConflictPolicy(std::optional<ConflictChoice> choice);

bool directoriesFirst();
void setDirectoriesFirst(bool on);
bool showFunctionKeyBar();
void setShowFunctionKeyBar(bool on);
bool breakdownFollowsCursor();
void setBreakdownFollowsCursor(bool on);

std::optional<Path> externalEditor();
void setExternalEditor(const std::optional<Path>& editor);

std::optional<std::string> appLanguage();
void setAppLanguage(const std::optional<std::string>& code);

Uuid askInstallId();

}  // namespace varomel::Preferences
