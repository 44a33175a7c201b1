#pragma once

#include "app/kit/Dialogs.h"
#include "app/settings/SettingsModel.h"
#include "core/settings/Settings.h"

#include <QWidget>

#include <string>
#include <utility>
#include <vector>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QPushButton;

namespace varomel::app {

class LanguageChange;
class PresetList;

// The settings form: the interface language, the file list and editor settings, Ask, and the
// saved presets. Stored Booleans are read from the store each time the form draws, never kept,
// so the form shows what is stored also after a menu command changed it.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    // Its questions (deleting a preset) go through `dialogs`.
    explicit SettingsView(SettingsModel* model, Dialogs dialogs = Dialogs(), QWidget* parent = nullptr);

    SettingsModel* model() const { return model_; }

    // The external-editor chooser: a file dialog over the system's programs; returns at once.
    // Only executable files and folders are listed.
    QFileDialog* chooseEditor();

    // The detail lines of the preset lists.
    static std::string describe(const RenamePreset& preset);
    static std::string describe(const SyncPreset& preset);

private:
    void redraw();
    void clearEditor();
    template <typename T>
    void bind(PresetList* list, const std::vector<T>& (SettingsModel::*get)() const,
              void (SettingsModel::*set)(std::vector<T>));

    SettingsModel* model_;
    Dialogs dialogs_;
    QComboBox* language_ = nullptr;
    struct Toggle {
        QCheckBox* box;
        bool (Settings::*get)() const;
    };
    std::vector<Toggle> toggles_;
    QLabel* editorName_ = nullptr;
    QPushButton* clearEditor_ = nullptr;
    PresetList* renamePresets_ = nullptr;
    PresetList* syncPresets_ = nullptr;
};

}  // namespace varomel::app
