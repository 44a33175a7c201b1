/*
 * Creates, duplicates, renames, trashes, compresses and extracts items as jobs. A command with
 * arguments from an Ask plan goes straight to the function that starts the job; without them, most
 * commands first ask the user and reach the same function from the answer. Quick changes put their
 * result or exception in a shared object, which the job's end handler reads to refresh the pane or
 * show the error. Since answers and job ends come through callbacks, these hold copies of the
 * items and weak pointers to the panes. The undo tag travels from the sender into the services of
 * the jobs started.
 */
#include "app/window/FileCommands.h"

#include "app/commands/Commands.h"
#include "app/errors/ErrorPresenter.h"
#include "app/jobs/FileUndoCenter.h"
#include "app/jobs/OperationRunner.h"
#include "app/kit/Dialogs.h"
#include "app/pane/PaneViewController.h"
#include "app/window/QuickChange.h"
#include "core/ask/AskPlan.h"
#include "core/localization/DisplayText.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/paths/NameGenerator.h"
#include "core/paths/PathTools.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipName.h"
#include "core/zip/ZipWriter.h"

#include <QPointer>
#include <QWidget>

#include <exception>
#include <memory>
#include <set>
#include <utility>

namespace varomel::app {

namespace {

std::string shown(const Path& folder) { return DisplayText::displayPath(folder.native()); }

// A prompt's message with its names and paths shortened to fit the dialog, and whole for its tooltip.
using PromptMessage = std::function<std::string(Dialogs::Names)>;

}  // namespace

FileCommands::FileCommands(WindowCommandContext context) : context_(std::move(context)) {
    // Taken from the member, because the parameter has just been moved from.
    const auto& panes = context_.panes;
    setCases({
        // With the name already chosen (an Ask plan's), the item is made without a prompt.
        {Commands::newFolder, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::CreateFolder>();
             if (!chosen) return newItem(pane, false);
             // The plan holds one full path, split here: `/a/b/New` becomes folder `/a/b` and name
             // `New`. The folder is therefore the plan's, whatever directory the pane shows.
             makeItem(&pane, false, chosen->folder.parent_path(), chosen->folder.filename().native(), sender.undoTag);
         })},
        {Commands::newTextFile, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::NewTextFile>();
             if (!chosen) return newItem(pane, true);
             makeItem(&pane, true, chosen->file.parent_path(), chosen->file.filename().native(), sender.undoTag);
         })},
        {Commands::newFolderWithSelection, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::NewFolderWithItems>();
             if (!chosen) return newFolderWithSelection(pane);
             // The items to move come from the plan, not from the pane's selection, which the
             // prompting route uses instead.
             makeFolderFor(&pane, chosen->items, chosen->folder.parent_path(), chosen->folder.filename().native(),
                           sender.undoTag);
         })},
        {Commands::duplicateItems, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             duplicate(&pane, sender.undoTag);
         })},
        // With a name already chosen (an Ask plan's), the one selected item takes it without a prompt.
        {Commands::renameItem, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::Rename>();
             if (!chosen) return renameItem(pane);
             // Unlike the other plan steps here that carry their items, this one takes its source
             // from the selection. With none or several selected nothing is renamed, since one
             // name cannot serve them.
             const auto items = pane.selectedItems();
             if (items.size() == 1) renameInPlace(items.front(), chosen->to, &pane, sender.undoTag);
         })},
        // Asked already (an Ask plan is the question), the items go without a second question.
        {Commands::moveToTrash, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             // Trashes the paths the plan listed, even if the selection differs from them by now.
             if (const auto* chosen = sender.argumentsAs<AskPlan::Trash>()) trash(chosen->items, sender.undoTag);
             else moveToTrash(pane);
         })},
        // With the archive already chosen, its items go into it without a prompt.
        {Commands::compressItems, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::Compress>();
             if (!chosen) return compressItems(pane);
             compress(chosen->items, chosen->into, sender.undoTag);
         })},
        {Commands::extractArchive, panes.onPane([this](PaneViewController& pane, const CommandSender& sender) {
             const auto* chosen = sender.argumentsAs<AskPlan::Extract>();
             if (!chosen) return extractArchive(pane);
             extract(chosen->archive, chosen->into, sender.undoTag);
         })},
    });
}

