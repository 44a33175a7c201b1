#pragma once

#include "core/settings/Settings.h"

#include <cstddef>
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

inline constexpr std::size_t maximumRecents = 20;

// The interface languages offered, in their fixed order: code and the language's own name.
const std::vector<std::pair<std::string, std::string>>& appLanguages();

}  // namespace varomel::Preferences
