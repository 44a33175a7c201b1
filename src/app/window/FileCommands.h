#pragma once

#include "app/commands/CommandCases.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/FileItem.h"
#include "core/operations/OperationReport.h"

#include <QPointer>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

class PaneViewController;

// The main window's commands that make, rename, duplicate, trash and archive items: New Folder,
// New Text File, New Folder with Selection, Duplicate, Rename, Move to Trash, Compress to ZIP and
// Extract ZIP. Each asks what it needs, acts on the selection of the pane its sender names (the
// active one when it names none) and shows the result
// selected; what it changes goes into the file history. Every change to files runs as a job, even
// a quick one, so a volume that stops answering holds the job and never the window. The main
// window passes the commands of its cases to this handler, after its own rule let them through.
// A sender whose arguments answer the prompt already (an Ask plan's step: the new name, the
// archive, the folder to extract into) is carried out without it; the transfer commands use the
// same work without the dialogs. UI thread only.
class FileCommands : public CommandCases {
public:
    explicit FileCommands(WindowCommandContext context);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // Renames in the items' own folder, as a job: a free name directly (one undo entry "Rename"),
    // a taken name through a move that asks about the conflict; the new name is selected in `pane`
    // (none: the active pane). The map form renames the items of `pane` in the given order. An
    // Ask run passes its id as the `undoTag` of the entries. A prompt passes `askAgain`, which runs
    // once the alert of a refused name has been dismissed.
    void renameInPlace(const FileItem& item, const std::string& name, PaneViewController* pane = nullptr,
                       std::optional<std::int64_t> undoTag = std::nullopt, std::function<void()> askAgain = {});
    void renameInPlace(PaneViewController& pane, const std::vector<FileItem>& items,
                       const std::map<Path, std::string>& names);

    // Copies the pane's selected items into its own folder as "name copy", "name copy 2", …
    void duplicate(PaneViewController* pane, std::optional<std::int64_t> undoTag = std::nullopt);
    // What Move to Trash does once the user said yes: the items go to the Trash as a job, and both
    // panes are read again when it has ended.
    Job* trash(const std::vector<Path>& items, std::optional<std::int64_t> undoTag = std::nullopt);
    // Writes the sources into a new ZIP archive, or unpacks one into a folder, as a job; once it
    // has ended the result is selected in the pane that shows its folder, as every operation's is
    // (WindowCommandContext::refreshWhenEnded), before whoever connects to the job hears.
    Job* compress(const std::vector<Path>& sources, const Path& archive, std::optional<std::int64_t> undoTag = std::nullopt);
    Job* extract(const Path& archive, const Path& into, std::optional<std::int64_t> undoTag = std::nullopt);

private:
    // The prompts for a name. Each comes back holding the name typed when that name is refused, so
    // that it can be corrected.
    void newItem(PaneViewController& pane, bool file);
    void askNewItemName(QPointer<PaneViewController> pane, bool file, const Path& folder, const std::string& proposed);
    void newFolderWithSelection(PaneViewController& pane);
    void askFolderForSelection(QPointer<PaneViewController> pane, const std::vector<FileItem>& items,
                               const Path& folder, const std::string& proposed);
    // What the prompts do with the name: the folder or empty file `name` in `folder`, as a job,
    // selected in `pane` once made; or a folder made so, then the items moved into it. A refused
    // name is told, and `askAgain` (a prompt's) runs once the alert is dismissed.
    void makeItem(QPointer<PaneViewController> pane, bool file, const Path& folder, const std::string& name,
                  std::optional<std::int64_t> undoTag, std::function<void()> askAgain = {});
    void makeFolderFor(QPointer<PaneViewController> pane, const std::vector<Path>& items, const Path& folder,
                       const std::string& name, std::optional<std::int64_t> undoTag, std::function<void()> askAgain = {});
    void renameItem(PaneViewController& pane);
    void askRename(QPointer<PaneViewController> pane, const FileItem& item, const std::string& proposed);
    void moveToTrash(const PaneViewController& pane);
    void compressItems(PaneViewController& pane);
    // `message` as shown, its names shortened to fit, and whole.
    void askArchiveName(const std::vector<FileItem>& items, const Path& destination,
                        const std::pair<std::string, std::string>& message, const std::string& proposed);
    void extractArchive(PaneViewController& pane);

    WindowCommandContext context_;
};

}  // namespace varomel::app