CommandState FileCommands::validateCommand(const QString& id, const CommandSender& sender) const {
    CommandState state;
    const PaneViewController* pane = context_.panes.paneFor(sender);
    const auto& selection = pane->selectionSummary();
    // The first row is read only when exactly one item is selected, so an empty selection never
    // leads to a row lookup. The pointer doubles as the "exactly one" test below.
    const FileItem* single = selection.count == 1 ? &pane->row(selection.firstRow) : nullptr;
    // Rename accepts a single item of either kind; extraction also needs it to be a file whose
    // name counts as a ZIP name. The archive's content is not opened for this. Other commands keep
    // the default state.
    if (id == Commands::renameItem) state.enabled = single != nullptr;
    else if (id == Commands::extractArchive) state.enabled = single && !single->isDirectory && ZipName::isZip(single->name);
    return state;
}

// ---- new items

void FileCommands::newItem(PaneViewController& pane, bool file) {
    // The folder is fixed now and handed on to the prompt and the creation, so an answer given
    // after the pane has moved elsewhere still creates the item where the prompt said.
    const Path folder = PathTools::lexicallyStandardized(pane.directory());
    std::string proposed;
    if (file) {
        proposed = L("New Text File") + ".txt";
        // The check only improves the proposal and reserves nothing. A name taken while the prompt
        // is open is dealt with when the creation fails, in makeItem.
        if (PathTools::itemExists(folder / proposed))
            proposed = NameGenerator::keepBothName(proposed, false, NameGenerator::existsChecker(folder));
    } else {
        // The second choice is offered without looking further: creating a taken name says so.
        proposed = L("New Folder");
        if (PathTools::itemExists(folder / proposed))
            proposed = NameGenerator::keepBothName(proposed, true, [](const std::string&) { return false; });
    }
    // From here on the pane is held weakly, since the answer arrives in a callback.
    askNewItemName(&pane, file, folder, proposed);
}

void FileCommands::askNewItemName(QPointer<PaneViewController> pane, bool file, const Path& folder,
                                  const std::string& proposed) {
    // Also called again from its own answer: after a refused name, the same folder comes back with
    // the typed text as the new proposal.
    const std::string title = file ? L("New Text File") : L("New Folder");
    // Captures by reference, which holds because both texts are built before this function
    // returns; the callback gets neither this function nor its locals by reference.
    const PromptMessage message = [&](Dialogs::Names names) {
        return file ? L("Create an empty file in:\n%@", names.path(folder.native()))
                    : L("Create a folder in:\n%@", names.path(folder.native()));
    };
    QPointer<QWidget> window(context_.window);
    context_.dialogs.askText(
        title, message({}), proposed, L("Create"), file,
        [this, window, pane, folder, file](std::optional<std::string> name) {
            // No value means the prompt was given up. An empty string is a value and goes on to
            // makeItem, where creation decides about it.
            if (!window || !name) return;
            // The prompt route passes no undo tag, but it does pass a way to ask again with the
            // text as typed, so the user corrects the name instead of starting over.
            makeItem(pane, file, folder, *name, std::nullopt, [this, window, pane, folder, file, typed = *name] {
                if (window) askNewItemName(pane, file, folder, typed);
            });
        },
        context_.window, message({true}));
}

void FileCommands::makeItem(QPointer<PaneViewController> pane, bool file, const Path& folder, const std::string& name,
                            std::optional<std::int64_t> undoTag, std::function<void()> askAgain) {
    // Shared because two closures need it after this function has returned: the job's work fills
    // it, and the end handler reads it.
    auto change = std::make_shared<QuickChange>();
    const std::string title = file ? L("New Text File") : L("New Folder");
    // The undo entry is named after the command.
    Job* job = OperationRunner::run(context_.services(undoTag), title, title, shown(folder), context_.window,
                                    QuickChange::creation(change, name, folder, file, true));
    // The window is the connection's context, so Qt drops the handler when the window is
    // destroyed. The pane is only captured weakly: the item is made even if its pane has gone.
    QObject::connect(job, &Job::ended, context_.window, [this, pane, folder, file, change, askAgain] {
        if (change->error) {
            // Asking again is offered only if the error is about the name; for a failure such as a
            // folder that cannot be written, another name would not help. A plan's step passes no
            // `askAgain`, so its errors are shown without that offer.
            QuickChange::present(change->error, context_.dialogs,
                                 file ? L("The file couldn’t be created.") : L("The folder couldn’t be created."),
                                 context_.window,
                                 QuickChange::refusesTheName(change->error) ? askAgain : std::function<void()>());
            return;
        }
        // Goes to the folder of the creation rather than the pane's present directory, and names
        // the item as the result has it rather than as it was typed.
        if (pane) pane->navigate(folder, change->result.filename().native(), HistoryMode::reload, std::nullopt, false);
    });
}

