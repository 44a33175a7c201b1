#include "app/settings/PresetNaming.h"

#include "app/shell/Dialogs.h"
#include "core/localization/L10n.h"

#include <QInputDialog>

namespace varomel::Presets {

namespace {

std::optional<std::string> typedName(const std::string& title) {
    using app::Dialogs::automation;
    if (automation) {
        automation->prompts.push_back(title);
        if (automation->textResponses.empty()) return std::nullopt;
        auto answer = automation->textResponses.front();
        automation->textResponses.pop_front();
        return answer;
    }
    QInputDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(QString::fromStdString(title));
    dialog.setLabelText(QString::fromStdString(title + "\n\n" + L("Name for this preset:")));
    dialog.setOkButtonText(QString::fromStdString(L("Save")));
    dialog.setCancelButtonText(QString::fromStdString(L("Cancel")));
    dialog.resize(460, dialog.sizeHint().height());
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return dialog.textValue().toStdString();
}

}  // namespace

std::optional<std::string> askName(const std::string& title, const std::string& exists,
                                   const std::vector<std::string>& existing) {
    return settleName(typedName(title), existing, [&](const std::string& name) {
        return app::Dialogs::confirm(L("Replace the preset “%@”?", name), exists, L("Replace"));
    });
}

void saveRename(const BatchRenameRule& rule) {
    saveNamed<RenamePreset>(Preferences::renamePresetsKey, L("Save Batch Rename Preset"),
                            L("A Batch Rename preset with this name already exists."),
                            [&](const std::string& name) { return RenamePreset{Uuid::random(), name, rule}; });
}

void saveSync(const std::filesystem::path& left, const std::filesystem::path& right, const FolderSync::Options& options) {
    saveNamed<SyncPreset>(Preferences::syncPresetsKey, L("Save Sync Preset"),
                          L("A Sync preset with this name already exists."), [&](const std::string& name) {
                              return SyncPreset{Uuid::random(), name, left.native(), right.native(), options};
                          });
}

}  // namespace varomel::Presets
