#pragma once

#include "app/commands/CommandCases.h"
#include "app/kit/TransferRequest.h"
#include "app/window/WindowCommandContext.h"
#include "core/model/FileItem.h"
#include "core/operations/TransferOrder.h"

#include <string>
#include <vector>

namespace varomel::app {

class FileCommands;

// The main window's commands that copy and move items: Copy and Move/Rename to Other Pane (F5,
// F6) with their destination dialog, Copy and Paste of files through the clipboard, and what is
// dropped on a pane or the sidebar. Each ends as one transfer job (OperationRunner::transfer);
// a move into the items' own folder is a rename (FileCommands). The main window passes the
// commands of its cases to this handler, after its own rule let them through. UI thread only.
class TransferCommands : public CommandCases {
public:
    TransferCommands(WindowCommandContext context, FileCommands& files);

    CommandState validateCommand(const QString& id, const CommandSender& sender) const override;

    // Copies or moves what was dropped into a folder; both panes are read again afterwards.
    void acceptDrop(const std::vector<Path>& urls, const Path& into, bool move);
    // Runs the transfer; its result is selected in the pane that shows the destination.
    void run(TransferOrder order);

    // Files on the clipboard (local files only).
    static std::vector<Path> pasteboardFileURLs();
    // Reads the clipboard again after it changed, so that validation never waits on another
    // program's clipboard.
    void clipboardChanged();

private:
    void toOtherPane(bool move);
    // Carries out the dialog's answer: its destination, as typed, is read as a folder, a new name
    // or a mask, and only then makes the order.
    void transferTo(const std::vector<FileItem>& items, TransferAction action, const Path& source,
                    const Path& destination, const std::string& proposed, const TransferRequest& answer);
    void copyToPasteboard();
    void paste(bool move);

    WindowCommandContext context_;
    FileCommands& files_;
    bool clipboardHasFiles_ = false;
};

}  // namespace varomel::app