void FileCommands::newFolderWithSelection(PaneViewController& pane) {
    // A copy of the selection, taken once. What the user selects while the prompt is open does not
    // change which items will move.
    const auto items = pane.selectedItems();
    if (items.empty()) return;
    const Path folder = PathTools::lexicallyStandardized(pane.directory());
    std::string proposed = L("New Folder With Items");
    if (PathTools::itemExists(folder / proposed))
        proposed = NameGenerator::keepBothName(proposed, true, NameGenerator::existsChecker(folder));
    // The prompt gets the items as well as the folder, since both must survive a repeated question
    // unchanged.
    askFolderForSelection(&pane, items, folder, proposed);
}

void FileCommands::askFolderForSelection(QPointer<PaneViewController> pane, const std::vector<FileItem>& items,
                                         const Path& folder, const std::string& proposed) {
    // Tested before anything else in the answer, because the callback can outlast the window.
    QPointer<QWidget> window(context_.window);
    const PromptMessage message = [&](Dialogs::Names names) {
        return L("Create a folder in:\n%@\nand move the %lld selected items into it.", names.path(folder.native()),
                 static_cast<long long>(items.size()));
    };
    context_.dialogs.askText(
        L("New Folder with Selection"), message({}),
        proposed, L("Create"), false,
        [this, window, pane, folder, items](std::optional<std::string> name) {
            if (!window || !name) return;
            // The listed items are reduced to paths here, the form in which a plan already
            // supplies them, so both routes share makeFolderFor.
            makeFolderFor(pane, WindowCommandContext::urlsOf(items), folder, *name, std::nullopt,
                          [this, window, pane, items, folder, typed = *name] {
                              if (window) askFolderForSelection(pane, items, folder, typed);
                          });
        },
        context_.window, message({true}));
}

void FileCommands::makeFolderFor(QPointer<PaneViewController> pane, const std::vector<Path>& items, const Path& folder,
                                 const std::string& name, std::optional<std::int64_t> undoTag,
                                 std::function<void()> askAgain) {
    // Works as two jobs in a row: the first creates the folder, and its end handler starts the
    // second, which moves the items. They cannot run side by side, as the move needs the created
    // path for its destination.
    auto change = std::make_shared<QuickChange>();
    const std::string title = L("New Folder with Selection");
    // The folder's undo change goes with the moves into it, so one Undo takes back both.
    Job* creating = OperationRunner::run(context_.services(undoTag), title, title, shown(folder), context_.window,
                                         QuickChange::creation(change, name, folder, false, false));
    // The undo tag is captured along with the rest, because the second job starts later and must
    // carry the same tag as the first.
    QObject::connect(creating, &Job::ended, context_.window, [this, pane, items, change, title, undoTag, askAgain] {
        // When creation fails, the return below keeps the move from starting, so the items stay
        // where they are. A refused name can bring the prompt back.
        if (change->error) {
            QuickChange::present(change->error, context_.dialogs, L("The folder couldn’t be created."), context_.window,
                                 QuickChange::refusesTheName(change->error) ? askAgain : std::function<void()>());
            return;
        }
        // The path that was really created, used as the move's destination, in its undo change and
        // for the refresh.
        const Path made = change->result;
        // Never merged: the folder is new, and nothing of it may be mixed into another.
        Job* job = OperationRunner::transfer(context_.services(undoTag),
                                             {.action = TransferAction::move,
                                              .sources = items,
                                              .destination = made,
                                              .undoName = title,
                                              .undoBefore = {UndoChange::created(made)}},
                                             context_.window);
        // The refresh is given the new folder, not the moved items, which are no longer in the
        // folder they were selected in. A pane that has gone is passed as null.
        QObject::connect(job, &Job::ended, context_.window,
                         [this, pane, made] { context_.refreshAfterOperation({made}, pane.data()); });
    });
}

