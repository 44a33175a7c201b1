/*
 * Handles the commands that switch view settings, measure folder sizes and edit the favorites. The
 * constructor registers a handler for each command, and validateCommand() works out whether its
 * menu entry is enabled, checked or retitled. One table of settings accessors drives both sides
 * for the switches, so a new Boolean switch needs just a row there. The folder commands work from
 * a pane's selection, and validation repeats their rules so that an entry is enabled when its
 * handler has something to do.
 */
#include "app/window/ViewCommands.h"
#include "app/commands/Commands.h"

#include "app/pane/PaneViewController.h"
#include "core/ask/AskPlan.h"
#include "core/localization/L10n.h"

#include <QByteArray>

#include <algorithm>

namespace varomel::app {

namespace {

// A command that switches a Boolean setting: how it is read and how it is set.
struct Toggle {
    QLatin1String id;
    // Pointers to members of Settings, called on the settings object at the time of use, so the
    // table itself holds no state.
    bool (Settings::*get)() const;
    void (Settings::*set)(bool);
};

const Toggle toggles[] = {
    {Commands::toggleHiddenFiles, &Settings::showHiddenFiles, &Settings::setShowHiddenFiles},
    {Commands::toggleKindColumn, &Settings::showKindColumn, &Settings::setShowKindColumn},
    {Commands::toggleComfortableRows, &Settings::comfortableRows, &Settings::setComfortableRows},
    {Commands::toggleDirectoriesFirst, &Settings::directoriesFirst, &Settings::setDirectoriesFirst},
    {Commands::toggleFunctionKeyBar, &Settings::showFunctionKeyBar, &Settings::setShowFunctionKeyBar},
};

// Null means the command is not a switch, which lets validation go on to its other cases.
const Toggle* toggleOf(const QString& id) {
    for (const auto& toggle : toggles)
        if (id == toggle.id) return &toggle;
    return nullptr;
}

// The link to the parent folder is listed as a directory too, but must not be measured or made a
// favorite as if it were one of the folder's own entries.
bool isMeasurable(const FileItem& item) { return item.isDirectory && !item.isParentLink; }

// What Calculate Folder Sizes measures: the selection, or every listed row when nothing is selected.
std::vector<FileItem> sizeCandidates(const PaneViewController& pane) {
    auto items = pane.selectedItems();
    return items.empty() ? pane.rows() : items;
}

}  // namespace

ViewCommands::ViewCommands(const WindowCommandContext& context)
    : panes_(context.panes), settings_(context.settings) {
    // Capturing `toggle` by reference is sound because it refers to an element of the static
    // table, which outlives the handlers, and not to a loop copy.
    for (const auto& toggle : toggles)
        addCase(toggle.id, [this, &toggle](const CommandSender&) { (settings_.*toggle.set)(!(settings_.*toggle.get)()); });
    setCases({
        {Commands::calculateFolderSizes,
         panes_.onPane([](PaneViewController& pane) { pane.sizes().measure(sizeCandidates(pane)); })},
        // An Ask plan names its folder itself.
        {Commands::addToFavorites, panes_.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::AddFavorite>();
             settings_.addFavorites({chosen ? chosen->folder : pane.directory()});
         })},
        {Commands::removeFavorite,
         [this](const CommandSender& sender) {
             // A Remove Favorite item carries its folder as the path's bytes; anything else is ignored.
             if (sender.object.typeId() == QMetaType::QByteArray)
                 settings_.removeFavorites({Path(sender.object.toByteArray().toStdString())});
         }},
        {Commands::addSelectionToFavorites, panes_.onPane([this](PaneViewController& pane) {
             if (auto folders = selectedFolders(pane); !folders.empty()) settings_.addFavorites(folders);
         })},
        {Commands::removeSelectionFromFavorites, panes_.onPane([this](PaneViewController& pane) {
             if (auto folders = selectedFolders(pane); !folders.empty()) settings_.removeFavorites(folders);
         })},
    });
}

// All or nothing: one file or parent link among the selected items gives an empty list, and the
// favorites handlers then do nothing. Two folders and a file yield no folders, not two.
std::vector<Path> ViewCommands::selectedFolders(const PaneViewController& pane) {
    std::vector<Path> folders;
    for (const auto& item : pane.selectedItems()) {
        if (!isMeasurable(item)) return {};
        folders.push_back(item.url());
    }
    return folders;
}

CommandState ViewCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    const PaneViewController* pane = panes_.paneFor(sender);
    // Has to come before the table lookup, which also contains this command and would give it a
    // check mark instead of a changing title.
    if (id == Commands::toggleFunctionKeyBar) {
        state.title = QString::fromStdString(settings_.showFunctionKeyBar() ? L("Hide Function Key Bar")
                                                                               : L("Show Function Key Bar"));
    } else if (const Toggle* toggle = toggleOf(id)) {
        state.checked = (settings_.*toggle->get)();
    } else if (id == Commands::calculateFolderSizes) {
        // Asked at every turn: read from the pane's summary and rows, never copies of them.
        const auto& selection = pane->selectionSummary();
        // Follows the choice made in sizeCandidates(): a selection decides alone, so two selected
        // files disable the command even if the pane lists folders.
        if (selection.count > 0) {
            state.enabled = selection.folders > 0;
        } else {
            state.enabled = false;
            // With nothing selected one measurable row is enough, and the loop stops at the first
            // it finds.
            for (int r = 0; r < pane->rowCount() && !state.enabled; ++r) state.enabled = isMeasurable(pane->row(r));
        }
    } else if (id == Commands::addSelectionToFavorites || id == Commands::removeSelectionFromFavorites) {
        const auto& selection = pane->selectionSummary();
        // Every selected item must be a folder: three items with two folders among them leave the
        // command disabled.
        state.enabled = selection.count > 0 && selection.folders == selection.count;
        if (state.enabled && id == Commands::removeSelectionFromFavorites) {
            const auto folders = selectedFolders(*pane);
            // One favorite among the selected folders is enough to enable removal, although the
            // handler then passes all of them on. The folder list is built here just for this
            // command, after the cheaper count has passed.
            state.enabled = std::any_of(folders.begin(), folders.end(), [this](const Path& folder) { return settings_.isFavorite(folder); });
        }
    }
    return state;
}

}  // namespace varomel::app
