#include "app/window/TransferCommands.h"

#include "app/access/FolderAccess.h"
#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/Dialogs.h"
#include "app/pane/PaneViewController.h"
#include "app/platform/FileClipboard.h"
#include "app/window/FileCommands.h"
#include "core/localization/L10n.h"
#include "core/operations/RenameMask.h"
#include "core/operations/TransferTargetResolver.h"
#include "core/paths/PathTools.h"

#include <QPointer>
#include <QWidget>

namespace varomel::app {

namespace {

// What the user chose in the copy and move dialog is what the next one opens on.
void keepChoices(Settings& settings, const TransferRequest& request) {
    settings.setTransferConflictPolicy(request.conflictPolicy);
    settings.setMergeFolders(request.mergeFolders);
}

}  // namespace

TransferCommands::TransferCommands(WindowCommandContext context, FileCommands& files)
    : context_(std::move(context)), files_(files) {
    const auto& panes = context_.panes;
    setCases({
        // With the dialog's answer already given (an Ask plan's order), the order runs as it is.
        {Commands::copyToOtherPane, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* order = sender.argumentsAs<TransferOrder>()) run(*order, sender.undoTag);
             else toOtherPane(pane, false);
         })},
        {Commands::moveToOtherPane, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             if (const auto* order = sender.argumentsAs<TransferOrder>()) run(*order, sender.undoTag);
             else toOtherPane(pane, true);
         })},
        {Commands::copy, panes.onPane([](PaneViewController& pane) { copyToPasteboard(pane); })},
        {Commands::paste, panes.onPane([this](PaneViewController& pane) { paste(pane, false); })},
        {Commands::pasteByMoving, panes.onPane([this](PaneViewController& pane) { paste(pane, true); })},
    });
}

CommandState TransferCommands::validateCommand(const QString& id, const CommandSender&) const {
    CommandState state;
    if (id == Commands::paste || id == Commands::pasteByMoving) state.enabled = clipboardHasFiles_;
    return state;
}

// ---- copy and move to the other pane

void TransferCommands::toOtherPane(PaneViewController& pane, bool move) {
    PaneViewController* active = &pane;
    const auto count = static_cast<std::size_t>(active->selectionSummary().count);
    if (count == 0) return;
    // The dialog names only the first few items; the whole selection is copied out of the pane
    // when the user confirms, so that a dialog cancelled over many items costs nothing.
    auto first = active->firstSelectedItems(Dialogs::TransferItems::listed);
    if (first.empty()) return;
    const auto action = move ? TransferAction::move : TransferAction::copy;
    const Path source = active->directory();
    const Path destination = context_.panes.otherPane(active)->directory();
    const std::string proposed = count == 1 && !first.front().isDirectory
                                     ? (destination / first.front().url().filename()).native()
                                     : destination.native();
    QPointer<QWidget> window(context_.window);
    QPointer<PaneViewController> from(active);
    Settings& settings = context_.settings;
    context_.dialogs.confirmTransfer(
        action, {count, std::move(first)}, source, proposed, settings,
        [this, window, from, &settings, action, source, destination, proposed](std::optional<TransferRequest> answer) {
            if (answer && answer->remember) keepChoices(settings, *answer);
            // The dialog held the rest of the window still, so the selection is the one it named,
            // unless the pane had to leave its folder meanwhile (its volume went away).
            if (!window || !from || !answer || from->directory() != source) return;
            const auto items = from->selectedItems();
            if (!items.empty()) transferTo(*from, items, action, source, destination, proposed, *answer);
        },
        context_.window);
}

