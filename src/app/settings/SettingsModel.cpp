#include "app/settings/SettingsModel.h"

#include "core/localization/DisplayText.h"
#include "core/model/Error.h"
#include "app/settings/LanguageChange.h"
#include "core/settings/Presets.h"

namespace varomel::app {

namespace {

template <typename T>
void assignStoring(std::vector<T>& field, std::vector<T> list, const char* key) {
    bool same = field == list;
    field = std::move(list);
    if (!same) Presets::save(field, key);
}

}  // namespace

SettingsModel::SettingsModel(LanguageChange* languageChange, QObject* parent)
    : QObject(parent), languageChange_(languageChange) {
    if (auto editor = Preferences::externalEditor()) editorName_ = editorDisplayName(editor->native());
    renamePresets_ = Presets::load<RenamePreset>(Preferences::renamePresetsKey);
    syncPresets_ = Presets::load<SyncPreset>(Preferences::syncPresetsKey);
}

std::string SettingsModel::editorDisplayName(const std::string& path) {
    return DisplayText::visibleName(lastPathComponent(path));
}

void SettingsModel::setEditorName(std::optional<std::string> name) {
    editorName_ = std::move(name);
    Q_EMIT changed();
}

void SettingsModel::flipRefresh() {
    refresh_ = !refresh_;
    Q_EMIT changed();
}

void SettingsModel::setRenamePresets(std::vector<RenamePreset> list) {
    assignStoring(renamePresets_, std::move(list), Preferences::renamePresetsKey);
    Q_EMIT changed();
}

void SettingsModel::setSyncPresets(std::vector<SyncPreset> list) {
    assignStoring(syncPresets_, std::move(list), Preferences::syncPresetsKey);
    Q_EMIT changed();
}

void SettingsModel::reloadPresets() {
    setRenamePresets(Presets::load<RenamePreset>(Preferences::renamePresetsKey));
    setSyncPresets(Presets::load<SyncPreset>(Preferences::syncPresetsKey));
}

std::string SettingsModel::languageSelection() { return Preferences::appLanguage().value_or(""); }

bool SettingsModel::chooseLanguage(const std::string& selection) {
    std::optional<std::string> target;
    if (!selection.empty()) target = selection;
    if (target == Preferences::appLanguage()) return false;
    Preferences::setAppLanguage(target);
    flipRefresh();
    if (languageChange_) languageChange_->offerRestart();
    return true;
}

}  // namespace varomel::app
