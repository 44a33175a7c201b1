#include "app/platform/FileClipboard.h"
#include "app/window/MainWindowController.h"

namespace varomel::app {

std::vector<Path> MainWindowController::pasteboardFileURLs() const { return FileClipboard::read(); }

void MainWindowController::copyToPasteboard() {
    std::vector<Path> files;
    for (const auto& item : active_->selectedItems()) files.push_back(item.url);
    if (!files.empty()) FileClipboard::write(files);
}

void MainWindowController::acceptDrop(PaneViewController*, const std::vector<Path>&, const Path&, bool) {}

}  // namespace varomel::app