void TransferCommands::transferTo(PaneViewController& from, const std::vector<FileItem>& items, TransferAction action, const Path& source,
                                  const Path& destination, const std::string& proposed, const TransferRequest& answer) {
    const bool move = action == TransferAction::move;
    auto order = [&](std::vector<Path> sources, Path into, std::map<Path, std::string> names = {}) {
        return TransferOrder{.action = action,
                             .sources = std::move(sources),
                             .destination = std::move(into),
                             .names = std::move(names),
                             .conflictPolicy = answer.conflictPolicy,
                             .mergeFolders = answer.mergeFolders};
    };
    // The proposal accepted as it stands always means "into that folder", also for one file
    // whose proposal ends in its own name.
    const std::string text = answer.destination == proposed ? destination.native() : answer.destination;
    const std::string invalid = L("Invalid destination.");
    TransferTarget target;
    try {
        target = TransferTargetResolver::resolve(text, source, items.size(), FolderAccess::homeDirectory());
    } catch (const std::exception& error) {
        ErrorPresenter::presentError(context_.dialogs, error, invalid, context_.window);
        return;
    }
    if (auto* into = std::get_if<TransferTarget::Into>(&target.value)) {
        run(order(WindowCommandContext::urlsOf(items), into->url));
    } else if (auto* renamed = std::get_if<TransferTarget::Renamed>(&target.value)) {
        const FileItem& item = items.front();
        if (move && PathTools::isSameFolder(renamed->folder, item.url().parent_path())) {
            files_.renameInPlace(item, renamed->name, &from);
            return;
        }
        run(order({item.url()}, renamed->folder, {{item.url(), renamed->name}}));
    } else if (auto* masked = std::get_if<TransferTarget::Masked>(&target.value)) {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.url().filename().native());
        std::vector<std::string> newNames;
        try {
            newNames = RenameMask::apply(masked->mask, names);
        } catch (const std::exception& error) {
            ErrorPresenter::presentError(context_.dialogs, error, invalid, context_.window);
            return;
        }
        std::map<Path, std::string> map;
        for (std::size_t i = 0; i < items.size(); ++i) map[items[i].url()] = newNames[i];
        if (move && PathTools::isSameFolder(masked->folder, source)) {
            files_.renameInPlace(from, items, map);
            return;
        }
        run(order(WindowCommandContext::urlsOf(items), masked->folder, std::move(map)));
    }
}

Job* TransferCommands::run(TransferOrder order, std::optional<std::int64_t> undoTag) {
    // The work is done in the very folders the panes listed, should another have taken a path since.
    for (auto& [folder, identity] : context_.panes.listedFolders()) order.folders.try_emplace(folder, identity);
    const Path into = order.destination;
    return context_.refreshWhenEnded(
        OperationRunner::transfer(context_.services(undoTag), std::move(order), context_.window), into);
}

// ---- clipboard and drops

std::vector<Path> TransferCommands::pasteboardFileURLs() { return FileClipboard::read().files; }

void TransferCommands::clipboardChanged() { clipboardHasFiles_ = !pasteboardFileURLs().empty(); }

void TransferCommands::copyToPasteboard(const PaneViewController& pane) {
    auto files = WindowCommandContext::urlsOf(pane.selectedItems());
    if (!files.empty()) FileClipboard::write(files);
}

void TransferCommands::paste(const PaneViewController& pane, bool move) {
    auto clipboard = FileClipboard::read();
    if (clipboard.files.empty()) return;
    // Files cut in another file manager are moved, as that one would, and the clipboard
    // forgets them at once, so a second paste cannot move them again.
    if (clipboard.cut) FileClipboard::clear();
    // No dialog here, so nothing the dialog stored applies: every conflict is asked.
    run({.action = move || clipboard.cut ? TransferAction::move : TransferAction::copy,
         .sources = std::move(clipboard.files),
         .destination = pane.directory(),
         .mergeFolders = context_.settings.mergeFolders()});
}

void TransferCommands::acceptDrop(const std::vector<Path>& urls, const Path& into, bool move) {
    if (urls.empty()) return;
    run({.action = move ? TransferAction::move : TransferAction::copy,
         .sources = urls,
         .destination = into,
         .mergeFolders = context_.settings.mergeFolders()});
}

}  // namespace varomel::app