void FileCommands::duplicate(PaneViewController* pane, std::optional<std::int64_t> undoTag) {
    if (!pane) return;
    const auto items = pane->selectedItems();
    if (items.empty()) return;
    const Path folder = pane->directory();
    // Answers for names on disk; `given` below covers names chosen in this loop, which are not on
    // disk until the job runs.
    const auto exists = NameGenerator::existsChecker(folder);
    std::set<std::string> given;
    std::map<Path, std::string> names;
    for (const auto& item : items) {
        // A symbolic link to a folder is named like a file, because the link itself is what gets
        // the new name.
        const bool isFolder = item.isDirectory && !item.isSymbolicLink;
        // No two copies of one run get one name.
        auto name = NameGenerator::duplicateName(item.name, isFolder, [&](const std::string& candidate) {
            // If the first item has been given a name, the second is refused it even though the
            // disk check would still call it free.
            return given.count(candidate) > 0 || exists(candidate);
        });
        // Must come before the next line, which moves the string away and would leave nothing
        // dependable to remember.
        given.insert(name);
        names[item.url()] = std::move(name);
    }
    // Source and destination folder are the same, so the copies depend on the `names` map: without
    // an entry, a copy would aim at its own original.
    context_.refreshWhenEnded(OperationRunner::transfer(context_.services(undoTag),
                                               {.action = TransferAction::copy,
                                                .sources = WindowCommandContext::urlsOf(items),
                                                .destination = folder,
                                                .names = std::move(names),
                                                .undoName = L("Duplicate")},
                                               context_.window),
                              folder, pane);
}

// ---- rename

void FileCommands::renameItem(PaneViewController& pane) {
    const auto items = pane.selectedItems();
    // Checked here as well as in validateCommand, so a call with none or several selected ends
    // quietly and front() always has an item.
    if (items.size() != 1) return;
    // The present name is the first proposal; later rounds propose what the user typed.
    askRename(&pane, items.front(), items.front().name);
}

void FileCommands::askRename(QPointer<PaneViewController> pane, const FileItem& item, const std::string& proposed) {
    // The message reads the pane's directory, so the question cannot be put without the pane. This
    // also ends a repeated question whose pane has closed.
    if (!pane) return;
    QPointer<QWidget> window(context_.window);
    const PromptMessage message = [&](Dialogs::Names names) {
        return L("Rename “%@” in:\n%@", names.name(item.name), names.path(pane->directory().native()));
    };
    context_.dialogs.askText(
        L("Rename"), message({}), proposed, L("Rename"), !item.isDirectory,
        [this, window, pane, item](std::optional<std::string> name) {
            // Here a closed pane cancels the rename, whereas a new item is still created without
            // its pane.
            if (!window || !pane || !name) return;
            renameInPlace(item, *name, pane, std::nullopt, [this, window, pane, item, typed = *name] {
                if (window) askRename(pane, item, typed);
            });
        },
        context_.window, message({true}));
}

