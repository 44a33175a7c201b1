#include "settings/PresetNaming.h"

#include "app/Dialogs.h"
#include "localization/L10n.h"

#include <QGridLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <memory>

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
    std::unique_ptr<QMessageBox> box(app::Dialogs::makeAlert(title, L("Name for this preset:")));
    box->setIcon(QMessageBox::NoIcon);
    auto* field = new QLineEdit(box.get());
    field->setMinimumWidth(420);
    // Right-to-left names read the way they were typed.
    field->setAlignment(Qt::AlignLeading);
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addWidget(field, grid->rowCount(), 0, 1, grid->columnCount());
    auto* save = box->addButton(QString::fromStdString(L("Save")), QMessageBox::AcceptRole);
    box->addButton(QString::fromStdString(L("Cancel")), QMessageBox::RejectRole);
    box->setDefaultButton(save);
    // The field, not the default button, takes the first key press.
    QTimer::singleShot(0, field, qOverload<>(&QWidget::setFocus));
    box->exec();
    if (box->clickedButton() != save) return std::nullopt;
    return field->text().toStdString();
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
