#pragma once

#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include "app/kit/Dialogs.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::Presets {

using app::Dialogs;

// Asks for a preset's name, and asks before replacing a preset of the same name; both questions
// go through `dialogs`, so an answerer may stand in for the user. Gives none when the user
// cancelled, typed only blanks or declined to replace.
void askName(const Dialogs& dialogs, const std::string& title, const std::string& exists,
             const std::vector<std::string>& existing, std::function<void(std::optional<std::string>)> done);

// Saves a new preset under a name asked from the user; `make(name)` builds it. The list is read
// again after the question, so a change made meanwhile elsewhere is kept. `done` gets false when
// nothing was saved.
template <typename T, typename Make>
void saveNamed(const Dialogs& dialogs, std::shared_ptr<Settings> settings, const std::string& key, const std::string& title,
               const std::string& exists, Make make, std::function<void(bool saved)> done = {}) {
    askName(dialogs, title, exists, names(load<T>(*settings, key)),
            [settings, key, make = std::move(make), done = std::move(done)](std::optional<std::string> name) {
                if (name) save(*settings, placing(load<T>(*settings, key), make(*name)), key);
                if (done) done(name.has_value());
            });
}

// The save buttons of the batch rename and sync windows.
void saveRename(const Dialogs& dialogs, std::shared_ptr<Settings> settings, const BatchRenameRule& rule);
void saveSync(const Dialogs& dialogs, std::shared_ptr<Settings> settings, const std::filesystem::path& left,
              const std::filesystem::path& right, const FolderSync::Options& options);

}  // namespace varomel::Presets