void FileCommands::renameInPlace(const FileItem& item, const std::string& name, PaneViewController* in,
                                 std::optional<std::int64_t> undoTag, std::function<void()> askAgain) {
    const Path source = item.url();
    // A null `in` is replaced by the pane that an empty sender resolves to, so the reload at the
    // end has a target.
    QPointer<PaneViewController> pane(in ? in : context_.panes.paneFor({}));
    auto change = std::make_shared<QuickChange>();
    Job* job = OperationRunner::run(
        context_.services(undoTag), OperationRunner::transferTitle(TransferAction::rename, {source}), L("Rename"),
        OperationRunner::transferDetail({source}, source.parent_path()), context_.window,
        [change, source, name](const OperationContext& context) {
            OperationReport report;
            // The exception is kept instead of leaving the job's work, because a taken name is not
            // yet a failure: the end handler first has to tell it from the other errors.
            try {
                change->result = ItemActions::rename(source, name, context);
                // A rename that leaves the path as it was adds no undo change, so there is no
                // entry that would move an item onto itself.
                if (change->result != source) report.undoChanges.push_back(UndoChange::moved(source, change->result));
            } catch (...) {
                change->error = std::current_exception();
            }
            return report;
        });
    QObject::connect(job, &Job::ended, context_.window, [this, pane, source, name, undoTag, change, askAgain] {
        if (!change->error) {
            if (!pane) return;
            // Reloads the directory the pane shows now, with the new name to find there. The other
            // pane is reloaded without checking its folder, as it may show the same one.
            pane->navigate(PathTools::lexicallyStandardized(pane->directory()), change->result.filename().native(),
                           HistoryMode::reload, std::nullopt, false);
            context_.panes.otherPane(pane)->reload(false);
            return;
        }
        const std::string failedTitle = L("“%@” couldn’t be renamed.", DisplayText::visibleName(source.filename().native()));
        // An exception pointer cannot be inspected directly, so it is thrown again and sorted by
        // the catch clauses.
        try {
            std::rethrow_exception(change->error);
        } catch (const FileOperationError& error) {
            // Every file operation error except a taken name is shown and ends here. ItemExists
            // falls through to a transfer of the same source and name, with the same undo tag,
            // which takes over the conflict.
            if (!error.as<FileOperationError::ItemExists>()) {
                ErrorPresenter::presentError(context_.dialogs, error, failedTitle, context_.window,
                                             QuickChange::refusesTheName(change->error) ? askAgain : std::function<void()>());
                return;
            }
            // The name is taken: a move onto it, so the user decides about the item that has it.
            context_.refreshWhenEnded(OperationRunner::transfer(context_.services(undoTag),
                                                       {.action = TransferAction::rename,
                                                        .sources = {source},
                                                        .destination = source.parent_path(),
                                                        .names = {{source, name}}},
                                                       context_.window),
                                      source.parent_path(), pane.data());
        } catch (const std::exception& error) {
            // Other exceptions are shown without the offer to ask again, since only file operation
            // errors are examined for a refused name.
            ErrorPresenter::presentError(context_.dialogs, error, failedTitle, context_.window);
        } catch (...) {
        }
    });
}

