/*
 * Turns a saved preset into an open tool window. runPreset() finds the preset by its identifier
 * and hands it to openSyncPreset() or openRenamePreset(); missing folders or an empty selection
 * bring up a message instead. Presets are loaded from the settings at each run, so `host.settings`
 * must be set.
 */
#include "app/tools/PresetCommands.h"

#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/paths/PathTools.h"
#include "core/settings/Presets.h"

#include <algorithm>

namespace varomel::app::PresetCommands {

void openRenamePreset(const RenamePreset& preset, const std::vector<Path>& urls, const Path& activeFolder,
                      const ToolWindowHost& host) {
    if (urls.empty()) return;
    const Path parent = urls.front().parent_path();
    // For example, /a/x and /a/y give /a, while /a/x and /b/y share no parent and give
    // `activeFolder`.
    const bool shared = std::all_of(urls.begin(), urls.end(), [&](const Path& u) { return u.parent_path() == parent; });
    BatchRenameWindowController::show(urls, shared ? parent : activeFolder, host, preset.rule);
}

std::optional<ErrorPresenter::Alert> missingFolders(const SyncPreset& preset) {
    std::string lines;
    for (const Path& folder : {Path(preset.left), Path(preset.right)})
        if (!PathTools::isDirectory(folder))
            lines += (lines.empty() ? "" : "\n") + L("“%@” can’t be found. Is its disk connected?", DisplayText::displayPath(folder.native()));
    if (lines.empty()) return std::nullopt;
    return ErrorPresenter::Alert{L("The preset “%@” can’t run.", DisplayText::shortenedName(preset.name)), lines};
}

void openSyncPreset(const SyncPreset& preset, const ToolWindowHost& host, QWidget* window) {
    if (auto alert = missingFolders(preset)) {
        ErrorPresenter::presentMessage(host.dialogs, alert->headline, alert->body, window);
        return;
    }
    // Without a model nothing is set or compared. The options go in before compare(), so that they
    // are in place when it starts.
    if (auto* model = SyncWindowController::show(Path(preset.left), Path(preset.right), host)) {
        model->setOptions(preset.options);
        model->compare();
    }
}

void runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files, const std::vector<Path>& selected,
               const Path& activeFolder, const ToolWindowHost& host, QWidget* window) {
    for (const auto& preset : Presets::load<SyncPreset>(*host.settings, Preferences::syncPresetsKey))
        if (preset.id == id) return openSyncPreset(preset, host, window);
    for (const auto& preset : Presets::load<RenamePreset>(*host.settings, Preferences::renamePresetsKey)) {
        if (preset.id != id) continue;
        // Files that are given count even when their list is empty: `selected` is no fallback
        // then, and the message below appears.
        const auto& urls = files ? *files : selected;
        if (urls.empty()) {
            ErrorPresenter::presentMessage(host.dialogs, L("Select the items to rename first."),
                                           L("Or drop files on “%@” in the sidebar.", DisplayText::shortenedName(preset.name)), window);
            return;
        }
        return openRenamePreset(preset, urls, activeFolder, host);
    }
}

}  // namespace varomel::app::PresetCommands
