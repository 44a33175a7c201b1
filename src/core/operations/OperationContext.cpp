/*
 * Builds the functions that take items into the Trash through a given file system, handing
 * Trash::trashItem a callback that moves by copying.
 */
#include "core/operations/OperationContext.h"

#include "core/operations/ItemActions.h"
#include "core/platform/Trash.h"

namespace varomel {

std::optional<Path> moveToTrash(const ItemToTrash& item) {
    static const TrashFunction trash = trashingThrough(FileSystem::system());
    return trash(item);
}

TrashFunction trashingThrough(std::shared_ptr<FileSystem> fileSystem) {
    // Holding the shared pointer by value keeps the file system alive as long as the returned
    // function.
    return [fileSystem](const ItemToTrash& item) -> std::optional<Path> {
        // Made anew for each call, with its own token and tracker. The callback borrows it, so it
        // must not be called after this call returns.
        OperationContext context;
        context.fileSystem = fileSystem;
        return Trash::trashItem(item.item, *fileSystem, item.recordedName,
                                [&context](int fromFolderFd, const std::string& name, const Path& shownAs, int toFolderFd,
                                           const std::string& to, const Path& toFolder) {
                                    ItemActions::moveByCopying(fromFolderFd, name, shownAs, toFolderFd, to, toFolder,
                                                               context);
                                },
                                item.folder);
    };
}

}  // namespace varomel