// Renames several items of one folder in a first job and leaves names that are still taken to a
// second. For `a` to `b` and `b` to `c`, the first attempt finds `b` taken and defers `a`; then
// `b` becomes `c`. The second job moves `a` to `b`, which is free by then. In a swap of `a` and
// `b` both are deferred and go to the transfer together.
void FileCommands::renameInPlace(PaneViewController& active, const std::vector<FileItem>& items,
                                 const std::map<Path, std::string>& names) {
    const Path folder = active.directory();
    std::vector<std::pair<Path, std::string>> order;
    for (const auto& item : items) {
        // Items without an entry in `names`, or whose new name equals the old one, are left out.
        // The rest keep the order of `items`, which is the order of the attempts.
        auto it = names.find(item.url());
        if (it != names.end() && it->second != item.url().filename().native()) order.emplace_back(item.url(), it->second);
    }
    // With nothing to rename the pane is still refreshed, so what it displays returns to the names
    // on disk.
    if (order.empty()) return context_.refreshAfterOperation({}, &active);
    // What the first job tells its end handler: new paths in `renamed`, old paths in `deferred`.
    // `failed` and `error` are set together, so a stored error always has its item for the
    // message.
    struct Renames {
        std::vector<Path> renamed;
        std::vector<Path> deferred;
        std::optional<Path> failed;
        std::exception_ptr error;
    };
    auto done = std::make_shared<Renames>();
    std::vector<Path> sources;
    for (const auto& [source, name] : order) sources.push_back(source);
    QPointer<PaneViewController> pane(&active);
    Job* job = OperationRunner::run(
        context_.services(std::nullopt), OperationRunner::transferTitle(TransferAction::rename, sources), L("Rename"),
        OperationRunner::transferDetail(sources, folder), context_.window,
        [done, order, folder](const OperationContext& context) {
            OperationReport report;
            for (const auto& [source, name] : order) {
                try {
                    const Path result = ItemActions::rename(source, name, context);
                    // Recorded right after each success, so if a later item fails, the report
                    // still lists the renames already made and they can be undone.
                    report.undoChanges.push_back(UndoChange::moved(source, result));
                    // Built on `folder` as the pane gave it, for the selection made after the
                    // refresh.
                    done->renamed.push_back(folder / result.filename());
                } catch (const FileOperationError& error) {
                    // A name held by an item renamed later in this run is free by the time the move runs.
                    if (error.as<FileOperationError::ItemExists>()) {
                        // Not counted as a failure: the loop goes on, since a later rename may
                        // free the name.
                        done->deferred.push_back(source);
                        continue;
                    }
                    done->failed = source;
                    done->error = std::current_exception();
                    // Any other error stops the run. Items after this one are not tried, and those
                    // already renamed stay so.
                    break;
                } catch (...) {
                    done->failed = source;
                    done->error = std::current_exception();
                    break;
                }
            }
            return report;
        });
    QObject::connect(job, &Job::ended, context_.window, [this, pane, folder, names, done] {
        // The error is shown first, but it does not cancel the deferred items: those put aside
        // before the failure are still handed to the second job.
        if (done->error)
            QuickChange::present(done->error, context_.dialogs,
                           L("“%@” couldn’t be renamed.", DisplayText::visibleName(done->failed->filename().native())),
                           context_.window);
        if (done->deferred.empty()) return context_.refreshAfterOperation(done->renamed, pane.data());
        std::map<Path, std::string> deferredNames;
        // The lookup cannot miss, because each deferred path entered `order` through a match in
        // this same map.
        for (const auto& url : done->deferred) deferredNames[url] = names.at(url);
        Job* deferring = OperationRunner::transfer(context_.services(std::nullopt),
                                                   {.action = TransferAction::rename,
                                                    .sources = done->deferred,
                                                    .destination = folder,
                                                    .names = std::move(deferredNames)},
                                                   context_.window);
        // The second job's end does the one refresh of this route, so that items from both jobs
        // are selected together.
        QObject::connect(deferring, &Job::ended, context_.window,
                         [this, pane, renamed = done->renamed](const OperationReport& report) {
                             auto select = renamed;
                             // Only destinations listed in the report are added, so the selection
                             // follows what the transfer reports, not what was asked of it.
                             for (const auto& url : WindowCommandContext::destinationsOf(report)) select.push_back(url);
                             context_.refreshAfterOperation(select, pane.data());
                         });
    });
}

// ---- Trash

void FileCommands::moveToTrash(const PaneViewController& pane) {
    // The confirmation and the deletion use this one copy, so what goes to the Trash is what the
    // user was asked about, even if the selection changes meanwhile.
    const auto items = pane.selectedItems();
    if (items.empty()) return;
    QPointer<QWidget> window(context_.window);
    context_.dialogs.confirmTrash(
        items,
        [this, window, items](bool yes) {
            // The answer counts only while the window exists. No undo tag is passed, as this is
            // not a step of a plan.
            if (window && yes) trash(WindowCommandContext::urlsOf(items));
        },
        context_.window);
}

Job* FileCommands::trash(const std::vector<Path>& items, std::optional<std::int64_t> undoTag) {
    Job* job = OperationRunner::trash(context_.services(undoTag), items, context_.window);
    // The paths may have different parents, so the refresh names no folder. The job is returned
    // for a caller that wants to follow it.
    QObject::connect(job, &Job::ended, context_.window, [this] { context_.refreshPanes(); });
    return job;
}

// ---- ZIP

