/*
 * Holds the state behind the settings form and writes the user's changes through to the shared
 * settings. The editor name and both preset lists are cached here and filled in the constructor,
 * while the Booleans and the language stay in the store. The setters end in changed(), which tells
 * the form to draw itself again. Preset lists pass through assignStoring, which decides whether a
 * list has to be saved at all.
 */
#include "app/settings/SettingsModel.h"

#include "core/localization/DisplayText.h"
#include "core/model/Error.h"
#include "app/settings/LanguageChange.h"
#include "core/settings/Presets.h"

#include <QPointer>

namespace varomel::app {

namespace {

template <typename T>
void assignStoring(Settings& settings, std::vector<T>& field, std::vector<T> list, const char* key) {
    // Compared before the move, which replaces the old list. The field is set before the save, so
    // a reload started by the save's notification already finds an equal list here and does not
    // save again.
    bool same = field == list;
    field = std::move(list);
    if (!same) Presets::save(settings, field, key);
}

}  // namespace

SettingsModel::SettingsModel(std::shared_ptr<Settings> settings, LanguageChange* languageChange, QObject* parent)
    : QObject(parent), settings_(std::move(settings)), languageChange_(languageChange) {
    if (auto editor = settings_->externalEditor()) editorName_ = editorDisplayName(editor->native());
    renamePresets_ = Presets::load<RenamePreset>(*settings_, Preferences::renamePresetsKey);
    syncPresets_ = Presets::load<SyncPreset>(*settings_, Preferences::syncPresetsKey);
}

std::string SettingsModel::editorDisplayName(const std::string& path) {
    return DisplayText::visibleName(lastPathComponent(path));
}

void SettingsModel::setEditorName(std::optional<std::string> name) {
    editorName_ = std::move(name);
    Q_EMIT changed();
}

void SettingsModel::chooseEditor(const std::optional<Path>& editor) {
    settings_->setExternalEditor(editor);
    setEditorName(editor ? std::optional(editorDisplayName(editor->native())) : std::nullopt);
}

void SettingsModel::flipRefresh() {
    refresh_ = !refresh_;
    Q_EMIT changed();
}

void SettingsModel::setToggle(void (Settings::*set)(bool), bool on) {
    (settings_.get()->*set)(on);
    flipRefresh();
}

void SettingsModel::setRenamePresets(std::vector<RenamePreset> list) {
    assignStoring(*settings_, renamePresets_, std::move(list), Preferences::renamePresetsKey);
    Q_EMIT changed();
}

void SettingsModel::setSyncPresets(std::vector<SyncPreset> list) {
    assignStoring(*settings_, syncPresets_, std::move(list), Preferences::syncPresetsKey);
    Q_EMIT changed();
}

void SettingsModel::reloadPresets() {
    // Goes through the setters, so changed() is emitted for each list, also when neither differs
    // from what is held.
    setRenamePresets(Presets::load<RenamePreset>(*settings_, Preferences::renamePresetsKey));
    setSyncPresets(Presets::load<SyncPreset>(*settings_, Preferences::syncPresetsKey));
}

std::string SettingsModel::languageSelection() const { return settings_->appLanguage().value_or(""); }

bool SettingsModel::chooseLanguage(const std::string& selection) {
    std::optional<std::string> target;
    // An empty selection becomes none, the form in which the store gives "no language chosen", so
    // that the comparison below works. With "de" stored, picking the system's entry gives none
    // against "de" and counts as a change; picking it again gives none against none and returns
    // false.
    if (!selection.empty()) target = selection;
    const std::optional<std::string> before = settings_->appLanguage();
    if (target == before) return false;
    settings_->setAppLanguage(target);
    flipRefresh();
    if (!languageChange_) return true;
    // The answer may come after the model is gone, hence the guarded pointer. If another language
    // was stored while the question was open, the stored value no longer equals target and the
    // later choice stands.
    QPointer<SettingsModel> self(this);
    languageChange_->offerRestart(nullptr, [self, before, target] {
        // Only the choice this question was about is taken back.
        if (!self || self->settings_->appLanguage() != target) return;
        self->settings_->setAppLanguage(before);
        self->flipRefresh();
    });
    return true;
}

}  // namespace varomel::app
