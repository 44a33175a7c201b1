#include "app/tools/ToolWindowCommands.h"
#include "app/commands/Commands.h"

#include "app/pane/PaneViewController.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/PresetCommands.h"
#include "app/tools/SyncWindowController.h"
#include "core/paths/PathTools.h"
#include "core/settings/Presets.h"

namespace varomel::app {

namespace {

std::vector<Path> selectedURLs(const PaneViewController& pane) {
    std::vector<Path> urls;
    for (const auto& item : pane.selectedItems())
        if (!item.isParentLink) urls.push_back(item.url());
    return urls;
}

}  // namespace

ToolWindowCommands::ToolWindowCommands(const PaneViewControllerDelegate& panes, std::function<ToolWindowHost()> host,
                                       std::function<QWidget*()> window)
    : panes_(panes), host_(std::move(host)), window_(std::move(window)) {}

bool ToolWindowCommands::handlesCommand(const QString& id) const {
    return Commands::isOwnedBy(id, CommandOwner::tools);
}

void ToolWindowCommands::performCommand(const QString& id, const CommandSender& sender) {
    const PaneViewController* active = panes_.activePane();
    if (!active) return;
    if (id == Commands::batchRename) {
        auto urls = selectedURLs(*active);
        if (!urls.empty()) BatchRenameWindowController::show(urls, active->directory(), host_());
    } else if (id == Commands::syncFolders) {
        SyncWindowController::show(panes_.leftPane()->directory(), panes_.rightPane()->directory(), host_());
    } else if (auto presetId = Uuid::parse(sender.object.toString().toStdString())) {
        // A preset's menu item carries the preset's identifier; one that no longer exists does nothing.
        if (id == Commands::applyRenamePreset) {
            for (const auto& preset : Presets::load<RenamePreset>(Preferences::renamePresetsKey))
                if (preset.id == *presetId)
                    return PresetCommands::openRenamePreset(preset, selectedURLs(*active), active->directory(), host_());
        } else if (id == Commands::runSyncPreset) {
            for (const auto& preset : Presets::load<SyncPreset>(Preferences::syncPresetsKey))
                if (preset.id == *presetId) return PresetCommands::openSyncPreset(preset, host_(), window_());
        }
    }
}

void ToolWindowCommands::runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files) {
    const PaneViewController* active = panes_.activePane();
    if (!active) return;
    PresetCommands::runPreset(id, files, selectedURLs(*active), active->directory(), host_(), window_());
}

CommandState ToolWindowCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    const PaneViewController* active = panes_.activePane();
    if (id == Commands::batchRename || id == Commands::applyRenamePreset) {
        state.enabled = active && !selectedURLs(*active).empty();
    } else if (id == Commands::syncFolders) {
        // A folder synced with itself has nothing to do, and a breakdown shows no folder to sync.
        const PaneViewController* left = panes_.leftPane();
        const PaneViewController* right = panes_.rightPane();
        state.enabled = left && right && !left->showsBreakdown() && !right->showsBreakdown() &&
                        PathTools::canonicalPath(left->directory()) != PathTools::canonicalPath(right->directory());
    }
    return state;
}

}  // namespace varomel::app