void FileCommands::compressItems(PaneViewController& active) {
    const auto items = active.selectedItems();
    if (items.empty()) return;
    PaneViewController* other = context_.panes.otherPane(&active);
    // The archive goes into the folder of the other pane, read once here. Changing that pane while
    // the prompt is open does not redirect it.
    const Path destination = other->directory();
    // One item lends its name without the extension: a stem of `notes` gives `notes.zip`. The
    // directory flag goes along because a folder's name may be split differently. Several items
    // share a general name.
    std::string proposed = items.size() == 1
                               ? NameGenerator::splitExtension(items.front().name, items.front().isDirectory).first + ".zip"
                               : L("Archive.zip");
    if (PathTools::itemExists(destination / proposed))
        proposed = NameGenerator::keepBothName(proposed, false, NameGenerator::existsChecker(destination));
    const Path source = active.directory();
    auto message = [&](Dialogs::Names names) {
        return items.size() == 1
                   ? L("Compress “%@” from\n%@\ninto a new archive in\n%@", names.name(items.front().name),
                       names.path(source.native()), names.path(destination.native()))
                   : L("Compress %lld items from\n%@\ninto a new archive in\n%@", static_cast<long long>(items.size()),
                       names.path(source.native()), names.path(destination.native()));
    };
    // Both texts are finished here and passed on as strings, so a repeated question reads the same
    // even if the panes have moved on.
    askArchiveName(items, destination, {message({}), message({true})}, proposed);
}

void FileCommands::askArchiveName(const std::vector<FileItem>& items, const Path& destination,
                                  const std::pair<std::string, std::string>& message, const std::string& proposed) {
    QPointer<QWidget> window(context_.window);
    context_.dialogs.askText(
        L("Compress to ZIP"), message.first, proposed, L("Compress"), true,
        [this, window, items, destination, message](std::optional<std::string> name) {
            if (!window || !name) return;
            try {
                // Checked before a job exists, so a bad name leads straight back to the prompt
                // with the typed text. The check throws, and the return in the handler keeps
                // compress from running.
                ItemActions::validateName(*name);
            } catch (const std::exception& error) {
                ErrorPresenter::presentError(context_.dialogs, error, L("Invalid archive name."), context_.window,
                                             [this, window, items, destination, message, typed = *name] {
                                                 if (window) askArchiveName(items, destination, message, typed);
                                             });
                return;
            }
            // Taken as typed: no ".zip" is added, and a name taken meanwhile fails the writer.
            compress(WindowCommandContext::urlsOf(items), destination / *name);
        },
        context_.window, message.second);
}

Job* FileCommands::compress(const std::vector<Path>& sources, const Path& archive, std::optional<std::int64_t> undoTag) {
    // The folders as the panes listed them: another account's put in their place is not used.
    auto folders = context_.panes.listedFolders();
    // Refreshes the folder that receives the archive when the job ends, and hands the job back.
    // The sources are not changed, so their folders are not named.
    return context_.refreshWhenEnded(
        OperationRunner::run(
            context_.services(undoTag), L("Compressing to “%@”", DisplayText::visibleName(archive.filename().native())),
            L("Compression"), OperationRunner::transferDetail(sources, archive), context_.window,
            [sources, archive, folders = std::move(folders)](const OperationContext& context) {
                return ZipWriter::compress(sources, archive, context, folders);
            }),
        archive.parent_path());
}

void FileCommands::extractArchive(PaneViewController& active) {
    // Repeats the conditions of validateCommand, so an empty selection or a file of another kind
    // ends without a job. If several items are selected, the first one counts.
    const auto items = active.selectedItems();
    if (items.empty()) return;
    const FileItem& archive = items.front();
    if (archive.isDirectory || !ZipName::isZip(archive.name)) return;
    // Extracts into the other pane's folder, without asking; a plan names its own destination
    // instead.
    extract(archive.url(), context_.panes.otherPane(&active)->directory());
}

Job* FileCommands::extract(const Path& archive, const Path& into, std::optional<std::int64_t> undoTag) {
    // The listed folders are read while the closure is built, before the job starts, so the work
    // uses that copy and never reaches into the panes. Paths are copied too, as the caller's
    // references may end first. The refresh is for `into`, where the extracted items appear.
    return context_.refreshWhenEnded(
        OperationRunner::run(
            context_.services(undoTag), L("Extracting “%@”", DisplayText::visibleName(archive.filename().native())),
            L("Extraction"), L("From: %@\nTo: %@", shown(archive), shown(into)), context_.window,
            [archive, into, folders = context_.panes.listedFolders()](const OperationContext& context) {
                return ZipReader::extract(archive, into, context, folders);
            }),
        into);
}

}  // namespace varomel::app
