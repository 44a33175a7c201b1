#pragma once

#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <filesystem>

#include <optional>
#include <string>
#include <vector>

namespace varomel::Presets {

// Asks for a preset's name (or takes the next prepared answer under dialog automation), and asks
// before replacing a preset of the same name. None when the user cancelled, typed only blanks or
// declined to replace.
std::optional<std::string> askName(const std::string& title, const std::string& exists,
                                   const std::vector<std::string>& existing);

// Saves a new preset under a name asked from the user; `make(name)` builds it. The list is read
// again after the question, so a change made meanwhile elsewhere is kept. False when nothing
// was saved.
template <typename T, typename Make>
bool saveNamed(const std::string& key, const std::string& title, const std::string& exists, Make make) {
    auto name = askName(title, exists, names(load<T>(key)));
    if (!name) return false;
    save(placing(load<T>(key), make(*name)), key);
    return true;
}

// The save buttons of the batch rename and sync windows.
void saveRename(const BatchRenameRule& rule);
void saveSync(const std::filesystem::path& left, const std::filesystem::path& right, const FolderSync::Options& options);

}  // namespace varomel::Presets
