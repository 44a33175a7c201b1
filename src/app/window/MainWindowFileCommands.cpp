#include "app/errors/ErrorPresenter.h"
#include "app/shell/Commands.h"
#include "app/window/FileUndoCenter.h"
#include "app/window/MainWindowController.h"
#include "app/window/OperationRunner.h"
#include "core/localization/L10n.h"
#include "core/operations/ItemActions.h"
#include "core/operations/NameGenerator.h"
#include "core/paths/DisplayText.h"
#include "core/paths/PathTools.h"
#include "core/zip/ZipReader.h"
#include "core/zip/ZipWriter.h"

#include <QMainWindow>
#include <QPointer>

#include <set>

namespace varomel::app {

namespace {

std::string shown(const Path& folder) { return DisplayText::displayPath(folder.native()); }

}  // namespace

bool MainWindowController::isZipName(const std::string& name) {
    if (name.size() < 4) return false;
    std::string tail = name.substr(name.size() - 4);
    for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return tail == ".zip";
}


void MainWindowController::performFileCommand(const QString& id) {
    if (id == Commands::newFolder) newItem(false);
    else if (id == Commands::newTextFile) newItem(true);
    else if (id == Commands::newFolderWithSelection) newFolderWithSelection();
    else if (id == Commands::duplicateItems) duplicateSelection(active_);
    else if (id == Commands::renameItem) renameItem();
    else if (id == Commands::moveToTrash) moveToTrash();
    else if (id == Commands::compressItems) compressItems();
    else if (id == Commands::extractArchive) extractArchive();
}

// ---- new items

void MainWindowController::newItem(bool file) {
    QPointer<PaneViewController> pane(active_);
    const Path folder = PathTools::lexicallyStandardized(active_->directory());
    std::string proposed;
    if (file) {
        proposed = L("New Text File") + ".txt";
        if (PathTools::itemExists(folder / proposed))
            proposed = NameGenerator::keepBothName(proposed, false, NameGenerator::existsChecker(folder));
    } else {
        // The second choice is offered without looking further: creating a taken name says so.
        proposed = L("New Folder");
        if (PathTools::itemExists(folder / proposed))
            proposed = NameGenerator::keepBothName(proposed, true, [](const std::string&) { return false; });
    }
    const std::string title = file ? L("New Text File") : L("New Folder");
    const std::string message =
        file ? L("Create an empty file in:\n%@", shown(folder)) : L("Create a folder in:\n%@", shown(folder));
    QPointer<MainWindowController> self(this);
    dialogs_.askText(
        title, message, proposed, L("Create"), file,
        [self, pane, folder, file, title](std::optional<std::string> name) {
            if (!self || !name) return;
            Path made;
            try {
                made = file ? ItemActions::createEmptyFile(*name, folder) : ItemActions::createDirectory(*name, folder);
            } catch (const std::exception& error) {
                ErrorPresenter::presentError(
                    self->dialogs_, error,
                    file ? L("The file couldn’t be created.") : L("The folder couldn’t be created."),
                    self->window_.get());
                return;
            }
            self->undo_->record(UndoRecord{title, {UndoChange::created(made)}});
            if (pane) pane->navigate(folder, made.filename().native(), HistoryMode::reload, std::nullopt, false);
        },
        window_.get());
}

void MainWindowController::newFolderWithSelection() {
    const auto items = active_->selectedItems();
    if (items.empty()) return;
    QPointer<PaneViewController> pane(active_);
    const Path folder = PathTools::lexicallyStandardized(active_->directory());
    std::string proposed = L("New Folder With Items");
    if (PathTools::itemExists(folder / proposed))
        proposed = NameGenerator::keepBothName(proposed, true, NameGenerator::existsChecker(folder));
    QPointer<MainWindowController> self(this);
    dialogs_.askText(
        L("New Folder with Selection"),
        L("Create a folder in:\n%@\nand move the %lld selected items into it.", shown(folder),
          static_cast<long long>(items.size())),
        proposed, L("Create"), false,
        [self, pane, folder, items](std::optional<std::string> name) {
            if (!self || !name) return;
            Path made;
            try {
                made = ItemActions::createDirectory(*name, folder);
            } catch (const std::exception& error) {
                ErrorPresenter::presentError(self->dialogs_, error, L("The folder couldn’t be created."),
                                             self->window_.get());
                return;
            }
            // One entry for the folder and the moves into it, so one Undo takes back both.
            OperationRunner::transfer(self->services(),
                                      {.action = TransferAction::move,
                                       .sources = urlsOf(items),
                                       .destination = made,
                                       .undoName = L("New Folder with Selection"),
                                       .undoBefore = {UndoChange::created(made)}},
                                      self->window_.get(), [self, pane, made](const OperationReport&) {
                                          if (self) self->refreshAfterOperation({made}, pane.data());
                                      });
        },
        window_.get());
}

void MainWindowController::duplicateSelection(PaneViewController* pane, std::optional<std::int64_t> undoTag) {
    if (!pane) return;
    const auto items = pane->selectedItems();
    if (items.empty()) return;
    const Path folder = pane->directory();
    const auto exists = NameGenerator::existsChecker(folder);
    std::set<std::string> given;
    std::map<Path, std::string> names;
    for (const auto& item : items) {
        const bool isFolder = item.isDirectory && !item.isSymbolicLink;
        // No two copies of one run get one name.
        auto name = NameGenerator::duplicateName(item.name, isFolder, [&](const std::string& candidate) {
            return given.count(candidate) > 0 || exists(candidate);
        });
        given.insert(name);
        names[item.url] = std::move(name);
    }
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> receiving(pane);
    OperationRunner::transfer(services(undoTag),
                              {.action = TransferAction::copy,
                               .sources = urlsOf(items),
                               .destination = folder,
                               .names = std::move(names)},
                              window_.get(), [self, receiving](const OperationReport& report) {
                                  if (self) self->refreshAfterOperation(destinationsOf(report), receiving.data());
                              });
}

// ---- rename

void MainWindowController::renameItem() {
    const auto items = active_->selectedItems();
    if (items.size() != 1) return;
    const FileItem item = items.front();
    QPointer<MainWindowController> self(this);
    dialogs_.askText(
        L("Rename"),
        L("Rename “%@” in:\n%@", DisplayText::visibleName(item.name), shown(active_->directory())), item.name,
        L("Rename"), !item.isDirectory,
        [self, item](std::optional<std::string> name) {
            if (self && name) self->renameInPlace(item, *name);
        },
        window_.get());
}

// ---- Trash

void MainWindowController::moveToTrash() {
    const auto items = active_->selectedItems();
    if (items.empty()) return;
    QPointer<MainWindowController> self(this);
    dialogs_.confirmTrash(
        items,
        [self, items](bool yes) {
            if (!self || !yes) return;
            OperationRunner::trash(self->services(), urlsOf(items), self->window_.get(),
                                   [self](const OperationReport&) {
                                       if (self) self->refreshPanes();
                                   });
        },
        window_.get());
}

// ---- ZIP

void MainWindowController::compressItems() {
    const auto items = active_->selectedItems();
    if (items.empty()) return;
    PaneViewController* other = otherPane(active_);
    const Path destination = other->directory();
    std::string proposed = items.size() == 1
                               ? NameGenerator::splitExtension(items.front().name, items.front().isDirectory).first + ".zip"
                               : L("Archive.zip");
    if (PathTools::itemExists(destination / proposed))
        proposed = NameGenerator::keepBothName(proposed, false, NameGenerator::existsChecker(destination));
    const std::string message =
        items.size() == 1
            ? L("Compress “%@” from\n%@\ninto a new archive in\n%@", DisplayText::visibleName(items.front().name),
                shown(active_->directory()), shown(destination))
            : L("Compress %lld items from\n%@\ninto a new archive in\n%@", static_cast<long long>(items.size()),
                shown(active_->directory()), shown(destination));
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> receiving(other);
    dialogs_.askText(
        L("Compress to ZIP"), message, proposed, L("Compress"), true,
        [self, receiving, items, destination](std::optional<std::string> name) {
            if (!self || !name) return;
            try {
                ItemActions::validateName(*name);
            } catch (const std::exception& error) {
                ErrorPresenter::presentError(self->dialogs_, error, L("Invalid archive name."), self->window_.get());
                return;
            }
            // Taken as typed: no ".zip" is added, and a name taken meanwhile fails the writer.
            self->compress(urlsOf(items), destination / *name, receiving.data());
        },
        window_.get());
}

void MainWindowController::compress(const std::vector<Path>& sources, const Path& archive,
                                    PaneViewController* receiving, JobEnd then, std::optional<std::int64_t> undoTag) {
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> pane(receiving);
    OperationRunner::run(
        services(undoTag), L("Compressing to “%@”", DisplayText::visibleName(archive.filename().native())), L("Compression"),
        OperationRunner::transferDetail(sources, archive), window_.get(),
        [sources, archive](const OperationContext& context) { return ZipWriter::compress(sources, archive, context); },
        [self, pane, then = std::move(then)](const OperationReport& report) {
            if (self) self->refreshAfterOperation(destinationsOf(report), pane.data());
            if (then) then(report);
        });
}

void MainWindowController::extractArchive() {
    const auto items = active_->selectedItems();
    if (items.empty()) return;
    const FileItem& archive = items.front();
    if (archive.isDirectory || !isZipName(archive.name)) return;
    PaneViewController* other = otherPane(active_);
    extract(archive.url, other->directory(), other);
}

void MainWindowController::extract(const Path& archive, const Path& into, PaneViewController* receiving,
                                   JobEnd then, std::optional<std::int64_t> undoTag) {
    QPointer<MainWindowController> self(this);
    QPointer<PaneViewController> pane(receiving);
    OperationRunner::run(
        services(undoTag), L("Extracting “%@”", DisplayText::visibleName(archive.filename().native())), L("Extraction"),
        L("From: %@\nTo: %@", shown(archive), shown(into)), window_.get(),
        [archive, into](const OperationContext& context) { return ZipReader::extract(archive, into, context); },
        [self, pane, then = std::move(then)](const OperationReport& report) {
            if (self) self->refreshAfterOperation(destinationsOf(report), pane.data());
            if (then) then(report);
        });
}

}  // namespace varomel::app
