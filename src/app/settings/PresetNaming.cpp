/*
 * Asks for the name of a new preset and, when that name is taken, whether to replace the preset
 * that has it. The answers arrive through callbacks, so whatever is needed afterwards is captured
 * by value and passed from lambda to lambda until done gets a name or none. saveRename and
 * saveSync only supply saveNamed with a store key, the texts and a lambda that builds their kind
 * of preset.
 */
#include "app/settings/PresetNaming.h"

#include "app/kit/Dialogs.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"

namespace varomel::Presets {

void askName(const Dialogs& dialogs, const std::string& title, const std::string& exists,
             const std::vector<std::string>& existing, std::function<void(std::optional<std::string>)> done) {
    dialogs.askText(
        title, title + "\n\n" + L("Name for this preset:"), L("Save"),
        [dialogs, exists, existing, done = std::move(done)](std::optional<std::string> typed) {
            // The replace question, when one is needed, answers later; settleName only learns
            // whether it is needed.
            std::optional<std::string> replacing;
            auto name = settleName(typed, existing, [&](const std::string& n) {
                replacing = n;
                return true;
            });
            // With replacing empty no second question is needed, and done gets the settled name,
            // or none, right away. Otherwise the name waits in the next lambda and goes on only if
            // the user agrees.
            if (!replacing) return done(name);
            dialogs.confirm(L("Replace the preset “%@”?", DisplayText::shortenedName(*replacing)), exists, L("Replace"),
                            [name, done](bool replace) { done(replace ? name : std::nullopt); });
        });
}

void saveRename(const Dialogs& dialogs, std::shared_ptr<Settings> settings, const BatchRenameRule& rule) {
    // The rule is copied into the lambda because the preset, with its new id, is built only once a
    // name is settled.
    saveNamed<RenamePreset>(dialogs, std::move(settings), Preferences::renamePresetsKey, L("Save Batch Rename Preset"),
                            L("A Batch Rename preset with this name already exists."),
                            [rule](const std::string& name) { return RenamePreset{Uuid::random(), name, rule}; });
}

void saveSync(const Dialogs& dialogs, std::shared_ptr<Settings> settings, const std::filesystem::path& left,
              const std::filesystem::path& right, const FolderSync::Options& options) {
    saveNamed<SyncPreset>(dialogs, std::move(settings), Preferences::syncPresetsKey, L("Save Sync Preset"),
                          L("A Sync preset with this name already exists."),
                          [left, right, options](const std::string& name) {
                              return SyncPreset{Uuid::random(), name, left.native(), right.native(), options};
                          });
}

}  // namespace varomel::Presets
