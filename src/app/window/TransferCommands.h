#pragma once

#include "app/commands/CommandCases.h"
#include "app/kit/TransferRequest.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/FileItem.h"
#include "core/operations/TransferOrder.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace varomel::app {

class FileCommands;
class PaneViewController;

// The main window's commands that copy and move items: Copy and Move/Rename to Other Pane (F5,
// F6) with their destination dialog, Copy and Paste of files through the clipboard, and what is
// dropped on a pane or the sidebar. Each acts on the pane its sender names (the active one when it
// names none). Each ends as one transfer job (OperationRunner::transfer);
// a move into the items' own folder is a rename (FileCommands). The main window passes the
// commands of its cases to this handler, after its own rule let them through. UI thread only.
class TransferCommands : public CommandCases {
public:
    TransferCommands(WindowCommandContext context, FileCommands& files);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // Copies or moves what was dropped into a folder, as run() does.
    void acceptDrop(const std::vector<Path>& urls, const Path& into, bool move);
    // Runs the transfer, whichever way it started (the dialog, Paste, a drop, Ask); once it has
    // ended both panes are read again and its results are selected in the pane that shows the
    // destination (`PaneViewControllerDelegate::paneShowing`). An Ask run passes its id as the
    // `undoTag` of the entry.
    Job* run(TransferOrder order, std::optional<std::int64_t> undoTag = std::nullopt);

    // Files on the clipboard (local files only).
    static std::vector<Path> pasteboardFileURLs();
    // Reads the clipboard again after it changed, so that validation never waits on another
    // program's clipboard.
    void clipboardChanged();

private:
    void toOtherPane(PaneViewController& pane, bool move);
    // Carries out the dialog's answer: its destination, as typed, is read as a folder, a new name
    // or a mask, and only then makes the order.
    void transferTo(PaneViewController& from, const std::vector<FileItem>& items, TransferAction action, const Path& source,
                    const Path& destination, const std::string& proposed, const TransferRequest& answer);
    static void copyToPasteboard(const PaneViewController& pane);
    void paste(const PaneViewController& pane, bool move);

    WindowCommandContext context_;
    FileCommands& files_;
    bool clipboardHasFiles_ = false;
};

}  // namespace varomel::app
