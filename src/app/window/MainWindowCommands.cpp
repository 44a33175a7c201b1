/*
 * Carries out copying, moving, pasting, dropping and renaming for the two panes. A transfer to the
 * other pane goes from the selection through the dialog to transferTo, which turns the typed
 * destination into a plain transfer, a new name or a mask. Moves that stay in their folder become
 * renames, tried directly and handed to OperationRunner when the name is taken. Reports come back
 * to refreshAfterOperation, which reloads both panes and selects the results; a drop only reloads.
 * Callbacks hold guarded pointers, because the window or the pane may be gone by then.
 */
#include "app/access/FolderAccess.h"
#include "app/errors/ErrorPresenter.h"
#include "app/platform/FileClipboard.h"
#include "app/window/FileUndoCenter.h"
#include "app/window/MainWindowController.h"
#include "app/window/OperationRunner.h"
#include "core/localization/L10n.h"
#include "core/model/FileOperationError.h"
#include "core/operations/ItemActions.h"
#include "core/operations/RenameMask.h"
#include "core/operations/TransferTargetResolver.h"
#include "core/paths/DisplayText.h"
#include "core/paths/PathTools.h"
#include "core/settings/Preferences.h"

#include <QMainWindow>
#include <QPointer>

#include <set>

namespace varomel::app {

namespace {

// Two folders are one when their identities (device and inode, links followed) are equal. An
// identity that cannot be read proves nothing: such folders count as different, so an unreadable
// destination is never mistaken for the items' own folder.
bool sameFolder(const Path& a, const Path& b) {
    auto first = PathTools::resolvedIdentity(a);
    auto second = PathTools::resolvedIdentity(b);
    return first && second && *first == *second;
}

}  // namespace

std::vector<Path> MainWindowController::urlsOf(const std::vector<FileItem>& items) {
    std::vector<Path> urls;
    for (const auto& item : items) urls.push_back(item.url);
    return urls;
}

std::vector<Path> MainWindowController::destinationsOf(const OperationReport& report) {
    std::vector<Path> out;
    for (const auto& item : report.completed) out.push_back(item.destination);
    return out;
}

// Built afresh for each operation, so it carries the dialogs and the disposer as they are at that
// moment. The tag marks the undo entry as part of one run; without an argument the operation is
// untagged.
OperationServices MainWindowController::services(std::optional<std::int64_t> undoTag) const {
    OperationServices s;
    s.dialogs = dialogs_;
    s.questions = questions_;
    s.undo = undo_.get();
    s.replacedItemDisposer = replacedItemDisposer_;
    s.undoTag = undoTag;
    return s;
}

// ---- refresh and select

void MainWindowController::refreshAfterOperation(const std::vector<Path>& select, PaneViewController* pane) {
    // Both panes reload even when there is nothing to select, since a move can change the folder
    // it left as well as the one it reached.
    refreshPanes();
    if (!pane || select.empty()) return;
    std::set<std::string> names;
    // Only the last part of each path is kept, so /b/x.txt becomes x.txt. The pane passed in must
    // therefore be the one showing the items' folder.
    for (const auto& url : select) names.insert(url.filename().native());
    // Selected once the pane has read its folder again (not after a fixed pause), so a slow
    // reload cannot put the previous selection back over the new items.
    QPointer<PaneViewController> target(pane);
    // The handler has to disconnect itself, but its connection exists only after connect returns,
    // so both share this holder. Left connected, it would put the same selection back after every
    // later load.
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(pane, &PaneViewController::loadFinished, this, [target, names, connection] {
        disconnect(*connection);
        if (target) target->select(names);
    });
}

// ---- copy and move to the other pane

void MainWindowController::transferToOtherPane(bool move) {
    // The items and both folders are copied before the dialog opens, so the answer applies to what
    // the user was asked about, even if the panes have moved on since.
    const auto items = active_->selectedItems();
    if (items.empty()) return;
    const auto kind = move ? TransferEngine::Kind::move : TransferEngine::Kind::copy;
    const Path source = active_->directory();
    const Path destination = otherPane(active_)->directory();
    // One file x.txt going to /b is proposed as /b/x.txt, so its name can be edited on the spot. A
    // single folder, or several items, get just /b.
    const std::string proposed = items.size() == 1 && !items.front().isDirectory
                                     ? (destination / items.front().url.filename()).native()
                                     : destination.native();
    QPointer<MainWindowController> self(this);
    dialogs_.confirmTransfer(
        kind, items, source, proposed,
        [self, kind, items, source, destination, proposed](std::optional<TransferRequest> request) {
            if (self && request) self->transferTo(kind, items, source, destination, proposed, *request);
        },
        window_.get());
}

// Needs at least one item, which transferToOtherPane makes sure of. The resolved target decides
// the path: Into keeps the names, Renamed gives the first item a new one, and Masked works out a
// name for each item. In the last two, a move that ends in the folder it began in is done as a
// rename; a copy stays a transfer, since the original has to remain.
void MainWindowController::transferTo(TransferEngine::Kind kind, const std::vector<FileItem>& items, const Path& source,
                                      const Path& destination, const std::string& proposed,
                                      const TransferRequest& request) {
    const bool move = kind == TransferEngine::Kind::move;
    const auto action = move ? TransferAction::move : TransferAction::copy;
    // The proposal accepted as it stands always means "into that folder", also for one file
    // whose proposal ends in its own name.
    const std::string text = request.destination == proposed ? destination.native() : request.destination;
    const std::string invalid = L("Invalid destination.");
    TransferTarget target;
    try {
        // A destination that cannot be resolved throws; the user gets the message and nothing on
        // disk has been touched.
        target = TransferTargetResolver::resolve(text, source, items.size(), FolderAccess::homeDirectory());
    } catch (const std::exception& error) {
        ErrorPresenter::presentError(dialogs_, error, invalid, window_.get());
        return;
    }
    if (auto* into = std::get_if<TransferTarget::Into>(&target.value)) {
        runTransfer({.action = action,
                     .sources = urlsOf(items),
                     .destination = into->url,
                     .conflictPolicy = request.conflictPolicy,
                     .mergeFolders = request.mergeFolders});
    } else if (auto* renamed = std::get_if<TransferTarget::Renamed>(&target.value)) {
        const FileItem& item = items.front();
        if (move && sameFolder(renamed->folder, item.url.parent_path())) {
            renameInPlace(item, renamed->name);
            return;
        }
        runTransfer({.action = action,
                     .sources = {item.url},
                     .destination = renamed->folder,
                     .names = {{item.url, renamed->name}},
                     .conflictPolicy = request.conflictPolicy,
                     .mergeFolders = request.mergeFolders});
    } else if (auto* masked = std::get_if<TransferTarget::Masked>(&target.value)) {
        std::vector<std::string> names;
        for (const auto& item : items) names.push_back(item.url.filename().native());
        std::vector<std::string> newNames;
        try {
            // All new names are worked out before the first item is touched, so a mask that fails
            // leaves every item as it was.
            newNames = RenameMask::apply(masked->mask, names);
        } catch (const std::exception& error) {
            ErrorPresenter::presentError(dialogs_, error, invalid, window_.get());
            return;
        }
        std::map<Path, std::string> map;
        // Names are paired by position: newNames[1] belongs to items[1], so apply must return one
        // name per item in the order given.
        for (std::size_t i = 0; i < items.size(); ++i) map[items[i].url] = newNames[i];
        // One comparison with the source folder stands for all the items, because they were
        // selected in the pane that showed it.
        if (move && sameFolder(masked->folder, source)) {
            renameInPlace(items, map);
            return;
        }
        runTransfer({.action = action,
                     .sources = urlsOf(items),
                     .destination = masked->folder,
                     .names = map,
                     .conflictPolicy = request.conflictPolicy,
                     .mergeFolders = request.mergeFolders});
    }
}

void MainWindowController::runTransfer(TransferOrder order) {
    // Finds the pane whose folder is the destination, so the new items can be selected there. When
    // both panes show it, left_ is taken; when neither does, this stays null and the panes are
    // only reloaded.
    PaneViewController* receiving = nullptr;
    for (auto* pane : {left_, right_})
        if (!receiving && PathTools::lexicallyStandardized(pane->directory()) == PathTools::lexicallyStandardized(order.destination)) receiving = pane;
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> pane(receiving);
    OperationRunner::transfer(services(), std::move(order), window_.get(), [self, pane](const OperationReport& report) {
        if (self) self->refreshAfterOperation(destinationsOf(report), pane.data());
    });
}

// ---- clipboard and drops

std::vector<Path> MainWindowController::pasteboardFileURLs() const { return FileClipboard::read().files; }

void MainWindowController::copyToPasteboard() {
    auto files = urlsOf(active_->selectedItems());
    // With nothing selected the clipboard keeps what it held.
    if (!files.empty()) FileClipboard::write(files);
}

void MainWindowController::pasteFiles(bool move) {
    // Read once into a local, so the file list outlives the clearing of the clipboard below. A cut
    // makes this a move even when the caller asked for a copy.
    auto clipboard = FileClipboard::read();
    if (clipboard.files.empty()) return;
    // Files cut in another file manager are moved, as that one would, and the clipboard
    // forgets them at once, so a second paste cannot move them again.
    if (clipboard.cut) FileClipboard::clear();
    // No dialog here, so nothing the dialog stored applies: every conflict is asked.
    runTransfer({.action = move || clipboard.cut ? TransferAction::move : TransferAction::copy,
                 .sources = std::move(clipboard.files),
                 .destination = active_->directory(),
                 .mergeFolders = Preferences::store().boolValue(Preferences::mergeFoldersKey)});
}

// The target is the folder passed in, not the pane's own, as a drop can land on another folder.
// Nothing is selected afterwards.
void MainWindowController::acceptDrop(PaneViewController*, const std::vector<Path>& urls, const Path& into, bool move) {
    if (urls.empty()) return;
    QPointer<MainWindowController> self(this);
    OperationRunner::transfer(services(),
                              {.action = move ? TransferAction::move : TransferAction::copy,
                               .sources = urls,
                               .destination = into,
                               .mergeFolders = Preferences::store().boolValue(Preferences::mergeFoldersKey)},
                              window_.get(), [self](const OperationReport&) {
                                  if (self) self->refreshPanes();
                              });
}

// ---- renaming in place

void MainWindowController::renameInPlace(const FileItem& item, const std::string& name, PaneViewController* in,
                                         std::optional<std::int64_t> undoTag) {
    // Without a pane from the caller, the active one is taken as the one showing the item.
    PaneViewController* shown = in ? in : active_;
    const std::string failedTitle = L("“%@” couldn’t be renamed.", DisplayText::visibleName(item.url.filename().native()));
    try {
        const Path result = ItemActions::rename(item.url, name);
        // A rename that leaves the path the same records nothing, so Undo gets no step without
        // effect.
        if (result != item.url) undo_->record(UndoRecord{L("Rename"), {UndoChange::moved(item.url, result)}}, undoTag);
        // The pane is sent to its own folder again with the new name, as the old one is no longer
        // there. The other pane reloads too, since it may show the same folder.
        shown->navigate(PathTools::lexicallyStandardized(shown->directory()), result.filename().native(), HistoryMode::reload,
                        std::nullopt, false);
        otherPane(shown)->reload(false);
    } catch (const FileOperationError& error) {
        // Only a taken name goes on to the transfer below; any other failure is reported and ends
        // here.
        if (!error.as<FileOperationError::ItemExists>()) {
            ErrorPresenter::presentError(dialogs_, error, failedTitle, window_.get());
            return;
        }
        // The name is taken: a move onto it, so the user decides about the item that has it.
        QPointer<MainWindowController> self(this);
        QPointer<PaneViewController> pane(shown);
        // Passes the caller's tag on, so a rename finished through the transfer still belongs to
        // the same run in the undo history.
        OperationRunner::transfer(services(undoTag),
                                  {.action = TransferAction::rename,
                                   .sources = {item.url},
                                   .destination = item.url.parent_path(),
                                   .names = {{item.url, name}}},
                                  window_.get(), [self, pane](const OperationReport& report) {
                                      if (self) self->refreshAfterOperation(destinationsOf(report), pane.data());
                                  });
    } catch (const std::exception& error) {
        ErrorPresenter::presentError(dialogs_, error, failedTitle, window_.get());
    }
}

// Works in two passes. Renaming a to b and b to c, in that order, first finds b taken and defers
// a; b then becomes c, and the transfer at the end moves a to b without a conflict. A name still
// taken at that point is left for the transfer to settle.
void MainWindowController::renameInPlace(const std::vector<FileItem>& items, const std::map<Path, std::string>& names) {
    const Path folder = active_->directory();
    std::vector<UndoChange> changes;
    std::vector<Path> renamed;
    std::vector<Path> deferred;
    for (const auto& item : items) {
        auto it = names.find(item.url);
        // Items without a new name, or whose new name equals the old one, are passed over and do
        // not enter the undo record.
        if (it == names.end() || it->second == item.url.filename().native()) continue;
        try {
            const Path result = ItemActions::rename(item.url, it->second);
            changes.push_back(UndoChange::moved(item.url, result));
            renamed.push_back(folder / result.filename());
        } catch (const FileOperationError& error) {
            // A name held by an item renamed later in this run is free by the time the move runs.
            if (error.as<FileOperationError::ItemExists>()) {
                deferred.push_back(item.url);
                continue;
            }
            ErrorPresenter::presentError(
                dialogs_, error, L("“%@” couldn’t be renamed.", DisplayText::visibleName(item.url.filename().native())),
                window_.get());
            // Ends the loop but not the method: the renames done so far are still recorded, and
            // the deferred ones still run.
            break;
        } catch (const std::exception& error) {
            ErrorPresenter::presentError(
                dialogs_, error, L("“%@” couldn’t be renamed.", DisplayText::visibleName(item.url.filename().native())),
                window_.get());
            break;
        }
    }
    const std::string rename = L("Rename");
    if (deferred.empty()) {
        refreshAfterOperation(renamed, active_);
        // The whole batch is one record, so a single Undo takes back all of its renames.
        if (!changes.empty()) undo_->record(UndoRecord{rename, std::move(changes)});
        return;
    }
    std::map<Path, std::string> deferredNames;
    // The lookup cannot fail, because a path is deferred only after it was found in names.
    for (const auto& url : deferred) deferredNames[url] = names.at(url);
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> pane(active_);
    OperationRunner::transfer(services(),
                              {.action = TransferAction::rename,
                               .sources = deferred,
                               .destination = folder,
                               .names = std::move(deferredNames)},
                              window_.get(), [self, pane, renamed](const OperationReport& report) {
                                  if (!self) return;
                                  // The items renamed directly and those the transfer finished are
                                  // selected together, so the user sees the batch as one.
                                  auto select = renamed;
                                  for (const auto& url : destinationsOf(report)) select.push_back(url);
                                  self->refreshAfterOperation(select, pane.data());
                              });
    // The direct renames are already on disk, so they are recorded whatever becomes of the
    // deferred ones.
    if (!changes.empty()) undo_->record(UndoRecord{rename, std::move(changes)});
}

}  // namespace varomel::app
