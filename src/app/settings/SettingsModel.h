#pragma once

#include "core/settings/RenamePreset.h"
#include "core/settings/Settings.h"
#include "core/settings/SyncPreset.h"

#include <QObject>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

class LanguageChange;

// What the settings window shows beyond the stored Booleans, which the window reads from the
// store each time it draws. Every assignment emits changed(), even of an equal value, so the
// window always draws from the current state.
//
// Assigning a preset list that differs from the one held stores it (which posts the change
// notification); an equal list stores nothing, so the reload that a store causes ends there.
class SettingsModel : public QObject {
    Q_OBJECT
public:
    // What the window shows and changes are `settings`; a new language offers its restart through
    // `languageChange` (none: it is only stored).
    explicit SettingsModel(std::shared_ptr<Settings> settings, LanguageChange* languageChange = nullptr,
                           QObject* parent = nullptr);

    Settings& settings() const { return *settings_; }
    const std::shared_ptr<Settings>& sharedSettings() const { return settings_; }

    // The chosen external editor's display name; none when none is chosen.
    const std::optional<std::string>& editorName() const { return editorName_; }
    void setEditorName(std::optional<std::string> name);
    // Stores the external editor (none: clears it), which tells every observer, and shows its name.
    void chooseEditor(const std::optional<Path>& editor);

    // Flipped after each change the window makes to a stored Boolean or the language.
    bool refresh() const { return refresh_; }
    void flipRefresh();
    // A stored Boolean switched in the window: set through the setting's own setter, which tells
    // every observer, and drawn again.
    void setToggle(void (Settings::*set)(bool), bool on);

    const std::vector<RenamePreset>& renamePresets() const { return renamePresets_; }
    void setRenamePresets(std::vector<RenamePreset> list);
    const std::vector<SyncPreset>& syncPresets() const { return syncPresets_; }
    void setSyncPresets(std::vector<SyncPreset> list);
    // Reads both lists from the store again (after a change made anywhere).
    void reloadPresets();

    // The language picker: the stored language's code, or "" when the interface follows the
    // system (also for a stored language we do not carry).
    std::string languageSelection() const;
    // Picking an entry ("" for the system's language). A real change is stored, without the
    // change notification (the running interface keeps its language), and the restart is
    // offered (when there is a language change to offer it); the question cancelled (Escape)
    // stores the language as it was again. Picking what is already stored does nothing. True
    // when the choice was stored.
    bool chooseLanguage(const std::string& selection);

    // The display name of an editor's path.
    static std::string editorDisplayName(const std::string& path);

Q_SIGNALS:
    void changed();

private:
    std::shared_ptr<Settings> settings_;
    LanguageChange* languageChange_;
    std::optional<std::string> editorName_;
    bool refresh_ = false;
    std::vector<RenamePreset> renamePresets_;
    std::vector<SyncPreset> syncPresets_;
};

}  // namespace varomel::app
