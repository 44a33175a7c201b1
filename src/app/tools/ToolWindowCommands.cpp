/*
 * Turns menu commands, Ask plans and sidebar presets into calls that open the Batch Rename and
 * Sync Folders windows. The constructor registers one handler per command; each receives the pane
 * the command acts on and reads its arguments from the sender. Ask plans bring their own items or
 * folders, while plain commands use the selection or the panes' directories. The host is fetched
 * through a function when a command runs, not when the handlers are registered.
 */
#include "app/tools/ToolWindowCommands.h"
#include "app/commands/Commands.h"

#include "app/pane/PaneViewController.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/PresetCommands.h"
#include "app/tools/SyncWindowController.h"
#include "core/ask/AskPlan.h"
#include "core/settings/Presets.h"

namespace varomel::app {

namespace {

std::vector<Path> selectedURLs(const PaneViewController& pane) {
    std::vector<Path> urls;
    // The parent link is left out, so selecting only that row gives an empty list and the batch
    // rename command opens nothing.
    for (const auto& item : pane.selectedItems())
        if (!item.isParentLink) urls.push_back(item.url());
    return urls;
}

// The rule an Ask plan's batch rename asks for.
BatchRenameRule ruleOf(const AskPlan::BatchRename& step) {
    BatchRenameRule rule;
    if (step.nameTemplate) rule.nameTemplate = *step.nameTemplate;
    // The replacement counts only when there is text to find; a missing one becomes an empty
    // string. Fields the step leaves unset keep the rule's defaults.
    if (step.find && !step.find->empty()) {
        rule.find = *step.find;
        rule.replace = step.replace.value_or(std::string());
    }
    return rule;
}

}  // namespace

// The panes are held by reference, so they must outlive this object.
ToolWindowCommands::ToolWindowCommands(const PaneViewControllerDelegate& panes, std::function<ToolWindowHost()> host,
                                       std::function<QWidget*()> window)
    : panes_(panes), host_(std::move(host)), window_(std::move(window)) {
    // A preset's menu item carries the preset's identifier; one that no longer exists does nothing.
    auto presetOf = [](const CommandSender& sender) { return Uuid::parse(sender.object.toString().toStdString()); };
    // The handlers run long after the constructor has returned, which is why they capture presetOf
    // by value.
    setCases({
        // An Ask plan names the items and the rule itself.
        {Commands::batchRename, panes_.onPane([this](PaneViewController& active, const CommandSender& sender) {
             if (const auto* chosen = sender.argumentsAs<AskPlan::BatchRename>()) {
                 BatchRenameWindowController::show(chosen->items, active.directory(), host_(), ruleOf(*chosen));
                 return;
             }
             auto urls = selectedURLs(active);
             if (!urls.empty()) BatchRenameWindowController::show(urls, active.directory(), host_());
         })},
        // An Ask plan's first folder is its pane's; the window's sides are the panes'.
        {Commands::syncFolders, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* chosen = sender.argumentsAs<AskPlan::Sync>()) {
                 // Puts the plan's folders on the sides where the panes stand. With first A and
                 // second B asked from the right pane, fromLeft is false and the window gets B on
                 // the left and A on the right.
                 const bool fromLeft = &pane == panes_.leftPane();
                 SyncWindowController::show(fromLeft ? chosen->first : chosen->second,
                                            fromLeft ? chosen->second : chosen->first, host_());
                 return;
             }
             SyncWindowController::show(panes_.leftPane()->directory(), panes_.rightPane()->directory(), host_());
         })},
        {Commands::applyRenamePreset, panes_.onPane([this, presetOf](PaneViewController& active, const CommandSender& sender) {
             const auto id = presetOf(sender);
             if (!id) return;
             // One host serves the whole command, so the presets are read from the same settings
             // that the opened window is given.
             const auto host = host_();
             for (const auto& preset : Presets::load<RenamePreset>(*host.settings, Preferences::renamePresetsKey))
                 if (preset.id == *id) return PresetCommands::openRenamePreset(preset, selectedURLs(active), active.directory(), host);
         })},
        {Commands::runSyncPreset, panes_.onPane([this, presetOf](PaneViewController&, const CommandSender& sender) {
             const auto id = presetOf(sender);
             if (!id) return;
             const auto host = host_();
             for (const auto& preset : Presets::load<SyncPreset>(*host.settings, Preferences::syncPresetsKey))
                 if (preset.id == *id) return PresetCommands::openSyncPreset(preset, host, window_());
         })},
    });
}

// Takes the same context as the menu commands, the pane's selection and directory, but passes the
// identifier and the dropped files on for PresetCommands to resolve. Without a pane nothing runs.
void ToolWindowCommands::runPreset(const Uuid& id, const std::optional<std::vector<Path>>& files) {
    const PaneViewController* active = panes_.paneFor({});
    if (!active) return;
    PresetCommands::runPreset(id, files, selectedURLs(*active), active->directory(), host_(), window_());
}

// Only syncFolders is judged here; the other commands keep the default state, and their handlers
// do nothing when the selection is empty or the preset is gone.
CommandState ToolWindowCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    if (id == Commands::syncFolders) {
        // A breakdown shows no folder to sync. Two folders that cannot be synced with each other
        // (one folder, or one inside the other) still open the window, which says why.
        const PaneViewController* left = panes_.leftPane();
        const PaneViewController* right = panes_.rightPane();
        // The null checks come first, so a missing pane disables the command before showsBreakdown
        // is called on it.
        state.enabled = left && right && !left->showsBreakdown() && !right->showsBreakdown();
    }
    return state;
}

}  // namespace varomel::app
