/*
 * Takes rename and sync presets through their life: saved, replaced, listed in the menu and the
 * sidebar, run, and refused when a folder is missing. The stored settings link the steps: saving
 * writes them, and the helpers load them afresh, so the checks see what was stored. Dialogs are
 * answered from queues in the automation object, which must be filled before the call that asks.
 * Both preset lists are emptied at the start and the end, since the checks compare whole lists and
 * counts.
 */
#include "app/kit/Mnemonics.h"
#include "app/selftest/SelfTest.h"
#include "app/selftest/SelfTestPrimitives.h"
#include "app/selftest/SelfTestReport.h"
#include "app/settings/PresetNaming.h"
#include "app/tools/BatchRenameModel.h"
#include "app/tools/BatchRenameWindowController.h"
#include "app/tools/PresetCommands.h"
#include "app/tools/SyncModel.h"
#include "app/tools/SyncWindowController.h"
#include "app/window/MainWindowController.h"
#include "app/sidebar/SidebarModel.h"
#include "core/localization/L10n.h"
#include "core/settings/Presets.h"
#include "core/settings/RenamePreset.h"
#include "core/settings/SyncPreset.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>

namespace varomel::app::SelfTest {

namespace {

std::vector<RenamePreset> renamePresets(const Settings& settings) {
    return Presets::load<RenamePreset>(settings, Preferences::renamePresetsKey);
}
std::vector<SyncPreset> syncPresets(const Settings& settings) { return Presets::load<SyncPreset>(settings, Preferences::syncPresetsKey); }

// Null when no group has the translated title. The pointer leads into the model's own list, so
// don't keep it across a change to the presets.
const SidebarGroup* presetsGroup(MainWindowController* controller) {
    for (const auto& group : controller->sidebar()->model()->groups())
        if (group.title == L("Presets")) return &group;
    return nullptr;
}

// The menu bar's submenu with this title (compared without mnemonics), filled as opening it fills it.
QMenu* openedMenu(MainWindowController* controller, const std::string& title) {
    QMenuBar* bar = controller->window() ? controller->window()->menuBar() : nullptr;
    if (!bar) return nullptr;
    for (QAction* top : bar->actions()) {
        if (!top->menu()) continue;
        for (QAction* action : top->menu()->actions()) {
            QMenu* menu = action->menu();
            // The title is matched on the entry in the parent menu, before the submenu is filled.
            // Only submenus directly under a top-level menu are searched.
            if (!menu || Mnemonics::plain(action->text()).toStdString() != title) continue;
            Q_EMIT menu->aboutToShow();
            return menu;
        }
    }
    return nullptr;
}

void setAnswers(DialogAutomation* automation, std::string text, std::optional<bool> confirm = std::nullopt) {
    automation->textResponses = {std::move(text)};
    // Answers left from an earlier step are cleared, so a confirmation is queued only when this
    // step passes one.
    automation->confirmResponses.clear();
    if (confirm) automation->confirmResponses = {*confirm};
}

}  // namespace

Task<> presetChecks(Context context) {
    auto* controller = context.controller;
    DialogAutomation* automation = context.automation;
    // The steps below use the answer queues and the sidebar without testing them again, so neither
    // may be null.
    if (!automation || !controller->sidebar()) {
        fail("Preset checks could not run");
        co_return;
    }
    const Dialogs& dialogs = controller->dialogs();
    const Path syncA = context.fixture / "SyncA", syncB = context.fixture / "SyncB";

    // Empty lists come first: the sidebar check needs no presets at all, and later ones expect
    // exactly one of a kind.
    Presets::save(*context.settings, std::vector<RenamePreset>{}, Preferences::renamePresetsKey);
    Presets::save(*context.settings, std::vector<SyncPreset>{}, Preferences::syncPresetsKey);
    check(!presetsGroup(controller), "The sidebar has no Presets group while there are none");

    BatchRenameRule rule;
    rule.nameTemplate = "[D] [N]";
    setAnswers(automation, "Dated");
    Presets::saveRename(dialogs, context.settings, rule);
    check(Presets::names(renamePresets(*context.settings)) == std::vector<std::string>{"Dated"} && renamePresets(*context.settings).front().rule == rule,
          "Save as Preset stores a Batch Rename rule by name");

    // The same name with a new template, declined: the stored template must still be "[D] [N]".
    rule.nameTemplate = "[N] copy";
    setAnswers(automation, "Dated", false);
    Presets::saveRename(dialogs, context.settings, rule);
    check(!renamePresets(*context.settings).empty() && renamePresets(*context.settings).front().rule.nameTemplate == "[D] [N]",
          "Saving under a name in use asks first (declined keeps the old one)");
    setAnswers(automation, "Dated", true);
    Presets::saveRename(dialogs, context.settings, rule);
    // A size of 1 shows that the old preset was replaced and not joined by a second "Dated".
    check(renamePresets(*context.settings).size() == 1 && renamePresets(*context.settings).front().rule.nameTemplate == "[N] copy",
          "…and replaces it when confirmed");

    setAnswers(automation, "Backup");
    Presets::saveSync(dialogs, context.settings, syncA, syncB, FolderSync::Options{});
    check(Presets::names(syncPresets(*context.settings)) == std::vector<std::string>{"Backup"} && syncPresets(*context.settings).front().right == syncB.native(),
          "Save as Preset stores a Sync setup with both folders");

    {
        QMenu* menu = openedMenu(controller, L("Rename Presets"));
        // An empty menu gives null, which fails the check instead of reading a front that isn't
        // there. The action must also carry the preset's id in its commandObject property, so a
        // matching title alone doesn't pass.
        QAction* first = menu && !menu->actions().isEmpty() ? menu->actions().front() : nullptr;
        check(first && Mnemonics::plain(first->text()) == QStringLiteral("Dated") && !renamePresets(*context.settings).empty() &&
                  first->property("commandObject").toString().toStdString() == renamePresets(*context.settings).front().id.string(),
              "Commands › Rename Presets lists the preset");
    }
    {
        std::vector<std::string> titles;
        if (const SidebarGroup* group = presetsGroup(controller))
            for (const auto& item : group->items) titles.push_back(item->title);
        // The order counts: the rename preset comes before the sync one. Without a group the list
        // stays empty and the check fails.
        check(titles == std::vector<std::string>{"Dated", "Backup"}, "The sidebar lists the presets " + listText(titles));
    }

    if (const auto presets = renamePresets(*context.settings); !presets.empty()) {
        const Path one = syncA / "one.txt";
        controller->sidebarRunPreset(presets.front().id, {one});
        // The window may be destroyed while the coroutine waits. QPointer turns null then, but the
        // raw model pointer does not, so the conditions below test batch before they touch the
        // model.
        QPointer<BatchRenameWindowController> batch = BatchRenameWindowController::current();
        BatchRenameModel* model = batch ? batch->model() : nullptr;
        if (model) co_await waitUntil(5, [&] { return !batch || !model->rows().empty(); });
        // The template "[N] copy" turns one.txt into "one copy.txt", with the extension kept. This
        // is the preview's row; the file itself is looked at next.
        check(batch && model && model->rule().nameTemplate == "[N] copy" && !model->rows().empty() &&
                  model->rows().front().newName == "one copy.txt",
              "Files dropped on a Rename preset open Batch Rename with its rule (nothing renamed yet)");
        check(SelfTest::exists(one), "Nothing is renamed before confirming");
        if (batch) batch->close();
    }

    if (const auto presets = syncPresets(*context.settings); !presets.empty()) {
        controller->sidebarRunPreset(presets.front().id, {});
        QPointer<SyncWindowController> sync = SyncWindowController::current();
        // The comparison finishes after the window opens, so it is awaited; sync is tested on each
        // poll because the window can go away meanwhile.
        const bool compared = co_await waitUntil(5, [&] { return sync && sync->model()->compared(); });
        check(compared && sync && sync->model()->right().native() == syncB.native(),
              "A Sync preset opens Sync Folders for its folders and compares");
        if (sync) sync->close();
        // The missing-folder check below takes an empty current() as proof that nothing opened, so
        // this window must be gone first.
        co_await waitUntil(2, [] { return !SyncWindowController::current(); });
    }

    {
        SyncPreset gone;
        gone.id = Uuid::random();
        gone.name = "Gone";
        gone.left = syncA.native();
        gone.right = (context.fixture / "Missing").native();
        // Saving replaces the whole list, so "Backup" is dropped and front() below is "Gone".
        Presets::save(*context.settings, std::vector<SyncPreset>{gone}, Preferences::syncPresetsKey);
        // Earlier steps may have left alerts, so the count is taken now and exactly one more is
        // expected.
        const std::size_t alerts = automation->alerts.size();
        const auto stored = syncPresets(*context.settings);
        if (!stored.empty()) PresetCommands::openSyncPreset(stored.front(), controller->toolWindowHost(), context.window);
        // Nothing is awaited between the call and this check, so the alert must be recorded before
        // openSyncPreset returns.
        check(!SyncWindowController::current() && automation->alerts.size() == alerts + 1,
              "A Sync preset whose folder is missing says so and doesn’t open");
    }

    Presets::save(*context.settings, std::vector<RenamePreset>{}, Preferences::renamePresetsKey);
    Presets::save(*context.settings, std::vector<SyncPreset>{}, Preferences::syncPresetsKey);
}

}  // namespace varomel::app::SelfTest
